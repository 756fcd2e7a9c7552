// What a test does when something outside it is missing (a tool as its oracle, a library it reads,
// a free port): outside CI it is skipped; under CI (CI=true), where scripts/setup has installed
// everything, it fails and says what is missing, so that a lost install step cannot pass unseen.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#endif

inline bool runsUnderCi() {
#ifdef _WIN32
    // The process's environment as it is now (the C library's copy is taken at start-up).
    char ci[8] = "";
    DWORD n = GetEnvironmentVariableA("CI", ci, sizeof ci);
    return n > 0 && n < sizeof ci && std::strcmp(ci, "true") == 0;
#else
    const char* ci = std::getenv("CI");
    return ci && std::strcmp(ci, "true") == 0;
#endif
}

// Ends the test (or its SetUp) either way.
#define SKIP_OR_FAIL_MISSING(what)                    \
    do {                                              \
        if (runsUnderCi()) {                          \
            FAIL() << "missing under CI: " << (what); \
        }                                             \
        GTEST_SKIP() << "missing: " << (what);        \
    } while (0)
