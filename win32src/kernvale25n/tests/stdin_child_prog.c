/* A child that says it is up on its standard output and then lives until its standard input
   ends: the process listing's tests find it running. */
#include <windows.h>

int main(void) {
    char buf[64];
    DWORD n = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), "r", 1, &n, NULL);
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buf, sizeof buf, &n, NULL) && n) {}
    return 0;
}
