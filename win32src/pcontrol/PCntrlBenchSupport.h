// What the benchmarks of the process-control client share (Windows only): their own folder, a path
// as a JSON string's text, the wait for the server's next event message and the seconds between two
// counter readings.
#pragma once

#include <windows.h>

#include <string>

#include "PCntrlCodes.h"

// The folder of the running program, with its closing backslash.
inline std::string benchOwnDir() {
    char path[MAX_PATH] = "";
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    while (n > 0 && path[n - 1] != '\\') --n;
    return std::string(path, n);
}

// The path with its backslashes doubled, to stand inside a JSON string.
inline std::string benchJsonPath(const std::string& path) {
    std::string out;
    for (char c : path) out += c == '\\' ? std::string("\\\\") : std::string(1, c);
    return out;
}

// The server's next event message (to the window, or to any of the thread's), waited for up to half
// a minute. Waits first, counting a message already queued as input, then takes it: an event that is
// not there yet costs the client no failed look at its queue.
inline bool benchNextEvent(MSG& msg, HWND window = nullptr) {
    ULONGLONG deadline = GetTickCount64() + 30000;
    for (;;) {
        ULONGLONG now = GetTickCount64();
        if (now >= deadline) return false;
        MsgWaitForMultipleObjectsEx(0, nullptr, DWORD(deadline - now), QS_ALLPOSTMESSAGE, MWMO_INPUTAVAILABLE);
        if (PeekMessageA(&msg, window, WMC_OS_EVENT_MSG, WMC_OS_EVENT_MSG, PM_REMOVE)) return true;
    }
}

inline double benchSeconds(LARGE_INTEGER from, LARGE_INTEGER to) {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return double(to.QuadPart - from.QuadPart) / double(f.QuadPart);
}
