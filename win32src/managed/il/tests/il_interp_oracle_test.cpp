// The interpreter's integer arithmetic, shifts and comparisons against Python's integers, which
// wrap here to the operands' width: every operator row over a table of edge operands, in 32 and in
// 64 bits. Python is the oracle; without it the test fails.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "ElementVal.h"
#include "ILInterp.h"
#include "ManagedThreadFixtures.h"
#include "WMCSingleVals.h"

namespace ilinterporacletest {

// Each input line is "op bits x y" and gives exactly one output line, so results pair with cases
// by position. Python's // rounds down while IL division truncates toward zero, so the quotient is
// taken on absolute values and the sign put back: -8 / 7 gives -1, where -8 // 7 would give -2.
// wrap reads the top bit as the sign: in 32 bits 0x7FFFFFFF + 1 becomes -2147483648.
const char* const oracleScript = R"PY(
import sys
def wrap(v, b):
    v &= (1 << b) - 1
    return v - (1 << b) if v >> (b - 1) else v
for line in open(sys.argv[1]):
    op, b, x, y = line.split()
    b, x, y = int(b), int(x), int(y)
    u = lambda v: v & ((1 << b) - 1)
    if op == 'div':
        if y == 0 or (x == -(1 << (b - 1)) and y == -1):
            print('none'); continue
        q = abs(x) // abs(y)
        r = wrap(q if (x < 0) == (y < 0) else -q, b)
    else:
        r = {'add': lambda: wrap(x + y, b), 'sub': lambda: wrap(x - y, b), 'mul': lambda: wrap(x * y, b),
             'and': lambda: wrap(x & y, b), 'or': lambda: wrap(x | y, b), 'xor': lambda: wrap(x ^ y, b),
             'shl': lambda: wrap(x << (y & (b - 1)), b), 'shr': lambda: x >> (y & (b - 1)),
             'ceq': lambda: int(x == y), 'cgt': lambda: int(x > y), 'clt': lambda: int(x < y),
             'cgt.un': lambda: int(u(x) > u(y)), 'clt.un': lambda: int(u(x) < u(y))}[op]()
    print(r)
)PY";

// The name must be a key the script knows; the code is one byte, or two for the comparisons, which
// have the 0xFE prefix.
struct OracleOp {
    const char* name;
    std::vector<uint8_t> code;
};

class ILInterpOracleTest : public ManagedThreadTest {
protected:
    void SetUp() override {
        ManagedThreadTest::SetUp();
        eng = new ExprEngUnderTest(cs);
        csTest->engine = eng;
    }
    void TearDown() override {
        // Cleared before the delete, so the base TearDown never sees a pointer to a freed engine.
        csTest->engine = nullptr;
        delete eng;
        ManagedThreadTest::TearDown();
    }
    ExprEngUnderTest* eng = nullptr;
};

