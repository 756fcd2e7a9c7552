#pragma once
// A console for tests: input lines are given up front, output is collected.

#include <deque>
#include <memory>
#include <string>

#include "console.h"

namespace tarn::testing {

class MemoryConsole {
public:
    explicit MemoryConsole(std::deque<std::wstring> input = {});
    ~MemoryConsole();
    const std::wstring& Output() const;
    bool EchoWasOff() const;

private:
    struct IO;
    IO* io_;
    std::unique_ptr<TConsoleIO> previous_;
};

// A fresh temporary directory, removed with its files when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::wstring& Path() const { return path_; }  // with trailing backslash
    std::wstring Write(const std::wstring& name, const std::string& bytes) const;

private:
    std::wstring path_;
};

std::string ReadAll(const std::wstring& file);

}  // namespace tarn::testing
