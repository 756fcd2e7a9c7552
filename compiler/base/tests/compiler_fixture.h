// Shared test scaffolding: a clean compiler state per test, an in-memory host that records the
// messages it is given, and a way to run code under a trap.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "compiler_state.h"
#include "diagnostics.h"
#include "host_callbacks.h"

struct HostMessage {
    std::uintptr_t parent;
    int kind;
    int number;
    std::string fileName;
    int line;
    int startCol;
    int endCol;
    std::string text;
    bool singleLine;
};

// A host that keeps every message; each multi-line message gets the handle 1, 2, 3, ...
class RecordingHost {
public:
    RecordingHost();
    ~RecordingHost();
    void Install();  // again, after a reset has removed it
    std::vector<HostMessage> messages;
    int cancelAfter = -1;  // progress calls to answer before asking to cancel; -1 never

private:
    HostCallbacks table_;
};

// Runs body under UnwindProtect and returns the trap's result (0 when body returns normally).
int Protected(const std::function<void()>& body);

class CompilerTest : public ::testing::Test {
protected:
    void SetUp() override { ResetCompilerState(); }
    void TearDown() override { ResetCompilerState(); }
};
