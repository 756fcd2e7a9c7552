// What a test does when it cannot run here (a tool as its oracle, a library it reads, a free port, a
// setting of the machine): outside CI it is skipped; under CI (CI=true), where scripts/setup has installed
// everything, it fails and says what is missing, so that a lost install step cannot pass unseen. Only a
// test that AllowedSkips.inc lists, with its reason, is skipped under CI too. This is the tree's one way
// to skip a test: the test runners fail a CI run in which any other test skipped.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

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

// A test that may skip under CI: its full name as GoogleTest prints it (Suite.Name) and why.
struct AllowedSkip {
    const char* test;
    const char* reason;
};

// The reason the table gives for the test named so, or null when it does not list it.
template <std::size_t N>
const char* allowedSkipReason(const AllowedSkip (&table)[N], const std::string& test) {
    for (const AllowedSkip& a : table)
        if (a.test && test == a.test) return a.reason;
    return nullptr;
}

// Whether the running test may skip now: outside CI always, under CI when the table lists it.
inline bool skipAllowedHere() {
    if (!runsUnderCi()) return true;
    static const AllowedSkip table[] = {
#define ALLOWED_SKIP(test, reason) {test, reason},
#include "AllowedSkips.inc"
#undef ALLOWED_SKIP
        {nullptr, nullptr}};
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return info && allowedSkipReason(table, std::string(info->test_suite_name()) + "." + info->name());
}

// Ends the test (or its SetUp) either way.
#define SKIP_OR_FAIL_MISSING(what)                    \
    do {                                              \
        if (!skipAllowedHere()) {                     \
            FAIL() << "missing under CI: " << (what); \
        }                                             \
        GTEST_SKIP() << "missing: " << (what);        \
    } while (0)
