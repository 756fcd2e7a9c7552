#include "server_process.h"

#include <winsock2.h>

#include <psapi.h>

#include <algorithm>
#include <chrono>

#include "LoopbackTestPort.h"
#include "files.h"

namespace tarn::testing {

namespace {

std::wstring Quote(const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
    std::wstring out = L"\"";
    for (wchar_t c : arg) {
        if (c == L'"') out += L'\\';
        out += c;
    }
    return out + L"\"";
}

}  // namespace

std::wstring TestProgramDir() { return ExtractFilePath(ProgramFileName()); }

int FreePort() { return freeLoopbackTestPort(); }

ServerProcess::ServerProcess(const std::vector<std::wstring>& args, const std::wstring& programFile,
                             const std::wstring& workDir) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE childIn, childOut;
    CreatePipe(&childIn, &input_, &inherit, 0);
    CreatePipe(&output_, &childOut, &inherit, 0);
    SetHandleInformation(input_, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(output_, HANDLE_FLAG_INHERIT, 0);

    std::wstring program = programFile.empty() ? TestProgramDir() + L"tarnserver.exe" : programFile;
    std::wstring commandLine = Quote(program);
    for (auto& a : args) commandLine += L" " + Quote(a);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = childIn;
    si.hStdOutput = childOut;
    si.hStdError = childOut;
    PROCESS_INFORMATION pi{};
    if (CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                       workDir.empty() ? nullptr : workDir.c_str(), &si, &pi)) {
        process_ = pi.hProcess;
        CloseHandle(pi.hThread);
    }
    CloseHandle(childIn);
    CloseHandle(childOut);
    // The reader ends when every writer has closed the pipe, or when the server has ended and its
    // output is drained: a process that inherited the pipe's other end and outlives the server must
    // not keep Wait and the destructor from returning.
    reader_ = std::thread([this] {
        char buffer[4096];
        for (;;) {
            DWORD avail = 0, got = 0;
            if (!PeekNamedPipe(output_, nullptr, 0, nullptr, &avail, nullptr)) break;
            if (avail == 0) {
                if (!process_ || WaitForSingleObject(process_, 10) == WAIT_OBJECT_0) {
                    if (PeekNamedPipe(output_, nullptr, 0, nullptr, &avail, nullptr) && avail > 0) continue;
                    break;
                }
                continue;
            }
            if (!ReadFile(output_, buffer, std::min<DWORD>(avail, sizeof buffer), &got, nullptr) || !got) break;
            std::lock_guard<std::mutex> lock(mutex_);
            text_.append(buffer, got);
            changed_.notify_all();
        }
    });
}

ServerProcess::~ServerProcess() {
    if (process_ && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) {
        TerminateProcess(process_, 99);
        WaitForSingleObject(process_, 10000);
    }
    CloseInput();
    if (reader_.joinable()) reader_.join();
    CloseHandle(output_);
    if (process_) CloseHandle(process_);
}

void ServerProcess::Send(const std::string& line) {
    std::string data = line + "\r\n";
    DWORD written;
    WriteFile(input_, data.data(), DWORD(data.size()), &written, nullptr);
}

void ServerProcess::CloseInput() {
    if (input_) CloseHandle(input_);
    input_ = nullptr;
}

bool ServerProcess::WaitFor(const std::string& text, int timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return text_.find(text, taken_) != std::string::npos; });
}

std::string ServerProcess::Take() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string out = text_.substr(taken_);
    taken_ = text_.size();
    return out;
}

std::string ServerProcess::Output() {
    std::lock_guard<std::mutex> lock(mutex_);
    return text_;
}

int ServerProcess::Wait(int timeoutMs) {
    if (!process_ || WaitForSingleObject(process_, DWORD(timeoutMs)) != WAIT_OBJECT_0) return -1;
    DWORD code;
    GetExitCodeProcess(process_, &code);
    if (reader_.joinable()) reader_.join();
    return int(code);
}

std::size_t ServerProcess::PeakWorkingSet() const {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (!process_ || !GetProcessMemoryInfo(process_, &counters, sizeof counters)) return 0;
    return counters.PeakWorkingSetSize;
}

std::string ServerProcess::Command(const std::string& line) {
    Take();
    Send(line);
    if (!WaitFor(">")) return "<no prompt>";
    std::string out = Take();
    return out.substr(0, out.rfind('>'));
}

}  // namespace tarn::testing
