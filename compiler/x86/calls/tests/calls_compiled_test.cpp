// Through a whole compile: bodies whose statements are calls reach the call handler from the
// library's start with the front end's call trees, and get their arguments placed by convention:
// constants into EAX, EDX and ECX under the register convention (the fourth pushed first), pushed
// last first under cdecl with the caller's cleanup, first first under pascal, and the static link
// of a nested routine pushed and dropped around its call.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "compiled_bodies_fixture.h"

namespace {

using namespace compiled_bodies;

class CallsCompiledTest : public CompiledBodiesTest {};

std::string Hex(const Bytes& b) {
    std::string s;
    char buf[4];
    for (std::uint8_t x : b) {
        std::snprintf(buf, sizeof buf, s.empty() ? "%02X" : " %02X", x);
        s += buf;
    }
    return s;
}

TEST_F(CallsCompiledTest, CallStatementsGetTheirArgumentsByConvention) {
    Source("C",
           "unit C; interface implementation\n"
           "procedure R3(a, b, c: Integer); begin end;\n"
           "procedure R4(a, b, c, d: Integer); begin end;\n"
           "procedure C3(a, b, c: Integer); cdecl; begin end;\n"
           "procedure P2(a, b: Integer); pascal; begin end;\n"
           "procedure CallsR3; begin R3(1, 2, 3); end;\n"
           "procedure CallsR4; begin R4(1, 2, 3, 4); end;\n"
           "procedure CallsC3; begin C3(1, 2, 3); end;\n"
           "procedure CallsP2; begin P2(1, 2); end;\n"
           "procedure Outer; procedure Inner(a: Integer); begin end; begin Inner(5); end;\n"
           "end.");
    UnitRecord* unit = Compile("C");
    ASSERT_NE(unit, nullptr) << ::testing::PrintToString(Messages());
    const struct {
        const char* routine;
        const char* code;
    } rows[] = {
        // MOV ECX, 3; MOV EDX, 2; MOV EAX, 1; CALL R3; RET.
        {"CallsR3", "B9 03 00 00 00 BA 02 00 00 00 B8 01 00 00 00 E8 00 00 00 00 C3"},
        {"CallsR4", "6A 04 B9 03 00 00 00 BA 02 00 00 00 B8 01 00 00 00 E8 00 00 00 00 C3"},
        {"CallsC3", "6A 03 6A 02 6A 01 E8 00 00 00 00 83 C4 0C C3"},
        {"CallsP2", "6A 01 6A 02 E8 00 00 00 00 C3"},
    };
    for (const auto& row : rows) {
        ASSERT_TRUE(bodies.count(row.routine)) << row.routine;
        EXPECT_EQ(Hex(bodies[row.routine].code), row.code) << row.routine;
    }
    // The nested routine's call: its frame pushed as the static link before the argument is loaded,
    // dropped with POP ECX after the call.
    ASSERT_TRUE(bodies.count("Outer"));
    std::string outer = Hex(bodies["Outer"].code);
    EXPECT_NE(outer.find("55 B8 05 00 00 00 E8 00 00 00 00 59"), std::string::npos) << outer;
}

}  // namespace
