// Shared test scaffolding: a clean compiler state per test, an in-memory host that serves and
// records every callback, and a way to run code under a trap.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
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

struct HostProgress {
    int kind;
    std::string fileName;
    std::int32_t count;
    std::int32_t total;
};

// One call of the library into the host: the slot and the file name or handle it named.
struct HostCall {
    int slot;
    std::string subject;
};

// A host serving every slot of the callback table from memory and logging each call: files by
// name (each with its stamp), messages (each multi-line message gets the handle 1, 2, 3, ...),
// progress and the answers to progress and implicit package builds.
class RecordingHost {
public:
    RecordingHost();
    ~RecordingHost();
    void Install();  // again, after a reset has removed it
    const HostCallbackTable& Table() const { return table_; }
    void Add(const std::string& name, const std::string& bytes, std::uint32_t stamp = 0x5A5A5A5A);
    // Slots called so far, in order.
    std::vector<int> SlotsCalled() const;

    std::vector<HostMessage> messages;
    std::vector<HostProgress> progress;
    std::vector<HostCall> calls;
    std::map<std::string, std::string> files;
    std::map<std::string, std::uint32_t> stamps;
    std::vector<std::string> enumerated;  // directories listed through slot 26
    int openHandles = 0;
    int cancelAfter = -1;  // progress calls to answer before asking to cancel; -1 never
    std::int32_t implicitBuildAnswer = 1;
    // Bytes the write slot still takes before its writes fall short; -1 any number.
    std::int64_t writeBudget = -1;
    std::uint32_t now = 0x585D6DBD;

private:
    HostCallbackTable table_;
};

// Runs body under UnwindProtect and returns the trap's result (0 when body returns normally).
int Protected(const std::function<void()>& body);

// Sets an environment variable as the compiler's own getenv sees it; a null value removes it.
void SetEnv(const char* name, const char* value);

class CompilerTest : public ::testing::Test {
protected:
    void SetUp() override { ResetCompilerState(); }
    void TearDown() override { ResetCompilerState(); }
};
