// Whole compiles of sources a user may write by mistake or on purpose: each ends with the
// compiler's own messages (no hang, no crash, no read past the source), deep nesting stops with
// the fatal message on the smallest stack a host gives the library, and constants that are folded
// have the language's value.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "compile_fixture.h"
#include "constant_values.h"
#include "nesting_depth.h"
#include "unit_compile_services.h"
#include "symbol_table.h"
#include "name_hash.h"
#include "source_mutations.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "type_records.h"
#include "unit.h"
#include "unit_freeing.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A constant of a compiled unit as the unit held it.
struct ConstantSeen {
    bool found = false;
    const TypeRecord* type = nullptr;
    std::int64_t value = 0;
};
const char* hostileConstantName = nullptr;
ConstantSeen hostileConstantSeen;

class HostileSourcesTest : public CompileTest {
protected:
    void SetUp() override {
        CompileTest::SetUp();
        AddRuntimeUnits();
        // Every source is held under the one name Hostile, whatever unit it declares.
        unitCompileServices.checkUnitNameCase = nullptr;
    }

    // Compiles the source as unit Hostile on a thread with the smallest stack a host gives the
    // library; the unit, or null after a fatal error.
    UnitRecord* CompileOnSmallStack(const std::string& text) {
        Source("Hostile", text);
        struct Job {
            HostileSourcesTest* self = nullptr;
            UnitRecord* unit = nullptr;
            bool done = false;
            std::mutex mutex;
            std::condition_variable ended;
        } job;
        job.self = this;
        pthread_attr_t attr;
        pthread_attr_init(&attr);
        pthread_attr_setstacksize(&attr, kSmallestHostStack);
        pthread_t thread;
        int rc = pthread_create(
            &thread, &attr,
            [](void* arg) -> void* {
                auto* j = static_cast<Job*>(arg);
                UnitRecord* unit = j->self->Compile("Hostile");
                std::lock_guard<std::mutex> lock(j->mutex);
                j->unit = unit;
                j->done = true;
                j->ended.notify_one();
                return nullptr;
            },
            &job);
        pthread_attr_destroy(&attr);
        EXPECT_EQ(rc, 0);
        if (rc != 0) return nullptr;
        {
            // A compile that never ends cannot be stopped from here: the test program ends instead.
            std::unique_lock<std::mutex> lock(job.mutex);
            if (!job.ended.wait_for(lock, std::chrono::seconds(60), [&] { return job.done; })) {
                std::fprintf(stderr, "the compile did not end within 60 s\n");
                std::abort();
            }
        }
        pthread_join(thread, nullptr);
        return job.unit;
    }

    // A unit-level constant of the source compiled as Hostile, read whether the unit compiled or
    // was dropped for its errors.
    ConstantSeen ConstantOfCompiled(const std::string& text, const char* name) {
        hostileConstantName = name;
        hostileConstantSeen = ConstantSeen{};
        UnitFreeHook previous = SetUnitFreeHook(RecordHostileConstant);
        if (UnitRecord* unit = CompileOnSmallStack(text)) RecordHostileConstant(unit);
        SetUnitFreeHook(previous);
        return hostileConstantSeen;
    }
    static void QX_HOSTCALL RecordHostileConstant(UnitRecord* unit) {
        if (NameCmp(unit->name, "Hostile") != 0) return;
        if (Symbol* s = Own(unit, hostileConstantName)) {
            hostileConstantSeen.found = true;
            hostileConstantSeen.type = s->type;
            hostileConstantSeen.value = static_cast<std::int64_t>(s->value);
        }
    }

    std::vector<std::string> Errors() const {
        std::vector<std::string> out;
        for (const std::string& m : Messages())
            if (m[0] == 'E' || m[0] == 'F') out.push_back(m);
        return out;
    }

    // The value of a unit-level constant as UTF-16 text; fails the test for anything else.
    std::u16string TextConstant(UnitRecord* unit, const char* name) {
        Symbol* s = Own(unit, name);
        std::u16string text;
        EXPECT_NE(s, nullptr) << name;
        if (!s) return text;
        EXPECT_EQ(s->kind, kSymConst) << name;
        Node n{};
        n.kind = kNodeConst;
        n.type = s->type;
        n.value = reinterpret_cast<void*>(s->value);
        n.ivalue = static_cast<std::intptr_t>(s->value);
        EXPECT_TRUE(ConstantText(&n, &text)) << name;
        return text;
    }
};

