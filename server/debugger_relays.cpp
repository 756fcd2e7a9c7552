#include "debugger_relays.h"

#include <tlhelp32.h>

#include <cstring>
#include <map>
#include <thread>

#include "console.h"
#include "errors.h"
#include "files.h"
#include "id_sequence.h"
#include "process_runner.h"
#include "server_strings.h"
#include "text.h"

namespace tarn {

namespace {

constexpr std::int64_t kGdbCapabilities = 387;  // thread notification and info, pid notification, CR LF prompt
constexpr std::int64_t kLLDBBit = 32768;
constexpr std::int64_t kAndroidBit = 8192;
constexpr DWORD kAndroidPipeTimeoutMs = 30000;

struct TKernelTable {
    std::mutex lock;
    std::map<std::int32_t, std::shared_ptr<TGDBKernel>> relays;
    TIdSequence ids;
};

TKernelTable& RelayKernels() {
    static TKernelTable table;
    return table;
}

// Whether pid is a process that ancestor started, directly or through its children.
bool IsDescendantOf(DWORD pid, DWORD ancestor) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return false;
    std::map<DWORD, DWORD> parents;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
        parents[entry.th32ProcessID] = entry.th32ParentProcessID;
    CloseHandle(snapshot);
    for (int depth = 0; depth < 64 && pid != 0; ++depth) {
        auto it = parents.find(pid);
        if (it == parents.end()) return false;
        pid = it->second;
        if (pid == ancestor) return true;
    }
    return false;
}

bool IsValidUtf8(const char* data, std::size_t size) {
    if (size == 0) return true;
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, data, int(size), nullptr, 0) > 0;
}

}  // namespace

TGDBKernel::TGDBKernel(const std::wstring& launcherPath, const std::wstring& commandFile)
    : TGDBKernel(launcherPath, commandFile, L"--nw --nx  --interpreter=mi2", std::string("(gdb) \r\n"),
                 kGdbCapabilities) {}

TGDBKernel::TGDBKernel(const std::wstring& launcherPath, const std::wstring& commandFile, std::wstring params,
                       std::string prompt, std::int64_t capabilities)
    : FLauncherPath(launcherPath.empty() ? L"gdb.exe" : launcherPath),
      FCommandFile(commandFile),
      FCapabilities(capabilities),
      FLauncherParams(std::move(params)),
      FGDBEndOfLineMarker(std::move(prompt)),
      FGDBEndOfLineMarkerLen(std::int32_t(FGDBEndOfLineMarker.size())) {}

TLLDBKernel::TLLDBKernel(const std::wstring& launcherPath, const std::wstring& commandFile)
    : TGDBKernel(launcherPath, commandFile, L"--interpreter", std::string("(gdb)\r\n"), kGdbCapabilities | kLLDBBit) {}

TGDBKernel::~TGDBKernel() {
    FStopping = true;
    if (FRunning.exchange(false) && FProcessHandle) TerminateProcess(FProcessHandle, 0);
    while (FReplyBusy) {
        std::this_thread::yield();
        Sleep(2);
    }
    FStdInPipe.reset();
    FStdOutPipe.reset();
    FPipeCreated = false;
    if (FProcessHandle) CloseHandle(FProcessHandle);
    if (!FCommandFile.empty()) DeleteFileW(FCommandFile.c_str());
    if (FProcessInterruptPipe != INVALID_HANDLE_VALUE) CloseHandle(FProcessInterruptPipe);
    if (FLogFile != INVALID_HANDLE_VALUE) CloseHandle(FLogFile);
}

bool TGDBKernel::ReplyIdle(std::optional<std::chrono::steady_clock::time_point>&) const { return false; }

bool TLLDBKernel::ReplyIdle(std::optional<std::chrono::steady_clock::time_point>& idleSince) const {
    auto now = std::chrono::steady_clock::now();
    if (!idleSince) idleSince = now;
    return now - *idleSince >= kIdleTime;
}

std::wstring TGDBKernel::GetEndOfLineMarker() const {
    std::wstring marker = IsLLDB() ? L"(gdb)" : L"(gdb) ";
    return marker + ((FCapabilities & 256) ? L"\r\n" : L"\n");
}

