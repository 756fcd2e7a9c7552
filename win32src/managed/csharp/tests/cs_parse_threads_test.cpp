// Two threads parse different texts at once: each gets its own trees (run under ThreadSanitizer on
// the host).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

#include "CSNode.h"
#include "CSParse.h"
#include "CSTreeShape.h"

namespace csparsethreadstest {

TEST(CsParseThreads, TwoThreadsParseAtOnce) {
    struct Job {
        std::string text;
        std::string expected;
        int matches = 0;
    };
    Job jobs[2] = {
        {"a.b(1, 2) + (int)x * \"" + std::string(20000, 's') + "\"", ""},
        {"x = y[3, 'c'] << 0x1F, fmt", "OP(,)[OP(=)[x, OP(<<)[LIST([)[y, OP(,)[I4 3, CHAR 99]], I4 31]], fmt]"},
    };
    jobs[0].expected = "OP(+)[LIST(()[OP(.)[a, b], OP(,)[I4 1, I4 2]], OP(*)[OP(cast)[VEC[int, null], x], STRING " +
                       std::string(20000, 's') + "]]";
    constexpr int rounds = 200;
    auto run = [&](Job& job) {
        for (int i = 0; i < rounds; ++i) {
            CSParseOutcome out = csParse(job.text.c_str());
            if (out.root && cstreeshape::shape(out.root) == job.expected) ++job.matches;
            freeTree(out.root);
        }
    };
    std::thread first(run, std::ref(jobs[0]));
    std::thread second(run, std::ref(jobs[1]));
    first.join();
    second.join();
    EXPECT_EQ(jobs[0].matches, rounds);
    EXPECT_EQ(jobs[1].matches, rounds);
}

}  // namespace csparsethreadstest
