// Whole compiles through the library's start: the front end's try statements, raise, goto, Break,
// Continue, Exit and asm blocks reach the handlers with the shapes they read, and the finished
// bodies hold the run-time calls, tables and jumps in order.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "byte_patterns.h"
#include "exception_blocks_fixture.h"

namespace {

using byte_patterns::Hex;
using byte_patterns::Matches;
using compiled_bodies::bodies;
using namespace exception_blocks_test;

class ExceptionBlocksCompiledTest : public ExceptionBlocksTest {
protected:
    const Body& Compiled(const char* routine) {
        static const Body none;
        if (!bodies.count(routine)) {
            ADD_FAILURE() << routine << " not compiled";
            return none;
        }
        return bodies[routine];
    }
};

constexpr char kUnit[] =
    "unit U; interface type EFoo = class(TObject) end; EBar = class(TObject) end; EBaz = class(TObject) end;\n"
    "var G, H: Integer; E: EFoo; P: Pointer; implementation\n"
    "procedure Touch; begin Inc(G); end;\n"
    "procedure ExitNested; begin try try if G = 1 then Exit; H := 1; finally H := 2; end; finally H := 3; end; end;\n"
    "procedure ExitInExcept; begin try if G = 1 then Exit; H := 1; except H := 5; end; end;\n"
    "procedure BreakInHandler; begin try while G < 10 do try Inc(G); except Break; end; finally H := 1; end; end;\n"
    "procedure ContinueInHandler; begin while G < 10 do try Inc(G); except Continue; end; end;\n"
    "procedure EmptyFinally; begin try G := 1; finally end; end;\n"
    "procedure OnList; begin try G := 1; except on X: EFoo do begin Touch; E := X; end; on EBar do H := 2;\n"
    "  on EBaz do H := 3; end; end;\n"
    "procedure RaiseAt; begin raise E at P; end;\n"
    "procedure RaisePlain; begin raise E; end;\n"
    "procedure Reraise; begin try G := 1; except raise; end; end;\n"
    "procedure WritesEbx; begin asm mov ebx, 1 end; G := 1; end;\n"
    "procedure WritesEax; begin asm mov eax, 1 end; G := 1; end;\n"
    "procedure WritesEsi; begin G := 1; asm mov esi, 2 end; end;\n"
    "procedure AsmBody; asm mov ebx, 1 end;\n"
    "procedure EmptyParts; begin try except end; try finally end; try except on EFoo do ; end; end;\n"
    "end.";

// Exit leaves the blocks innermost first: through the run-time routine for each finally (and then
// jumps), with an inline pop for a try-except; Break and Continue in a handler end it first and
// leave the try the loop runs in alone.
TEST_F(ExceptionBlocksCompiledTest, JumpsLeaveTheBlocksTheyCrossInnermostFirst) {
    Source("U", kUnit);
    ASSERT_NE(Compile("U"), nullptr) << ::testing::PrintToString(Messages());
    const struct {
        const char* routine;
        std::vector<std::string> helpers;
    } rows[] = {
        {"ExitNested", {"@TryFinallyExit", "@TryFinallyExit", "@HandleFinally", "@HandleFinally"}},
        {"ExitInExcept", {"@HandleAnyException", "@DoneExcept"}},
        {"BreakInHandler", {"@HandleAnyException", "@DoneExcept", "@DoneExcept", "@HandleFinally"}},
        {"ContinueInHandler", {"@HandleAnyException", "@DoneExcept", "@DoneExcept"}},
        {"Reraise", {"@HandleAnyException", "@RaiseAgain", "@DoneExcept"}},
        {"EmptyParts", {"@HandleAnyException", "@DoneExcept", "@HandleFinally", "@HandleOnException", "@DoneExcept"}},
    };
    for (const auto& row : rows) EXPECT_EQ(Helpers(Compiled(row.routine)), row.helpers) << row.routine;
    // The two calls stand together, the jump to the exit right after them.
    const Body& nested = Compiled("ExitNested");
    std::int32_t first = FixAt(nested, "@TryFinallyExit");
    ASSERT_GE(first, 1);
    EXPECT_EQ(FixAt(nested, "@TryFinallyExit", first + 1), first + 5);
    std::uint8_t jump = nested.code[static_cast<std::size_t>(first + 9)];
    EXPECT_TRUE(jump == 0xEB || jump == 0xE9) << Hex(nested.code);
    // Break's call to end the handler comes before the handler's own, each followed by its jump.
    const Body& broken = Compiled("BreakInHandler");
    std::int32_t done = FixAt(broken, "@DoneExcept");
    ASSERT_GE(done, 1);
    EXPECT_EQ(broken.code[static_cast<std::size_t>(done + 4)], 0xEB) << Hex(broken.code);
}

// The on table follows the jump to the run-time routine: the count, then per clause the class's
// table and the clause's address in the routine; a clause with a variable stores EAX (the
// exception object) first, one without starts with its statements.
TEST_F(ExceptionBlocksCompiledTest, TheOnTableListsEachClausesClassAndAddress) {
    Source("U", kUnit);
    ASSERT_NE(Compile("U"), nullptr) << ::testing::PrintToString(Messages());
    const Body& body = Compiled("OnList");
    std::int32_t jump = FixAt(body, "@HandleOnException");
    ASSERT_GE(jump, 1);
    EXPECT_EQ(body.code[static_cast<std::size_t>(jump - 1)], 0xE9);
    EXPECT_EQ(DwordAt(body, jump + 4), 3u);
    // Each class by its table of virtual methods, whose first word the run-time routine compares
    // with an object's class, not by its type information.
    const char* classes[] = {".EFoo", ".EBar", ".EBaz"};
    std::vector<std::uint32_t> clauses;
    for (int k = 0; k < 3; ++k) {
        const BodyFix* cls = FixOf(body, jump + 8 + 8 * k);
        ASSERT_NE(cls, nullptr) << k;
        EXPECT_EQ(cls->kind, 4) << k;
        EXPECT_STREQ(cls->target->name, classes[k]);
        EXPECT_EQ(cls->target->kind, kSymClassVmt) << k;
        const BodyFix* at = FixOf(body, jump + 12 + 8 * k);
        ASSERT_NE(at, nullptr) << k;
        EXPECT_EQ(at->kind, 4) << k;
        EXPECT_EQ(at->target, body.routine) << k;
        clauses.push_back(DwordAt(body, jump + 12 + 8 * k));
        ASSERT_LT(clauses.back() + 2, body.code.size()) << k;
    }
    // The first clause begins right after the table; the variable, in a register of its own, gets EAX.
    EXPECT_EQ(clauses[0], static_cast<std::uint32_t>(jump + 32));
    EXPECT_EQ(body.code[clauses[0]], 0x89) << Hex(body.code);
    EXPECT_EQ(body.code[clauses[0] + 1] & 0xF8, 0xC0) << Hex(body.code);
    // H := 2 and H := 3 open the other two.
    for (int k = 1; k < 3; ++k) {
        EXPECT_EQ(body.code[clauses[static_cast<std::size_t>(k)]], 0xC7) << k << Hex(body.code);
        const BodyFix* h = FixOf(body, static_cast<std::int32_t>(clauses[static_cast<std::size_t>(k)]) + 2);
        ASSERT_NE(h, nullptr) << k;
        EXPECT_STREQ(h->target->name, "H");
        EXPECT_EQ(DwordAt(body, static_cast<std::int32_t>(clauses[static_cast<std::size_t>(k)]) + 6),
                  static_cast<std::uint32_t>(k + 1));
    }
    // The clauses meet before the call that ends the handler.
    EXPECT_EQ(Helpers(body), (std::vector<std::string>{"@HandleOnException", "@DoneExcept"}));
}

// The shapes of the other statements: an empty finally part still pushes the end's address and
// returns; raise with an address pushes it and jumps; an asm block that writes EBX has the routine
// save and restore it (an asm body saves what it writes itself).
TEST_F(ExceptionBlocksCompiledTest, StatementsHaveTheirShapes) {
    Source("U", kUnit);
    ASSERT_NE(Compile("U"), nullptr) << ::testing::PrintToString(Messages());
    const Body& empty = Compiled("EmptyFinally");
    std::int32_t handler = FixAt(empty, "@HandleFinally");
    ASSERT_GE(handler, 7);
    EXPECT_EQ(empty.code[static_cast<std::size_t>(handler - 2)], 0xC3) << Hex(empty.code);
    EXPECT_EQ(empty.code[static_cast<std::size_t>(handler - 7)], 0x68) << Hex(empty.code);
    const BodyFix* end = FixOf(empty, handler - 6);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end->target, empty.routine);
    // The pushed address is the end, past the handler's two jumps.
    EXPECT_EQ(DwordAt(empty, handler - 6), empty.code.size() - 1) << Hex(empty.code);

