#include "process_runner.h"

#include <memory>

#include "console.h"
#include "errors.h"
#include "files.h"
#include "server_methods.h"
#include "server_strings.h"
#include "text.h"

namespace tarn {

namespace {

constexpr DWORD kPipeSize = 32768;

void ReplaceInPlace(std::wstring& text, const std::wstring& what, const std::wstring& with) {
    for (std::size_t pos = 0; (pos = text.find(what, pos)) != std::wstring::npos; pos += with.size())
        text.replace(pos, what.size(), with);
}

// Raised when the system refuses to create the process: recorded with its own number.
class ENonAIRException : public Exception {
public:
    explicit ENonAIRException(std::wstring message) : Exception(std::move(message), L"ENonAIRException") {}
};

// A launcher named without a path was found in the program's directory while that directory was the
// current one. Without touching the process-wide current directory, the same file is named to the
// system directly when it is there and not beside the server (which the system searches first).
std::wstring LauncherBesideProgram(const std::wstring& commandLine, const std::wstring& programDir) {
    std::wstring word = FirstCommandWord(commandLine);
    if (word.empty() || word.find_first_of(L"\\/:") != std::wstring::npos) return {};
    std::vector<std::wstring> names{word};
    if (ExtractFileName(word).find(L'.') == std::wstring::npos) names.insert(names.begin(), word + L".exe");
    for (auto& name : names) {
        if (FileExists(ExtractFilePath(ProgramFileName()) + name)) return {};
        if (FileExists(programDir + name)) return programDir + name;
    }
    return {};
}

}  // namespace

TPipe::TPipe(bool childWrites) : childWrites_(childWrites) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    if (!CreatePipe(&fRead, &fWrite, &inherit, kPipeSize)) throw Exception(res::UnableToCreatePipe);
    SetHandleInformation(childWrites_ ? fRead : fWrite, HANDLE_FLAG_INHERIT, 0);
}

TPipe::~TPipe() {
    if (fRead) CloseHandle(fRead);
    if (fWrite) CloseHandle(fWrite);
}

void TPipe::CloseChildEnd() {
    HANDLE& end = childWrites_ ? fWrite : fRead;
    if (end) CloseHandle(end);
    end = nullptr;
}

void TPipe::PartialRead() {
    if (!fRead) return;
    std::unique_ptr<char[]> buffer;
    for (;;) {
        DWORD available = 0;
        if (!PeekNamedPipe(fRead, nullptr, 0, nullptr, &available, nullptr) || available == 0) return;
        if (!buffer) buffer = std::make_unique<char[]>(kPipeSize);
        DWORD got = 0;
        if (!ReadFile(fRead, buffer.get(), available < kPipeSize ? available : kPipeSize, &got, nullptr) || got == 0)
            return;
        stream_.append(buffer.get(), got);
    }
}

std::vector<std::wstring> TPipe::GetList() {
    PartialRead();
    std::vector<std::wstring> lines = SplitLines(DecodeTextFile(stream_));
    std::string().swap(stream_);
    return lines;
}

std::wstring FirstCommandWord(const std::wstring& commandLine) {
    std::size_t i = commandLine.find_first_not_of(L" \t");
    if (i == std::wstring::npos) return {};
    if (commandLine[i] == L'"') {
        std::size_t end = commandLine.find(L'"', i + 1);
        return commandLine.substr(i + 1, end == std::wstring::npos ? std::wstring::npos : end - i - 1);
    }
    std::size_t end = commandLine.find_first_of(L" \t", i);
    return commandLine.substr(i, end == std::wstring::npos ? std::wstring::npos : end - i);
}

std::wstring BuildCommandLine(const std::wstring& program, const std::wstring& params, const std::wstring& launcher) {
    std::wstring commandLine = L"\"" + program + L"\" " + params;
    if (launcher.empty()) return commandLine;
    static const std::wstring placeholder = L"%debuggee%", quoted = L"\"%debuggee%\"";
    if (launcher.find(placeholder) == std::wstring::npos) return launcher + L" " + commandLine;
    std::wstring result = launcher;
    ReplaceInPlace(result, result.find(quoted) != std::wstring::npos ? quoted : placeholder, commandLine);
    return result;
}

std::wstring BuildEnvironmentBlock(const std::optional<nlohmann::json>& envList) {
    std::wstring block;
    if (!envList || !envList->is_array() || envList->empty()) return block;
    for (auto& entry : *envList) {
        block += JsonValueText(entry);
        block += L'\0';
    }
    block += L'\0';
    return block;
}

std::vector<std::pair<std::wstring, std::wstring>> ServerEnvironment() {
    std::vector<std::pair<std::wstring, std::wstring>> list;
    wchar_t* block = GetEnvironmentStringsW();
    if (!block) return list;
    for (const wchar_t* p = block; *p; p += wcslen(p) + 1) {
        std::wstring_view entry(p);
        std::size_t eq = entry.find(L'=');
        if (eq == std::wstring_view::npos || eq == 0) continue;
        list.emplace_back(entry.substr(0, eq), entry.substr(eq + 1));
    }
    FreeEnvironmentStringsW(block);
    return list;
}

std::wstring CreateProcessErrorText(unsigned long code, const std::wstring& path) {
    std::wstring message = SysErrorMessage(code);
    std::size_t pos = message.find(L"%1");
    if (pos != std::wstring::npos) message.replace(pos, 2, L"%s");
    if (message.find(L"%s") != std::wstring::npos) message = FormatText(message, {path});
    return FormatText(res::UnableToCreateProcess, {message});
}

