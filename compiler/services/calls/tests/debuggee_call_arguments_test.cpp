// Argument positions of calls into the debuggee: the register sequence of each class and its end
// after four, which results need a hidden pointer and the code that follows, and stack words
// built downward in the local area.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "compile_fixture.h"
#include "debuggee_call_arguments.h"
#include "memory.h"
#include "routine_flags.h"
#include "symbol.h"
#include "type_records.h"

namespace {

class CallArgumentsTest : public CompileTest {
protected:
    // Only form and size are filled in; the cases here depend on every other field being zero, for
    // example a routine with no params.
    static TypeRecord* Type(std::uint8_t form, std::int32_t size) {
        auto* t = static_cast<TypeRecord*>(ExprAllocZ(sizeof(TypeRecord)));
        t->form = form;
        t->size = size;
        return t;
    }
    // A null result makes a procedure. The defaults give calling convention 0 with no routine
    // flags, so a case names only what sets it apart.
    static TypeRecord* Routine(TypeRecord* result, std::uint8_t callConv = 0, std::uint32_t flags = 0) {
        TypeRecord* t = Type(kFormProcedure, 8);
        t->proc.resultType = result;
        t->proc.callConv = callConv;
        t->proc.routineFlags = flags;
        return t;
    }
};

TEST_F(CallArgumentsTest, EachClassWalksItsFourRegistersAndThenTheStack) {
    struct Case {
        std::int32_t start;
        std::vector<std::int32_t> expected;
    };
    // Integer positions are register numbers 1, 2, 8 and 9 (RCX, RDX, R8, R9), floating ones 16 to
    // 19. The trailing kArgRegNone entries are arguments that belong on the stack.
    const Case cases[] = {
        {kArgRegNone, {1, 2, 8, 9, kArgRegNone, kArgRegNone}},
        {kArgFloatStart, {16, 17, 18, 19, kArgRegNone}},
    };
    for (const Case& c : cases) {
        std::int32_t counter = 0;
        std::int32_t reg = c.start;
        std::vector<std::int32_t> got;
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            std::int32_t next = AllocateNextArgRegx64(reg, &counter);
            got.push_back(next);
            // The last real register is kept once the sequence ends, so the fifth integer request
            // passes 9. Feeding back kArgRegNone would pass the value that also starts the integer
            // sequence.
            if (next != kArgRegNone) reg = next;
        }
        EXPECT_EQ(got, c.expected) << c.start;
        // The counter advances on each request, refused ones included: six for the integer row,
        // five for the floating one.
        EXPECT_EQ(counter, static_cast<std::int32_t>(c.expected.size())) << c.start;
    }
}

TEST_F(CallArgumentsTest, AnUnknownPreviousRegisterStillCounts) {
    std::int32_t counter = 0;
    // The counter is still below four in these three calls, so the refusal comes from the previous
    // register alone: 3 belongs to neither sequence, and 19 ends the floating one.
    EXPECT_EQ(AllocateNextArgRegx64(3, &counter), kArgRegNone);
    EXPECT_EQ(AllocateNextArgRegx64(9, &counter), kArgRegNone);  // R9 is the last integer position
    EXPECT_EQ(AllocateNextArgRegx64(19, &counter), kArgRegNone);
    EXPECT_EQ(counter, 3);
    // A counter already at four ends the registers even for a valid previous one.
    counter = 4;
    EXPECT_EQ(AllocateNextArgRegx64(kArgRegNone, &counter), kArgRegNone);
    EXPECT_EQ(counter, 5);
}