    const struct {
        const char* routine;
        const char* code;
        std::vector<std::string> targets;
    } rows[] = {
        {"RaiseAt", "FF 35 ?? ?? ?? ?? A1 ?? ?? ?? ?? E9 ?? ?? ?? ?? C3", {"P", "E", "@RaiseExcept"}},
        {"RaisePlain", "A1 ?? ?? ?? ?? E8 ?? ?? ?? ?? C3", {"E", "@RaiseExcept"}},
        {"WritesEbx", "53 BB 01 00 00 00 C7 05 ?? ?? ?? ?? 01 00 00 00 5B C3", {"G"}},
        {"WritesEax", "B8 01 00 00 00 C7 05 ?? ?? ?? ?? 01 00 00 00 C3", {"G"}},
        {"WritesEsi", "56 C7 05 ?? ?? ?? ?? 01 00 00 00 BE 02 00 00 00 5E C3", {"G"}},
        // An asm body keeps the registers itself: no push would move its stack operands.
        {"AsmBody", "BB 01 00 00 00 C3", {}},
    };
    for (const auto& row : rows) {
        const Body& body = Compiled(row.routine);
        EXPECT_TRUE(Matches(body.code, row.code)) << row.routine << ": " << Hex(body.code);
        std::vector<std::string> targets;
        for (const BodyFix& f : body.fixes) targets.push_back(f.target ? f.target->name : "");
        EXPECT_EQ(targets, row.targets) << row.routine;
    }
}

// Break, Continue and Exit in a finally part are reported at their own lines; the jump is still
// generated (the loop's end is reached from the finally part).
TEST_F(ExceptionBlocksCompiledTest, JumpsOutOfAFinallyPartAreReportedAtTheirLines) {
    Source("F",
           "unit F; interface var G, H: Integer; implementation\n"
           "procedure InFinally;\n"
           "begin\n"
           "  while G < 3 do\n"
           "    try\n"
           "      Inc(G);\n"
           "    finally\n"
           "      if H = 1 then\n"
           "        Break;\n"
           "      if H = 2 then\n"
           "        Continue;\n"
           "      if H = 3 then\n"
           "        Exit;\n"
           "    end;\n"
           "end;\n"
           "end.");
    Compile("F");
    std::vector<int> lines;
    for (const HostMessage& m : host.messages)
        if (m.text.find("E2126 Cannot BREAK, CONTINUE or EXIT out of a FINALLY clause") != std::string::npos)
            lines.push_back(m.line);
    EXPECT_EQ(lines, (std::vector<int>{9, 11, 13})) << ::testing::PrintToString(Messages());
}

}  // namespace
