// The debuggee of the whole remote chain: exported functions called in a fixed order, a global the
// debugger reads and writes (the exit code is its value), a loop that spins until the debugger
// releases it, a second thread, a recursion five deep, an exception its own handler catches and a
// debug string. With a count as its argument it instead calls chainTick that many times and ends
// with 0 (the round-trip benchmark's loop).
#include <windows.h>

#include <stdlib.h>

#define CHAIN_EXPORT __declspec(dllexport) __attribute__((noinline))
#define CHAIN_DATA __declspec(dllexport)

// The exception the debuggee raises and catches itself.
#define CHAIN_EXCEPTION 0xE0C4A100u

CHAIN_DATA volatile int chainGlobal = 7;
CHAIN_DATA volatile int chainSpinRelease = 0;
CHAIN_DATA volatile long long chainSpins = 0;
CHAIN_DATA volatile int chainThreadRan = 0;

CHAIN_EXPORT int chainFirst(int x) { return x + 1; }

// The innermost frame of the recursion: every caller is chainRecurse.
CHAIN_EXPORT int chainBottom(int depth) { return depth + chainGlobal; }

CHAIN_EXPORT int chainRecurse(int depth) {
    if (depth == 0) return chainBottom(depth);
    return chainRecurse(depth - 1) + 1;
}

CHAIN_EXPORT void chainSpin(void) {
    while (!chainSpinRelease) chainSpins++;
}

CHAIN_EXPORT int chainTick(int i) { return i; }

CHAIN_EXPORT DWORD WINAPI chainThread(LPVOID arg) {
    chainThreadRan = 1;
    return (DWORD)(ULONG_PTR)arg;
}

static LONG WINAPI catchOwnException(EXCEPTION_POINTERS* info) {
    if (info->ExceptionRecord->ExceptionCode != CHAIN_EXCEPTION) return EXCEPTION_CONTINUE_SEARCH;
    return EXCEPTION_CONTINUE_EXECUTION;
}

CHAIN_EXPORT void chainRaise(void) { RaiseException(CHAIN_EXCEPTION, 0, 0, NULL); }

int main(int argc, char** argv) {
    if (argc > 1) {
        int n = atoi(argv[1]);
        for (int i = 0; i < n; ++i) chainTick(i);
        return 0;
    }
    chainFirst(1);
    HANDLE thread = CreateThread(NULL, 0, chainThread, (LPVOID)5, 0, NULL);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    chainRecurse(5);
    chainSpin();
    AddVectoredExceptionHandler(1, catchOwnException);
    chainRaise();
    OutputDebugStringA("chain: the debuggee speaks");
    return chainGlobal;
}
