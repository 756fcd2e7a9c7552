// The fault guard: a fault ends the guarded code and the guard answers false, keeping what was
// stored before; exceptions the code throws and catches itself, and notices such as debug output,
// pass; guards nest, and a C++ exception leaving a guard ends it.
#include <gtest/gtest.h>
#include <windows.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "PcsFaultGuard.h"

namespace {

// A real access violation: a read of a page that allows no access.
int faultGuardTouchNoAccess() {
    static volatile int* page =
        static_cast<volatile int*>(VirtualAlloc(nullptr, 4096, MEM_RESERVE | MEM_COMMIT, PAGE_NOACCESS));
    return *page;
}

TEST(FaultGuard, AFaultEndsTheGuardedCodeOtherExceptionsPass) {
    struct Case {
        const char* what;
        void (*body)(std::vector<std::string>&);
        bool completed;
        std::vector<std::string> steps;
    };
    const Case cases[] = {
        {"no fault", [](std::vector<std::string>& s) { s.push_back("ran"); }, true, {"ran"}},
        {"a fault",
         [](std::vector<std::string>& s) {
             s.push_back("before");
             faultGuardTouchNoAccess();
             s.push_back("after");
         },
         false,
         {"before"}},
        {"a C++ exception caught inside",
         [](std::vector<std::string>& s) {
             try {
                 throw std::runtime_error("inside");
             } catch (const std::exception& e) {
                 s.push_back(e.what());
             }
         },
         true,
         {"inside"}},
        {"debug output",
         [](std::vector<std::string>& s) {
             OutputDebugStringA("guarded\n");
             s.push_back("ran");
         },
         true,
         {"ran"}},
        {"a fault in a nested guard",
         [](std::vector<std::string>& s) {
             bool inner = pcsRunGuarded([&] {
                 s.push_back("inner");
                 faultGuardTouchNoAccess();
             });
             s.push_back(inner ? "inner completed" : "inner faulted");
         },
         true,
         {"inner", "inner faulted"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> steps;
        EXPECT_EQ(pcsRunGuarded([&] { c.body(steps); }), c.completed);
        EXPECT_EQ(steps, c.steps);
    }
}

TEST(FaultGuard, ACppExceptionLeavingAGuardEndsItAndTheOuterGuardStillCatchesItsFault) {
    bool innerThrew = false;
    bool completed = pcsRunGuarded([&] {
        try {
            pcsRunGuarded([] { throw std::runtime_error("out"); });
        } catch (const std::runtime_error&) {
            innerThrew = true;
        }
        faultGuardTouchNoAccess();
    });
    EXPECT_TRUE(innerThrew);
    EXPECT_FALSE(completed);
}

}  // namespace
