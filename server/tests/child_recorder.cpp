// A program for the process tests. It writes what it was started with (command line, process id,
// working directory, environment) into "<its own path>.rec" and then behaves after its file name:
//   ...fail...      one line on standard error, one on standard output, exit code 2
//   ...big...       1 MiB on standard output and 64 KiB on standard error, exit code 0
//   rellisten.exe   a debug agent: waits for the quit message, notes "quit" in "<path>.quit", exit code 0
//                   (gives up after two minutes, exit code 1)
//   anything else   exit code 0 at once
#include <windows.h>

#include <string>

namespace {

std::string Utf8(const std::wstring& text) {
    if (text.empty()) return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

void WriteWhole(const std::wstring& file, const std::string& bytes) {
    // Written under another name and renamed, so a reader never sees half a record.
    std::wstring temp = file + L".tmp";
    HANDLE h = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written;
    WriteFile(h, bytes.data(), DWORD(bytes.size()), &written, nullptr);
    CloseHandle(h);
    MoveFileExW(temp.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING);
}

void WriteAll(DWORD which, const std::string& bytes) {
    HANDLE h = GetStdHandle(which);
    DWORD written;
    for (std::size_t done = 0; done < bytes.size(); done += written)
        if (!WriteFile(h, bytes.data() + done, DWORD(bytes.size() - done), &written, nullptr)) return;
}

}  // namespace

int main() {
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // the message queue exists before anyone posts

    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring self = path;
    std::wstring name = self.substr(self.find_last_of(L'\\') + 1);
    for (auto& c : name) c = towlower(c);

    wchar_t cwd[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, cwd);
    std::string record = "cmdline=" + Utf8(GetCommandLineW()) + "\n";
    record += "pid=" + std::to_string(GetCurrentProcessId()) + "\n";
    record += "cwd=" + Utf8(cwd) + "\n";
    wchar_t* env = GetEnvironmentStringsW();
    for (const wchar_t* p = env; *p; p += wcslen(p) + 1) record += "env=" + Utf8(p) + "\n";
    FreeEnvironmentStringsW(env);
    WriteWhole(self + L".rec", record);

    if (name.find(L"fail") != std::wstring::npos) {
        WriteAll(STD_OUTPUT_HANDLE, "some output\r\n");
        WriteAll(STD_ERROR_HANDLE, "something went wrong\r\n");
        return 2;
    }
    if (name.find(L"big") != std::wstring::npos) {
        WriteAll(STD_ERROR_HANDLE, std::string(64 * 1024, 'e'));
        WriteAll(STD_OUTPUT_HANDLE, std::string(1024 * 1024, 'o'));
        return 0;
    }
    if (name == L"rellisten.exe") {
        // A test that fails before it lets the server ask the agent to quit must not leave it behind.
        SetTimer(nullptr, 0, 120000, nullptr);
        while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
            if (msg.message == WM_TIMER) return 1;
        }
        WriteWhole(self + L".quit", "quit\n");
        return 0;
    }
    return 0;
}
