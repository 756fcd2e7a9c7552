// Test programs that run a fixture program of their own: the folder of the test binaries, and a
// child started there with this program's standard handles, waited for and judged by its exit code.
#pragma once

#include <windows.h>

#include <string>

namespace testchild {

// The folder of the running test program, with its trailing backslash.
inline std::string binDir() {
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string s(path, n);
    return s.substr(0, s.rfind('\\') + 1);
}

// Runs exe with the command line cmd in dir and answers its exit code, 0xDEAD when it could not
// start. The child's own watchdog ends a stuck scenario well before the five minutes waited here.
inline DWORD runChild(const std::string& exe, std::string cmd, const std::string& dir) {
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION pi{};
    if (!CreateProcessA(exe.c_str(), cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, dir.c_str(), &si, &pi))
        return 0xDEAD;
    WaitForSingleObject(pi.hProcess, 300000);
    DWORD code = 0xDEAD;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    return code;
}

}  // namespace testchild
