// Runs a piece of code with the kernel log switched on into a scratch directory and answers
// everything it wrote.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "DbkTraceReset.h"
#include "TestEnv.h"

namespace w64test {

inline std::string logOf(const std::function<void()>& code) {
    TempDir dir;
    dbkTraceResetForTest();
    setEnv("DBK_DEBUG_OUTDIR", dir.str().c_str());
    setEnv("DBK_DEBUG", "all");
    code();
    dbkTraceResetForTest();  // closes the log
    setEnv("DBK_DEBUG", nullptr);
    setEnv("DBK_DEBUG_OUTDIR", nullptr);
    std::string log;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path)) log += readFile(entry.path());
    return log;
}

}  // namespace w64test
