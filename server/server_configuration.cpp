#include "server_configuration.h"

#include <windows.h>
#include <shellapi.h>

#include "console.h"
#include "errors.h"
#include "files.h"
#include "password_digest.h"
#include "server_strings.h"
#include "text.h"

namespace tarn {

namespace {

std::unique_ptr<TServerConfiguration>& Instance() {
    static std::unique_ptr<TServerConfiguration> instance;
    return instance;
}

std::vector<std::wstring> CommandLineArguments() {
    std::vector<std::wstring> args;
    int count = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!argv) return args;
    for (int i = 1; i < count; ++i) args.emplace_back(argv[i]);
    LocalFree(argv);
    return args;
}

void Say(const wchar_t* format, const std::wstring& arg) { TConsole::WriteLn(FormatText(format, {arg})); }

// "-name=value": name and value; otherwise no name.
bool SplitArgument(const std::wstring& arg, std::wstring& name, std::wstring& value) {
    auto eq = arg.find(L'=');
    if (eq == std::wstring::npos) return false;
    name = arg.substr(0, eq);
    value = arg.substr(eq + 1);
    return true;
}

}  // namespace

TServerConfiguration& TServerConfiguration::GetInstance() {
    auto& instance = Instance();
    if (!instance) {
        instance = std::make_unique<TServerConfiguration>(ExpandFileName(ProgramFileName()));
        instance->Init(CommandLineArguments());
    }
    return *instance;
}

void TServerConfiguration::FreeInstance() { Instance().reset(); }

TServerConfiguration::TServerConfiguration(const std::wstring& programFile)
    : FInstallDir(IncludeTrailingPathDelimiter(ExtractFilePath(programFile))),
      FProgramFile(programFile),
      FDigestKey(kDefaultDigestKey),
      FDigestSuffix(kDefaultDigestSuffix),
      FChallenge(DefaultChallenge) {
    FDebugAgent32 = FInstallDir + L"rellisten.exe";
}

std::wstring TServerConfiguration::ProgramStem() const {
    std::wstring name = ExtractFileName(FProgramFile);
    return name.substr(0, name.find(L'.'));
}

std::wstring TServerConfiguration::DefaultConfigFile() const { return FInstallDir + ProgramStem() + ConfigSuffix; }

void TServerConfiguration::Init(const std::vector<std::wstring>& args) {
    ReadSiteSettings(args);
    ParseCommandLine(args);
    ParseConfigFile();
    ApplyDefaults();
}

std::vector<TServerConfiguration::Setting> TServerConfiguration::ReadConfigFile(const std::wstring& file) const {
    std::vector<Setting> settings;
    std::string bytes;
    unsigned long error;
    if (!FileExists(file) || !ReadFileBytes(file, bytes, error)) return settings;
    for (const auto& line : SplitLines(DecodeTextFile(bytes))) {
        auto eq = line.find(L'=');
        if (eq == std::wstring::npos) continue;
        settings.push_back({LowerCase(Trim(line.substr(0, eq))), Trim(line.substr(eq + 1))});
    }
    return settings;
}

// The digest key and suffix must be known before any password is digested, so they are taken from
// the configuration file (the one -config would choose) ahead of the ordinary passes; the login
// challenge's constant comes with them.
void TServerConfiguration::ReadSiteSettings(const std::vector<std::wstring>& args) {
    std::wstring file;
    for (const auto& arg : args) {
        std::wstring name, value;
        if (SplitArgument(arg, name, value) && name == L"-config") {
            std::wstring expanded = ExpandFileName(value);
            file = FileExists(expanded) ? expanded : std::wstring();
        }
    }
    if (file.empty()) file = DefaultConfigFile();
    bool keySet = false, suffixSet = false, challengeSet = false;
    for (const auto& s : ReadConfigFile(file)) {
        if (s.name == L"digestkey" && !keySet && !s.value.empty()) {
            FDigestKey = s.value;
            keySet = true;
        } else if (s.name == L"digestsuffix" && !suffixSet && !s.value.empty()) {
            FDigestSuffix = s.value;
            suffixSet = true;
        } else if (s.name == L"challenge" && !challengeSet && !s.value.empty()) {
            FChallenge = s.value;
            challengeSet = true;
        }
    }
}

void TServerConfiguration::ParseCommandLine(const std::vector<std::wstring>& args) {
    for (const auto& arg : args) {
        std::wstring name, value;
        if (SplitArgument(arg, name, value)) {
            if (name == L"-config") {
                std::wstring expanded = ExpandFileName(value);
                if (FileExists(expanded)) {
                    FConfigFile = expanded;
                } else {
                    Say(res::FileDoesNotExist, expanded);
                    FConfigFile.clear();
                }
                continue;
            }
            if (name == L"-port") {
                SetPort(value);
                continue;
            }
            if (name == L"-scratchdir") {
                SetScratchDir(value);
                continue;
            }
            if (name == L"-debugport") {
                SetDebugPort(value);
                continue;
            }
            if (name == L"-libextension") {
                SetLibExtensions(value);
                continue;
            }
            if (name == L"-tarcommand") {
                SetTarCommand(value);
                continue;
            }
            if (name == L"-password") {
                SetPassword(value);
                continue;
            }
            if (name == L"-passfile") {
                SetPassFile(value);
                continue;
            }
        }
        if (arg == L"-verbose") {
            FVerbose = true;
        } else if (arg == L"-unrestricted") {
            FRestricted = false;
        } else if (arg == L"-help") {
            PrintUsage();
            throw TProgramExit{0};
        } else {
            Say(res::InvalidOption, arg);
            throw TProgramExit{1};
        }
    }
}

