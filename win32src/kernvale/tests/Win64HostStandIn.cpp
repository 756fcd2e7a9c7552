// The Win64 kernel host as the root kernel's tests need it: appends "<pid> <command line>" to the
// file named by BREVKERN26_RECORD, then with BREVKERN26_MODE=serve runs the listener named by
// BREVKERN26_LISTENER on 127.0.0.1:64448 until it ends; otherwise it never listens and ends after
// a minute.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main() {
    if (const char* record = std::getenv("BREVKERN26_RECORD")) {
        if (FILE* f = std::fopen(record, "a")) {
            std::fprintf(f, "%lu %s\n", GetCurrentProcessId(), GetCommandLineA());
            std::fclose(f);
        }
    }
    const char* mode = std::getenv("BREVKERN26_MODE");
    const char* listener = std::getenv("BREVKERN26_LISTENER");
    if (!mode || std::strcmp(mode, "serve") != 0 || !listener) {
        Sleep(60000);
        return 0;
    }
    std::string cmd = std::string("\"") + listener + "\" -listen 127.0.0.1:64448";
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) return 2;
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    return int(code);
}
