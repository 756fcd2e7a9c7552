// Operand values: sums of constants, registers, memory references and symbols, the size and
// address operators, segment overrides, immediate sizes, and the errors of their misuse.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>

#include "assembler_errors.h"
#include "instruction_record.h"
#include "operand_values.h"
#include "registers.h"
#include "token_values.h"

namespace {

using CHASM64::Expr;

Expr OperandRegister(std::uint8_t token) {
    Expr e;
    e.set_reg(CHASM64::register_of_token(token));
    return e;
}

Expr OperandConstant(std::int64_t v) {
    Expr e;
    e.set_value(v);
    return e;
}

// A symbol operand of the given size, as a lookup of a global variable leaves it.
Expr OperandSymbol(void* symbol, std::int32_t size, std::uint8_t flags = 0, std::int32_t index = 0) {
    Expr e;
    e.set_symbol(symbol, flags, index);
    e.set_type(size);
    return e;
}

Expr OperandMemory(std::uint8_t base, std::int64_t displacement) {
    Expr e = OperandRegister(base);
    e.add_to(OperandConstant(displacement));
    return e;
}

// The assembler error that body raises, 0 when none.
int OperandErrorOf(const std::function<void()>& body) {
    try {
        body();
    } catch (const CHASM64::Error& e) {
        return e.number;
    }
    return 0;
}

int operand_symbol_a, operand_symbol_b;  // stand-ins for compiler symbols

TEST(AsmOperandValues, AddressRegistersAndScales) {
    Expr scaled = OperandRegister(CHASM64::T_RBX);
    ASSERT_EQ(CHASM64::check_scale(scaled, OperandConstant(4)), 1);
    EXPECT_EQ(scaled.kind(), Expr::K_MEM);
    EXPECT_EQ(scaled.reg().num, CHASM64::RBX);
    EXPECT_EQ(scaled.reg().scale, 4);
    EXPECT_TRUE(scaled.untyped());

    // The scale may stand first too: 4*rbx.
    Expr scale_first = OperandConstant(4);
    ASSERT_EQ(CHASM64::check_scale(scale_first, OperandRegister(CHASM64::T_RBX)), 1);
    EXPECT_EQ(scale_first.kind(), Expr::K_MEM);
    EXPECT_EQ(scale_first.reg().num, CHASM64::RBX);
    EXPECT_EQ(scale_first.reg().scale, 4);

    // rbx*4 + rax and rax + rbx*4 alike keep the scaled register first.
    Expr rax_plus = OperandRegister(CHASM64::T_RAX);
    rax_plus.add_to(scaled);
    Expr plus_rax = scaled;
    plus_rax.add_to(OperandRegister(CHASM64::T_RAX));
    for (const Expr& e : {rax_plus, plus_rax}) {
        EXPECT_EQ(e.kind(), Expr::K_MEM);
        EXPECT_EQ(e.reg().num, CHASM64::RBX);
        EXPECT_EQ(e.reg().scale, 4);
        EXPECT_EQ(e.reg2().num, CHASM64::RAX);
        EXPECT_EQ(e.reg2().size, 64);
        EXPECT_EQ(e.reg2().scale, 0);
    }

    // rax + rbx: the register written first is the first address register.
    Expr pair = OperandRegister(CHASM64::T_RAX);
    pair.add_to(OperandRegister(CHASM64::T_RBX));
    EXPECT_EQ(pair.kind(), Expr::K_MEM);
    EXPECT_EQ(pair.reg().num, CHASM64::RAX);
    EXPECT_EQ(pair.reg2().num, CHASM64::RBX);

    // Two constants are multiplied by the grammar itself.
    Expr two = OperandConstant(2);
    EXPECT_EQ(CHASM64::check_scale(two, OperandConstant(3)), 0);
    EXPECT_EQ(two.kind(), Expr::K_VALUE);
    EXPECT_EQ(two.value(), 2);

    EXPECT_EQ(OperandErrorOf([&] { pair.add_to(OperandRegister(CHASM64::T_RCX)); }), CHASM64::kSyntaxError);
    for (std::int64_t bad : {0, 3, 16, -1}) {
        Expr r = OperandRegister(CHASM64::T_RAX);
        EXPECT_EQ(OperandErrorOf([&] { CHASM64::check_scale(r, OperandConstant(bad)); }), CHASM64::kBadScale) << bad;
    }
}

TEST(AsmOperandValues, MemoryOperandSums) {
    // [rax+8] + [rbx+2]
    Expr merged = OperandMemory(CHASM64::T_RAX, 8);
    merged.add_to(OperandMemory(CHASM64::T_RBX, 2));
    EXPECT_EQ(merged.kind(), Expr::K_MEM);
    EXPECT_EQ(merged.reg().num, CHASM64::RAX);
    EXPECT_EQ(merged.reg2().num, CHASM64::RBX);
    EXPECT_EQ(merged.address(), 10);

    // [8] + [rax+rbx]: the memory operand with no register takes both.
    Expr absolute = OperandConstant(8);
    absolute.set_indirect();
    Expr both = OperandRegister(CHASM64::T_RAX);
    both.add_to(OperandRegister(CHASM64::T_RBX));
    absolute.add_to(both);
    EXPECT_EQ(absolute.reg().num, CHASM64::RAX);
    EXPECT_EQ(absolute.reg2().num, CHASM64::RBX);
    EXPECT_EQ(absolute.address(), 8);

    // A third address register in either order.
    Expr three = both;
    EXPECT_EQ(OperandErrorOf([&] { three.add_to(OperandMemory(CHASM64::T_RCX, 0)); }), CHASM64::kRegisterCombination);
    Expr one = OperandMemory(CHASM64::T_RCX, 0);
    EXPECT_EQ(OperandErrorOf([&] { one.add_to(both); }), CHASM64::kRegisterCombination);

    // A constant adds its low 32 bits, sign-extended.
    Expr wrapped = OperandMemory(CHASM64::T_RAX, 0);
    wrapped.add_to(OperandConstant(0x1FFFFFFFFll));
    EXPECT_EQ(wrapped.address(), -1);
    EXPECT_EQ(OperandMemory(CHASM64::T_RAX, 0xFFFFFFFFll).address(), -1);

    // Two constants add whole.
    Expr sum = OperandConstant(0x100000000ll);
    sum.add_to(OperandConstant(5));
    EXPECT_EQ(sum.value(), 0x100000005ll);
}

TEST(AsmOperandValues, SymbolSums) {
    // Sym + 8 stays a symbol operand; inside brackets it is memory at the symbol.
    Expr plus = OperandSymbol(&operand_symbol_a, 4);
    plus.add_to(OperandConstant(8));
    EXPECT_EQ(plus.kind(), Expr::K_SYMBOL);
    EXPECT_EQ(plus.symbol(), &operand_symbol_a);
    EXPECT_EQ(plus.address(), 8);
    EXPECT_EQ(plus.type(), 4);
    plus.set_indirect();
    EXPECT_EQ(plus.kind(), Expr::K_MEM);
    EXPECT_EQ(plus.symbol(), &operand_symbol_a);
    EXPECT_EQ(plus.address(), 8);

    // Sym[rax] and [rax+4] + Sym: memory at the symbol with the register.
    Expr indexed = OperandSymbol(&operand_symbol_a, 8, 0x40, 3);
    indexed.add_to(OperandRegister(CHASM64::T_RAX));
    EXPECT_EQ(indexed.kind(), Expr::K_MEM);
    EXPECT_EQ(indexed.reg().num, CHASM64::RAX);
    EXPECT_EQ(indexed.symbol(), &operand_symbol_a);
    EXPECT_EQ(indexed.sym_flags(), 0x40);
    EXPECT_EQ(indexed.sym_index(), 3);
    Expr memory_first = OperandMemory(CHASM64::T_RAX, 4);
    memory_first.add_to(OperandSymbol(&operand_symbol_a, 8));
    EXPECT_EQ(memory_first.kind(), Expr::K_MEM);
    EXPECT_EQ(memory_first.symbol(), &operand_symbol_a);
    EXPECT_EQ(memory_first.address(), 4);
    EXPECT_EQ(memory_first.type(), 0);  // the size of this before the sum

    Expr offset = OperandSymbol(&operand_symbol_a, 8);
    offset.set_offset();
    struct Case {
        const char* what;
        Expr left, right;
        int error;
    } cases[] = {
        {"Sym + Sym", OperandSymbol(&operand_symbol_a, 4), OperandSymbol(&operand_symbol_b, 4),
         CHASM64::kRelocatableSum},
        {"OFFSET Sym + Sym", offset, OperandSymbol(&operand_symbol_b, 4), CHASM64::kRelocatableSum},
        {"OFFSET Sym + OFFSET Sym", offset, offset, CHASM64::kRelocatableSum},
        {"[Sym] + Sym", memory_first, OperandSymbol(&operand_symbol_b, 4), CHASM64::kRelocatableSum},
        {"OFFSET Sym + rax", offset, OperandRegister(CHASM64::T_RAX), CHASM64::kSyntaxError},
    };
    for (Case& c : cases) {
        EXPECT_EQ(OperandErrorOf([&] { c.left.add_to(c.right); }), c.error) << c.what;
        Expr right = c.right;
        EXPECT_EQ(OperandErrorOf([&] { right.add_to(c.left); }), c.error) << c.what << " reversed";
    }
    // Two memory operands with one symbol between them are fine.
    Expr with_symbol = plus;
    with_symbol.add_to(OperandMemory(CHASM64::T_RBX, 2));
    EXPECT_EQ(with_symbol.symbol(), &operand_symbol_a);
    EXPECT_EQ(with_symbol.address(), 10);
    EXPECT_EQ(with_symbol.reg().num, CHASM64::RBX);
}

TEST(AsmOperandValues, SumKeepsSizeAndSegmentOfThis) {
    Expr fs = OperandRegister(CHASM64::T_FS);
    Expr left = OperandMemory(CHASM64::T_RAX, 0);
    left.set_type(4);
    left.set_seg(fs);
    Expr right = OperandConstant(2);
    right.set_type(8);
    left.add_to(right);
    EXPECT_EQ(left.type(), 4);
    EXPECT_EQ(left.segment(), 0x64);
    right.add_to(left);
    EXPECT_EQ(right.type(), 8);
    EXPECT_EQ(right.segment(), 0);
    EXPECT_EQ(right.kind(), Expr::K_MEM);
}

TEST(AsmOperandValues, SegmentOverride) {
    // fs:[30h]
    Expr fs_30 = OperandConstant(0x30);
    fs_30.set_indirect();
    fs_30.set_seg(OperandRegister(CHASM64::T_FS));
    EXPECT_EQ(fs_30.kind(), Expr::K_MEM);
    EXPECT_EQ(fs_30.address(), 0x30);
    EXPECT_EQ(fs_30.segment(), 0x64);
    EXPECT_FALSE(fs_30.reg());

    // gs:30h, the constant without brackets.
    Expr gs_30 = OperandConstant(0x30);
    gs_30.set_seg(OperandRegister(CHASM64::T_GS));
    EXPECT_EQ(gs_30.kind(), Expr::K_MEM);
    EXPECT_EQ(gs_30.address(), 0x30);
    EXPECT_EQ(gs_30.segment(), 0x65);

    // A memory operand passes its override on.
    Expr taken = OperandMemory(CHASM64::T_RAX, 0);
    taken.set_seg(fs_30);
    EXPECT_EQ(taken.segment(), 0x64);

    Expr by_lookup;  // a segment register not written as FS
    by_lookup.set_reg(CHASM64::Register(4, CHASM64::RC_SEGMENT, 16));
    for (const Expr& segment : {OperandRegister(CHASM64::T_DS), OperandRegister(CHASM64::T_ES), by_lookup,
                                OperandRegister(CHASM64::T_RAX), OperandConstant(0x64)}) {
        Expr target = OperandConstant(0x30);
        target.set_indirect();
        EXPECT_EQ(OperandErrorOf([&] { target.set_seg(segment); }), CHASM64::kSyntaxError);
    }
}

TEST(AsmOperandValues, StringsAsConstants) {
    struct Case {
        const char* text;
        std::int64_t value;
    } cases[] = {
        {"AB", 0x4142}, {"ABCD", 0x41424344}, {"", 0}, {"A", 0x41}, {"\xFF\xFF\xFF\xFF", -1}, {"\x80\0\0", 0x80},
    };
    for (const Case& c : cases) {
        Expr e;
        e.set_string(c.text);
        EXPECT_EQ(e.kind(), Expr::K_VALUE) << c.text;
        EXPECT_EQ(e.value(), c.value) << c.text;
    }
    Expr e;
    EXPECT_EQ(OperandErrorOf([&] { e.set_string("ABCDE"); }), CHASM64::kStringTooLong);
    EXPECT_EQ(OperandErrorOf([&] { e.set_string(nullptr); }), CHASM64::kStringTooLong);
}

TEST(AsmOperandValues, ValueSizes) {
    struct Case {
        std::int64_t v;
        bool is_signed;
        int size;
    } cases[] = {
        {-129, true, 2},
        {-129, false, 1},
        {2147483648ll, true, 8},
        {2147483648ll, false, 4},
        {127, true, 1},
        {128, true, 2},
        {-128, true, 1},
        {32767, true, 2},
        {-32769, true, 4},
        {-2147483648ll, true, 4},
        {-2147483649ll, true, 8},
        {255, false, 1},
        {-1, false, 1},
        {256, false, 2},
        {65535, false, 2},
        {65536, false, 4},
        {4294967295ll, false, 4},
        {4294967296ll, false, 8},
        {std::numeric_limits<std::int64_t>::min(), false, 8},
        {std::numeric_limits<std::int64_t>::min(), true, 8},
    };
    for (const Case& c : cases) EXPECT_EQ(CHASM64::value_size(c.v, c.is_signed), c.size) << c.v << " " << c.is_signed;
}

TEST(AsmOperandValues, ImmediateSizes) {
    Expr two_hundred = OperandConstant(200);
    EXPECT_TRUE(two_hundred.check_imm_size(1, false));
    EXPECT_EQ(two_hundred.type(), 1);
    // The size stays for the next form tried.
    EXPECT_FALSE(two_hundred.check_imm_size(4, false));

    Expr signed_200 = OperandConstant(200);
    EXPECT_FALSE(signed_200.check_imm_size(1, true));
    EXPECT_TRUE(signed_200.untyped());
    EXPECT_TRUE(signed_200.check_imm_size(2, true));

    Expr sized = OperandConstant(1);
    sized.set_type(4);
    EXPECT_FALSE(sized.check_imm_size(1, false));
    EXPECT_TRUE(sized.check_imm_size(4, false));

    Expr address = OperandSymbol(&operand_symbol_a, 4);
    address.set_offset();
    address.set_type(0);
    EXPECT_FALSE(address.check_imm_size(4, false));
    EXPECT_TRUE(address.check_imm_size(8, false));

    Expr reg = OperandRegister(CHASM64::T_EAX);
    EXPECT_FALSE(reg.check_imm_size(8, false));
    Expr mem = OperandMemory(CHASM64::T_RAX, 0);
    EXPECT_FALSE(mem.check_imm_size(8, false));
}

TEST(AsmOperandValues, SizeOperators) {
    // HIGH and LOW of an 8-byte variable: the 4-byte halves.
    Expr high = OperandSymbol(&operand_symbol_a, 8);
    high.set_high();
    EXPECT_EQ(high.kind(), Expr::K_SYMBOL);
    EXPECT_EQ(high.type(), 4);
    EXPECT_EQ(high.address(), 4);
    Expr low = OperandSymbol(&operand_symbol_a, 8);
    low.set_low();
    EXPECT_EQ(low.type(), 4);
    EXPECT_EQ(low.address(), 0);

    Expr type_of = OperandSymbol(&operand_symbol_a, 10);
    type_of.set_value_from_type();
    EXPECT_EQ(type_of.kind(), Expr::K_VALUE);
    EXPECT_EQ(type_of.value(), 10);
    EXPECT_TRUE(type_of.untyped());

    Expr ptr = OperandMemory(CHASM64::T_RAX, 0);
    Expr dword;
    dword.set_type(4);
    ptr.set_type(dword);
    EXPECT_EQ(ptr.type(), 4);

    Expr untyped = OperandMemory(CHASM64::T_RAX, 0);
    EXPECT_EQ(OperandErrorOf([&] { untyped.set_high(); }), CHASM64::kTypeExpected);
    EXPECT_EQ(OperandErrorOf([&] { untyped.set_low(); }), CHASM64::kTypeExpected);
    EXPECT_EQ(OperandErrorOf([&] { untyped.set_value_from_type(); }), CHASM64::kTypeExpected);
    EXPECT_EQ(OperandErrorOf([&] { ptr.set_type(untyped); }), CHASM64::kTypeExpected);

    Expr flags;
    flags.set_large();
    flags.set_small();
    EXPECT_EQ(flags.flags(), Expr::small);
    EXPECT_TRUE(flags.is_small());
    flags.set_large();
    flags.set_abs_offset();
    flags.set_relative();
    EXPECT_EQ(flags.flags(), Expr::large | Expr::abs_offset | Expr::relative);
    EXPECT_TRUE(flags.is_abs_offset());
}

TEST(AsmOperandValues, AddressOperators) {
    // OFFSET of [rax+8] is the constant 8, with no size and no segment.
    Expr offset_of_memory = OperandMemory(CHASM64::T_RAX, 8);
    offset_of_memory.set_type(4);
    offset_of_memory.set_seg(OperandRegister(CHASM64::T_FS));
    offset_of_memory.set_offset();
    EXPECT_EQ(offset_of_memory.kind(), Expr::K_VALUE);
    EXPECT_EQ(offset_of_memory.value(), 8);
    EXPECT_TRUE(offset_of_memory.untyped());
    EXPECT_EQ(offset_of_memory.segment(), 0);

    Expr offset_of_symbol = OperandSymbol(&operand_symbol_a, 2);
    offset_of_symbol.set_offset();
    EXPECT_EQ(offset_of_symbol.kind(), Expr::K_OFFSET);
    EXPECT_EQ(offset_of_symbol.type(), 8);

    Expr offset_in_memory = OperandSymbol(&operand_symbol_a, 2);
    offset_in_memory.add_to(OperandConstant(4));
    offset_in_memory.set_indirect();
    offset_in_memory.set_offset();
    EXPECT_EQ(offset_in_memory.kind(), Expr::K_OFFSET);
    EXPECT_EQ(offset_in_memory.symbol(), &operand_symbol_a);
    EXPECT_EQ(offset_in_memory.address(), 4);

    Expr reg = OperandRegister(CHASM64::T_RAX);
    EXPECT_EQ(OperandErrorOf([&] { reg.set_offset(); }), CHASM64::kInvalidOperands);

    Expr vmt = OperandSymbol(&operand_symbol_a, 0, 0x40, 3);
    vmt.set_vmtoffset();
    EXPECT_EQ(vmt.value(), 24);
    EXPECT_EQ(vmt.type(), 4);
    Expr dmt = OperandSymbol(&operand_symbol_a, 0, 0x80, -5);
    dmt.set_dmtindex();
    EXPECT_EQ(dmt.value(), -5);
    EXPECT_EQ(dmt.type(), 4);
    Expr dynamic = OperandSymbol(&operand_symbol_a, 0, 0x80, 3);
    EXPECT_EQ(OperandErrorOf([&] { dynamic.set_vmtoffset(); }), CHASM64::kNotVirtual);
    Expr is_virtual = OperandSymbol(&operand_symbol_a, 0, 0x40, 3);
    EXPECT_EQ(OperandErrorOf([&] { is_virtual.set_dmtindex(); }), CHASM64::kNotDynamic);
}

TEST(AsmOperandValues, NegationAndKindChecks) {
    Expr c = OperandConstant(5);
    c.negate();
    EXPECT_EQ(c.value(), -5);
    Expr lowest = OperandConstant(std::numeric_limits<std::int64_t>::min());
    lowest.negate();
    EXPECT_EQ(lowest.value(), std::numeric_limits<std::int64_t>::min());
    Expr m = OperandMemory(CHASM64::T_RAX, 8);
    m.negate();
    EXPECT_EQ(m.address(), -8);
    Expr r = OperandRegister(CHASM64::T_RAX);
    EXPECT_EQ(OperandErrorOf([&] { r.negate(); }), CHASM64::kSyntaxError);

    EXPECT_EQ(OperandErrorOf([&] { r.value(); }), CHASM64::kConstantExpected);
    EXPECT_EQ(OperandErrorOf([&] { c.ensure(Expr::K_MEM); }), CHASM64::kSyntaxError);
    EXPECT_EQ(OperandErrorOf([&] { m.ensure(Expr::K_MEM); }), 0);

    EXPECT_TRUE(CHASM64::indirect(m));
    EXPECT_TRUE(CHASM64::indirect(OperandSymbol(&operand_symbol_a, 4)));
    EXPECT_FALSE(CHASM64::indirect(r));
    EXPECT_FALSE(CHASM64::indirect(c));

    // clear forgets the kind only; set_reg(n) keeps the register's class.
    m.clear();
    EXPECT_EQ(m.kind(), Expr::K_NONE);
    EXPECT_EQ(m.address(), -8);
    Expr x = OperandRegister(CHASM64::T_XMM3);
    x.set_reg(std::uint8_t{9});
    EXPECT_EQ(x.reg().num, 9);
    EXPECT_EQ(x.reg().size, 64);
    EXPECT_EQ(x.reg().cls, CHASM64::RC_XMM);
}

TEST(AsmOperandValues, RegisterRecordsAndInstructionClear) {
    CHASM64::ScaledRegister s;
    s.scale = 4;
    s = CHASM64::Register(3, 32);
    EXPECT_EQ(s.scale, 0);
    EXPECT_EQ(s.cls, CHASM64::RC_GENERAL);
    EXPECT_EQ(s.token, 0);
    CHASM64::ScaledRegister t;
    t.scale = 8;
    s = t;
    EXPECT_EQ(s.scale, 8);

    CHASM64::Instruction current;
    current.wait_prefix = 0x9B;
    current.lock_prefix = 0xF0;
    current.addr_prefix = 0x67;
    current.size_prefix = 0x66;
    current.modified = 0x81;
    current.opcode_count = 3;
    current.disp.size = 4;
    current.disp.value = 123;
    current.clear();
    EXPECT_EQ(current.wait_prefix | current.lock_prefix | current.addr_prefix | current.size_prefix, 0);
    EXPECT_EQ(current.modified, 0);
    EXPECT_EQ(current.opcode_count, 0);
    EXPECT_FALSE(current.disp);
    EXPECT_EQ(current.disp.value, 0);
}

}  // namespace