// Faults that made a compile loop for ever or read past the end of its source.
struct HostileEndingCase {
    const char* what;
    const char* source;
    std::vector<std::string> errors;
};

TEST_F(HostileSourcesTest, EachSourceEndsWithTheCompilersOwnMessages) {
    const HostileEndingCase cases[] = {
        {"an external routine in the interface",
         "unit Hostile; interface procedure P; external 'k.dll'; function F(A: array of Byte): Integer; "
         "external 'k.dll' name 'g'; implementation procedure Q; external 'k.dll'; end.",
         {}},
        {"an empty type completed by a second declaration of its name",
         "unit Hostile; interface type X = ; Y = Byte; X = Integer; var V: X; implementation end.",
         {"E2029 Type expected but ';' found"}},
        {"the source ends inside a directive's expression",
         "unit Hostile; interface\n{$IF True",
         {"E2057 Unexpected end of file in comment started on line 2", "E2280 Unterminated conditional directive"}},
        // The expression analyser reads a directive's expression: the ")" it misses is reported on
        // the line, before the comment's end would be.
        {"the source ends inside a directive's parentheses",
         "unit Hostile; interface {$IF (1 = 1",
         {"E2029 ')' expected but end of file found", "E2280 Unterminated conditional directive"}},
        {"the source ends inside a directive that begins skipped text",
         "unit Hostile; interface {$IF False",
         {"E2057 Unexpected end of file in comment started on line 1", "E2280 Unterminated conditional directive"}},
        {"the source ends inside a skipped branch's directive of the other comment form",
         "unit Hostile; interface\n(*$IFDEF Undefined",
         {"E2057 Unexpected end of file in comment started on line 2", "E2280 Unterminated conditional directive"}},
        {"the source ends inside a test of a symbol",
         "unit Hostile; interface {$IF Defined(X",
         {"E2029 ')' expected but end of file found", "E2280 Unterminated conditional directive"}},
        {"the source ends after a directive that begins skipped text",
         "unit Hostile; interface {$IFOPT R+}",
         {"E2280 Unterminated conditional directive"}},
        {"the source ends in skipped text",
         "unit Hostile; interface {$IF False} type T = ;",
         {"E2280 Unterminated conditional directive"}},
        {"the source ends inside an integer directive",
         "unit Hostile; interface {$SETPEFLAGS 1",
         {"E2057 Unexpected end of file in comment started on line 1",
          "E2029 Declaration expected but end of file found"}},
    };
    for (const HostileEndingCase& c : cases) {
        SCOPED_TRACE(c.what);
        host.messages.clear();
        ReleaseCompiledUnits();
        CompileOnSmallStack(c.source);
        EXPECT_EQ(Errors(), c.errors);
    }
}

// A declaration list of 100,000 items: entering each must not walk what came before, or these
// would not end in hours. The repeated names at the end show that names are still told apart.
std::string HostileRepeated(const char* pattern, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) {
        for (const char* p = pattern; *p; ++p) {
            if (*p == '@')
                out += std::to_string(i);
            else
                out += *p;
        }
    }
    return out;
}

