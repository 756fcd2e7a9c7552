/* A GUI process as the window-message hooks meet it: it loads a library with the kernel's hook
   procedures and calls them as the system would, with a message sent to a window of its own, one
   taken from its queue, one addressed to the session's window and one without a window. After
   each call it writes whether the library still forwards ("1" or "0") on its standard output. */
#include <windows.h>

#include <stdio.h>

typedef LRESULT(CALLBACK* HookProc)(int, WPARAM, LPARAM);
typedef DWORD (*ForwardState)(void);

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    HMODULE lib = LoadLibraryA(argv[1]);
    if (!lib) return 3;
    HookProc sent = (HookProc)(void*)GetProcAddress(lib, "SENTHOOKPROC");
    HookProc posted = (HookProc)(void*)GetProcAddress(lib, "POSTEDHOOKPROC");
    ForwardState forwarding = (ForwardState)(void*)GetProcAddress(lib, "wmHookForwardEnabled");
    if (!sent || !posted || !forwarding) return 4;
    /* A busy wine may still be starting the desktop this program was put on: until then no window
       of it can be found, neither here nor by the hooks. The hooks are what is tested, so they run
       only once the session's window is there to be found. */
    HWND session = NULL;
    for (int tries = 0; !session && tries < 600; ++tries) {
        session = FindWindowA("QRMDBKSYNCHWND-NAT", "DBK");
        if (!session) Sleep(50);
    }

    CWPSTRUCT toOwn = {(LPARAM)0x2222, (WPARAM)0x1111, WM_PAINT, (HWND)(UINT_PTR)0x1234};
    sent(HC_ACTION, 1, (LPARAM)&toOwn);
    printf("%lu", (unsigned long)forwarding());
    MSG queued = {(HWND)(UINT_PTR)0x1234, WM_TIMER, (WPARAM)0x3333, (LPARAM)0x4444, 0, {0, 0}};
    posted(HC_ACTION, PM_REMOVE, (LPARAM)&queued);
    printf("%lu", (unsigned long)forwarding());
    CWPSTRUCT toSession = {(LPARAM)0x5555, (WPARAM)0x6666, WM_PAINT, session};
    sent(HC_ACTION, 1, (LPARAM)&toSession);
    CWPSTRUCT noWindow = {(LPARAM)0x7777, (WPARAM)0x8888, WM_PAINT, NULL};
    sent(HC_ACTION, 1, (LPARAM)&noWindow);
    printf("%lu\n", (unsigned long)forwarding());
    fflush(stdout);
    return session ? 0 : 5;
}
