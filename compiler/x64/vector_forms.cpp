// The form lists of the MMX, SSE to SSE4.2, AES, carry-less multiply, SSE4a and 3DNow!
// instructions and of the state, cache-control and fence instructions of the same opcode space, in
// trial order. The mandatory prefix is the first opcode byte and precedes the REX prefix, which
// every form with a ModRM operand computes from its operands: REX.W for a 64-bit general register
// or a memory operand declared 8 bytes or more. Only forms with a general-register destination
// mark it as written.

#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "instruction_encoding.h"
#include "instruction_forms.h"

namespace CHASM64 {

namespace {

// The form of rule with its mandatory prefix (0 for none) and the opcode bytes after 0F.
Form VectorForm(const char* rule, std::uint8_t prefix, std::initializer_list<std::uint8_t> after_0f) {
    // The 0F is stored first and after_0f is added behind it, so {0x38, 0x1C} gives 0F 38 1C; the
    // lists therefore leave out the leading 0F.
    Form f = form(rule, {0x0F});
    // One place of f.opcode is already taken by 0F, so at most sizeof f.opcode - 1 bytes may
    // follow. A longer list stops the process before the loop could write past the array.
    if (after_0f.size() >= sizeof f.opcode) std::abort();  // a fault of the lists
    for (std::uint8_t b : after_0f) f.opcode[f.opcode_count++] = b;
    // Zero can stand for no prefix because the tables use only 66, F2 and F3 as prefixes. With 66,
    // the bytes above become 66 0F 38 1C, the XMM form of PABSB.
    return prefix ? f.with_prefix(prefix) : f;
}

// A table row whose op is the final opcode byte; 0F and an escape byte come from the code that
// walks the table. VectorMoves also uses it for the half-register moves, where op is the load.
struct VectorOp {
    const char* name;
    std::uint8_t prefix;
    std::uint8_t op;
};

// One reg=1st form per mnemonic: the opcode after 0F, or after 0F 38 or 0F 3A with escape.
void VectorList(const char* rule, std::initializer_list<VectorOp> ops, std::uint8_t escape = 0) {
    for (const VectorOp& o : ops) {
        Form f = escape ? VectorForm(rule, o.prefix, {escape, o.op}) : VectorForm(rule, o.prefix, {o.op});
        add_forms(o.name, {f.reg1st()});
    }
}

// The integer instructions of both widths try the MMX form first, then the XMM form with 66.
void VectorIntegerPair(const char* name, std::initializer_list<std::uint8_t> after_0f) {
    // Both widths share their opcode bytes: PADDB is 0F FC for MMX and 66 0F FC for XMM. An
    // instruction that lacks one of the widths must not go through here, since it would gain a
    // form the processor does not have.
    add_forms(name, {VectorForm("mm,mm64", 0, after_0f).reg1st(), VectorForm("xmm,xmm128", 0x66, after_0f).reg1st()});
}

void VectorPackedIntegers() {
    // Each row yields both widths from the one byte after 0F. PUNPCKHQDQ and PUNPCKLQDQ have no
    // MMX form, so they belong in a single-width list and stand in VectorFloatingPoint.
    const std::pair<const char*, std::uint8_t> plain[] = {
        {"PACKSSDW", 0x6B},  {"PACKSSWB", 0x63},  {"PACKUSWB", 0x67},  {"PADDB", 0xFC},     {"PADDW", 0xFD},
        {"PADDD", 0xFE},     {"PADDQ", 0xD4},     {"PADDSB", 0xEC},    {"PADDSW", 0xED},    {"PADDUSB", 0xDC},
        {"PADDUSW", 0xDD},   {"PAND", 0xDB},      {"PANDN", 0xDF},     {"PAVGB", 0xE0},     {"PAVGW", 0xE3},
        {"PCMPEQB", 0x74},   {"PCMPEQW", 0x75},   {"PCMPEQD", 0x76},   {"PCMPGTB", 0x64},   {"PCMPGTW", 0x65},
        {"PCMPGTD", 0x66},   {"PMADDWD", 0xF5},   {"PMAXSW", 0xEE},    {"PMAXUB", 0xDE},    {"PMINSW", 0xEA},
        {"PMINUB", 0xDA},    {"PMULHUW", 0xE4},   {"PMULHW", 0xE5},    {"PMULLW", 0xD5},    {"PMULUDQ", 0xF4},
        {"POR", 0xEB},       {"PSADBW", 0xF6},    {"PSUBB", 0xF8},     {"PSUBW", 0xF9},     {"PSUBD", 0xFA},
        {"PSUBQ", 0xFB},     {"PSUBSB", 0xE8},    {"PSUBSW", 0xE9},    {"PSUBUSB", 0xD8},   {"PSUBUSW", 0xD9},
        {"PUNPCKHBW", 0x68}, {"PUNPCKHWD", 0x69}, {"PUNPCKHDQ", 0x6A}, {"PUNPCKLBW", 0x60}, {"PUNPCKLWD", 0x61},
        {"PUNPCKLDQ", 0x62}, {"PXOR", 0xEF},
    };
    for (auto [name, op] : plain) VectorIntegerPair(name, {op});
    const std::pair<const char*, std::uint8_t> ssse3[] = {
        {"PABSB", 0x1C},    {"PABSW", 0x1D},  {"PABSD", 0x1E},  {"PHADDW", 0x01},  {"PHADDD", 0x02},
        {"PHADDSW", 0x03},  {"PHSUBW", 0x05}, {"PHSUBD", 0x06}, {"PHSUBSW", 0x07}, {"PMADDUBSW", 0x04},
        {"PMULHRSW", 0x0B}, {"PSHUFB", 0x00}, {"PSIGNB", 0x08}, {"PSIGNW", 0x09},  {"PSIGND", 0x0A},
    };
    for (auto [name, op] : ssse3) VectorIntegerPair(name, {0x38, op});
    add_forms("PALIGNR", {
                             VectorForm("mm,mm64,imm8", 0, {0x3A, 0x0F}).reg1st(),
                             VectorForm("xmm,xmm128,imm8", 0x66, {0x3A, 0x0F}).reg1st(),
                         });
    // Shifts by a register or memory count, then by an immediate: digit 2 shifts right logically,
    // 4 arithmetically, 6 left.
    struct Shift {
        const char* name;
        // by_immediate is shared between operations: 71 shifts words, 72 doublewords and 73
        // quadwords, and the digit in ModRM.reg picks the operation. 0F 71 /2 is PSRLW, /4 PSRAW
        // and /6 PSLLW, so a wrong digit would silently encode another shift. These instruction
        // sets have no arithmetic quadword shift, hence no such row.
        std::uint8_t by_register, by_immediate, digit;
    } const shifts[] = {
        {"PSRLW", 0xD1, 0x71, 2}, {"PSRLD", 0xD2, 0x72, 2}, {"PSRLQ", 0xD3, 0x73, 2}, {"PSRAW", 0xE1, 0x71, 4},
        {"PSRAD", 0xE2, 0x72, 4}, {"PSLLW", 0xF1, 0x71, 6}, {"PSLLD", 0xF2, 0x72, 6}, {"PSLLQ", 0xF3, 0x73, 6},
    };
    for (const Shift& s : shifts) {
        VectorIntegerPair(s.name, {s.by_register});
        // The digit occupies ModRM.reg, so the shifted register goes to r/m: PSLLD MM1,4 is 0F 72
        // F1 04.
        add_forms(s.name, {
                              VectorForm("mm,imm8", 0, {s.by_immediate}).digit_of(s.digit),
                              VectorForm("xmm,imm8", 0x66, {s.by_immediate}).digit_of(s.digit),
                          });
    }
    // Shares 66 0F 73 with the quadword bit shifts; digits 7 and 3 instead of 6 and 2 shift the
    // whole register by bytes. These two digits exist only with 66, hence no MMX form.
    add_forms("PSLLDQ", {VectorForm("xmm,imm8", 0x66, {0x73}).digit_of(7)});
    add_forms("PSRLDQ", {VectorForm("xmm,imm8", 0x66, {0x73}).digit_of(3)});
    add_forms("PSHUFW", {VectorForm("mm,mm64,imm8", 0, {0x70}).reg1st()});
    // Both operands are registers, the data and the byte mask. The store goes to the address in
    // RDI, which is implied and not an operand, so the rule has no memory class. MASKMOVDQU works
    // the same way.
    add_forms("MASKMOVQ", {VectorForm("mm,mm", 0, {0xF7}).reg1st()});
    add_forms("MOVNTQ", {VectorForm("m64,mm", 0, {0xE7}).reg2nd()});
    add_forms("EMMS", {VectorForm("", 0, {0x77})});
    add_forms("PMOVMSKB", {
                              VectorForm("r32,mm", 0, {0xD7}).reg1st().marks_destination(),
                              VectorForm("r32,xmm", 0x66, {0xD7}).reg1st().marks_destination(),
                          });
    add_forms("PINSRW", {
                            VectorForm("mm,r32m16,imm8", 0, {0xC4}).reg1st(),
                            VectorForm("xmm,r32m16,imm8", 0x66, {0xC4}).reg1st(),
                        });
    // 0F C5 reaches registers only; a memory destination is the SSE4.1 store 66 0F 3A 15, which
    // has no MMX form.
    add_forms("PEXTRW", {
                            VectorForm("r64,mm,imm8", 0, {0xC5}).reg1st().marks_destination(),
                            VectorForm("r32,mm,imm8", 0, {0xC5}).reg1st().marks_destination(),
                            VectorForm("r64,xmm,imm8", 0x66, {0xC5}).reg1st().marks_destination(),
                            VectorForm("r32,xmm,imm8", 0x66, {0xC5}).reg1st().marks_destination(),
                            VectorForm("m16,xmm,imm8", 0x66, {0x3A, 0x15}).reg2nd(),
                        });
}

void VectorMoves() {
    // ModRM.reg holds the vector register in both directions, so the way back needs reg2nd: MOVD
    // EAX,XMM1 is 66 0F 7E C8, with reg 1 and r/m 0.
    add_forms("MOVD", {
                          VectorForm("mm,rm32", 0, {0x6E}).reg1st(),
                          VectorForm("rm32,mm", 0, {0x7E}).reg2nd().marks_destination(),
                          VectorForm("xmm,rm32", 0x66, {0x6E}).reg1st(),
                          VectorForm("rm32,xmm", 0x66, {0x7E}).reg2nd().marks_destination(),
                      });
    // A general register goes through 6E and 7E with REX.W, memory through the MMX moves.
    add_forms("MOVQ", {
                          VectorForm("mm,r64", 0, {0x6E}).with_rex(FormRex::kForced).reg1st(),
                          VectorForm("mm,m64", 0, {0x6F}).reg1st(),
                          VectorForm("r64,mm", 0, {0x7E}).with_rex(FormRex::kForced).reg2nd().marks_destination(),
                          VectorForm("m64,mm", 0, {0x7F}).reg2nd(),
                          VectorForm("xmm,m64", 0xF3, {0x7E}).reg1st(),
                          VectorForm("m64,xmm", 0x66, {0xD6}).reg2nd(),
                          VectorForm("xmm,r64", 0x66, {0x6E}).with_rex(FormRex::kForced).reg1st(),
                          VectorForm("r64,xmm", 0x66, {0x7E}).with_rex(FormRex::kForced).reg2nd().marks_destination(),
                          VectorForm("mm,mm64", 0, {0x6F}).reg1st(),
                          VectorForm("mm64,mm", 0, {0x7F}).reg2nd(),
                          VectorForm("xmm,xmm64", 0xF3, {0x7E}).reg1st(),
                          VectorForm("xmm64,xmm", 0x66, {0xD6}).reg2nd(),
                      });
    // Opcode D6 is told apart by its prefix alone: 66 is the MOVQ store above, F3 moves MMX to
    // XMM, and F2 moves XMM to MMX.
    add_forms("MOVQ2DQ", {VectorForm("xmm,mm", 0xF3, {0xD6}).reg1st()});
    add_forms("MOVDQ2Q", {VectorForm("mm,xmm", 0xF2, {0xD6}).reg1st()});
    // A register pair always takes the load opcode, which is tried first.
    struct Move {
        const char* name;
        std::uint8_t prefix, load, store;
    } const moves[] = {
        {"MOVAPS", 0, 0x28, 0x29},    {"MOVUPS", 0, 0x10, 0x11},    {"MOVAPD", 0x66, 0x28, 0x29},
        {"MOVUPD", 0x66, 0x10, 0x11}, {"MOVDQA", 0x66, 0x6F, 0x7F}, {"MOVDQU", 0xF3, 0x6F, 0x7F},
    };
    // MOVAPS XMM1,XMM2 fits both rules and takes the first, giving 0F 28 CA; a memory destination
    // fails the first rule and reaches the store.
    for (const Move& m : moves)
        add_forms(m.name, {
                              VectorForm("xmm,xmm128", m.prefix, {m.load}).reg1st(),
                              VectorForm("xmm128,xmm", m.prefix, {m.store}).reg2nd(),
                          });
    add_forms("MOVSS",
              {VectorForm("xmm,xmm32", 0xF3, {0x10}).reg1st(), VectorForm("xmm32,xmm", 0xF3, {0x11}).reg2nd()});
    add_forms("MOVSD",
              {VectorForm("xmm,xmm64", 0xF2, {0x10}).reg1st(), VectorForm("xmm64,xmm", 0xF2, {0x11}).reg2nd()});
    // 0F 12 and 0F 16 change meaning with the operand kind: with a register source they are
    // MOVHLPS and MOVLHPS, with memory MOVLPS and MOVHPS. The rules must stay xmm,xmm here and m64
    // for the halves below, or a register operand would select the other instruction.
    add_forms("MOVHLPS", {VectorForm("xmm,xmm", 0, {0x12}).reg1st()});
    add_forms("MOVLHPS", {VectorForm("xmm,xmm", 0, {0x16}).reg1st()});
    const VectorOp halves[] = {
        {"MOVLPS", 0, 0x12}, {"MOVHPS", 0, 0x16}, {"MOVLPD", 0x66, 0x12}, {"MOVHPD", 0x66, 0x16}};
    // The store opcode is the load opcode plus one, 12 to 13 and 16 to 17. The sum is an int, so
    // it needs the cast to enter a list of bytes.
    for (const VectorOp& h : halves)
        add_forms(h.name, {
                              VectorForm("xmm,m64", h.prefix, {h.op}).reg1st(),
                              VectorForm("m64,xmm", h.prefix, {static_cast<std::uint8_t>(h.op + 1)}).reg2nd(),
                          });
    add_forms("MOVNTPS", {VectorForm("m128,xmm", 0, {0x2B}).reg2nd()});
    add_forms("MOVNTPD", {VectorForm("m128,xmm", 0x66, {0x2B}).reg2nd()});
    add_forms("MOVNTDQ", {VectorForm("m128,xmm", 0x66, {0xE7}).reg2nd()});
    add_forms("MOVNTI", {VectorForm("m32,r32", 0, {0xC3}).reg2nd()});
    add_forms("MASKMOVDQU", {VectorForm("xmm,xmm", 0x66, {0xF7}).reg1st()});
    add_forms("LDDQU", {VectorForm("xmm,m128", 0xF2, {0xF0}).reg1st()});
}

void VectorConversions() {
    VectorList("xmm,mm64", {{"CVTPI2PS", 0, 0x2A}, {"CVTPI2PD", 0x66, 0x2A}});
    // The extra T in a name selects 2C, which truncates, while 2D rounds by the mode in MXCSR. Two
    // singles fill 8 bytes and two doubles 16, hence separate lists for PS and PD sources.
    VectorList("mm,xmm64", {{"CVTPS2PI", 0, 0x2D}, {"CVTTPS2PI", 0, 0x2C}});
    VectorList("mm,xmm128", {{"CVTPD2PI", 0x66, 0x2D}, {"CVTTPD2PI", 0x66, 0x2C}});
    // The 64-bit form comes first, but an undeclared memory source has no size for REX.W.
    for (auto [name, prefix] : {std::pair{"CVTSI2SD", 0xF2}, std::pair{"CVTSI2SS", 0xF3}})
        add_forms(name, {
                            VectorForm("xmm,rm64", static_cast<std::uint8_t>(prefix), {0x2A}).reg1st(),
                            VectorForm("xmm,rm32", static_cast<std::uint8_t>(prefix), {0x2A}).reg1st(),
                        });
    // The destination alone decides the width: a source declared 8 bytes must not widen a
    // conversion into a 32-bit register, which would then write the whole 64-bit register.
    struct ToInteger {
        const char* name;
        std::uint8_t prefix, op;
        const char *wide, *narrow;
    } const to_integer[] = {
        {"CVTSD2SI", 0xF2, 0x2D, "r64,xmm64", "r32,xmm64"},
        {"CVTTSD2SI", 0xF2, 0x2C, "r64,xmm64", "r32,xmm64"},
        {"CVTSS2SI", 0xF3, 0x2D, "r64,xmm32", "r32,xmm32"},
        {"CVTTSS2SI", 0xF3, 0x2C, "r64,xmm32", "r32,xmm32"},
    };
    // CVTTSD2SI RAX,XMM1 fits the wide rule and becomes F2 48 0F 2C C1, where 48 is the forced
    // REX.W. EAX fails that rule and takes the narrow one. The source class follows the prefix: 8
    // bytes for F2, 4 for F3.
    for (const ToInteger& t : to_integer)
        add_forms(t.name,
                  {
                      VectorForm(t.wide, t.prefix, {t.op}).with_rex(FormRex::kForced).reg1st().marks_destination(),
                      VectorForm(t.narrow, t.prefix, {t.op}).with_rex(FormRex::kNever).reg1st().marks_destination(),
                  });
    add_forms("MOVMSKPS", {VectorForm("r32,xmm", 0, {0x50}).reg1st().marks_destination()});
    add_forms("MOVMSKPD", {VectorForm("r32,xmm", 0x66, {0x50}).reg1st().marks_destination()});
}

// The lists are grouped by the size of the memory source, not by element type, so integer shuffles
// and unpacks are here too. Moving a row to another list changes which memory operands its rule
// describes, while the opcode stays the same.
void VectorFloatingPoint() {
    VectorList(
        "xmm,xmm128",
        {
            {"ADDPS", 0, 0x58},        {"ANDNPS", 0, 0x55},        {"ANDPS", 0, 0x54},         {"CVTDQ2PS", 0, 0x5B},
            {"DIVPS", 0, 0x5E},        {"MAXPS", 0, 0x5F},         {"MINPS", 0, 0x5D},         {"MULPS", 0, 0x59},
            {"ORPS", 0, 0x56},         {"RCPPS", 0, 0x53},         {"RSQRTPS", 0, 0x52},       {"SQRTPS", 0, 0x51},
            {"SUBPS", 0, 0x5C},        {"UNPCKHPS", 0, 0x15},      {"UNPCKLPS", 0, 0x14},      {"XORPS", 0, 0x57},
            {"ADDPD", 0x66, 0x58},     {"ADDSUBPD", 0x66, 0xD0},   {"ADDSUBPS", 0xF2, 0xD0},   {"ANDNPD", 0x66, 0x55},
            {"ANDPD", 0x66, 0x54},     {"CVTPD2DQ", 0xF2, 0xE6},   {"CVTPD2PS", 0x66, 0x5A},   {"CVTPS2DQ", 0x66, 0x5B},
            {"CVTTPD2DQ", 0x66, 0xE6}, {"CVTTPS2DQ", 0xF3, 0x5B},  {"DIVPD", 0x66, 0x5E},      {"HADDPD", 0x66, 0x7C},
            {"HADDPS", 0xF2, 0x7C},    {"HSUBPD", 0x66, 0x7D},     {"HSUBPS", 0xF2, 0x7D},     {"MAXPD", 0x66, 0x5F},
            {"MINPD", 0x66, 0x5D},     {"MOVSHDUP", 0xF3, 0x16},   {"MOVSLDUP", 0xF3, 0x12},   {"MULPD", 0x66, 0x59},
            {"ORPD", 0x66, 0x56},      {"PUNPCKHQDQ", 0x66, 0x6D}, {"PUNPCKLQDQ", 0x66, 0x6C}, {"SQRTPD", 0x66, 0x51},
            {"SUBPD", 0x66, 0x5C},     {"UNPCKHPD", 0x66, 0x15},   {"UNPCKLPD", 0x66, 0x14},   {"XORPD", 0x66, 0x57},
        });
    // Besides scalar doubles, this list holds conversions and MOVDDUP, which fill 16 bytes from an
    // 8-byte source. Opcode 5A shows how much the prefix decides: none is CVTPS2PD, 66 CVTPD2PS,
    // F2 CVTSD2SS and F3 CVTSS2SD, spread over three lists by source size.
    VectorList("xmm,xmm64", {
                                {"ADDSD", 0xF2, 0x58},
                                {"COMISD", 0x66, 0x2F},
                                {"CVTDQ2PD", 0xF3, 0xE6},
                                {"CVTSD2SS", 0xF2, 0x5A},
                                {"DIVSD", 0xF2, 0x5E},
                                {"MAXSD", 0xF2, 0x5F},
                                {"MINSD", 0xF2, 0x5D},
                                {"MOVDDUP", 0xF2, 0x12},
                                {"MULSD", 0xF2, 0x59},
                                {"SQRTSD", 0xF2, 0x51},
                                {"SUBSD", 0xF2, 0x5C},
                                {"UCOMISD", 0x66, 0x2E},
                                {"CVTPS2PD", 0, 0x5A},
                            });
    VectorList("xmm,xmm32", {
                                {"ADDSS", 0xF3, 0x58},
                                {"CVTSS2SD", 0xF3, 0x5A},
                                {"DIVSS", 0xF3, 0x5E},
                                {"MAXSS", 0xF3, 0x5F},
                                {"MINSS", 0xF3, 0x5D},
                                {"MULSS", 0xF3, 0x59},
                                {"RCPSS", 0xF3, 0x53},
                                {"RSQRTSS", 0xF3, 0x52},
                                {"SQRTSS", 0xF3, 0x51},
                                {"SUBSS", 0xF3, 0x5C},
                                {"COMISS", 0, 0x2F},
                                {"UCOMISS", 0, 0x2E},
                            });
    VectorList("xmm,xmm128,imm8", {
                                      {"SHUFPS", 0, 0xC6},
                                      {"CMPPS", 0, 0xC2},
                                      {"SHUFPD", 0x66, 0xC6},
                                      {"CMPPD", 0x66, 0xC2},
                                      {"PSHUFD", 0x66, 0x70},
                                      {"PSHUFHW", 0xF3, 0x70},
                                      {"PSHUFLW", 0xF2, 0x70},
                                  });
    // The scalar compares are apart from CMPPS and CMPPD because their memory source is 4 or 8
    // bytes, not 16. The predicate is written as an operand here; VectorComparePredicates adds the
    // names that contain it.
    VectorList("xmm,xmm32,imm8", {{"CMPSS", 0xF3, 0xC2}});
    VectorList("xmm,xmm64,imm8", {{"CMPSD", 0xF2, 0xC2}});
}

// CMPccPS, CMPccPD, CMPccSS, CMPccSD with the predicate appended. The scalar GT, GE, NGT and NGE
// compares are LT, LE, NLT and NLE with the operands exchanged: the second operand receives the
// result.
void VectorComparePredicates() {
    // The number is the immediate byte of opcode C2. Each of 4 to 7 negates the one four below it:
    // NLT (5) is the negation of LT (1), so it is also true when an operand is NaN, which a
    // greater-or-equal test would not be.
    const std::pair<const char*, std::uint8_t> predicates[] = {
        {"EQ", 0}, {"LT", 1}, {"LE", 2}, {"UNORD", 3}, {"NEQ", 4}, {"NLT", 5}, {"NLE", 6}, {"ORD", 7},
    };
    struct Kind {
        const char *suffix, *rule, *reversed;
        std::uint8_t prefix;
    } const kinds[] = {
        {"PS", "xmm,xmm128", nullptr, 0},
        {"PD", "xmm,xmm128", nullptr, 0x66},
        {"SS", "xmm,xmm32", "xmm32,xmm", 0xF3},
        {"SD", "xmm,xmm64", "xmm64,xmm", 0xF2},
    };
    for (const Kind& k : kinds) {
        // Each name fixes the last byte: CMPLTPD is 66 0F C2, ModRM, 01. The name string is a
        // temporary that lives until the end of the statement, so the pointer from c_str is valid
        // only during the call.
        for (auto [cc, predicate] : predicates)
            add_forms(("CMP" + std::string(cc) + k.suffix).c_str(),
                      {VectorForm(k.rule, k.prefix, {0xC2}).reg1st().appending(predicate)});
        // The packed kinds have a null reversed rule and get no exchanged names.
        if (!k.reversed) continue;
        // CMPGTSS XMM1,XMM2 becomes F3 0F C2 D1 01: reg2nd puts XMM2 in ModRM.reg and XMM1 in r/m,
        // so the processor tests XMM2 < XMM1 and leaves the mask in XMM2. The numbers in these
        // pairs are int, hence the cast.
        for (auto [cc, predicate] : {std::pair{"GT", 1}, std::pair{"GE", 2}, std::pair{"NGT", 5}, std::pair{"NGE", 6}})
            add_forms(
                ("CMP" + std::string(cc) + k.suffix).c_str(),
                {VectorForm(k.reversed, k.prefix, {0xC2}).reg2nd().appending(static_cast<std::uint8_t>(predicate))});
    }
}

void VectorSse41AndLater() {
    VectorList(
        "xmm,xmm128",
        {
            {"AESDEC", 0x66, 0xDE},     {"AESDECLAST", 0x66, 0xDF}, {"AESENC", 0x66, 0xDC},  {"AESENCLAST", 0x66, 0xDD},
            {"AESIMC", 0x66, 0xDB},     {"PACKUSDW", 0x66, 0x2B},   {"PCMPEQQ", 0x66, 0x29}, {"PCMPGTQ", 0x66, 0x37},
            {"PHMINPOSUW", 0x66, 0x41}, {"PMAXSB", 0x66, 0x3C},     {"PMAXSD", 0x66, 0x3D},  {"PMAXUD", 0x66, 0x3F},
            {"PMAXUW", 0x66, 0x3E},     {"PMINSB", 0x66, 0x38},     {"PMINSD", 0x66, 0x39},  {"PMINUD", 0x66, 0x3B},
            {"PMINUW", 0x66, 0x3A},     {"PMULDQ", 0x66, 0x28},     {"PMULLD", 0x66, 0x40},  {"PTEST", 0x66, 0x17},
        },
        0x38);
    // ROUNDSS and ROUNDSD take the 16-byte class too: a 4- or 8-byte memory source is refused.
    VectorList("xmm,xmm128,imm8",
               {
                   {"AESKEYGENASSIST", 0x66, 0xDF},
                   {"BLENDPD", 0x66, 0x0D},
                   {"BLENDPS", 0x66, 0x0C},
                   {"DPPD", 0x66, 0x41},
                   {"DPPS", 0x66, 0x40},
                   {"MPSADBW", 0x66, 0x42},
                   {"PBLENDW", 0x66, 0x0E},
                   {"PCLMULQDQ", 0x66, 0x44},
                   {"PCMPESTRM", 0x66, 0x60},
                   {"PCMPISTRM", 0x66, 0x62},
                   {"ROUNDPD", 0x66, 0x09},
                   {"ROUNDPS", 0x66, 0x08},
                   {"ROUNDSD", 0x66, 0x0B},
                   {"ROUNDSS", 0x66, 0x0A},
               },
               0x3A);
    // These two return an index in ECX, which is not among the operands, so marking has to name
    // the register. PCMPESTRM and PCMPISTRM return their mask in XMM0 instead and stay in the
    // plain list above.
    for (auto [name, op] : {std::pair{"PCMPESTRI", 0x61}, std::pair{"PCMPISTRI", 0x63}})
        add_forms(name,
                  {VectorForm("xmm,xmm128,imm8", 0x66, {0x3A, static_cast<std::uint8_t>(op)}).reg1st().marking(M_ECX)});
    struct Extension {
        const char* name;
        // The source size follows from the widening, as the result fills 16 bytes: B to W reads 8,
        // B to D reads 4 and B to Q reads 2. Each ZX opcode is its SX counterpart plus 0x10, such
        // as 20 and 30 for BW.
        const char* rule;
        std::uint8_t op;
    } const extensions[] = {
        {"PMOVSXBW", "xmm,xmm64", 0x20}, {"PMOVSXBD", "xmm,xmm32", 0x21}, {"PMOVSXBQ", "xmm,xmm16", 0x22},
        {"PMOVSXWD", "xmm,xmm64", 0x23}, {"PMOVSXWQ", "xmm,xmm32", 0x24}, {"PMOVSXDQ", "xmm,xmm64", 0x25},
        {"PMOVZXBW", "xmm,xmm64", 0x30}, {"PMOVZXBD", "xmm,xmm32", 0x31}, {"PMOVZXBQ", "xmm,xmm16", 0x32},
        {"PMOVZXWD", "xmm,xmm64", 0x33}, {"PMOVZXWQ", "xmm,xmm32", 0x34}, {"PMOVZXDQ", "xmm,xmm64", 0x35},
    };
    for (const Extension& e : extensions) add_forms(e.name, {VectorForm(e.rule, 0x66, {0x38, e.op}).reg1st()});
    // The explicit XMM0 is implied by the opcode and not encoded.
    for (auto [name, op] : {std::pair{"BLENDVPS", 0x14}, std::pair{"BLENDVPD", 0x15}, std::pair{"PBLENDVB", 0x10}})
        add_forms(name, {VectorForm("xmm,xmm128,XMM0", 0x66, {0x38, static_cast<std::uint8_t>(op)})
                             .reg1st()
                             .with_edit(FormEdit::kDropLast)});
    add_forms("MOVNTDQA", {VectorForm("xmm,m128", 0x66, {0x38, 0x2A}).reg1st()});
    add_forms("INSERTPS", {VectorForm("xmm,xmm32,imm8", 0x66, {0x3A, 0x21}).reg1st()});
    add_forms("PINSRB", {VectorForm("xmm,r32m8,imm8", 0x66, {0x3A, 0x20}).reg1st()});
    add_forms("PINSRD", {VectorForm("xmm,rm32,imm8", 0x66, {0x3A, 0x22}).reg1st()});
    // PINSRD and PINSRQ share 66 0F 3A 22 and differ by REX.W alone. An undeclared memory source
    // has no size to derive it from, so without forcing, PINSRQ would read 4 bytes as PINSRD does.
    add_forms("PINSRQ", {VectorForm("xmm,rm64,imm8", 0x66, {0x3A, 0x22}).with_rex(FormRex::kForced).reg1st()});
    add_forms("PEXTRB", {VectorForm("r32m8,xmm,imm8", 0x66, {0x3A, 0x14}).reg2nd().marks_destination()});
    add_forms("PEXTRD", {VectorForm("rm32,xmm,imm8", 0x66, {0x3A, 0x16}).reg2nd().marks_destination()});
    // Without REX.W an undeclared memory destination would receive the 4 bytes of PEXTRD.
    add_forms(
        "PEXTRQ",
        {VectorForm("rm64,xmm,imm8", 0x66, {0x3A, 0x16}).with_rex(FormRex::kForced).reg2nd().marks_destination()});
    add_forms("EXTRACTPS", {
                               VectorForm("rm64,xmm,imm8", 0x66, {0x3A, 0x17}).reg2nd().marks_destination(),
                               VectorForm("rm32,xmm,imm8", 0x66, {0x3A, 0x17}).reg2nd().marks_destination(),
                           });
}

// SSE4a. The immediate form of INSERTQ would need four operands, more than a statement has.
void VectorSse4a() {
    // The two immediates are the field length and the bit index; the second form takes both from
    // its second XMM register.
    add_forms("EXTRQ", {
                           VectorForm("xmm,imm8,imm8", 0x66, {0x78}).digit_of(0),
                           VectorForm("xmm,xmm", 0x66, {0x79}).reg1st(),
                       });
    add_forms("INSERTQ", {VectorForm("xmm,xmm", 0xF2, {0x79}).reg1st()});
    // Opcode 2B again, where the prefix sets the width: none or 66 stores 16 bytes as MOVNTPS or
    // MOVNTPD, F2 stores 8 and F3 stores 4.
    add_forms("MOVNTSD", {VectorForm("m64,xmm", 0xF2, {0x2B}).reg2nd()});
    add_forms("MOVNTSS", {VectorForm("m32,xmm", 0xF3, {0x2B}).reg2nd()});
}

// 3DNow!: 0F 0F with the instruction's suffix byte written where an immediate goes.
void Vector3DNow() {
    const std::pair<const char*, std::uint8_t> suffixes[] = {
        {"PAVGUSB", 0xBF},  {"PF2ID", 0x1D},    {"PF2IW", 0x1C},   {"PFACC", 0xAE},  {"PFADD", 0x9E},
        {"PFCMPEQ", 0xB0},  {"PFCMPGE", 0x90},  {"PFCMPGT", 0xA0}, {"PFMAX", 0xA4},  {"PFMIN", 0x94},
        {"PFMUL", 0xB4},    {"PFNACC", 0x8A},   {"PFPNACC", 0x8E}, {"PFRCP", 0x96},  {"PFRCPIT1", 0xA6},
        {"PFRCPIT2", 0xB6}, {"PFRSQIT1", 0xA7}, {"PFRSQRT", 0x97}, {"PFSUB", 0x9A},  {"PFSUBR", 0xAA},
        {"PI2FD", 0x0D},    {"PI2FW", 0x0C},    {"PMULHRW", 0xB7}, {"PSWAPD", 0xBB},
    };
    // The processor reads the suffix after ModRM and any displacement, so it cannot be one of the
    // leading opcode bytes; appending supplies it, as for the compare predicates. PFADD MM0,MM1 is
    // 0F 0F C1 9E.
    for (auto [name, suffix] : suffixes) add_forms(name, {VectorForm("mm,mm64", 0, {0x0F}).reg1st().appending(suffix)});
    add_forms("FEMMS", {VectorForm("", 0, {0x0E})});
    add_forms("PREFETCH", {VectorForm("m8", 0, {0x0D}).digit_of(0)});
    add_forms("PREFETCHW", {VectorForm("m8", 0, {0x0D}).digit_of(1)});
}

void VectorStateCacheAndFences() {
    // 0F AE covers this and the next four instructions, and the digit tells them apart: 0 saves
    // and 1 restores the 512-byte state, 2 loads and 3 stores MXCSR, 7 flushes a cache line.
    add_forms("LDMXCSR", {VectorForm("m32", 0, {0xAE}).digit_of(2)});
    add_forms("STMXCSR", {VectorForm("m32", 0, {0xAE}).digit_of(3)});
    add_forms("FXSAVE", {VectorForm("m512byte", 0, {0xAE}).digit_of(0)});
    add_forms("FXRSTOR", {VectorForm("m512byte", 0, {0xAE}).digit_of(1)});
    add_forms("CLFLUSH", {VectorForm("m8", 0, {0xAE}).digit_of(7)});
    const char* const prefetches[] = {"PREFETCHNTA", "PREFETCHT0", "PREFETCHT1", "PREFETCHT2"};
    // The array position is the ModRM digit, from 0 for NTA to 3 for T2, so reordering the names
    // would change their encodings, and the bound must match the length of the array.
    for (std::uint8_t d = 0; d < 4; ++d) add_forms(prefetches[d], {VectorForm("m8", 0, {0x18}).digit_of(d)});
    // The second byte is a complete ModRM in register mode: E8, F0 and F8 hold the digits 5, 6 and
    // 7. There is no operand to compute it from, so it is listed as an opcode byte. SFENCE shares
    // digit 7 with CLFLUSH, whose memory operand separates the two.
    add_forms("LFENCE", {VectorForm("", 0, {0xAE, 0xE8})});
    add_forms("MFENCE", {VectorForm("", 0, {0xAE, 0xF0})});
    add_forms("SFENCE", {VectorForm("", 0, {0xAE, 0xF8})});
}

}  // namespace

// No mnemonic is added by more than one of these helpers, so their order does not affect which
// form of a name is tried first. Within a helper the order does matter, as for MOVQ and the
// shifts.
void define_vector_forms() {
    VectorPackedIntegers();
    VectorMoves();
    VectorConversions();
    VectorFloatingPoint();
    VectorComparePredicates();
    VectorSse41AndLater();
    VectorSse4a();
    Vector3DNow();
    VectorStateCacheAndFences();
}

}  // namespace CHASM64
