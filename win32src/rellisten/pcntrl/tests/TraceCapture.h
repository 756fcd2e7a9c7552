// The trace lines a part of the server writes, caught by a writer of the test's own while the
// trace is switched on for everything.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "DbkTrace.h"
#include "DbkTraceReset.h"
#include "TestEnv.h"

namespace pcntrltrace {

inline std::vector<std::string>& caughtLines() {
    static std::vector<std::string> lines;
    return lines;
}

// The runtime's callbacks trace on threads of their own.
inline std::mutex& caughtLinesLock() {
    static std::mutex lock;
    return lock;
}

inline std::vector<std::string> traceOf(const std::function<void()>& code) {
    caughtLines().clear();
    dbkTraceResetForTest();
    setEnv("DBK_DEBUG", "all");
    setODSWriter([](const char* line) {
        std::lock_guard<std::mutex> held(caughtLinesLock());
        caughtLines().emplace_back(line);
    });
    code();
    // Back to a trace that finds no DBK_DEBUG and stays off.
    dbkTraceResetForTest();
    setEnv("DBK_DEBUG", nullptr);
    return caughtLines();
}

inline bool traced(const std::vector<std::string>& lines, const std::string& text) {
    for (const std::string& l : lines)
        if (l.find(text) != std::string::npos) return true;
    return false;
}

}  // namespace pcntrltrace
