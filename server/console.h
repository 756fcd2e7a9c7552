#pragma once
// The server's console: standard output for every message and standard input for commands and the
// password. Connection threads write too, so each write is one locked unit.

#include <memory>
#include <string>
#include <string_view>

namespace tarn {

class TConsoleIO {
public:
    virtual ~TConsoleIO() = default;
    virtual void Write(std::wstring_view text) = 0;
    virtual void Flush() = 0;
    // One line without its line break; false at end of input (nothing read).
    virtual bool ReadLine(std::wstring& line) = 0;
    // Switches echo of typed input off when input is a console; returns whether it did.
    virtual bool EchoOff() = 0;
    virtual void RestoreEcho() = 0;
};

class TConsole {
public:
    static void WriteLn(std::wstring_view text = {});
    static void Write(std::wstring_view text);
    static void Flush();
    // Writes the command prompt ">" again after a message printed while the command loop waits.
    static void Prompt();
    static bool ReadLine(std::wstring& line);
    static TConsoleIO& IO();
    // Replaces the standard streams (tests); returns the previous implementation.
    static std::unique_ptr<TConsoleIO> Replace(std::unique_ptr<TConsoleIO> io);
};

// Standard input and output of the process: a console is read and written as UTF-16, a pipe or file
// as bytes in the system ANSI code page. Lines are written with CR LF.
std::unique_ptr<TConsoleIO> MakeStdConsoleIO();

}  // namespace tarn
