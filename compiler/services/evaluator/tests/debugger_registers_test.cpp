// Register names in debugger expressions: the table's order, descriptors and widths, and the
// pseudo-variable a name becomes, found without regard to case.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "compiler_fixture.h"
#include "debugger_registers.h"
#include "memory.h"
#include "symbol.h"
#include "type_records.h"

namespace {

// Packs a descriptor as the code in the high 16 bits and the number in the low 16, the one form in
// which the table's entries and a found symbol's value are compared. D(50, 1) is 50 * 65536 + 1 =
// 3276801. The number has to stay below 65536, or its upper bits would be ORed into the code.
constexpr std::uint32_t D(std::uint32_t code, std::uint32_t number) { return code << 16 | number; }

class DebuggerRegistersTest : public CompilerTest {};

// Compares with regard to case and gives the first match, or -1 for an absent name. A name entered
// twice is therefore found at its lower index, which makes a row that expects the higher one fail.
int IndexOf(const char* name) {
    for (int i = 0; i < kRegisterNameCount; ++i)
        if (std::strcmp(kRegisterNames[i].name, name) == 0) return i;
    return -1;
}

TEST_F(DebuggerRegistersTest, TheTableInOrderWithDescriptorsAndWidths) {
    struct Row {
        int index;
        const char* name;
        std::uint32_t descriptor;
        int width;
    };
#ifndef QX_TARGET_X86
    EXPECT_EQ(kRegisterNameCount, 95);
    // The rows mostly take the two ends of a run of names, so an entry added or dropped inside a
    // run shifts the rows after it. Two spellings may share a descriptor: r8l at 8 and r8b at 16
    // are both D(81, 8).
    const Row rows[] = {
        {0, "al", D(1, 0), 8},       {3, "bl", D(4, 3), 8},          {4, "spl", D(13, 4), 8},
        {7, "dil", D(16, 7), 8},     {8, "r8l", D(81, 8), 8},        {15, "r15l", D(88, 15), 8},
        {16, "r8b", D(81, 8), 8},    {23, "r15b", D(88, 15), 8},     {24, "ah", D(5, 598), 8},
        {27, "bh", D(8, 601), 8},    {28, "ax", D(9, 0), 16},        {35, "di", D(16, 7), 16},
        {36, "r8w", D(73, 8), 16},   {43, "r15w", D(80, 15), 16},    {44, "eax", D(17, 0), 32},
        {51, "edi", D(24, 7), 32},   {52, "r8d", D(65, 8), 32},      {59, "r15d", D(72, 15), 32},
        {60, "rax", D(49, 0), 64},   {61, "rcx", D(50, 1), 64},      {67, "rdi", D(56, 7), 64},
        {68, "r8", D(57, 8), 64},    {75, "r15", D(64, 15), 64},     {76, "xmm0", D(0, 16), 64},
        {91, "xmm15", D(0, 31), 64}, {92, "eflags", D(48, 603), 32}, {93, "rflags", D(0, 603), 64},
        {94, "rip", D(89, 604), 64},
    };
#else
    EXPECT_EQ(kRegisterNameCount, 27);
    // The order differs from the 64-bit table: bp and sp follow the 32-bit names, at 22 and 23,
    // and eflags and efl are two entries with one descriptor.
    const Row rows[] = {
        {0, "al", D(1, 0), 8},       {1, "cl", D(2, 2), 8},          {2, "dl", D(3, 1), 8},
        {4, "ah", D(5, 114), 8},     {7, "bh", D(8, 117), 8},        {9, "cx", D(10, 2), 16},
        {13, "di", D(16, 5), 16},    {14, "eax", D(17, 0), 32},      {18, "esp", D(21, 7), 32},
        {19, "ebp", D(22, 6), 32},   {21, "edi", D(24, 5), 32},      {22, "bp", D(14, 6), 16},
        {23, "sp", D(13, 7), 16},    {24, "eflags", D(32, 110), 32}, {25, "efl", D(32, 110), 32},
        {26, "eip", D(33, 124), 32},
    };
#endif
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Fatal on purpose: once the name is known to stand at r.index, that index lies inside the
        // table and the reads below are in range.
        ASSERT_EQ(IndexOf(r.name), r.index);
        EXPECT_EQ(kRegisterNames[r.index].descriptor, r.descriptor);
        EXPECT_EQ(kRegisterNames[r.index].width, r.width);
    }
}

TEST_F(DebuggerRegistersTest, ANameInAnyCaseGivesOneVariableOfTheRegister) {
#ifndef QX_TARGET_X86
    const char* spellings[] = {"RCX", "rcx", "Rcx"};
    const std::uint32_t descriptor = D(50, 1);
    const char* canonical = "rcx";
    const int size = 8;
#else
    const char* spellings[] = {"EBP", "ebp", "Ebp"};
    const std::uint32_t descriptor = D(22, 6);
    const char* canonical = "ebp";
    const int size = 4;
#endif
    // Null on the first spelling, afterwards the type of the previous one, so the pointer
    // comparison starts with the second lookup.
    TypeRecord* type = nullptr;
    for (const char* spelling : spellings) {
        SCOPED_TRACE(spelling);
        Symbol* s = SearchRegisters(spelling);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->kind, kSymVar);
        EXPECT_EQ(s->flags, 1);
        EXPECT_EQ(s->extraFlags, 11);
        EXPECT_EQ(s->hash, 0);
        EXPECT_EQ(s->level, 0);
        // The descriptor travels in the symbol's value: 3276801 for rcx, 22 * 65536 + 6 = 1441798
        // for ebp.
        EXPECT_EQ(s->value, descriptor);
        EXPECT_STREQ(s->name, canonical);
        EXPECT_EQ(s->next, nullptr);
        ASSERT_NE(s->type, nullptr);
        EXPECT_EQ(s->type->size, size);
        if (type) {
            EXPECT_EQ(s->type, type) << "every register of a width has the one type";
        }
        type = s->type;
    }
}

TEST_F(DebuggerRegistersTest, TheTypeFollowsTheWidth) {
    struct Case {
        const char* name;
        std::uint8_t form;
        int size;
    };
#ifndef QX_TARGET_X86
    // Size is the table's width divided by eight, and the form changes at 64 bits: eflags with 32
    // gives an integer of 4 bytes, rflags with 64 an Int64 of 8. xmm3 is listed with 64 bits, so
    // it too comes back as 8 bytes.
    const Case cases[] = {{"eflags", kFormInteger, 4}, {"rflags", kFormInt64, 8}, {"ah", kFormInteger, 1},
                          {"r9w", kFormInteger, 2},    {"xmm3", kFormInt64, 8},   {"rip", kFormInt64, 8}};
#else
    const Case cases[] = {
        {"eflags", kFormInteger, 4}, {"ah", kFormInteger, 1}, {"si", kFormInteger, 2}, {"eip", kFormInteger, 4}};
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Symbol* s = SearchRegisters(c.name);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->type->form, c.form);
        EXPECT_EQ(s->type->size, c.size);
    }
}

TEST_F(DebuggerRegistersTest, OtherNamesAreNoRegisters) {
    // Near misses: a valid name with a character added or cut off, and the numbers just past r15
    // and xmm15. A lookup that compared only a prefix would accept some of them.
    for (const char* name : {"rcx2", "r16", "xmm16", "", "eflag", "ip", "Foo"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(SearchRegisters(name), nullptr);
    }
#ifdef QX_TARGET_X86
    EXPECT_EQ(SearchRegisters("rax"), nullptr) << "the x86 build has no 64-bit registers";
#endif
}

}  // namespace
