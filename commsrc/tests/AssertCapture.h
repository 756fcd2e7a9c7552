// Captures the kernel's assertion reports instead of asking a user.
#pragma once

#include <string>
#include <vector>

#include "DbkAssert.h"

// Keeps copies of the texts, so they can be read after the reporting call has returned.
struct CapturedMsg {
    std::string title, text, extra;
    uint32_t buttons;
};

// The hooks are plain functions without an object argument, so they find the capture through one
// static pointer. Keep a single capture alive at a time, because the destructor sets that pointer
// to null.
class AssertCapture {
public:
    AssertCapture() {
        // Set before the hooks go in, since they dereference it.
        active() = this;
        savedMsg = dbkDebugMsg;
        savedBreak = dbkDebugBreak;
        savedExit = dbkDebugExit;
        dbkDebugMsg = &AssertCapture::msg;
        // Does nothing, so the code under test runs on past the failed condition.
        dbkDebugBreak = [] {};
        dbkDebugExit = [](int code) { active()->exitCodes.push_back(code); };
    }
    ~AssertCapture() {
        dbkDebugMsg = savedMsg;
        dbkDebugBreak = savedBreak;
        dbkDebugExit = savedExit;
        active() = nullptr;
    }
    // Condition texts of the assertions reported so far.
    std::vector<std::string> conditions() const {
        std::vector<std::string> out;
        for (const auto& m : messages) {
            // Takes the text between the first and the last quote, so quotes inside the condition
            // survive. Without two quotes the full text is used.
            auto a = m.text.find('"');
            auto b = m.text.rfind('"');
            out.push_back(a != std::string::npos && b > a ? m.text.substr(a + 1, b - a - 1) : m.text);
        }
        return out;
    }

    std::vector<CapturedMsg> messages;
    std::vector<int> exitCodes;
    DbkMsgBtn_t answer = DbkMsgBtn_YES;

private:
    static AssertCapture*& active() {
        static AssertCapture* a = nullptr;
        return a;
    }
    static DbkMsgBtn_t msg(const char* title, const char* text, const char* extra, uint32_t buttons) {
        AssertCapture* self = active();
        self->messages.push_back({title, text, extra, buttons});
        return self->answer;
    }
    dbkDebugMsgFunc savedMsg;
    dbkDebugBreakFunc savedBreak;
    dbkDebugExitFunc savedExit;
};