void TGDBKernel::SetError(const std::wstring& text) {
    std::lock_guard<std::mutex> lock(FErrorLock);
    FLastError = text;
}

void TGDBKernel::SetReadError(const std::wstring& text) {
    std::lock_guard<std::mutex> lock(FErrorLock);
    FLastReadError = text;
}

std::wstring TGDBKernel::GetLastError(bool readError) const {
    std::lock_guard<std::mutex> lock(FErrorLock);
    return readError ? FLastReadError : FLastError;
}

void TGDBKernel::LogBytes(const char* data, std::size_t size) {
    std::lock_guard<std::mutex> lock(FLogLock);
    if (FLogFile == INVALID_HANDLE_VALUE || size == 0) return;
    DWORD written;
    WriteFile(FLogFile, data, DWORD(size), &written, nullptr);
    FlushFileBuffers(FLogFile);
}

void TGDBKernel::LogLine(const std::wstring& text) {
    std::string bytes = ToUtf8(text) + "\r\n";
    LogBytes(bytes.data(), bytes.size());
}

void TGDBKernel::Log(const std::wstring& value, bool includeCRLF) {
    std::string bytes = ToUtf8(value);
    if (includeCRLF) bytes += "\r\n";
    LogBytes(bytes.data(), bytes.size());
}

void TGDBKernel::StartLog() {
    wchar_t probe[2];
    if (GetEnvironmentVariableW(L"GDB_DEBUG", probe, 2) == 0) return;
    std::wstring dir;
    DWORD n = GetEnvironmentVariableW(L"GDB_OUTDIR", nullptr, 0);
    if (n > 1) {
        std::wstring value(n, L'\0');
        value.resize(GetEnvironmentVariableW(L"GDB_OUTDIR", value.data(), n));
        dir = ExpandFileName(value);
        ForceDirectories(dir);
        if (!DirectoryExists(dir)) dir.clear();
    }
    if (dir.empty()) dir = ExtractFilePath(ProgramFileName());
    std::wstring file = IncludeTrailingPathDelimiter(dir) + L"gdb_" +
                        IntToStr(static_cast<long long>(reinterpret_cast<std::uintptr_t>(FProcessHandle))) + L".log";
    std::lock_guard<std::mutex> lock(FLogLock);
    FLogFile = CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
}

