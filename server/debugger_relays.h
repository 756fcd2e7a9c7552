#pragma once
// Debugger relays: gdb or lldb started on this machine for the client, whose machine-interface text the
// server passes through: each request line goes to the debugger's standard input, each reply is read
// from its standard output (with standard error) up to the next prompt.

#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tarn {

class TPipe;

class TGDBKernel {
public:
    // An empty launcherPath stands for "gdb.exe". commandFile (optional) is handed to the debugger and
    // deleted with the relay.
    TGDBKernel(const std::wstring& launcherPath, const std::wstring& commandFile);
    // Ends the debugger process, closes the pipes, deletes the command file.
    virtual ~TGDBKernel();
    TGDBKernel(const TGDBKernel&) = delete;
    TGDBKernel& operator=(const TGDBKernel&) = delete;

    std::int64_t Capabilities() const { return FCapabilities; }
    void SetCapabilities(std::int64_t value) { FCapabilities = value; }
    // The debugger's option that names a command file.
    virtual std::wstring CommandFileOption() const { return L"-x"; }
    // Whether a reply that has collected some output but no prompt is complete because the debugger has
    // been quiet; idleSince is the start of the quiet time within the current wait.
    virtual bool ReplyIdle(std::optional<std::chrono::steady_clock::time_point>& idleSince) const;
    // Ends a debuggee of this debugger by its process id (-1: nothing). Processes that the debugger did
    // not start are left alone.
    bool Terminate(std::int32_t pid);
    // Sends the interrupt byte on the Android launcher's interrupt pipe; other debuggers get nothing.
    void Interrupt(std::int32_t pid);
    void Log(const std::wstring& value, bool includeCRLF);
    bool Start(bool lldbKernel);
    bool SendRequest(const std::wstring& request);
    // The next reply without its prompt; false with the read error "process exited" once the relay is
    // stopped or its debugger has ended.
    bool GetReply(std::wstring& reply);
    std::wstring GetLastError(bool readError) const;
    // Makes every reply wait give up.
    void Stop() { FStopping = true; }

    bool ReplyBusy() const { return FReplyBusy; }
    const std::wstring& LauncherPath() const { return FLauncherPath; }
    std::uint64_t EntryPoint() const { return FEntryPoint; }
    std::size_t ReplyBufferSize() const { return FBuffer.size(); }
    // The prompt as text, after the capability bits.
    std::wstring GetEndOfLineMarker() const;

    bool SupportThreadNotification() const { return Has(1); }
    bool SupportThreadInfoCommand() const { return Has(2); }
    bool SupportNewConsoleOption() const { return Has(4); }
    bool SupportTimingsEnableCommand() const { return Has(8); }
    bool SupportExecAbortCommand() const { return Has(16); }
    bool SupportExecInterruptCommand() const { return Has(32); }
    bool SupportPidInfoCommand() const { return Has(64); }
    bool SupportPidNotification() const { return Has(128); }
    bool SupportStopOnEntryPoint() const { return Has(512); }
    bool SupportDisableTimings() const { return Has(1024); }
    bool IsMinGW() const { return Has(2048); }
    bool IsApple() const { return Has(4096); }
    bool IsAndroid() const { return Has(8192); }
    bool SupportLanguageChangedNotification() const { return Has(16384); }
    bool IsLLDB() const { return Has(32768); }
    bool IsLinux() const { return Has(65536); }
    bool SupportTWConsole() const { return Has(131072); }

    static constexpr std::size_t kBufferStep = 2048;
    static constexpr std::size_t kShrinkAbove = 10240;

protected:
    TGDBKernel(const std::wstring& launcherPath, const std::wstring& commandFile, std::wstring params,
               std::string prompt, std::int64_t capabilities);

private:
    bool Has(std::int64_t bit) const { return (FCapabilities & bit) != 0; }
    void SetError(const std::wstring& text);
    void SetReadError(const std::wstring& text);
    bool DebuggerEnded() const;
    void LogBytes(const char* data, std::size_t size);
    void LogLine(const std::wstring& text);
    void StartLog();
    std::wstring DecodeReply(std::size_t size) const;

    std::wstring FLauncherPath;
    mutable std::mutex FErrorLock;
    std::wstring FLastError;
    std::wstring FLastReadError;
    std::atomic<bool> FRunning{false};
    std::atomic<bool> FStopping{false};
    std::atomic<bool> FReplyBusy{false};
    HANDLE FProcessHandle = nullptr;
    DWORD FProcessId = 0;
    std::unique_ptr<TPipe> FStdInPipe, FStdOutPipe;
    HANDLE FProcessInterruptPipe = INVALID_HANDLE_VALUE;
    bool FPipeCreated = false;
    HANDLE FStdOutHandle = nullptr, FStdInHandle = nullptr;
    std::vector<char> FBuffer;
    std::int32_t FLastBytesRead = 0;
    std::mutex FLogLock;
    HANDLE FLogFile = INVALID_HANDLE_VALUE;
    std::wstring FCommandFile;
    std::uint64_t FEntryPoint = 0;
    std::int64_t FCapabilities;
    std::wstring FLauncherParams;
    std::string FGDBEndOfLineMarker;
    std::int32_t FGDBEndOfLineMarkerLen;
    std::mutex FReplyLock;  // one reply read at a time, whichever session asks
};

class TLLDBKernel : public TGDBKernel {
public:
    TLLDBKernel(const std::wstring& launcherPath, const std::wstring& commandFile);
    std::wstring CommandFileOption() const override { return L"--source"; }
    bool ReplyIdle(std::optional<std::chrono::steady_clock::time_point>& idleSince) const override;

    static constexpr std::chrono::milliseconds kIdleTime{5000};
};

// The relay table. Relays are shared: a call that found one keeps it alive until it returns.
std::int32_t RegisterKernel(std::shared_ptr<TGDBKernel> relay);
std::shared_ptr<TGDBKernel> FindKernelById(std::int32_t id);  // null when absent
std::shared_ptr<TGDBKernel> UnlinkKernel(std::int32_t id);    // takes it out of the table
// Shutdown: every relay's wait for output gives up.
void StopAllKernels();
// Program end: every relay still in the table is destroyed.
void FreeAllKernels();

}  // namespace tarn
