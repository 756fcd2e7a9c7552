#pragma once
// Errors in the class library's manner: every error has a class name and a message; the program's entry
// handler prints "ClassName: message".

#include <stdexcept>
#include <string>

#include "text.h"

namespace tarn {

class Exception : public std::exception {
public:
    explicit Exception(std::wstring message, std::wstring className = L"Exception")
        : message_(std::move(message)), className_(std::move(className)), what_(ToUtf8(message_)) {}
    const std::wstring& Message() const { return message_; }
    const std::wstring& ClassName() const { return className_; }
    // The message itself, so that layers which only know std::exception report the real cause.
    const char* what() const noexcept override { return what_.c_str(); }

private:
    std::wstring message_;
    std::wstring className_;
    std::string what_;
};

// Ends the program with an exit code from anywhere inside ServerMain (after -help, an invalid option).
struct TProgramExit {
    int code;
};

}  // namespace tarn
