// The Win64 kernel host as a test fixture: the listener beside this program (rellisten.exe) run on
// 127.0.0.1:64448 with its workers serving the Win64 kernel through the session class of
// win64_kernel_class.dll. When BREVKERN26_RECORD names a file, the pids of this program and of
// the listener are appended to it, so that a test can end both.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string programDirectory() {
    char path[MAX_PATH + 1];
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    path[n < MAX_PATH ? n : MAX_PATH] = 0;
    char* slash = std::strrchr(path, '\\');
    if (char* fwd = std::strrchr(path, '/'); fwd && (!slash || fwd > slash)) slash = fwd;
    if (slash) slash[1] = 0;
    return slash ? std::string(path) : std::string();
}

void record(DWORD pid, const char* role) {
    const char* file = std::getenv("BREVKERN26_RECORD");
    if (!file) return;
    if (FILE* f = std::fopen(file, "a")) {
        std::fprintf(f, "%lu %s\n", static_cast<unsigned long>(pid), role);
        std::fclose(f);
    }
}

}  // namespace

int main() {
    record(GetCurrentProcessId(), "host");
    std::string dir = programDirectory();
    // The listener's workers inherit these: they load the Win64 kernel instead of the root kernel.
    SetEnvironmentVariableA("DBK_RDBGSRV_KERNEL", (dir + "win64_kernel_class.dll").c_str());
    SetEnvironmentVariableA("DBK_RDBGSRV_KERNEL_CLASS", "{B7E6A064-4480-4C64-9A64-000000064448}");
    std::string cmd = "\"" + dir + "rellisten.exe\" -listen 127.0.0.1:64448";
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, dir.c_str(), &si, &pi)) return 2;
    record(pi.dwProcessId, "listener");
    CloseHandle(pi.hThread);
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    return int(code);
}
