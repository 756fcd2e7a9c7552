/* A debuggee for the dispatch benchmark: it writes 10,000 debug strings and ends. */
#include <windows.h>

int main(void) {
    for (int i = 0; i < 10000; ++i) OutputDebugStringA("dispatch bench\n");
    return 0;
}
