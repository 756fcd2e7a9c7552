#include "console.h"

#include <windows.h>

#include <mutex>

#include "text.h"

namespace tarn {

namespace {

class TStdConsoleIO : public TConsoleIO {
public:
    TStdConsoleIO() : out_(GetStdHandle(STD_OUTPUT_HANDLE)), in_(GetStdHandle(STD_INPUT_HANDLE)) {
        DWORD mode;
        outConsole_ = GetConsoleMode(out_, &mode) != 0;
        inConsole_ = GetConsoleMode(in_, &mode) != 0;
    }

    void Write(std::wstring_view text) override {
        if (text.empty()) return;
        DWORD written;
        if (outConsole_) {
            WriteConsoleW(out_, text.data(), DWORD(text.size()), &written, nullptr);
        } else {
            std::string bytes = ToAnsi(text);
            WriteFile(out_, bytes.data(), DWORD(bytes.size()), &written, nullptr);
        }
    }

    void Flush() override {
        if (!outConsole_) FlushFileBuffers(out_);
    }

    bool ReadLine(std::wstring& line) override {
        line.clear();
        if (inConsole_) {
            wchar_t c;
            DWORD got;
            bool any = false;
            while (ReadConsoleW(in_, &c, 1, &got, nullptr) && got == 1) {
                any = true;
                if (c == L'\n') return true;
                if (c != L'\r') line += c;
            }
            return any;
        }
        std::string bytes;
        bool any = false;
        for (;;) {
            if (pos_ == size_) {
                DWORD got = 0;
                if (!ReadFile(in_, buffer_, sizeof buffer_, &got, nullptr) || got == 0) break;
                pos_ = 0;
                size_ = got;
            }
            any = true;
            char c = buffer_[pos_++];
            if (c == '\n') break;
            bytes += c;
        }
        if (!bytes.empty() && bytes.back() == '\r') bytes.pop_back();
        line = FromAnsi(bytes);
        return any;
    }

    bool EchoOff() override {
        if (!GetConsoleMode(in_, &savedMode_)) return false;
        return SetConsoleMode(in_, savedMode_ & ~DWORD(ENABLE_ECHO_INPUT)) != 0;
    }

    void RestoreEcho() override { SetConsoleMode(in_, savedMode_); }

private:
    HANDLE out_, in_;
    bool outConsole_, inConsole_;
    DWORD savedMode_ = 0;
    char buffer_[4096];
    DWORD pos_ = 0, size_ = 0;
};

std::mutex& WriteLock() {
    static std::mutex lock;
    return lock;
}

std::unique_ptr<TConsoleIO>& Current() {
    static std::unique_ptr<TConsoleIO> io = MakeStdConsoleIO();
    return io;
}

}  // namespace

std::unique_ptr<TConsoleIO> MakeStdConsoleIO() { return std::make_unique<TStdConsoleIO>(); }

TConsoleIO& TConsole::IO() { return *Current(); }

std::unique_ptr<TConsoleIO> TConsole::Replace(std::unique_ptr<TConsoleIO> io) {
    std::lock_guard<std::mutex> lock(WriteLock());
    std::swap(Current(), io);
    return io;
}

void TConsole::WriteLn(std::wstring_view text) {
    std::lock_guard<std::mutex> lock(WriteLock());
    std::wstring line(text);
    line += L"\r\n";
    Current()->Write(line);
}

void TConsole::Write(std::wstring_view text) {
    std::lock_guard<std::mutex> lock(WriteLock());
    Current()->Write(text);
}

void TConsole::Flush() {
    std::lock_guard<std::mutex> lock(WriteLock());
    Current()->Flush();
}

void TConsole::Prompt() {
    std::lock_guard<std::mutex> lock(WriteLock());
    Current()->Write(L">");
    Current()->Flush();
}

bool TConsole::ReadLine(std::wstring& line) { return Current()->ReadLine(line); }

}  // namespace tarn