TEST_F(ILInterpOracleTest, IntegerRowsAgreeWithPython) {
    const OracleOp ops[] = {{"add", {0x58}},       {"sub", {0x59}},         {"mul", {0x5A}},
                            {"div", {0x5B}},       {"and", {0x5F}},         {"or", {0x60}},
                            {"xor", {0x61}},       {"shl", {0x62}},         {"shr", {0x63}},
                            {"ceq", {0xFE, 0x01}}, {"cgt", {0xFE, 0x02}},   {"cgt.un", {0xFE, 0x03}},
                            {"clt", {0xFE, 0x04}}, {"clt.un", {0xFE, 0x05}}};
    // 33 here and 65 below exceed the shift mask, so both shift by 1 (33 & 31, 65 & 63); the
    // minimum with -1 and any value with 0 reach the divisions that give no value.
    const int64_t ops32[] = {0, 1, -1, 7, -8, 31, 33, 0x7FFFFFFF, INT32_MIN, 123456789, -98765};
    const int64_t ops64[] = {0, 1, -1, -8, 63, 65, 0x100000000LL, INT64_MAX, INT64_MIN, 0x123456789ABCDEFLL};

    struct Case {
        std::string line;
        std::vector<uint8_t> code;
    };
    std::vector<Case> cases;
    // Every ordered pair is run, a value with itself included: 14 operators over 11 * 11 and 10 *
    // 10 pairs make 3094 cases.
    for (int bits : {32, 64}) {
        const int64_t* vals = bits == 32 ? ops32 : ops64;
        size_t n = bits == 32 ? std::size(ops32) : std::size(ops64);
        for (const OracleOp& op : ops)
            for (size_t i = 0; i < n; ++i)
                for (size_t j = 0; j < n; ++j) {
                    Case c;
                    c.line = std::string(op.name) + " " + std::to_string(bits) + " " + std::to_string(vals[i]) + " " +
                             std::to_string(vals[j]);
                    // The left operand is pushed first, leaving the right one on top, which
                    // matters for sub, div, the shifts and the ordered comparisons.
                    for (int64_t v : {vals[i], vals[j]}) {
                        if (bits == 32) {
                            int32_t v32 = int32_t(v);
                            c.code.push_back(0x20);  // ldc.i4
                            c.code.insert(c.code.end(), reinterpret_cast<uint8_t*>(&v32),
                                          reinterpret_cast<uint8_t*>(&v32) + 4);
                        } else {
                            c.code.push_back(0x21);  // ldc.i8
                            c.code.insert(c.code.end(), reinterpret_cast<uint8_t*>(&v),
                                          reinterpret_cast<uint8_t*>(&v) + 8);
                        }
                    }
                    c.code.insert(c.code.end(), op.code.begin(), op.code.end());
                    c.code.insert(c.code.end(), {0x16, 0x29, 0, 0, 0, 0});  // ldc.i4.0, calli
                    cases.push_back(std::move(c));
                }
    }

    std::string dir = ::testing::TempDir();
    // Names of this process's own: other checkouts' test runs on the machine write the same files.
    const std::string pid = std::to_string(getpid());
    std::string casesPath = dir + "/il_oracle_cases_" + pid + ".txt", scriptPath = dir + "/il_oracle_" + pid + ".py";
    {
        // The enclosing block closes both streams, so the files are fully written before Python
        // opens them.
        std::ofstream out(casesPath);
        for (const Case& c : cases) out << c.line << "\n";
        std::ofstream script(scriptPath);
        script << oracleScript;
    }
    std::string cmd = "python3 '" + scriptPath + "' '" + casesPath + "' 2>/dev/null";
    // popen starts a shell, so a missing python3 still gives a stream here and shows up only in
    // the exit status from pclose.
    FILE* f = popen(cmd.c_str(), "r");
    ASSERT_TRUE(f) << "python3 is the oracle of this test";
    std::vector<std::string> expected;
    char line[128];
    while (std::fgets(line, sizeof line, f)) expected.emplace_back(line, strcspn(line, "\n"));
    int status = pclose(f);
    ASSERT_EQ(status, 0) << "python3 is the oracle of this test";
    // Must hold before the loop below, which indexes expected by case number.
    ASSERT_EQ(expected.size(), cases.size());

    for (size_t k = 0; k < cases.size(); ++k) {
        const Case& c = cases[k];
        ILInterp interp(c.code.data(), int32_t(c.code.size()), cs, false);
        std::unique_ptr<WMCVal> v(interp.interpExpr(nullptr, 0));
        // The same word the script prints for a division without a result; it stays when the run
        // returns null, since dynamic_cast of null is null.
        std::string got = "none";
        if (auto* sv = dynamic_cast<SingleVal*>(v.get()); sv && sv->elementVal) {
            int64_t out = 0;
            sv->elementVal->toInt64(&out);
            got = std::to_string(out);
        }
        // A mismatch doesn't stop the loop, so one run reports each failing case with its
        // operator, width and operands.
        EXPECT_EQ(got, expected[k]) << c.line;
    }
}

}  // namespace ilinterporacletest
