#include "memory_console.h"

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace tarn::testing {

struct MemoryConsole::IO : TConsoleIO {
    std::deque<std::wstring> input;
    std::wstring output;
    bool echoOff = false, echoWasOff = false;
    void Write(std::wstring_view text) override { output += text; }
    void Flush() override {}
    bool ReadLine(std::wstring& line) override {
        echoWasOff = echoWasOff || echoOff;
        if (input.empty()) return false;
        line = input.front();
        input.pop_front();
        return true;
    }
    bool EchoOff() override { return echoOff = true; }
    void RestoreEcho() override { echoOff = false; }
};

MemoryConsole::MemoryConsole(std::deque<std::wstring> input) {
    auto io = std::make_unique<IO>();
    io->input = std::move(input);
    io_ = io.get();
    previous_ = TConsole::Replace(std::move(io));
}

MemoryConsole::~MemoryConsole() { TConsole::Replace(std::move(previous_)); }

const std::wstring& MemoryConsole::Output() const { return io_->output; }
bool MemoryConsole::EchoWasOff() const { return io_->echoWasOff; }

TempDir::TempDir() {
    static int counter = 0;
    wchar_t base[MAX_PATH];
    GetTempPathW(MAX_PATH, base);
    // Process ids come round again under wine, and a directory an earlier run could not remove (a
    // child still holding a file) would hand its leftovers to this one: only a new directory will do.
    do {
        path_ = std::wstring(base) + L"tarn-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                std::to_wstring(++counter) + L"\\";
    } while (!std::filesystem::create_directory(path_));
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::wstring TempDir::Write(const std::wstring& name, const std::string& bytes) const {
    std::wstring file = path_ + name;
    std::ofstream(std::filesystem::path(file), std::ios::binary) << bytes;
    return file;
}

std::string ReadAll(const std::wstring& file) {
    std::ifstream in{std::filesystem::path(file), std::ios::binary};
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace tarn::testing
