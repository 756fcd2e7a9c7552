#pragma once
// Runs the real tarnserver.exe (from beside the test program) with pipes for its console.

#include <windows.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tarn::testing {

class ServerProcess {
public:
    // program: another copy of tarnserver.exe (default: the one beside the test program); workDir: the
    // server's current directory (default: the test's).
    explicit ServerProcess(const std::vector<std::wstring>& args, const std::wstring& program = {},
                           const std::wstring& workDir = {});
    ~ServerProcess();  // kills the process if it still runs

    void Send(const std::string& line);  // adds "\r\n"
    void CloseInput();
    // Waits until the output contains text after offset `from` (default: anywhere); false on time-out.
    bool WaitFor(const std::string& text, int timeoutMs = 20000);
    // Output since the last call of Take (or the start).
    std::string Take();
    std::string Output();
    // Exit code, or -1 if it has not ended within the time.
    int Wait(int timeoutMs = 20000);
    HANDLE Handle() const { return process_; }
    // The largest working set the process has had so far, in bytes (0 when it cannot be read).
    std::size_t PeakWorkingSet() const;

    // Sends a command and returns what it printed up to the next prompt.
    std::string Command(const std::string& line);

private:
    HANDLE process_ = nullptr, input_ = nullptr, output_ = nullptr;
    std::thread reader_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string text_;
    std::size_t taken_ = 0;
};

std::wstring TestProgramDir();
// A TCP port that was free a moment ago.
int FreePort();

}  // namespace tarn::testing
