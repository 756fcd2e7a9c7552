// Debuggee temporaries: zeroed reservations below the mark, managed ones listed for finalization,
// copies on the debuggee stack, and the address operator on every kind of location.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "compile_fixture.h"
#include "debuggee_temporaries.h"
#include "debuggee_values_read.h"
#include "expression_values.h"
#include "fake_kernel.h"
#include "host_callbacks.h"
#include "memory.h"
#include "process_state.h"
#include "type_records.h"

#ifndef QX_TARGET_X86

namespace {

constexpr std::uint64_t kTempTop = 0x1F000;

class DebuggeeTemporariesTest : public CompileTest {
protected:
    FakeKernel kernel;

    void SetUp() override {
        CompileTest::SetUp();
        evalClientOps = &kernel;
        kernel.nextStack = kTempTop;
        std::memset(kernel.At(0x1E000), 0xEE, 0x1000);
        processState.temporaries = nullptr;
    }
    void TearDown() override {
        processState.temporaries = nullptr;
        processState.regsStale = 0;
        evalClientOps = nullptr;
        CompileTest::TearDown();
    }
    static TypeRecord* Type(std::uint8_t form, std::int32_t size) {
        auto* t = static_cast<TypeRecord*>(ExprAllocZ(sizeof(TypeRecord)));
        t->form = form;
        t->size = size;
        return t;
    }
    bool AllBytes(std::uint64_t from, std::uint64_t to, std::uint8_t byte) {
        for (std::uint64_t a = from; a < to; ++a)
            if (*kernel.At(a) != byte) return false;
        return true;
    }
};

TEST_F(DebuggeeTemporariesTest, TemporariesAreZeroedBelowTheMarkAndManagedOnesListed) {
    struct Case {
        const char* what;
        std::uint8_t form;
        std::int32_t size;
        std::int32_t reserved;
        bool listed;
    };
    const Case cases[] = {
        {"UnicodeString", kFormUnicodeString, 8, 16, true},
        {"Integer", kFormInteger, 4, 16, false},
        {"100-byte record without managed fields", kFormRecord, 100, 112, false},
        {"interface", kFormInterface, 8, 16, true},
    };
    for (const Case& c : cases) {
        processState.temporaries = nullptr;
        std::uint64_t top = kernel.nextStack;
        ExprValue value{};
        value.type = Type(c.form, c.size);
        ASSERT_EQ(ReserveTemp(&value), 0) << c.what;
        EXPECT_EQ(value.location.kind, kLocDebuggee) << c.what;
        EXPECT_EQ(value.location.address, top - static_cast<std::uint64_t>(c.reserved)) << c.what;
        EXPECT_EQ(kernel.nextStack, value.location.address) << c.what;
        EXPECT_TRUE(AllBytes(value.location.address, top, 0)) << c.what;
        EXPECT_TRUE(AllBytes(kernel.nextStack - 16, kernel.nextStack, 0xEE)) << c.what << ": nothing below is touched";
        auto* temp = static_cast<DebuggeeTemp*>(processState.temporaries);
        ASSERT_EQ(temp != nullptr, c.listed) << c.what;
        if (temp) {
            EXPECT_EQ(temp->type, value.type);
            EXPECT_EQ(temp->address, value.location.address);
            EXPECT_EQ(temp->size, c.reserved);
            EXPECT_EQ(temp->next, nullptr);
        }
    }
}

TEST_F(DebuggeeTemporariesTest, ManagedTemporariesAreListedNewestFirst) {
    ExprValue first{}, second{};
    first.type = second.type = Type(kFormUnicodeString, 8);
    ASSERT_EQ(ReserveTemp(&first), 0);
    ASSERT_EQ(ReserveTemp(&second), 0);
    auto* temp = static_cast<DebuggeeTemp*>(processState.temporaries);
    ASSERT_NE(temp, nullptr);
    EXPECT_EQ(temp->address, second.location.address);
    ASSERT_NE(temp->next, nullptr);
    EXPECT_EQ(temp->next->address, first.location.address);
    EXPECT_NE(first.location.address, second.location.address);
}

TEST_F(DebuggeeTemporariesTest, ACopyLiesAtTheBottomOfItsRoundedReservation) {
    const std::uint8_t bytes[5] = {1, 2, 3, 4, 5};
    std::uint64_t address = CopyToUserStack(bytes, 5);
    EXPECT_EQ(address, kTempTop - 16);
    EXPECT_EQ(std::memcmp(kernel.At(address), bytes, 5), 0);
    // Without a kernel there is no copy to point at.
    evalClientOps = nullptr;
    EXPECT_EQ(CopyToUserStack(bytes, 5), 0u);
}

TEST_F(DebuggeeTemporariesTest, TheAddressOfEachKindOfLocation) {
    processState.regsStale = 0;
    processState.working.gpr[0] = 0x1111111111111111u;  // rax
    processState.working.gpr[2] = 0x2222222222222222u;  // rdx
    std::uint64_t held[2] = {0x3333333333333333u, 0x4444444444444444u};
    struct Case {
        const char* what;
        std::uint8_t kind;
        std::uint32_t reg;
        std::uint64_t address;
        std::int32_t size;
        // 0: the address itself; 1: a stack copy of these two words; 2: error 1
        int outcome;
        std::uint64_t words[2];
    };
    const Case cases[] = {
        {"debuggee memory", kLocDebuggee, 0, 0x12340, 12, 0, {}},
        {"held by the evaluator", kLocCompiler, 0, reinterpret_cast<std::uintptr_t>(held), 16, 1, {held[0], held[1]}},
        {"a register pair rax:rdx",
         kLocRegister,
         static_cast<std::uint32_t>(kRegPairFirst + 0 + (2 << 4)),
         0,
         16,
         1,
         {0x1111111111111111u, 0x2222222222222222u}},
        {"an 8-byte register", kLocRegister, 0, 0, 8, 2, {}},
        {"no location", kLocNowhere, 0, 0, 4, 2, {}},
    };
    for (const Case& c : cases) {
        kernel.nextStack = kTempTop;
        ExprValue value{}, result{};
        value.type = Type(c.size == 16 ? kFormRecord : kFormInt64, c.size);
        value.location = {c.kind, c.reg, c.address};
        EvaluateTakeAddress(&value, &result);
        EXPECT_EQ(result.type, StdType(kStdPointer)) << c.what;
        EXPECT_EQ(result.location.kind, kLocNowhere) << c.what;
        if (c.outcome == 2) {
            EXPECT_EQ(result.error, kValueNotAvailable) << c.what;
            EXPECT_EQ(kernel.nextStack, kTempTop) << c.what << ": nothing reserved";
            continue;
        }
        ASSERT_EQ(result.error, 0) << c.what;
        std::uint64_t address = VDGetValue64(result);
        if (c.outcome == 0) {
            EXPECT_EQ(address, c.address) << c.what;
            continue;
        }
        EXPECT_EQ(address, kTempTop - 16) << c.what;
        std::uint64_t copy[2];
        std::memcpy(copy, kernel.At(address), 16);
        EXPECT_EQ(copy[0], c.words[0]) << c.what;
        EXPECT_EQ(copy[1], c.words[1]) << c.what;
    }
}

}  // namespace

#endif