BOOL CreateProcessInheriting(const wchar_t* application, std::wstring& commandLine, DWORD flags, void* environment,
                             const wchar_t* workDir, STARTUPINFOW& startup, const std::vector<HANDLE>& inherit,
                             PROCESS_INFORMATION& info) {
    if (inherit.empty())
        return CreateProcessW(application, commandLine.data(), nullptr, nullptr, FALSE, flags, environment, workDir,
                              &startup, &info);
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<char> storage(size);
    auto list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
    if (!InitializeProcThreadAttributeList(list, 1, 0, &size)) return FALSE;
    std::vector<HANDLE> handles = inherit;
    BOOL ok = UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles.data(),
                                        handles.size() * sizeof(HANDLE), nullptr, nullptr);
    if (ok) {
        STARTUPINFOEXW extended{};
        extended.StartupInfo = startup;
        extended.StartupInfo.cb = sizeof extended;
        extended.lpAttributeList = list;
        ok = CreateProcessW(application, commandLine.data(), nullptr, nullptr, TRUE,
                            flags | EXTENDED_STARTUPINFO_PRESENT, environment, workDir,
                            reinterpret_cast<STARTUPINFOW*>(&extended), &info);
    }
    DWORD code = ::GetLastError();
    DeleteProcThreadAttributeList(list);
    ::SetLastError(code);
    return ok;
}

bool RunProcess(const TRunOptions& options, bool verbose, TRunError& error) {
    const std::wstring& program = options.program;
    if (verbose) {
        TConsole::WriteLn(L" command_line: \"" + program + L"\" " + options.params);
        TConsole::Prompt();
    }
    if (!FileExists(options.programCheck.empty() ? program : options.programCheck)) {
        error = {FormatText(res::CouldNotFindProgram, {program}), kErrNotFound};
        return false;
    }
    const std::wstring programDir = ExtractFilePath(program);
    const std::wstring workDir = options.workDir.empty() ? programDir : options.workDir;
    TConsole::Flush();

    HANDLE process = nullptr, thread = nullptr;
    std::unique_ptr<TPipe> errPipe, outPipe;
    auto cleanup = [&] {
        if (process) CloseHandle(process);
        if (thread) CloseHandle(thread);
        process = thread = nullptr;
    };
    try {
        std::wstring environment = BuildEnvironmentBlock(options.envList);
        const bool capture = options.wait && !options.agentMode;
        DWORD flags = CREATE_UNICODE_ENVIRONMENT;
        if (!options.agentMode && options.launcher.empty()) flags |= CREATE_NEW_CONSOLE;

        std::wstring commandLine = BuildCommandLine(program, options.params, options.launcher);
        std::wstring application = program;
        if (!options.launcher.empty()) {
            application = LauncherBesideProgram(commandLine, programDir);
            if (verbose) {
                TConsole::WriteLn(L" command_line: \"" + commandLine + L"\" ");
                TConsole::Prompt();
            }
        }

        STARTUPINFOW si{};
        si.cb = sizeof si;
        if (capture) {
            errPipe = std::make_unique<TPipe>();
            outPipe = std::make_unique<TPipe>();
            si.dwFlags = STARTF_USESTDHANDLES;
            si.hStdError = errPipe->fWrite;
            si.hStdOutput = outPipe->fWrite;
        }
        PROCESS_INFORMATION pi{};
        std::wstring mutableLine = commandLine;
        // Only the output pipes go to the child: the agent needs nothing of the server's, and an inherited
        // socket of the server would keep its port and its connections alive in the child.
        std::vector<HANDLE> inherit;
        if (capture) inherit = {errPipe->fWrite, outPipe->fWrite};
        if (!CreateProcessInheriting(application.empty() ? nullptr : application.c_str(), mutableLine, flags,
                                     environment.empty() ? nullptr : environment.data(),
                                     workDir.empty() ? nullptr : workDir.c_str(), si, inherit, pi))
            throw ENonAIRException(CreateProcessErrorText(::GetLastError(), program));
        process = pi.hProcess;
        thread = pi.hThread;
        if (capture) {
            errPipe->CloseChildEnd();
            outPipe->CloseChildEnd();
        }
        if (options.onStarted) options.onStarted(process, pi.dwThreadId, pi.dwProcessId);

        bool result = true;
        if (options.wait) {
            // Both pipes are drained while waiting: a child that fills one would otherwise never end.
            while (WaitForSingleObject(process, capture ? 10 : INFINITE) == WAIT_TIMEOUT) {
                errPipe->PartialRead();
                outPipe->PartialRead();
            }
            if (!options.agentMode) {
                DWORD code = 0;
                GetExitCodeProcess(process, &code);
                if (code != 0) {
                    std::vector<std::wstring> lines = errPipe->GetList();
                    if (lines.empty()) lines = outPipe->GetList();
                    std::wstring text;
                    for (auto& line : lines) text += line + L"\r\n";
                    if (!text.empty()) text = L"\r\n" + text;
                    error = {FormatText(res::UnableToExecute, {commandLine, IntToStr(std::int32_t(code))}) + text,
                             kErrExitCode};
                    result = false;
                }
            }
        }
        cleanup();
        return result;
    } catch (const ENonAIRException& e) {
        error = {e.Message(), kErrCreateProcess};
    } catch (const Exception& e) {
        error = {e.Message(), kErrGeneral};
    } catch (const std::exception& e) {
        error = {FromUtf8(e.what()), kErrGeneral};
    }
    cleanup();
    return false;
}

}  // namespace tarn
