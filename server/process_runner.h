#pragma once
// The one way this server starts a program for a client: the deployed program (Run), a put file run once
// and deleted, and the debug agent. It builds the command line (with an optional launcher), the
// environment and the working directory, optionally captures the program's output and waits for it.

#include <windows.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace tarn {

// An anonymous pipe for a child's output. The child's end is inheritable; ours is not, so other
// programs started meanwhile do not keep it open.
class TPipe {
public:
    // childWrites: the child writes into the pipe (its output); otherwise it reads from it (its input).
    explicit TPipe(bool childWrites = true);  // raises "Unable to create inheritable pipe"
    ~TPipe();
    TPipe(const TPipe&) = delete;
    TPipe& operator=(const TPipe&) = delete;

    HANDLE fRead = nullptr;
    HANDLE fWrite = nullptr;

    // Collects what the pipe holds now; never blocks on an empty pipe.
    void PartialRead();
    // PartialRead, then the collected bytes as text lines (a byte-order mark selects the encoding,
    // otherwise the ANSI code page); the collection starts empty again afterwards.
    std::vector<std::wstring> GetList();
    // Closes the child's end in this process once the child has its copy.
    void CloseChildEnd();

private:
    bool childWrites_;
    std::string stream_;
};

// What to run and how.
struct TRunOptions {
    std::wstring program;       // full path of the program
    std::wstring programCheck;  // the form of program whose existence is tested; empty: program
    std::wstring params;
    std::wstring launcher;
    std::wstring workDir;                   // an existing directory, or empty for the program's directory
    std::optional<nlohmann::json> envList;  // NAME=VALUE texts; absent or empty: the server's environment
    bool wait = false;
    bool agentMode = false;
    // Told about the new process before any wait: its handle (valid until the runner returns), the id of
    // its main thread and its process id.
    std::function<void(HANDLE process, DWORD threadId, DWORD processId)> onStarted;
};

// A failure of the runner: the last-error text and number it records.
struct TRunError {
    std::wstring text;
    std::int32_t number = 0;
};

inline constexpr std::int32_t kErrNotFound = 4;
inline constexpr std::int32_t kErrCreateProcess = 7;
inline constexpr std::int32_t kErrExitCode = 8;

// Runs the program; false with error set when it could not be found or started, or when a waited-for
// program (outside agent mode) ended with a non-zero exit code.
bool RunProcess(const TRunOptions& options, bool verbose, TRunError& error);

// The command line: the program in double quotes, a blank and the parameters, placed into or after the
// launcher.
std::wstring BuildCommandLine(const std::wstring& program, const std::wstring& params, const std::wstring& launcher);

// The environment block of a NAME=VALUE list: each text and a NUL, and one more NUL; empty for no list.
std::wstring BuildEnvironmentBlock(const std::optional<nlohmann::json>& envList);

// The server's environment, name and value per entry, in the block's order; entries without "=" or
// starting with "=" are left out.
std::vector<std::pair<std::wstring, std::wstring>> ServerEnvironment();

// "Unable to create process: %s" with the system's message for code, its "%1" standing for path.
std::wstring CreateProcessErrorText(unsigned long code, const std::wstring& path);

// The first word of a command line (quoted or not).
std::wstring FirstCommandWord(const std::wstring& commandLine);

// CreateProcessW that lets the child inherit exactly the handles listed (none when the list is empty),
// never whatever else of the server happens to be inheritable, such as its sockets.
BOOL CreateProcessInheriting(const wchar_t* application, std::wstring& commandLine, DWORD flags, void* environment,
                             const wchar_t* workDir, STARTUPINFOW& startup, const std::vector<HANDLE>& inherit,
                             PROCESS_INFORMATION& info);

}  // namespace tarn