TEST_F(CallArgumentsTest, ResultsPassedThroughAHiddenPointer) {
    TypeRecord* record12 = Type(kFormRecord, 12);
    TypeRecord* record8 = Type(kFormRecord, 8);
    struct Case {
        const char* what;
        TypeRecord* routine;
        int hasResPtr;
        std::int32_t cc;
    };
    // Size alone does not decide. An 8-byte record comes back without a pointer, yet an 8-byte
    // UnicodeString, dynamic array or interface needs one, as do records and arrays of 12, 3 or 0
    // bytes. The code is 1 without a pointer and 9 with one, except that plain safecall gives
    // 0x11.
    const Case cases[] = {
        {"procedure", Routine(nullptr), 0, 1},
        {"void result", Routine(Type(kFormUntyped, 0)), 0, 1},
        {"Integer", Routine(Type(kFormInteger, 4)), 0, 1},
        {"Int64", Routine(Type(kFormInt64, 8)), 0, 1},
        {"8-byte record", Routine(record8), 0, 1},
        {"12-byte record", Routine(record12), 1, 9},
        {"3-byte array", Routine(Type(kFormArray, 3)), 1, 9},
        {"zero-sized record", Routine(Type(kFormRecord, 0)), 1, 9},
        {"ShortString", Routine(Type(kFormShortString, 256)), 1, 9},
        {"UnicodeString", Routine(Type(kFormUnicodeString, 8)), 1, 9},
        {"dynamic array", Routine(Type(kFormDynArray, 8)), 1, 9},
        {"interface", Routine(Type(kFormInterface, 8)), 1, 9},
        {"safecall", Routine(Type(kFormInteger, 4), kCallSafecall), 1, 0x11},
        {"safecall, flag 0x8000", Routine(Type(kFormInteger, 4), kCallSafecall, kProcFlagVarargs), 1, 9},
    };
    for (const Case& c : cases) {
        // Both answers are checked because neither follows from the other: the two safecall rows
        // agree on the pointer but differ in the code.
        EXPECT_EQ(EvalHasResPtr(c.routine), c.hasResPtr) << c.what;
        EXPECT_EQ(GetEvalCC(c.routine), c.cc) << c.what;
    }
}

TEST_F(CallArgumentsTest, AnExplicitResultParameterMeansAHiddenPointer) {
    // An Integer result alone would give 0 and 1, as in the table above, so the answers below can
    // only come from the parameter.
    TypeRecord* routine = Routine(Type(kFormInteger, 4));
    auto* param = static_cast<Symbol*>(ExprAllocZ(kSymFixedSize + 2));
    param->kind = 3;
    routine->proc.params = param;
    EXPECT_EQ(EvalHasResPtr(routine), 1);
    EXPECT_EQ(GetEvalCC(routine), 9);
    // The same symbol is changed in place, so the answer has to be worked out from the parameter
    // list on each call.
    param->kind = 4;  // an ordinary parameter
    EXPECT_EQ(EvalHasResPtr(routine), 0);
}

TEST_F(CallArgumentsTest, StackWordsFillTheAreaDownwardAndNeverLeaveIt) {
    // The 16 extra bytes of 0xEE lie above the area, where a write past its top would show in the
    // final comparison.
    std::vector<std::uint8_t> area(kCallStackArea + 16, 0xEE);
    // The offset starts one past the top. Each push lowers it by 8 and stores there, so the first
    // word lands at kCallStackArea - 8 and the second at kCallStackArea - 16.
    std::int32_t offset = kCallStackArea;
    offset = PushConstant(0x1111111111111111u, area.data(), offset, true);
    offset = PushConstant(0x2222222222222222u, area.data(), offset, true);
    EXPECT_EQ(offset, kCallStackArea - 16);
    std::uint64_t first = 0, second = 0;
    std::memcpy(&first, area.data() + kCallStackArea - 8, 8);
    std::memcpy(&second, area.data() + kCallStackArea - 16, 8);
    EXPECT_EQ(first, 0x1111111111111111u);
    EXPECT_EQ(second, 0x2222222222222222u);
    // Past the bottom only the offset moves; the bytes beyond the area stay as they were.
    std::vector<std::uint8_t> before = area;
    // Four bytes cannot hold a word: the offset goes from 4 to -4 and nothing is stored.
    EXPECT_EQ(PushConstant(0x3333333333333333u, area.data(), 4, true), -4);
    // With false the offset moves up instead, and from the top that leads out of the area, so
    // again nothing may be written.
    EXPECT_EQ(PushConstant(0x3333333333333333u, area.data(), kCallStackArea, false), kCallStackArea + 8);
    EXPECT_EQ(area, before);
}

}  // namespace