TEST_F(HostileSourcesTest, DeclarationListsOfAHundredThousandCompile) {
    constexpr int kMany = 100000;
    // A type holds at most 65,534 members: member numbers are 16 bits and 0xFFFF is none.
    constexpr int kManyMembers = 65000;
    struct Case {
        const char* what;
        std::string source;
        std::vector<std::string> errors;
    } cases[] = {
        {"an object type's methods and their bodies",
         "unit Hostile; interface type TBig = object " + HostileRepeated("procedure M@;\n", kManyMembers) +
             "procedure M5(A: Integer); overload;\nprocedure m77;\nend;\nimplementation\n" +
             HostileRepeated("procedure TBig.M@; begin end;\n", kManyMembers) + "end.",
         {"E2267 Previous declaration of 'M5' was not marked with the 'overload' directive",
          "E2254 Overloaded procedure 'm77' must be marked with the 'overload' directive",
          "E2252 Method 'm77' with identical parameters already exists",
          "E2065 Unsatisfied forward or external declaration: 'TBig.M5'",
          "E2065 Unsatisfied forward or external declaration: 'TBig.m77'"}},
        {"a record's fields",
         "unit Hostile; interface type R = record " + HostileRepeated("F@: Integer;\n", kManyMembers) +
             "f77: Byte; end; implementation end.",
         {"E2004 Identifier redeclared: 'f77'"}},
        {"a record's fields past the last member number",
         "unit Hostile; interface type R = record " + HostileRepeated("F@: Integer;\n", kMany) +
             "end; implementation end.",
         {"E2616 Too many members in type 'R'"}},
        {"an object type's methods past the last member number",
         "unit Hostile; interface type TBig = object " + HostileRepeated("procedure M@;\n", kMany) +
             "end; implementation end.",
         {"E2616 Too many members in type 'TBig'"}},
        {"an object type's fields and properties",
         "unit Hostile; interface type C = object " + HostileRepeated("F@: Integer;\n", kManyMembers / 2) +
             HostileRepeated("property P@: Integer read F@;\n", kManyMembers / 2) +
             "property f9: Integer read F1; end; "
             "implementation end.",
         {"E2004 Identifier redeclared: 'f9'"}},
        {"a scoped enumeration's elements",
         "unit Hostile; interface {$SCOPEDENUMS ON} type E = (" + HostileRepeated("E@,\n", kMany) +
             "e5); implementation end.",
         {"E2004 Identifier redeclared: 'e5'"}},
        {"an enumeration's elements",
         "unit Hostile; interface type E = (" + HostileRepeated("E@,\n", kMany) + "Last); implementation end.",
         {}},
        {"a routine heading's parameters",
         "unit Hostile; interface procedure P(" + HostileRepeated("A@: Integer;\n", 60000) +
             "a9: Byte); external 'k.dll'; implementation end.",
         {"E2004 Identifier redeclared: 'a9'"}},
        {"a routine's local variables",
         "unit Hostile; interface implementation procedure P; var " + HostileRepeated("L@: Integer;\n", kMany) +
             "l77: Byte; begin end; end.",
         {"E2004 Identifier redeclared: 'l77'"}},
        {"a routine's parameters and its body",
         "unit Hostile; interface implementation procedure P(" + HostileRepeated("A@: Integer;\n", 60000) +
             "a9: Byte); var B: Byte; a77: Byte; begin end; end.",
         {"E2004 Identifier redeclared: 'a9'", "E2004 Identifier redeclared: 'a77'"}},
        {"a routine's overloads and their bodies",
         "unit Hostile; interface " + HostileRepeated("type T@ = (e@);\n", kMany) +
             HostileRepeated("procedure P(A: T@); overload;\n", kMany) +
             "procedure P(A: T5); overload;\nimplementation\n" +
             HostileRepeated("procedure P(A: T@); begin end;\n", kMany) + "procedure P(B: T5); begin end;\nend.",
         {"E2004 Identifier redeclared: 'P'", "E2004 Identifier redeclared: 'P'"}},
        {"a unit's constants and variables",
         "unit Hostile; interface const " + HostileRepeated("C@ = @;\n", kMany) + "var " +
             HostileRepeated("V@: Integer;\n", kMany) + "c8: Byte; implementation end.",
         {"E2004 Identifier redeclared: 'c8'"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host.messages.clear();
        ReleaseCompiledUnits();
        CompileOnSmallStack(c.source);
        EXPECT_EQ(Errors(), c.errors);
    }
}

// Every recursive descent is bounded: 1,000 levels compile and 100,000 end with the fatal
// message, both on a 1 MB stack.
TEST_F(HostileSourcesTest, DeepNestingCompilesOrEndsWithTheFatalMessage) {
    for (int kind = 0; kind < kNestingKinds; ++kind) {
        SCOPED_TRACE(NestingKindName(kind));
        // Routine levels are signed bytes, and anonymous records nested past about 250 levels have
        // qualified names beyond the 1,024-byte limit (reported, not fatal).
        int deep = kind == 3 ? 120 : kind == 5 ? 200 : 1000;
        host.messages.clear();
        ReleaseCompiledUnits();
        EXPECT_NE(CompileOnSmallStack(NestedUnitSource(kind, deep)), nullptr);
        EXPECT_THAT(Errors(), IsEmpty());
        for (int tooDeep : {kMaxNestingDepth + 1, 100000}) {
            host.messages.clear();
            ReleaseCompiledUnits();
            EXPECT_EQ(CompileOnSmallStack(NestedUnitSource(kind, tooDeep)), nullptr) << tooDeep;
            // Nested records report their overlong names before the depth is reached, so many
            // that the error limit may end the compile first.
            std::vector<std::string> errors = Errors();
            ASSERT_FALSE(errors.empty()) << tooDeep;
            bool limit = kind == 5 && errors.back() == "E2226 Compilation terminated; too many errors";
            if (!limit) {
                EXPECT_EQ(errors.back(), "E2156 Expression too complicated") << tooDeep;
            }
            for (std::size_t i = 0; i + 1 < errors.size(); ++i) EXPECT_EQ(errors[i].substr(0, 5), "E2409");
        }
    }
}

TEST_F(HostileSourcesTest, CharactersAndStringsJoinedByPlusFoldToTheString) {
    UnitRecord* unit = CompileOnSmallStack(
        "unit Hostile; interface const D = 'a' + 'b'; E = 'x' + #255 + 'yz'; F = D + D; "
        "procedure P; external 'k' + '.dll' name 'x' + 'y'; implementation end.");
    ASSERT_NE(unit, nullptr);
    EXPECT_THAT(Errors(), IsEmpty());
    EXPECT_EQ(TextConstant(unit, "D"), u"ab");
    EXPECT_EQ(TextConstant(unit, "E"), u"x\u00FFyz");
    EXPECT_EQ(TextConstant(unit, "F"), u"abab");
    EXPECT_EQ(Own(unit, "D")->type->form, kFormUnicodeString);
}

TEST_F(HostileSourcesTest, EveryCharacterCodeIsACharacterConstant) {
    UnitRecord* unit = CompileOnSmallStack(
        "unit Hostile; interface const Z = ^Z; L = #0; H = #255; "
        "C: Char = #255; C0: Char = #0; C1: Char = #128; A: AnsiChar = 'a'; AH: AnsiChar = #200; "
        "W: Char = 'a'; AZ: AnsiChar = ^Z; implementation end.");
    ASSERT_NE(unit, nullptr);
    EXPECT_THAT(Errors(), IsEmpty());
    EXPECT_EQ(TextConstant(unit, "Z"), u"\x1A");
    EXPECT_EQ(TextConstant(unit, "L"), std::u16string(1, u'\0'));
    EXPECT_EQ(TextConstant(unit, "H"), u"\u00FF");
}

// The smallest 64-bit value divided by -1 traps in the processor's division: folded without it,
// the overflow reported; any other value divided by -1 folds.
TEST_F(HostileSourcesTest, TheSmallestInt64ByMinusOneFoldsWithoutTheProcessorsDivision) {
    UnitRecord* unit =
        CompileOnSmallStack("unit Hostile; interface const D = 7 div (-1); M = 7 mod (-1); implementation end.");
    ASSERT_NE(unit, nullptr);
    EXPECT_THAT(Errors(), IsEmpty());
    ASSERT_NE(Own(unit, "D"), nullptr);
    ASSERT_NE(Own(unit, "M"), nullptr);
    EXPECT_EQ(static_cast<std::int64_t>(Own(unit, "D")->value), -7);
    EXPECT_EQ(static_cast<std::int64_t>(Own(unit, "M")->value), 0);
    for (const char* op : {"div", "mod"}) {
        SCOPED_TRACE(op);
        host.messages.clear();
        ReleaseCompiledUnits();
        ConstantSeen m =
            ConstantOfCompiled(std::string("unit Hostile; interface const M = (-9223372036854775807 - 1) ") + op +
                                   " (-1); implementation end.",
                               "M");
        EXPECT_EQ(Errors(), std::vector<std::string>{"E2099 Overflow in conversion or arithmetic operation"});
        ASSERT_TRUE(m.found);
        EXPECT_EQ(m.type, errorType);
    }
}

// An integer literal above Int64's range is a UInt64 constant: arithmetic, comparisons and the
// negation of 2^63 give the numbers the constants stand for. An operation that joins a UInt64 with
// an Int64 runs in the 64-bit type of no range, where the operands' bits compare.
TEST_F(HostileSourcesTest, IntegerLiteralsAboveInt64AreUInt64Constants) {
    UnitRecord* unit = CompileOnSmallStack(
        "unit Hostile; interface const A = 9223372036854775808; B = -9223372036854775808; "
        "C = 18446744073709551615; D = 9223372036854775808 - 1; E = 9223372036854775808 + 9223372036854775807; "
        "F = 18446744073709551615 div 2; G = 9223372036854775808 > 0; H = 9223372036854775808 > "
        "9223372036854775807; I = -1 < 9223372036854775808; J = 18446744073709551615 and $FF; "
        "K = 9223372036854775809 - (-1); L = 9223372036854775808 shr 63; M = 18446744073709551615 = -1; "
        "N = 18446744073709551615 mod 10; O = 18446744073709551615 - (-1); Q = (-5) div 18446744073709551615; "
        "implementation end.");
    ASSERT_NE(unit, nullptr);
    EXPECT_THAT(Errors(), IsEmpty());
    struct Expected {
        const char* name;
        std::uint64_t bits;
        bool uint64;
    } expected[] = {
        {"A", 9223372036854775808ull, true},
        {"B", 9223372036854775808ull, false},
        {"C", 18446744073709551615ull, true},
        {"D", 9223372036854775807ull, true},
        {"E", 18446744073709551615ull, false},
        {"F", 9223372036854775807ull, true},
        {"G", 1, false},
        {"H", 1, false},
        {"I", 1, false},
        {"J", 255, true},
        {"K", 9223372036854775810ull, false},
        {"L", 1, true},
        {"M", 1, false},
        {"N", 5, true},
        {"O", 0, false},
        {"Q", 5, false},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.name);
        Symbol* s = Own(unit, e.name);
        ASSERT_NE(s, nullptr);
        ASSERT_NE(s->type, nullptr);
        ASSERT_NE(s->type, errorType);
        bool wide = s->type->form == kFormInt64;
        std::uint64_t bits =
            wide ? *reinterpret_cast<const std::uint64_t*>(s->value) : static_cast<std::uint32_t>(s->value);
        EXPECT_EQ(bits, e.bits);
        EXPECT_EQ(wide && s->type->ord.rangeMask == kRangeUInt64, e.uint64);
    }
    EXPECT_EQ(Own(unit, "B")->type->form, kFormInt64);
}

// A directive's integer expression folds as any constant does: what does not fit is reported and
// takes neither branch's value, never a wrapped one (nor the processor's trap of the smallest
// value divided by -1); a UInt64 constant compares by its value.
TEST_F(HostileSourcesTest, DirectiveExpressionsFoldOrReportTheOverflow) {
    const char* kOverflow = "E2099 Overflow in conversion or arithmetic operation";
    struct Case {
        const char* condition;
        int branch;  // 1 the $IF's, 2 the $ELSE's
        std::vector<std::string> errors;
    } cases[] = {
        {"(0 - 5) div 2 = -2", 1, {}},
        {"(-9223372036854775807 - 1) div 2 < 0", 1, {}},
        {"-9223372036854775808 < 0", 1, {}},
        {"7 mod (-1) = 0", 1, {}},
        {"(-9223372036854775807 - 1) div (-1) = 0", 2, {kOverflow}},
        {"(-9223372036854775807 - 1) mod (-1) = 0", 2, {kOverflow}},
        {"9223372036854775807 + 1 < 0", 2, {kOverflow}},
        {"-(-9223372036854775807 - 1) < 0", 2, {kOverflow}},
        {"4611686018427387904 * 2 < 0", 2, {kOverflow}},
        {"9223372036854775808 > 0", 1, {}},
        {"Big < 0", 1, {}},
        {"Huge > 0", 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.condition);
        host.messages.clear();
        ReleaseCompiledUnits();
        ConstantSeen b =
            ConstantOfCompiled(std::string("unit Hostile; interface const Big = -5000000000; Huge = "
                                           "18446744073709551615; {$IF ") +
                                   c.condition + "} const B = 1; {$ELSE} const B = 2; {$IFEND} implementation end.",
                               "B");
        EXPECT_EQ(Errors(), c.errors);
        ASSERT_TRUE(b.found);
        EXPECT_EQ(static_cast<int>(b.value), c.branch);
    }
}

// What the declaration folder cannot fold is reported once and never given another value.
TEST_F(HostileSourcesTest, ConstantsTheFolderCannotFoldAreReported) {
    struct Case {
        const char* declaration;
        std::vector<std::string> errors;
    } cases[] = {
        {"const T = 'a' - 'b';", {"E2015 Operator not applicable to this operand type"}},
        {"const T = Nothing(1, (2), [3]);", {"E2003 Undeclared identifier: 'Nothing'"}},
        {"const T = 9223372036854775807 + 1;", {"E2099 Overflow in conversion or arithmetic operation"}},
        {"const T = -9223372036854775807 - 2;", {"E2099 Overflow in conversion or arithmetic operation"}},
        {"const T = 4611686018427387904 * 2;", {"E2099 Overflow in conversion or arithmetic operation"}},
        {"const T = (-9223372036854775807 - 1) div (-1);", {"E2099 Overflow in conversion or arithmetic operation"}},
        {"const T = -(-9223372036854775807 - 1);", {"E2099 Overflow in conversion or arithmetic operation"}},
        {"const T = 18446744073709551615 + 1;", {"E2099 Overflow in conversion or arithmetic operation"}},
        {"const T = -9223372036854775809;", {"E2099 Overflow in conversion or arithmetic operation"}},
        {"const T = 2 * 9223372036854775808;", {"E2099 Overflow in conversion or arithmetic operation"}},
        {"const T = 5 - 9223372036854775808;", {"E2099 Overflow in conversion or arithmetic operation"}},
        {"const T = 9223372036854775808 * (-1);", {"E2099 Overflow in conversion or arithmetic operation"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.declaration);
        host.messages.clear();
        ReleaseCompiledUnits();
        ConstantSeen t =
            ConstantOfCompiled(std::string("unit Hostile; interface ") + c.declaration + " implementation end.", "T");
        EXPECT_EQ(Errors(), c.errors);
        ASSERT_TRUE(t.found);
        EXPECT_EQ(t.type, errorType);
    }
}

// A standard function the declaration folder can answer gives the constant its value.
TEST_F(HostileSourcesTest, SizeOfATypeFoldsInAConstantSection) {
    ConstantSeen t = ConstantOfCompiled("unit Hostile; interface const T = SizeOf(Integer); implementation end.", "T");
    EXPECT_TRUE(Errors().empty()) << testing::PrintToString(Errors());
    ASSERT_TRUE(t.found);
    EXPECT_NE(t.type, errorType);
    EXPECT_EQ(t.value, 4);
}

// Value casts of constants fold to constants of the cast's type (a sum of the smallest range type
// that holds it).
TEST_F(HostileSourcesTest, ValueCastsOfConstantsFold) {
    UnitRecord* unit = CompileOnSmallStack(
        "unit Hostile; interface type DWord = Cardinal; const D = DWord($80000000); I = Integer(1) + 1; "
        "B = Byte(255); S = Single(1.5); implementation end.");
    ASSERT_NE(unit, nullptr);
    EXPECT_THAT(Errors(), IsEmpty());
    struct Case {
        const char* name;
        std::uint32_t value;
        std::int32_t size;
    } cases[] = {{"D", 0x80000000u, 4}, {"I", 2, 1}, {"B", 255, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Symbol* s = Own(unit, c.name);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->kind, kSymConst);
        EXPECT_EQ(s->type->form, kFormInteger);
        EXPECT_EQ(s->type->size, c.size);
        EXPECT_EQ(static_cast<std::uint32_t>(s->value), c.value);
    }
    // A real constant keeps its value in the extended format.
    Symbol* real = Own(unit, "S");
    ASSERT_NE(real, nullptr);
    EXPECT_EQ(real->type->form, kFormReal);
    long double value = 0;
    std::memcpy(&value, reinterpret_cast<const void*>(real->value), 10);
    EXPECT_EQ(value, 1.5L);
}

// A name is shown as the source writes it: UTF-8 text (marked by its byte-order mark) keeps its
// bytes, text in the default code page is shown in UTF-8.
TEST_F(HostileSourcesTest, MessagesShowNamesAsTheSourceWritesThem) {
    struct Case {
        const char* what;
        std::string source;
    } cases[] = {
        {"UTF-8", "\xEF\xBB\xBFunit Hostile; interface var V: Caf\xC3\xA9; implementation end."},
        {"default code page", "unit Hostile; interface var V: Caf\xE9; implementation end."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host.messages.clear();
        ReleaseCompiledUnits();
        CompileOnSmallStack(c.source);
        EXPECT_THAT(Errors(), ElementsAre("E2003 Undeclared identifier: 'Caf\xC3\xA9'"));
    }
}

}  // namespace
