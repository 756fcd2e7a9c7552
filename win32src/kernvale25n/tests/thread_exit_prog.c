/* A debuggee for the debug-event thread under wine64: it starts one thread, waits for it and ends
   with exit code 7. */
#include <windows.h>

static DWORD WINAPI threadExitWorker(LPVOID arg) {
    (void)arg;
    return 3;
}

int main(void) {
    HANDLE t = CreateThread(NULL, 0, threadExitWorker, NULL, 0, NULL);
    if (!t) return 1;
    WaitForSingleObject(t, INFINITE);
    CloseHandle(t);
    return 7;
}
