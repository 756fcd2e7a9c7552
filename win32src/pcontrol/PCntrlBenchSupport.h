// What the benchmarks of the process-control client share (Windows only): their own folder, a path
// as a JSON string's text, the stand-in runtime's description and its debuggees' lifetime, the
// client with the stand-in's debuggee started, whether a process has ended, the wait for the
// server's next event message and the seconds between two counter readings.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "PCntrlCodes.h"
#include "WMCShMemPCntrl.h"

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

// The stand-in runtime's description for this run, written to a file of this process's own (two
// runs in one folder would otherwise play, and remove, each other's), named to the runtimes the
// servers load and removed when the run ends, however it ends. It also sets how long the
// debuggees the servers start live.
// The stand-in's debuggee ends itself after STANDIN_DEBUGGEE_MS, a minute unless set, so that one
// its server left behind does not linger; but a run on a loaded machine takes longer than a minute,
// and its debuggee ending mid-run cost the run every event and evaluation after that (the server
// forgets the ended process). So a benchmark's debuggees live an hour, unless the variable is set
// already: set shorter than the run, it shows that failure on demand.
class BenchStandInDescription {
public:
    BenchStandInDescription(const std::string& dir, const char* name, const std::string& text)
        : path(dir + name + "." + std::to_string(GetCurrentProcessId()) + ".json") {
        std::ofstream(path, std::ios::binary) << text;
        SetEnvironmentVariableA("STANDIN_RUNTIME", path.c_str());
        if (GetEnvironmentVariableA("STANDIN_DEBUGGEE_MS", nullptr, 0) == 0)
            SetEnvironmentVariableA("STANDIN_DEBUGGEE_MS", "3600000");
    }
    ~BenchStandInDescription() { DeleteFileA(path.c_str()); }
    BenchStandInDescription(const BenchStandInDescription&) = delete;
    BenchStandInDescription& operator=(const BenchStandInDescription&) = delete;

    const std::string path;
};

// Whether the process of that id has ended (or is not there): said when a run stops short, as the
// likeliest cause is the debuggee's own end.
inline bool benchProcessEnded(uint32_t osPid) {
    HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, DWORD(osPid));
    if (!h) return true;
    bool ended = WaitForSingleObject(h, 0) == WAIT_OBJECT_0;
    CloseHandle(h);
    return ended;
}

// A client of the server beside the benchmark, on a message-only window, with the stand-in
// runtime's debuggee of dir started under it (started holds the reply); null, told on stderr, when
// there is no server or the start fails.
inline WMCShMemPCntrl* benchStartStandInDebuggee(const std::string& dir, std::unique_ptr<WMCProcStartReply>& started) {
    HWND window = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    auto* client = new WMCShMemPCntrl(window);
    if (client->serverGone) {
        std::fprintf(stderr, "no server beside the benchmark\n");
        return nullptr;
    }
    std::string debuggee = dir + "standin_debuggee.exe";
    started.reset(client->startProc(3, debuggee.c_str(), "", nullptr, "", "", "", -1));
    if (!started || !started->rc.isOk()) {
        std::fprintf(stderr, "the debuggee was not started (is the stand-in runtime beside the server?)\n");
        return nullptr;
    }
    return client;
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
