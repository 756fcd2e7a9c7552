#pragma once
// The server's configuration: command line first, then the configuration file, then defaults. Every
// setter keeps the first value it accepts, so the command line overrides the file and an earlier
// argument or line overrides a later one.

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarn {

class TServerConfiguration {
public:
    static constexpr int DefaultPort = 64211;
    static constexpr int DefaultDebugPort = 64447;
    static constexpr wchar_t DefaultScratchDirName[] = L"scratch-dir";
    static constexpr wchar_t DefaultLibExtension[] = L"dll";
    static constexpr wchar_t ConfigSuffix[] = L".config";
    static constexpr wchar_t PassFileSuffix[] = L".passfile";
    // Mixed into every login challenge; only the server knows it. A site may choose its own value with
    // the configuration key "challenge".
    static constexpr wchar_t DefaultChallenge[] = L"mE4#tQ8w!Zr2^Kc7@Vy5$Hn1&Bd9*Lp3";

    // The process-wide instance, configured from the real command line on first use.
    static TServerConfiguration& GetInstance();
    static void FreeInstance();

    // programFile: the full name of the program file; it places the install directory, the default
    // configuration file and the pass file.
    explicit TServerConfiguration(const std::wstring& programFile);

    // Runs the three passes over args (without the program name). Throws TProgramExit after -help
    // (code 0) and for an invalid option (code 1).
    void Init(const std::vector<std::wstring>& args);

    void SetPort(const std::wstring& value);
    void SetScratchDir(const std::wstring& value);
    void SetDebugPort(const std::wstring& value);
    void SetLibExtensions(const std::wstring& value);
    void SetTarCommand(const std::wstring& value);
    void SetPassword(const std::wstring& value);
    void SetPassFile(const std::wstring& value);

    bool GeneratePassFile();
    std::wstring PasswordDigest(const std::wstring& text) const;

    static void PrintUsage();
    static std::wstring ReadPasswordNoEcho();

    int Port() const { return FPort; }
    const std::wstring& ScratchDir() const { return FScratchDir; }
    const std::wstring& InstallDir() const { return FInstallDir; }
    const std::optional<std::vector<std::wstring>>& LibExtensions() const { return FLibExtensions; }
    const std::wstring& DebugAgent32() const { return FDebugAgent32; }
    int DebugPort() const { return FDebugPort; }
    bool DebugWithPort() const { return FDebugWithPort; }
    const std::wstring& DebugLauncher() const { return FDebugLauncher; }
    const std::wstring& GDB() const { return FGDB; }
    const std::wstring& LLDB() const { return FLLDB; }
    const std::wstring& TarCommand() const { return FTarCommand; }
    bool IsVerbose() const { return FVerbose.load(); }
    void SetVerbose(bool on) { FVerbose = on; }
    bool IsRestricted() const { return FRestricted; }
    const std::wstring& Password() const { return FPassword; }
    const std::wstring& PassFile() const { return FPassFile; }
    const std::wstring& PassKey() const { return FPassKey; }
    const std::wstring& DigestKey() const { return FDigestKey; }
    const std::wstring& DigestSuffix() const { return FDigestSuffix; }
    const std::wstring& Challenge() const { return FChallenge; }

private:
    struct Setting {
        std::wstring name, value;
    };
    std::vector<Setting> ReadConfigFile(const std::wstring& file) const;
    std::wstring DefaultConfigFile() const;
    std::wstring ProgramStem() const;
    void ReadSiteSettings(const std::vector<std::wstring>& args);
    void ParseCommandLine(const std::vector<std::wstring>& args);
    void ParseConfigFile();
    void ApplyDefaults();

    int FPort = -1;
    std::wstring FScratchDir;
    std::wstring FInstallDir;
    std::optional<std::vector<std::wstring>> FLibExtensions;
    std::wstring FDebugAgent32;
    int FDebugPort = -1;
    bool FDebugWithPort = true;
    std::wstring FDebugLauncher;
    std::wstring FGDB, FLLDB;
    std::wstring FTarCommand;
    std::atomic<bool> FVerbose{false};
    bool FRestricted = true;
    std::wstring FPassword;
    std::wstring FPassFile;
    std::wstring FPassKey;

    std::wstring FProgramFile;
    std::wstring FConfigFile;  // chosen by -config; empty: the default file
    std::wstring FDigestKey;
    std::wstring FDigestSuffix;
    std::wstring FChallenge;
};

}  // namespace tarn
