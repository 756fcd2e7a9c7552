// A stand-in for gdb and lldb in the relay tests. It speaks prompt-framed text on its standard output:
// first a line naming how it was started, then after every request a reply that ends with the prompt.
// The prompt is gdb's "(gdb) " CR LF when started with --interpreter=mi2, lldb's "(gdb)" CR LF otherwise.
// Requests:
//   echo TEXT       TEXT
//   split TEXT      TEXT in three pieces with pauses, and the prompt in two
//   long N          N bytes of letters
//   stderr TEXT     TEXT on standard error
//   afterprompt     "a", a prompt and "b" in one write, later the prompt
//   utf8 / ansi     a text in UTF-8, or bytes that are not UTF-8
//   spawn           starts a sleeping copy of itself and replies with its process id
//   silent          no reply at all
//   noprompt TEXT   TEXT without a prompt after it
//   exit N          ends with exit code N, without a prompt
// Named androidgdb.exe it also serves the interrupt pipe "\\.\pipe\androidgdb<its process id>": the
// start byte 4 is answered by "pipe started", the interrupt byte 3 by "interrupted", each with a prompt.
#include <windows.h>

#include <mutex>
#include <string>
#include <thread>

namespace {

std::string prompt = "(gdb)\r\n";

std::string Utf8(const std::wstring& text) {
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

void Out(const std::string& bytes, DWORD which = STD_OUTPUT_HANDLE) {
    static std::mutex lock;
    std::lock_guard<std::mutex> hold(lock);
    HANDLE h = GetStdHandle(which);
    DWORD written;
    for (std::size_t done = 0; done < bytes.size(); done += written)
        if (!WriteFile(h, bytes.data() + done, DWORD(bytes.size() - done), &written, nullptr)) ExitProcess(9);
}

bool ReadLine(std::string& line) {
    line.clear();
    char c;
    DWORD got;
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), &c, 1, &got, nullptr) && got == 1) {
        if (c == '\n') return true;
        if (c != '\r') line += c;
    }
    return !line.empty();
}

}  // namespace

int main() {
    std::wstring commandLine = GetCommandLineW();
    if (commandLine.find(L"--sleep") != std::wstring::npos) {
        Sleep(60000);
        return 0;
    }
    if (commandLine.find(L"--interpreter=mi2") != std::wstring::npos) prompt = "(gdb) \r\n";
    wchar_t cwd[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, cwd);
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring selfName = self;
    selfName = selfName.substr(selfName.find_last_of(L'\\') + 1);
    if (selfName == L"androidgdb.exe") {
        std::wstring name = L"\\\\.\\pipe\\androidgdb" + std::to_wstring(GetCurrentProcessId());
        HANDLE pipe =
            CreateNamedPipeW(name.c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 0, 64, 0, nullptr);
        std::thread([pipe] {
            ConnectNamedPipe(pipe, nullptr);
            char c;
            DWORD got;
            while (ReadFile(pipe, &c, 1, &got, nullptr) && got == 1) {
                if (c == 4) Out("pipe started\r\n" + prompt);
                if (c == 3) Out("interrupted\r\n" + prompt);
            }
        }).detach();
    }
    Out("started " + Utf8(commandLine) + " in " + Utf8(cwd) + "\r\n" + prompt);

    std::string line;
    while (ReadLine(line)) {
        std::string word = line.substr(0, line.find(' '));
        std::string rest = line.size() > word.size() ? line.substr(word.size() + 1) : "";
        if (word == "echo") {
            Out(rest + "\r\n" + prompt);
        } else if (word == "split") {
            std::size_t third = rest.size() / 3;
            Out(rest.substr(0, third));
            Sleep(40);
            Out(rest.substr(third, third));
            Sleep(40);
            Out(rest.substr(2 * third) + "\r\n" + prompt.substr(0, 3));
            Sleep(40);
            Out(prompt.substr(3));
        } else if (word == "long") {
            std::string text;
            for (int i = 0, n = std::stoi(rest); i < n; ++i) text += char('a' + i % 26);
            Out(text + prompt);
        } else if (word == "stderr") {
            Out(rest + "\r\n", STD_ERROR_HANDLE);
            Sleep(20);
            Out(prompt);
        } else if (word == "afterprompt") {
            Out("a\r\n" + prompt + "b\r\n");
            Sleep(60);
            Out(prompt);
        } else if (word == "utf8") {
            Out("\xC3\xA4\xE2\x82\xAC\r\n" + prompt);
        } else if (word == "ansi") {
            Out("\xE4\xFC\r\n" + prompt);
        } else if (word == "spawn") {
            wchar_t self[MAX_PATH];
            GetModuleFileNameW(nullptr, self, MAX_PATH);
            std::wstring child = L"\"" + std::wstring(self) + L"\" --sleep";
            STARTUPINFOW si{};
            si.cb = sizeof si;
            PROCESS_INFORMATION pi{};
            if (CreateProcessW(self, child.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si,
                               &pi)) {
                CloseHandle(pi.hThread);
                CloseHandle(pi.hProcess);
            }
            Out("pid=" + std::to_string(pi.dwProcessId) + "\r\n" + prompt);
        } else if (word == "noprompt") {
            Out(rest + "\r\n");
        } else if (word == "silent") {
        } else if (word == "exit") {
            return std::stoi(rest);
        } else {
            Out("unknown\r\n" + prompt);
        }
    }
    return 0;
}
