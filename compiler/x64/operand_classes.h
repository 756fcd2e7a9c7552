// Operand classes: predicates on the operand under the cursor (ops[current_op]) that the operand
// rules chain into whole operand forms. Each answers whether the operand fits; none reports an
// error. The memory classes fix the size context of the rule being tried, the immediate classes
// give an operand without size the size they accept, and rel consumes a trailing RIP.
#pragma once

#include <cstdint>

#include "operand_values.h"

namespace CHASM64 {

// Copies a declared size of the operand under the cursor into the size context, then advances the
// cursor; true when an operand is under it.
bool next_operant();

// True for a register written as t, or one of t's class, number and size that a lookup made.
bool check_register(const Expr& e, std::uint8_t t);

// The classes carry the names of the operand forms; some of them (AX, EAX, RAX ...) would clash
// with the register numbers of the same name, so they live apart.
namespace classes {

bool reg();
bool address();
bool m();
bool m16a32();
bool m8();
bool m16();
bool m16int();
bool m16real();
bool mword();
bool m32();
bool m32int();
bool m32real();
bool m16_16();
bool m48();
bool m16_32();
bool m64();
bool m64int();
bool m64real();
bool m80();
bool m80dec();
bool m80real();
bool m128();
bool m28byte();
bool m108byte();
bool m512byte();
bool disp();
bool moff8();
bool moff16();
bool moff32();
bool moff64();
bool r8();
bool r16();
bool r32();
bool r64();
bool r3264();
bool rm8();
bool rm16();
bool rm32();
bool rm64();
bool r32m8();
bool r32m16();
bool r64m16();
bool mm();
bool mm64();
bool xmm();
bool xmm16();
bool xmm32();
bool xmm64();
bool xmm128();
bool fpr();
bool ST();
bool ST_i();
bool SegReg();
bool CtlReg();
bool DbgReg();
bool AL();
bool AX();
bool EAX();
bool RAX();
bool CL();
bool CX();
bool ECX();
bool DX();
bool FS();
bool GS();
bool XMM0();
bool imm();
bool imm8();
bool simm8();
bool imm16();
bool imm32_();
bool simm32();
bool imm64();
bool rel();
bool branch();
bool one();    // the constant 1
bool three();  // the constant 3

}  // namespace classes

}  // namespace CHASM64
