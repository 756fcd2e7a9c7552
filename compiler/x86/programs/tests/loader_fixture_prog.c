/* The loader's own fixture: writes a line through an absolute address (moved when the image is
   mapped at another base) and exits with a code that says the write was counted. */
#include <windows.h>

static const char text[] = "hello, loader\n";
static const char* volatile where = text;

void __stdcall start(void) {
    DWORD n = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), where, sizeof text - 1, &n, 0);
    ExitProcess(n == sizeof text - 1 ? 7 : 1);
}