bool TGDBKernel::Start(bool) {
    SetError(L"");
    if (!FileExists(FLauncherPath)) {
        SetError(FormatText(res::CouldNotFindProgram, {FLauncherPath}));
        return false;
    }
    try {
        TConsole::Flush();
        std::wstring commandLine = L"\"" + FLauncherPath + L"\" " + FLauncherParams;
        std::wstring workDir = ExtractFilePath(FLauncherPath);
        if (!FCommandFile.empty()) {
            commandLine += L" " + CommandFileOption() + L" \"" + FCommandFile + L"\"";
            workDir = ExtractFilePath(FCommandFile);
        }
        const bool android = ExtractFileName(FLauncherPath) == L"androidgdb.exe";
        if (android) commandLine += L" -pipestop";

        // The working directory goes to the new process; the server's own current directory stays.
        FStdInPipe = std::make_unique<TPipe>(false);
        FStdOutPipe = std::make_unique<TPipe>(true);
        STARTUPINFOW si{};
        si.cb = sizeof si;
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdInput = FStdInPipe->fRead;
        si.hStdOutput = FStdOutPipe->fWrite;
        si.hStdError = FStdOutPipe->fWrite;
        PROCESS_INFORMATION pi{};
        std::wstring application = ExpandFileName(FLauncherPath);
        if (!CreateProcessInheriting(application.c_str(), commandLine, CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT,
                                     nullptr, workDir.empty() ? nullptr : workDir.c_str(), si,
                                     {FStdInPipe->fRead, FStdOutPipe->fWrite}, pi)) {
            DWORD code = ::GetLastError();
            FStdInPipe.reset();
            FStdOutPipe.reset();
            throw Exception(CreateProcessErrorText(code, FLauncherPath), L"ENonAIRException");
        }
        CloseHandle(pi.hThread);
        FProcessHandle = pi.hProcess;
        FProcessId = pi.dwProcessId;
        FStdInPipe->CloseChildEnd();
        FStdOutPipe->CloseChildEnd();
        FPipeCreated = true;
        FStdOutHandle = FStdOutPipe->fRead;
        FStdInHandle = FStdInPipe->fWrite;

        std::wstring pipeName;
        if (android) {
            FCapabilities |= kAndroidBit;
            pipeName = L"\\\\.\\pipe\\androidgdb" + IntToStr(pi.dwProcessId);
            ULONGLONG first = GetTickCount64();
            for (;;) {
                FProcessInterruptPipe =
                    CreateFileW(pipeName.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
                if (FProcessInterruptPipe != INVALID_HANDLE_VALUE) break;
                if (GetTickCount64() - first >= kAndroidPipeTimeoutMs) break;
                if (!WaitNamedPipeW(pipeName.c_str(), NMPWAIT_USE_DEFAULT_WAIT)) Sleep(50);
            }
        }
        FBuffer.assign(kBufferStep, 0);
        FRunning = true;
        bool result = true;
        if (android && FProcessInterruptPipe == INVALID_HANDLE_VALUE) {
            SetError(res::CannotOpenAndroidPipe + pipeName);
            result = false;
        }
        StartLog();
        if (android) {
            if (FProcessInterruptPipe == INVALID_HANDLE_VALUE) {
                LogLine(GetLastError(false));
            } else {
                char start = 4;
                DWORD written;
                WriteFile(FProcessInterruptPipe, &start, 1, &written, nullptr);
            }
        }
        return result;
    } catch (const Exception& e) {
        SetError(e.Message());
    } catch (const std::exception& e) {
        SetError(FromUtf8(e.what()));
    }
    FRunning = false;
    return false;
}

bool TGDBKernel::SendRequest(const std::wstring& request) {
    LogLine(request);
    SetError(L"");
    std::string bytes = ToUtf8(request) + "\r\n";
    if (!FStdInHandle) return false;
    DWORD written = 0;
    if (!WriteFile(FStdInHandle, bytes.data(), DWORD(bytes.size()), &written, nullptr)) {
        SetError(SysErrorMessage(::GetLastError()));
        return false;
    }
    return written == bytes.size();
}

bool TGDBKernel::DebuggerEnded() const {
    return FProcessHandle && WaitForSingleObject(FProcessHandle, 0) == WAIT_OBJECT_0;
}

std::wstring TGDBKernel::DecodeReply(std::size_t size) const {
    const char* data = FBuffer.data();
    return IsValidUtf8(data, size) ? FromUtf8({data, size}) : FromAnsi({data, size});
}

bool TGDBKernel::GetReply(std::wstring& reply) {
    std::lock_guard<std::mutex> serial(FReplyLock);
    reply.clear();
    FReplyBusy = true;
    std::size_t collected = 0;
    bool result = false;
    try {
        if (FBuffer.empty()) FBuffer.assign(kBufferStep, 0);
        std::optional<std::chrono::steady_clock::time_point> idleSince;
        auto finish = [&](std::size_t textSize) {
            reply = DecodeReply(textSize);
            if (textSize > kShrinkAbove) {
                FBuffer.assign(kBufferStep, 0);
                FBuffer.shrink_to_fit();
            }
            LogLine(L"");
        };
        for (;;) {
            DWORD available = 0;
            if (!FStdOutHandle || !PeekNamedPipe(FStdOutHandle, nullptr, 0, nullptr, &available, nullptr))
                available = 0;
            if (available == 0) {
                if (!FRunning || FStopping) throw Exception(res::ProcessExited);
                // A debugger that has ended writes no more: what it wrote before is in the pipe already.
                if (DebuggerEnded()) {
                    if (!PeekNamedPipe(FStdOutHandle, nullptr, 0, nullptr, &available, nullptr) || available == 0)
                        throw Exception(res::ProcessExited);
                    continue;
                }
                if (collected > 0 && ReplyIdle(idleSince)) {
                    finish(collected);
                    result = true;
                    break;
                }
                std::this_thread::yield();
                Sleep(2);
                continue;
            }
            idleSince.reset();
            DWORD free = DWORD(FBuffer.size() - collected);
            DWORD got = 0;
            if (!ReadFile(FStdOutHandle, FBuffer.data() + collected, available < free ? available : free, &got,
                          nullptr))
                throw Exception(SysErrorMessage(::GetLastError()));
            LogBytes(FBuffer.data() + collected, got);
            collected += got;
            FLastBytesRead = std::int32_t(collected);
            const std::size_t markerLen = std::size_t(FGDBEndOfLineMarkerLen);
            if (collected >= markerLen &&
                std::memcmp(FBuffer.data() + collected - markerLen, FGDBEndOfLineMarker.data(), markerLen) == 0) {
                finish(collected - markerLen);
                result = true;
                break;
            }
            if (collected == FBuffer.size()) FBuffer.resize(FBuffer.size() + kBufferStep);
        }
    } catch (const Exception& e) {
        SetReadError(e.Message());
    } catch (const std::exception& e) {
        SetReadError(FromUtf8(e.what()));
    }
    FReplyBusy = false;
    return result;
}

void TGDBKernel::Interrupt(std::int32_t) {
    LogLine(L"Ctrl^C");
    if (FProcessInterruptPipe == INVALID_HANDLE_VALUE) return;
    SetError(L"");
    char interrupt = 3;
    DWORD written = 0;
    if (WriteFile(FProcessInterruptPipe, &interrupt, 1, &written, nullptr) && written == 1) {
        LogLine(L"Ctrl^C sent");
    } else {
        DWORD code = ::GetLastError();
        LogLine(L"Ctrl^C sent error: " + IntToStr(code));
        SetError(SysErrorMessage(code));
        LogLine(L"Ctrl^C error: " + SysErrorMessage(code));
    }
}

bool TGDBKernel::Terminate(std::int32_t pid) {
    if (pid == -1 || IsAndroid()) return true;
    // A client names the process; only what this relay's debugger started may be ended that way.
    if (!FProcessId || !IsDescendantOf(DWORD(pid), FProcessId)) {
        SetError(FormatText(res::NotOwnDebuggee, {IntToStr(pid)}));
        return false;
    }
    HANDLE process = OpenProcess(PROCESS_ALL_ACCESS, FALSE, DWORD(pid));
    if (!process) return true;
    TerminateProcess(process, 0);
    CloseHandle(process);
    return true;
}

std::int32_t RegisterKernel(std::shared_ptr<TGDBKernel> relay) {
    TKernelTable& table = RelayKernels();
    std::lock_guard<std::mutex> lock(table.lock);
    std::int32_t id = table.ids.Next();
    table.relays[id] = std::move(relay);
    return id;
}

std::shared_ptr<TGDBKernel> FindKernelById(std::int32_t id) {
    TKernelTable& table = RelayKernels();
    std::lock_guard<std::mutex> lock(table.lock);
    auto it = table.relays.find(id);
    return it == table.relays.end() ? nullptr : it->second;
}

std::shared_ptr<TGDBKernel> UnlinkKernel(std::int32_t id) {
    TKernelTable& table = RelayKernels();
    std::lock_guard<std::mutex> lock(table.lock);
    auto it = table.relays.find(id);
    if (it == table.relays.end()) return nullptr;
    auto relay = std::move(it->second);
    table.relays.erase(it);
    return relay;
}

void StopAllKernels() {
    TKernelTable& table = RelayKernels();
    std::lock_guard<std::mutex> lock(table.lock);
    for (auto& [id, relay] : table.relays) relay->Stop();
}

void FreeAllKernels() {
    TKernelTable& table = RelayKernels();
    std::map<std::int32_t, std::shared_ptr<TGDBKernel>> relays;
    {
        std::lock_guard<std::mutex> lock(table.lock);
        relays.swap(table.relays);
    }
    relays.clear();
}

}  // namespace tarn
