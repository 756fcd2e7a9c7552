// A debuggee of the stand-in runtime: a native program that records how it was started (command
// line, current directory, environment) in the file STANDIN_DEBUGGEE_RECORD names (without it,
// the program's path with ".record" added, for a start given an environment of its own), loads
// the runtime library when STANDIN_DEBUGGEE_LOAD_RUNTIME is set (as a managed program does at
// start), and then runs until it is ended, or for STANDIN_DEBUGGEE_MS milliseconds (default one
// minute).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>

int main() {
    char ownRecord[MAX_PATH + 16] = "";
    DWORD n = GetModuleFileNameA(nullptr, ownRecord, MAX_PATH);
    std::snprintf(ownRecord + n, sizeof ownRecord - n, ".record");
    const char* recordPath = std::getenv("STANDIN_DEBUGGEE_RECORD");
    if (!recordPath) recordPath = ownRecord;
    if (FILE* f = std::fopen(recordPath, "wb")) {
        char dir[MAX_PATH] = "";
        GetCurrentDirectoryA(MAX_PATH, dir);
        std::fprintf(f, "command line: %s\ndirectory: %s\n", GetCommandLineA(), dir);
        wchar_t* env = GetEnvironmentStringsW();
        for (const wchar_t* e = env; e && *e; e += wcslen(e) + 1) {
            char line[4096] = "";
            WideCharToMultiByte(CP_UTF8, 0, e, -1, line, sizeof line, nullptr, nullptr);
            std::fprintf(f, "environment: %s\n", line);
        }
        FreeEnvironmentStringsW(env);
        if (std::getenv("STANDIN_DEBUGGEE_LOAD_RUNTIME"))
            std::fprintf(f, "runtime: %s\n", LoadLibraryA("mscoree.dll") ? "loaded" : "missing");
        std::fclose(f);
    }
    const char* ms = std::getenv("STANDIN_DEBUGGEE_MS");
    Sleep(ms ? DWORD(std::strtoul(ms, nullptr, 10)) : 60000);
    return 0;
}