void TServerConfiguration::ParseConfigFile() {
    for (const auto& s : ReadConfigFile(FConfigFile.empty() ? DefaultConfigFile() : FConfigFile)) {
        if (s.name == L"port")
            SetPort(s.value);
        else if (s.name == L"scratchdir")
            SetScratchDir(s.value);
        else if (s.name == L"debugport")
            SetDebugPort(s.value);
        else if (s.name == L"libextension")
            SetLibExtensions(s.value);
        else if (s.name == L"tarcommand")
            SetTarCommand(s.value);
        else if (s.name == L"unrestricted")
            FRestricted = false;
        else if (s.name == L"password")
            SetPassword(s.value);
        else if (s.name == L"passfile")
            SetPassFile(s.value);
    }
}

void TServerConfiguration::ApplyDefaults() {
    if (FPort == -1) FPort = DefaultPort;
    if (FScratchDir.empty()) FScratchDir = FInstallDir + DefaultScratchDirName + L"\\";
    if (FDebugWithPort && FDebugPort == -1) FDebugPort = DefaultDebugPort;
    FDebugLauncher.clear();
    if (!FLibExtensions) FLibExtensions = std::vector<std::wstring>{DefaultLibExtension};
    if (FPassword.empty()) SetPassword(ReadPasswordNoEcho());
}

void TServerConfiguration::SetPort(const std::wstring& value) {
    if (FPort != -1) return;
    int port;
    if (TryStrToInt(value, port) && port > 0)
        FPort = port;
    else
        Say(res::InvalidPort, value);
}

void TServerConfiguration::SetScratchDir(const std::wstring& value) {
    if (!FScratchDir.empty() || value.empty()) return;
    std::wstring path = value;
    for (auto& c : path)
        if (c == L'/') c = L'\\';
    FScratchDir = IncludeTrailingPathDelimiter(ExpandFileName(path));
}

void TServerConfiguration::SetDebugPort(const std::wstring& value) {
    if (FDebugPort != -1) return;
    int port;
    if (TryStrToInt(value, port) && port >= 0)
        FDebugPort = port;
    else
        Say(res::InvalidPort, value);
}

void TServerConfiguration::SetLibExtensions(const std::wstring& value) {
    if (FLibExtensions) return;
    std::wstring joined = DefaultLibExtension;
    if (value.empty() || value[0] != L',') joined += L",";
    joined += value;
    FLibExtensions = SplitDelimitedText(joined, L',');
}

void TServerConfiguration::SetTarCommand(const std::wstring& value) {
    if (!FTarCommand.empty()) return;
    FTarCommand = ExpandFileName(value);
}

void TServerConfiguration::SetPassword(const std::wstring& value) {
    if (!FPassword.empty() || !FPassFile.empty()) return;
    FPassKey = PasswordDigest(value);
    FPassword = PasswordDigest(FPassKey);
    // Anyone may log in with the digest of an empty password; say so rather than stay silent.
    if (value.empty()) TConsole::WriteLn(res::EmptyPassword);
}

void TServerConfiguration::SetPassFile(const std::wstring& value) {
    if (!FPassFile.empty() || !FPassword.empty()) return;
    if (!FileExists(value)) {
        Say(res::FileDoesNotExist, value);
        return;
    }
    std::string bytes;
    unsigned long error;
    if (ReadFileBytes(value, bytes, error)) {
        FPassKey = FromAnsi(bytes);
        FPassword = PasswordDigest(FPassKey);
    }
    if (!FPassword.empty())
        FPassFile = value;
    else
        Say(res::InvalidPassFile, value);
}

std::wstring TServerConfiguration::PasswordDigest(const std::wstring& text) const {
    return PasswordDigestWith(text, FDigestKey, FDigestSuffix);
}

bool TServerConfiguration::GeneratePassFile() {
    if (!FPassFile.empty()) return true;
    std::wstring stem = ProgramStem();
    std::wstring name = FInstallDir + stem + PassFileSuffix;
    HANDLE h = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        name = FScratchDir + stem + PassFileSuffix;
        h = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    DWORD error = 0;
    if (h == INVALID_HANDLE_VALUE) {
        error = GetLastError();
    } else {
        std::string bytes = ToAnsi(FPassKey);
        DWORD written = 0;
        if (!WriteFile(h, bytes.data(), DWORD(bytes.size()), &written, nullptr) || written != bytes.size())
            error = GetLastError() ? GetLastError() : ERROR_WRITE_FAULT;
        CloseHandle(h);
    }
    if (error) {
        TConsole::WriteLn(FormatText(res::CannotCreate, {name, SysErrorMessage(error)}));
        return false;
    }
    FPassFile = name;
    return true;
}

void TServerConfiguration::PrintUsage() {
    TConsole::WriteLn(res::Usage1);
    TConsole::WriteLn();
    TConsole::WriteLn(res::Usage2);
    TConsole::WriteLn(FormatText(res::UsagePort, {IntToStr(DefaultPort)}));
    TConsole::WriteLn(res::UsageScratch);
    TConsole::WriteLn(res::UsageUnrestricted);
    TConsole::WriteLn(res::UsagePassword);
    TConsole::WriteLn(res::UsagePassFile);
    TConsole::WriteLn(res::UsageConfig);
    TConsole::WriteLn(res::UsageHelp);
    TConsole::WriteLn();
}

std::wstring TServerConfiguration::ReadPasswordNoEcho() {
    std::wstring line;
    auto& io = TConsole::IO();
    bool echoOff = false;
    try {
        echoOff = io.EchoOff();
        TConsole::Write(res::PasswordPrompt);
        TConsole::Flush();
        TConsole::ReadLine(line);
        TConsole::Write(L"\r\n\r\n");
    } catch (...) {}
    if (echoOff) io.RestoreEcho();
    return line;
}

}  // namespace tarn
