// The form lists of the general-purpose, string, port and system instructions, in trial order.
// Where two forms could both encode a statement, the earlier one wins; that order decides the size
// of an undeclared memory operand and the encoding of small immediates.
//
// A 64-bit operation takes a 4-byte immediate only when the processor's sign extension gives it
// back unchanged, and the two sides of an instruction that reads both registers at one width must
// have that width: such statements match no form and are refused, where a wider or narrower
// encoding would compute something else than was written.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "instruction_encoding.h"
#include "instruction_forms.h"

namespace CHASM64 {

namespace {

// The first two edits go with operands that the opcode already implies, such as the accumulator of
// MUL or the CL of a shift. The third goes with memory operands of string instructions, which pick
// the operand width while the address registers are fixed by the processor.
constexpr FormEdit kGeneralDropFirst = FormEdit::kDropFirst;
constexpr FormEdit kGeneralDropLast = FormEdit::kDropLast;
constexpr FormEdit kGeneralWidthOnly = FormEdit::kWidthOnly;

// The code is the processor's four-bit condition number. GeneralConditions adds it to three opcode
// bases, so it must stay within 0..15 or it would spill into a neighbouring opcode group.
struct GeneralCondition {
    const char* suffix;
    std::uint8_t code;
};

// Spellings of one condition share a code, so JB, JNAE and JC all become 0x72. Codes that differ
// in the lowest bit are opposites: E is 4 and NE is 5.
const GeneralCondition kGeneralConditions[] = {
    {"O", 0x0},  {"NO", 0x1}, {"B", 0x2},  {"NAE", 0x2}, {"C", 0x2},  {"AE", 0x3},  {"NB", 0x3}, {"NC", 0x3},
    {"E", 0x4},  {"Z", 0x4},  {"NE", 0x5}, {"NZ", 0x5},  {"BE", 0x6}, {"NA", 0x6},  {"A", 0x7},  {"NBE", 0x7},
    {"S", 0x8},  {"NS", 0x9}, {"P", 0xA},  {"PE", 0xA},  {"NP", 0xB}, {"PO", 0xB},  {"L", 0xC},  {"NGE", 0xC},
    {"GE", 0xD}, {"NL", 0xD}, {"LE", 0xE}, {"NG", 0xE},  {"G", 0xF},  {"NLE", 0xF},
};

// Sums such as b + 1 have type int, and a braced list of bytes refuses to narrow a run-time int
// implicitly; the explicit cast makes those lists compile.
std::uint8_t GeneralByte(unsigned v) { return static_cast<std::uint8_t>(v); }

// ADD, OR, ADC, SBB, AND, SUB, XOR and CMP: opcode base b and digit d.
void GeneralArithmetic(const char* name, std::uint8_t b, std::uint8_t d) {
    // The opcodes follow from b: b and b + 1 store a register into r/m (byte, then wider), b + 2
    // and b + 3 load it from r/m, and b + 4 and b + 5 are the accumulator with an immediate. For
    // SUB, b is 0x28, so the wide store is 0x29 and the EAX short form is 0x2D. The immediate
    // forms 0x80, 0x81 and 0x83 are shared by the whole family, and only the digit in the ModRM
    // reg field tells the operations apart.
    const Form rm64_r64 = form("rm64,r64", {GeneralByte(b + 1)}).reg2nd().marks_destination();
    const Form r64_rm64 = form("r64,rm64", {GeneralByte(b + 3)}).reg1st().marks_destination();
    const Form rm32_r32 = form("rm32,r32", {GeneralByte(b + 1)}).reg2nd().marks_destination();
    const Form r32_rm32 = form("r32,rm32", {GeneralByte(b + 3)}).reg1st().marks_destination();
    // Opcode 0x83 carries one byte that the processor sign-extends. Its 32-bit twin precedes the
    // EAX short form in both lists, so ADD EAX,5 becomes 83 C0 05, three bytes, where 0x05 with a
    // full immediate would take five.
    const Form rm64_s8 = form("rm64,simm8", {0x83}).digit_of(d).with_rex(FormRex::kForced).marks_destination();
    const Form rm32_s8 = form("rm32,simm8", {0x83}).digit_of(d).marks_destination();
    const Form eax_i32 = form("EAX,imm32_", {GeneralByte(b + 5)}).marking(M_R);
    // This encoding has no ModRM byte, and its REX.W prefix is spelled out as the leading 0x48 of
    // the opcode bytes.
    const Form rax_s32 = form("RAX,simm32", {0x48, GeneralByte(b + 5)}).marking(M_R);
    const Form rm64_s32 = form("rm64,simm32", {0x81}).digit_of(d).with_rex(FormRex::kForced).marks_destination();
    const Form rm32_i32 = form("rm32,imm32_", {0x81}).digit_of(d).marks_destination();
    const Form rm8_r8 = form("rm8,r8", {b}).reg2nd().marks_destination();
    const Form r8_rm8 = form("r8,rm8", {GeneralByte(b + 2)}).reg1st().marks_destination();
    const Form al_i8 = form("AL,imm8", {GeneralByte(b + 4)}).marking(M_R);
    const Form rm8_i8 = form("rm8,imm8", {0x80}).digit_of(d).marks_destination();
    // The 16-bit forms reuse the opcodes of the 32-bit ones; the operand-size prefix is what makes
    // them different instructions.
    const Form rm16_r16 = form("rm16,r16", {GeneralByte(b + 1)}).with_o16().reg2nd().marks_destination();
    const Form r16_rm16 = form("r16,rm16", {GeneralByte(b + 3)}).with_o16().reg1st().marks_destination();
    const Form ax_i16 = form("AX,imm16", {GeneralByte(b + 5)}).with_o16().marking(M_R);
    const Form rm16_s8 = form("rm16,simm8", {0x83}).with_o16().digit_of(d).marks_destination();
    const Form rm16_i16 = form("rm16,imm16", {0x81}).with_o16().digit_of(d).marks_destination();
    bool logical = d == 1 || d == 4 || d == 6;  // OR, AND, XOR
    std::vector<Form> list;
    if (logical) {
        // The shared Form is const, and with_rex hands back a changed copy, so rm64_s32 itself can
        // still be listed below with its forced REX. In this list the four-byte immediate precedes
        // the one-byte form for 64-bit operands: XOR RCX,1 becomes 48 81 F1 01 00 00 00, although
        // the value would fit in a byte.
        Form first_s32 = d == 4 ? rm64_s32.with_rex(FormRex::kAuto) : rm64_s32;
        for (const Form& f : {rm64_r64, r64_rm64, first_s32, rm32_r32, r32_rm32, rm64_s8, rm32_s8, eax_i32})
            list.push_back(f);
        list.push_back(d == 4 ? rm32_i32 : rm64_s32);
        list.push_back(d == 4 ? rm64_s32 : rm32_i32);
    } else {
        // Here rm64,simm8 comes before both four-byte forms, so ADD RAX,1 takes 48 83 C0 01. With
        // a larger value the RAX short form wins over the general one: ADD RAX,1000 is 48 05 E8 03
        // 00 00, one byte less than with 0x81. The logical list above has no RAX short form.
        for (const Form& f :
             {rm64_r64, r64_rm64, rm32_r32, r32_rm32, rm64_s8, rm32_s8, eax_i32, rax_s32, rm64_s32, rm32_i32})
            list.push_back(f);
    }
    // Two byte registers satisfy both forms, so the order picks the encoding: XOR AL,CL becomes 32
    // C1, whereas OR AL,CL takes the store direction and becomes 08 C8.
    list.push_back(d == 6 ? r8_rm8 : rm8_r8);  // XOR takes a register pair with reg=1st
    list.push_back(d == 6 ? rm8_r8 : r8_rm8);
    // AL,imm8 precedes rm8,imm8 and saves the ModRM byte: ADD AL,1 is 04 01. For AX the full
    // immediate is tried before the sign-extended byte, so ADD AX,1 is 66 05 01 00, while ADD CX,1
    // goes on to 66 83 C1 01.
    for (const Form& f : {al_i8, rm8_i8, rm16_r16, r16_rm16, ax_i16, rm16_s8, rm16_i16}) list.push_back(f);
    add_forms(name, list);
}

// CMP reads both operands and writes neither; its list has no RAX short form.
void GeneralCompare() {
    // Clears both the operand marks and the two implicit register slots, so a comparison is not
    // recorded as changing a register. A form added to this list without the wrapper and with
    // marks would report a write that never happens.
    auto no_marks = [](Form f) {
        f.marks = FormMarks::kNone;
        f.implicit[0] = f.implicit[1] = 0;
        return f;
    };
    // The opcodes are those of the arithmetic family with base 0x38 and digit 7. The order of the
    // one-byte immediates is reversed against ADD: rm32 is tried before rm64, which matters for a
    // memory operand without a declared size. A 64-bit compare of RAX with a large value falls
    // through to 0x81, as in CMP RAX,1000 = 48 81 F8 E8 03 00 00.
    add_forms("CMP", {
                         no_marks(form("rm64,r64", {0x39}).reg2nd()),
                         no_marks(form("r64,rm64", {0x3B}).reg1st()),
                         no_marks(form("rm32,r32", {0x39}).reg2nd()),
                         no_marks(form("r32,rm32", {0x3B}).reg1st()),
                         no_marks(form("rm32,simm8", {0x83}).digit_of(7)),
                         no_marks(form("rm64,simm8", {0x83}).digit_of(7)),
                         no_marks(form("EAX,imm32_", {0x3D})),
                         no_marks(form("rm64,simm32", {0x81}).digit_of(7)),
                         no_marks(form("rm32,imm32_", {0x81}).digit_of(7)),
                         no_marks(form("rm8,r8", {0x38}).reg2nd()),
                         no_marks(form("r8,rm8", {0x3A}).reg1st()),
                         no_marks(form("AL,imm8", {0x3C})),
                         no_marks(form("rm8,imm8", {0x80}).digit_of(7)),
                         no_marks(form("rm16,r16", {0x39}).with_o16().reg2nd()),
                         no_marks(form("r16,rm16", {0x3B}).with_o16().reg1st()),
                         no_marks(form("AX,imm16", {0x3D}).with_o16()),
                         no_marks(form("rm16,simm8", {0x83}).with_o16().digit_of(7)),
                         no_marks(form("rm16,imm16", {0x81}).with_o16().digit_of(7)),
                     });
}

// TEST writes nothing but flags, so its forms carry no marks. The instruction set gives it no
// sign-extended byte immediate: TEST ECX,1 needs F7 C1 01 00 00 00.
void GeneralTest() {
    // The accumulator forms stand before the general immediate of the same width and save a byte:
    // TEST EAX,1 is A9 01 00 00 00. The register forms exist in one direction, with the register
    // in the ModRM reg field, because the operation is symmetric.
    add_forms("TEST", {
                          form("RAX,simm32", {0x48, 0xA9}),
                          form("EAX,imm32_", {0xA9}),
                          form("rm64,simm32", {0xF7}).digit_of(0),
                          form("rm64,r64", {0x85}).reg2nd(),
                          form("rm32,imm32_", {0xF7}).digit_of(0),
                          form("rm32,r32", {0x85}).reg2nd(),
                          form("AL,imm8", {0xA8}),
                          form("rm8,imm8", {0xF6}).digit_of(0),
                          form("rm8,r8", {0x84}).reg2nd(),
                          form("AX,imm16", {0xA9}).with_o16(),
                          form("rm16,imm16", {0xF7}).with_o16().digit_of(0),
                          form("rm16,r16", {0x85}).with_o16().reg2nd(),
                      });
}

// INC, DEC, NOT, NEG.
void GeneralUnary(const char* name, std::uint8_t d) {
    // The digit also selects the opcode group: 0 and 1 (INC, DEC) live in FE/FF, 2 and 3 (NOT,
    // NEG) in F6/F7. So INC ECX is FF C1 and NEG ECX is F7 D9. The old one-byte INC and DEC
    // opcodes 0x40 to 0x4F cannot be listed, because in 64-bit mode those bytes are REX prefixes.
    add_forms(name, {
                        form("rm64", {GeneralByte(d >= 2 ? 0xF7 : 0xFF)})
                            .digit_of(d)
                            .with_rex(FormRex::kForced)
                            .marks_destination(),
                        form("rm32", {GeneralByte(d >= 2 ? 0xF7 : 0xFF)}).digit_of(d).marks_destination(),
                        form("rm8", {GeneralByte(d >= 2 ? 0xF6 : 0xFE)}).digit_of(d).marks_destination(),
                        form("rm16", {GeneralByte(d >= 2 ? 0xF7 : 0xFF)}).with_o16().digit_of(d).marks_destination(),
                    });
}

// MUL, DIV, IDIV: the accumulator written first is dropped; an explicit RAX makes the operation
// 64-bit whatever the size of the memory operand.
void GeneralMultiplyDivide(const char* name, std::uint8_t d) {
    FormRex rm64_rex = d == 4 ? FormRex::kAuto : FormRex::kForced;
    // The first four forms accept the accumulator as written and drop it, since the opcode implies
    // it: MUL RAX,RCX is encoded like MUL RCX, 48 F7 E1. The byte forms mark EAX alone because
    // their result fills AL and AH; the wider ones use the EDX and EAX pair and mark both. The
    // two-operand forms do not compete with the one-operand forms, as the operand counts differ.
    add_forms(name, {
                        form("RAX,rm64", {0xF7})
                            .digit_of(d)
                            .with_rex(FormRex::kForced)
                            .with_edit(kGeneralDropFirst)
                            .marking(M_EAX_EDX),
                        form("EAX,rm32", {0xF7}).digit_of(d).with_edit(kGeneralDropFirst).marking(M_EAX_EDX),
                        form("AL,rm8", {0xF6}).digit_of(d).with_edit(kGeneralDropFirst).marking(M_EAX),
                        form("AX,rm16", {0xF7}).with_o16().digit_of(d).with_edit(kGeneralDropFirst).marking(M_EAX_EDX),
                        form("rm64", {0xF7}).digit_of(d).with_rex(rm64_rex).marking(M_EAX_EDX),
                        form("rm32", {0xF7}).digit_of(d).marking(M_EAX_EDX),
                        form("rm8", {0xF6}).digit_of(d).marking(M_EAX),
                        form("rm16", {0xF7}).with_o16().digit_of(d).marking(M_EAX_EDX),
                    });
}

// IMUL: the two- and three-operand forms take both sides at one width.
void GeneralSignedMultiply() {
    // The one-byte immediate is tried first where it is listed: IMUL EAX,ECX,5 becomes 6B C1 05,
    // while the 64-bit three-operand form uses a four-byte immediate. A register with just an
    // immediate is the processor's short spelling for using that register as both source and
    // destination. The one-operand forms yield a double-width product, hence the mark on EAX and
    // EDX; the byte product fits in AX, so EAX suffices there.
    add_forms("IMUL", {
                          form("r32,rm32,simm8", {0x6B}).reg1st().marks_destination(),
                          form("r32,rm32,imm32_", {0x69}).reg1st().marks_destination(),
                          form("r64,rm64,simm32", {0x69}).reg1st().marks_destination(),
                          form("r64,rm64", {0x0F, 0xAF}).reg1st().marks_destination(),
                          form("r32,rm32", {0x0F, 0xAF}).reg1st().marks_destination(),
                          form("r3264,simm8", {0x6B}).reg1st().marks_destination(),
                          form("r32,imm32_", {0x69}).reg1st().marks_destination(),
                          form("r64,simm32", {0x69}).reg1st().marks_destination(),
                          form("rm64", {0xF7}).digit_of(5).with_rex(FormRex::kForced).marking(M_EAX_EDX),
                          form("rm32", {0xF7}).digit_of(5).marking(M_EAX_EDX),
                          form("rm8", {0xF6}).digit_of(5).marking(M_EAX),
                          form("r16,rm16,simm8", {0x6B}).with_o16().reg1st().marks_destination(),
                          form("r16,rm16,imm16", {0x69}).with_o16().reg1st().marks_destination(),
                          form("r16,simm8", {0x6B}).with_o16().reg1st().marks_destination(),
                          form("r16,imm16", {0x69}).with_o16().reg1st().marks_destination(),
                          form("r16,rm16", {0x0F, 0xAF}).with_o16().reg1st().marks_destination(),
                          form("rm16", {0xF7}).with_o16().digit_of(5).marking(M_EAX_EDX),
                      });
}

// Builds twelve forms from four widths and three kinds of count. The digit alone separates the
// operations: SHL is 4 and SHR is 5, so SHR EAX,3 is C1 E8 03.
void GeneralShift(const char* name, std::uint8_t d) {
    std::vector<Form> list;
    // One row per operand width, in trial order. The flag for a byte operand lowers the opcodes,
    // the one for a word adds the operand-size prefix, and the one for a 64-bit operand forces REX
    // on the immediate count.
    struct Width {
        const char *by_one, *by_cl, *by_count;
        bool wide, byte, word;
    } widths[] = {
        {"rm64,1", "rm64,CL", "rm64,imm8", true, false, false},
        {"rm32,1", "rm32,CL", "rm32,imm8", false, false, false},
        {"rm8,1", "rm8,CL", "rm8,imm8", false, true, false},
        {"rm16,1", "rm16,CL", "rm16,imm8", false, false, true},
    };
    for (const Width& w : widths) {
        // Byte shifts use the opcode just below the wide one: D0, D2 and C0 instead of D1, D3 and
        // C1.
        std::uint8_t low = w.byte ? 1 : 0;
        // A count of 1 also matches imm8, so this form has to be listed before by_count: SHL EAX,1
        // then becomes D1 E0 instead of C1 E0 01. The operand is dropped because the opcode
        // already means "by one"; CL is dropped below for the same kind of reason.
        Form by_one = form(w.by_one, {GeneralByte(0xD1 - low)}).digit_of(d).with_edit(kGeneralDropLast);
        Form by_cl = form(w.by_cl, {GeneralByte(0xD3 - low)}).digit_of(d).with_edit(kGeneralDropLast);
        Form by_count = form(w.by_count, {GeneralByte(0xC1 - low)}).digit_of(d);
        if (w.wide) by_count = by_count.with_rex(FormRex::kForced);
        // The width prefix and the mark are added in one place for all three counts, so a shift by
        // any of them is reported as writing its first operand.
        for (Form f : {by_one, by_cl, by_count}) list.push_back((w.word ? f.with_o16() : f).marks_destination());
    }
    add_forms(name, list);
}

void GeneralDoubleShift(const char* name, std::uint8_t by_count) {
    // The CL variant sits one above the immediate one: SHLD is A4 and A5, SHRD is AC and AD. In
    // both, the second operand supplies the bits shifted in and is not changed, so only the
    // destination is marked.
    std::uint8_t by_cl = GeneralByte(by_count + 1);
    add_forms(name, {
                        form("rm64,r64,imm8", {0x0F, by_count}).reg2nd().marks_destination(),
                        form("rm32,r32,imm8", {0x0F, by_count}).reg2nd().marks_destination(),
                        form("rm16,r16,imm8", {0x0F, by_count}).with_o16().reg2nd().marks_destination(),
                        form("rm64,r64,CL", {0x0F, by_cl}).reg2nd().marks_destination(),
                        form("rm32,r32,CL", {0x0F, by_cl}).reg2nd().marks_destination(),
                        form("rm16,r16,CL", {0x0F, by_cl}).with_o16().reg2nd().marks_destination(),
                    });
}

void GeneralConditions() {
    // Registers a jump, a byte set and a conditional move for each spelling, 90 mnemonics from the
    // 30 entries.
    for (const GeneralCondition& c : kGeneralConditions) {
        std::string suffix = c.suffix;
        // This is the opcode of the short jump, with a one-byte distance: JNE is 0x70 + 5 = 0x75.
        add_forms(("J" + suffix).c_str(), {form("branch", {GeneralByte(0x70 + c.code)})});
        // The processor ignores the ModRM reg field of SETcc; digit 0 gives it a definite value.
        // SETNE CL becomes 0F 95 C1.
        add_forms(("SET" + suffix).c_str(),
                  {form("rm8", {0x0F, GeneralByte(0x90 + c.code)}).digit_of(0).marks_destination()});
        std::uint8_t cmov = GeneralByte(0x40 + c.code);
        // The instruction set has no byte-sized conditional move, so none is listed. The
        // destination is marked although the move may not happen, because whether it does is not
        // known until run time.
        add_forms(("CMOV" + suffix).c_str(), {
                                                 form("r64,rm64", {0x0F, cmov}).reg1st().marks_destination(),
                                                 form("r32,rm32", {0x0F, cmov}).reg1st().marks_destination(),
                                                 form("r16,rm16", {0x0F, cmov}).with_o16().reg1st().marks_destination(),
                                             });
    }
}

// BT, BTC, BTR, BTS; only BT leaves its operand unwritten.
void GeneralBitTest(const char* name, std::uint8_t op, std::uint8_t d) {
    // Digit 4 is BT, which copies the bit to the carry flag; the other three operations also
    // change the bit and so mark their operand.
    auto marked = [&](Form f) { return d == 4 ? f : f.marks_destination(); };
    // A bit number in a register uses the opcode op, an immediate one uses 0F BA with the digit.
    // For BTS these are AB and /5, so BTS EAX,3 becomes 0F BA E8 03.
    Form rm64_r64 = marked(form("rm64,r64", {0x0F, op}).reg2nd());
    Form rm32_r32 = marked(form("rm32,r32", {0x0F, op}).reg2nd());
    Form rm64_i8 = marked(form("rm64,imm8", {0x0F, 0xBA}).digit_of(d).with_rex(FormRex::kForced));
    Form rm32_i8 = marked(form("rm32,imm8", {0x0F, 0xBA}).digit_of(d));
    Form rm16_i8 = marked(form("rm16,imm8", {0x0F, 0xBA}).with_o16().digit_of(d));
    Form rm16_r16 = marked(form("rm16,r16", {0x0F, op}).with_o16().reg2nd());
    // The two lists differ just in the order of the 16-bit forms. One takes an immediate and the
    // other a register, so a statement cannot match both and the order between them changes no
    // encoding.
    if (d == 4 || d == 7)
        add_forms(name, {rm64_r64, rm32_r32, rm64_i8, rm32_i8, rm16_i8, rm16_r16});
    else
        add_forms(name, {rm64_r64, rm32_r32, rm64_i8, rm32_i8, rm16_r16, rm16_i8});
}

void GeneralBitScanAndCount() {
    // The bytes are ints inside the pairs, which is why they pass through GeneralByte before
    // entering the opcode list.
    for (auto [name, op] : {std::pair{"BSF", 0xBC}, std::pair{"BSR", 0xBD}})
        add_forms(name, {
                            form("r64,rm64", {0x0F, GeneralByte(op)}).reg1st().marks_destination(),
                            form("r32,rm32", {0x0F, GeneralByte(op)}).reg1st().marks_destination(),
                            form("r16,rm16", {0x0F, GeneralByte(op)}).with_o16().reg1st().marks_destination(),
                        });
    // The F3 is a mandatory part of the instruction, not a repeat prefix. The 16-bit form carries
    // the operand-size prefix as well, and both must come before any REX byte.
    add_forms("POPCNT", {
                            form("r32,rm32", {0x0F, 0xB8}).with_prefix(0xF3).reg1st().marks_destination(),
                            form("r64,rm64", {0x0F, 0xB8}).with_prefix(0xF3).reg1st().marks_destination(),
                            form("r16,rm16", {0x0F, 0xB8}).with_o16().with_prefix(0xF3).reg1st().marks_destination(),
                        });
    // These share their opcodes with BSR and BSF; the F3 prefix alone tells them apart. Losing it
    // would still encode a valid instruction with another result: for an input of 1 in 32 bits,
    // LZCNT gives 31 but BSR gives 0.
    for (auto [name, op] : {std::pair{"LZCNT", 0xBD}, std::pair{"TZCNT", 0xBC}})
        add_forms(
            name,
            {
                form("r16,rm16", {0x0F, GeneralByte(op)}).with_o16().with_prefix(0xF3).reg1st().marks_destination(),
                form("r32,rm32", {0x0F, GeneralByte(op)}).with_prefix(0xF3).reg1st().marks_destination(),
                form("r64,rm64", {0x0F, GeneralByte(op)}).with_prefix(0xF3).reg1st().marks_destination(),
            });
    // Opcode F0 takes a byte source and F1 the wider ones, whose width comes from the operand-size
    // prefix or REX.W. CRC32 EAX,CL is F2 0F 38 F0 C1. The destination is also the running
    // checksum that the instruction reads.
    add_forms("CRC32",
              {
                  form("r3264,rm8", {0x0F, 0x38, 0xF0}).with_prefix(0xF2).reg1st().marks_destination(),
                  form("r32,rm32", {0x0F, 0x38, 0xF1}).with_prefix(0xF2).reg1st().marks_destination(),
                  form("r32,rm16", {0x0F, 0x38, 0xF1}).with_o16().with_prefix(0xF2).reg1st().marks_destination(),
                  form("r64,rm64", {0x0F, 0x38, 0xF1})
                      .with_prefix(0xF2)
                      .with_rex(FormRex::kForced)
                      .reg1st()
                      .marks_destination(),
              });
}

void GeneralExchanges() {
    // The register number goes into the low three bits of the last opcode byte, with no ModRM
    // byte: BSWAP ECX is 0F C9. R8 to R15 need the extra bit in REX.B, so BSWAP R9D is 41 0F C9.
    // There is no 16-bit form, because the processor leaves that result undefined.
    add_forms("BSWAP", {
                           form("r64", {0x0F, 0xC8}).with_rex(FormRex::kFixed).plus_first().marking(M_R),
                           form("r32", {0x0F, 0xC8}).with_rex(FormRex::kBOnly).plus_first().marking(M_R),
                       });
    // Both instructions have their byte opcode one below the wide one, C0 and B0, which the rm8
    // form gets as op - 1.
    for (auto [name, op] : {std::pair{"XADD", 0xC1}, std::pair{"CMPXCHG", 0xB1}}) {
        bool xadd = op == 0xC1;
        // XADD writes the old destination value into the source register, so both operands are
        // marked. CMPXCHG leaves its source alone but loads the accumulator when the comparison
        // fails, so EAX is marked together with the destination.
        auto marked = [&](Form f) { return xadd ? f.marks_both() : f.marks_destination().marking(M_EAX); };
        add_forms(name, {
                            marked(form("rm64,r64", {0x0F, GeneralByte(op)}).reg2nd()),
                            marked(form("rm32,r32", {0x0F, GeneralByte(op)}).reg2nd()),
                            marked(form("rm8,r8", {0x0F, GeneralByte(op - 1)}).reg2nd()),
                            marked(form("rm16,r16", {0x0F, GeneralByte(op)}).with_o16().reg2nd()),
                        });
    }
    // A declared QWORD would give CMPXCHG8B the REX.W of CMPXCHG16B.
    add_forms("CMPXCHG8B", {form("m64", {0x0F, 0xC7}).digit_of(1).with_rex(FormRex::kNever).marking(M_EAX_EDX)});
    // Opcode and digit equal those of CMPXCHG8B; REX.W is what widens the operation to 16 bytes.
    // Both load the EDX and EAX pair when the comparison fails, hence the mark.
    add_forms("CMPXCHG16B", {form("m64", {0x0F, 0xC7}).digit_of(1).with_rex(FormRex::kForced).marking(M_EAX_EDX)});
    // An exchange with the accumulator has a short encoding without ModRM, 0x90 plus the register
    // number, so it is tried first: XCHG RAX,RCX is 48 91 instead of 48 87 C1. Both operand orders
    // are listed because either may be written for the same exchange, and plus_first or
    // plus_second picks the operand that is not the accumulator. Both registers are marked in all
    // forms, since each side receives a value.
    add_forms("XCHG",
              {
                  form("RAX,r64", {0x90}).with_rex(FormRex::kFixed).plus_second().marking(M_R).marking(M_R2),
                  form("r64,RAX", {0x90}).with_rex(FormRex::kFixed).plus_first().marking(M_R).marking(M_R2),
                  form("EAX,r32", {0x90}).with_rex(FormRex::kBOnly).plus_second().marking(M_R).marking(M_R2),
                  form("r32,EAX", {0x90}).with_rex(FormRex::kBOnly).plus_first().marking(M_R).marking(M_R2),
                  form("r32,rm32", {0x87}).reg1st().marks_both(),
                  form("rm32,r32", {0x87}).reg2nd().marks_both(),
                  form("r64,rm64", {0x87}).reg1st().marks_both(),
                  form("rm64,r64", {0x87}).reg2nd().marks_both(),
                  form("r8,rm8", {0x86}).reg1st().marks_both(),
                  form("rm8,r8", {0x86}).reg2nd().marks_both(),
                  form("AX,r16", {0x90}).with_o16().with_rex(FormRex::kBOnly).plus_second().marking(M_R).marking(M_R2),
                  form("r16,AX", {0x90}).with_o16().with_rex(FormRex::kBOnly).plus_first().marking(M_R).marking(M_R2),
                  form("r16,rm16", {0x87}).with_o16().reg1st().marks_both(),
                  form("rm16,r16", {0x87}).with_o16().reg2nd().marks_both(),
              });
}

void GeneralExtensionsAndAddresses() {
    // The opcode tells the source width, B6 for a byte and B7 for a word: MOVZX EAX,CL is 0F B6
    // C1. No 32-bit source is listed, as the processor has no such MOVZX; a 32-bit MOV already
    // clears the upper half of the register.
    add_forms("MOVZX", {
                           form("r64,rm8", {0x0F, 0xB6}).reg1st().marks_destination(),
                           form("r64,rm16", {0x0F, 0xB7}).reg1st().marks_destination(),
                           form("r32,rm8", {0x0F, 0xB6}).reg1st().marks_destination(),
                           form("r32,rm16", {0x0F, 0xB7}).reg1st().marks_destination(),
                           form("r16,rm8", {0x0F, 0xB6}).with_o16().reg1st().marks_destination(),
                       });
    // A 32-bit source needs a different opcode, 0x63, and REX.W must be present, because without
    // it the instruction copies 32 bits and extends nothing. MOVSX RAX,ECX is 48 63 C1.
    add_forms("MOVSX", {
                           form("r64,rm8", {0x0F, 0xBE}).reg1st().marks_destination(),
                           form("r64,rm16", {0x0F, 0xBF}).reg1st().marks_destination(),
                           form("r64,rm32", {0x63}).with_rex(FormRex::kForced).reg1st().marks_destination(),
                           form("r32,rm8", {0x0F, 0xBE}).reg1st().marks_destination(),
                           form("r32,rm16", {0x0F, 0xBF}).reg1st().marks_destination(),
                           form("r16,rm8", {0x0F, 0xBE}).with_o16().reg1st().marks_destination(),
                       });
    add_forms("MOVSXD", {form("r64,rm32", {0x63}).with_rex(FormRex::kForced).reg1st().marks_destination()});
    // The size of the memory operand must not widen a 32- or 16-bit LEA.
    add_forms("LEA", {
                         form("r64,m", {0x8D}).reg1st().marks_destination(),
                         form("r32,m", {0x8D}).with_rex(FormRex::kNever).reg1st().marks_destination(),
                         form("r16,m", {0x8D}).with_o16().with_rex(FormRex::kNever).reg1st().marks_destination(),
                     });
    // One side must be memory, since the instruction has no register-to-register encoding here. F0
    // loads and F1 stores. The stores carry no mark, as the register is merely read.
    add_forms("MOVBE", {
                           form("r16,m16", {0x0F, 0x38, 0xF0}).with_o16().reg1st().marks_destination(),
                           form("r32,m32", {0x0F, 0x38, 0xF0}).reg1st().marks_destination(),
                           form("r64,m64", {0x0F, 0x38, 0xF0}).reg1st().marks_destination(),
                           form("m16,r16", {0x0F, 0x38, 0xF1}).with_o16().reg2nd(),
                           form("m32,r32", {0x0F, 0x38, 0xF1}).reg2nd(),
                           form("m64,r64", {0x0F, 0x38, 0xF1}).reg2nd(),
                       });
}

// Covers general, segment, control and debug registers under one mnemonic. Loads of segment,
// control and debug registers carry no mark because no general register changes; the opposite
// direction marks its destination.
void GeneralMove() {
    // The accumulator with an absolute address comes first: A0 to A3 hold the address itself and
    // no ModRM byte. For a 32-bit register, B8 plus the number wins over C7 and saves a byte: MOV
    // ECX,5 is B9 05 00 00 00. The r64,imm64 form is also tried before rm64,simm32; the latter,
    // with a sign-extended four-byte value, serves memory destinations, for which B8 does not
    // exist. In 0F 20 to 0F 23 the special register occupies the ModRM reg field whichever side it
    // is written on.
    add_forms("MOV", {
                         form("RAX,moff64", {0x48, 0xA1}).with_absolute().marking(M_R),
                         form("moff64,RAX", {0x48, 0xA3}).with_absolute(),
                         form("EAX,moff32", {0xA1}).with_absolute().marking(M_R),
                         form("moff32,EAX", {0xA3}).with_absolute(),
                         form("rm64,r64", {0x89}).reg2nd().marks_destination(),
                         form("r64,rm64", {0x8B}).reg1st().marks_destination(),
                         form("rm32,r32", {0x89}).reg2nd().marks_destination(),
                         form("r32,rm32", {0x8B}).reg1st().marks_destination(),
                         form("r32,imm32_", {0xB8}).with_rex(FormRex::kBOnly).plus_first().marking(M_R),
                         form("r64,imm64", {0xB8}).with_rex(FormRex::kFixed).plus_first().marking(M_R),
                         form("rm64,simm32", {0xC7}).digit_of(0).marks_destination(),
                         form("rm32,imm32_", {0xC7}).digit_of(0).marks_destination(),
                         form("AL,moff8", {0xA0}).with_absolute().marking(M_R),
                         form("moff8,AL", {0xA2}).with_absolute(),
                         form("rm8,r8", {0x88}).reg2nd().marks_destination(),
                         form("r8,rm8", {0x8A}).reg1st().marks_destination(),
                         form("r8,imm8", {0xB0}).with_rex(FormRex::kBOnly).plus_first().marking(M_R),
                         form("rm8,imm8", {0xC6}).digit_of(0).marks_destination(),
                         form("AX,moff16", {0xA1}).with_o16().with_absolute().marking(M_R),
                         form("moff16,AX", {0xA3}).with_o16().with_absolute(),
                         form("r16,imm16", {0xB8}).with_o16().with_rex(FormRex::kBOnly).plus_first().marking(M_R),
                         form("rm16,r16", {0x89}).with_o16().reg2nd().marks_destination(),
                         form("r16,rm16", {0x8B}).with_o16().reg1st().marks_destination(),
                         form("rm16,imm16", {0xC7}).with_o16().digit_of(0).marks_destination(),
                         form("SegReg,rm32", {0x8E}).reg1st(),
                         form("SegReg,rm16", {0x8E}).with_o16().reg1st(),
                         form("rm32,SegReg", {0x8C}).reg2nd().marks_destination(),
                         form("rm16,SegReg", {0x8C}).with_o16().reg2nd().marks_destination(),
                         form("CtlReg,r64", {0x0F, 0x22}).with_rex(FormRex::kControl).reg1st(),
                         form("r64,CtlReg", {0x0F, 0x20}).with_rex(FormRex::kControl).reg2nd().marks_destination(),
                         form("DbgReg,r64", {0x0F, 0x23}).with_rex(FormRex::kControl).reg1st(),
                         form("r64,DbgReg", {0x0F, 0x21}).with_rex(FormRex::kControl).reg2nd().marks_destination(),
                     });
}

void GeneralStack() {
    // In 64-bit mode a push is 64 bits wide by default, so the 64-bit forms need no REX.W, and a
    // 32-bit push cannot be encoded and is not listed. REX.B serves for the upper registers alone:
    // PUSH RBX is 53, PUSH R12 is 41 54. The register forms are flagged with with_push, which
    // memory and immediates are not. simm8 precedes simm32, so PUSH 5 is 6A 05. Of the segment
    // registers, FS and GS are the ones that 64-bit mode can still push.
    add_forms("PUSH", {
                          form("m64", {0xFF}).digit_of(6).with_rex(FormRex::kNever),
                          form("m16", {0xFF}).with_o16().digit_of(6),
                          form("r64", {0x50}).with_push().with_rex(FormRex::kBOnly).plus_first(),
                          form("r16", {0x50}).with_o16().with_push().with_rex(FormRex::kBOnly).plus_first(),
                          form("simm8", {0x6A}),
                          form("simm32", {0x68}),
                          form("imm16", {0x68}).with_o16(),
                          form("FS", {0x0F, 0xA0}),
                          form("GS", {0x0F, 0xA8}),
                      });
    // Mirrors PUSH with 8F and 58 plus the register number. Here the register is written, so it is
    // marked, and immediates have no counterpart.
    add_forms("POP", {
                         form("m64", {0x8F}).digit_of(0).with_rex(FormRex::kNever),
                         form("m16", {0x8F}).with_o16().digit_of(0),
                         form("r64", {0x58}).with_rex(FormRex::kBOnly).plus_first().marking(M_R),
                         form("r16", {0x58}).with_o16().with_rex(FormRex::kBOnly).plus_first().marking(M_R),
                         form("FS", {0x0F, 0xA1}),
                         form("GS", {0x0F, 0xA9}),
                     });
    // The frame size is written as a word and the nesting level as a byte after it: ENTER 32,0 is
    // C8 20 00 00.
    add_forms("ENTER", {form("imm16,imm8", {0xC8})});
    add_forms("LEAVE", {form("", {0xC9})});
}

void GeneralBranches() {
    add_forms("JRCXZ", {form("branch", {0xE3})});
    // The address-size prefix changes the register tested from RCX to ECX; opcode and distance are
    // the same as for JRCXZ.
    add_forms("JECXZ", {form("branch", {0xE3}).with_a32()});
    // An indirect jump takes a 64-bit target by default in this mode, so REX.W is kept out: JMP
    // RAX is FF E0.
    add_forms("JMP", {form("branch", {0xEB}), form("rm64", {0xFF}).digit_of(4).with_rex(FormRex::kNever)});
    // Same rule for the indirect call, digit 2: CALL RAX is FF D0. A call to a label has a
    // four-byte distance and no short form, hence the separate rel rule instead of branch.
    add_forms("CALL", {form("rm64", {0xFF}).digit_of(2).with_rex(FormRex::kNever), form("rel", {0xE8})});
    // The Z and E spellings are synonyms and share an opcode. These instructions decrement the
    // count register before they test it, so it is marked as changed even though it need not be
    // written as an operand.
    for (auto [name, op] : {std::pair{"LOOP", 0xE2}, std::pair{"LOOPE", 0xE1}, std::pair{"LOOPZ", 0xE1},
                            std::pair{"LOOPNE", 0xE0}, std::pair{"LOOPNZ", 0xE0}})
        add_forms(name, {
                            form("branch", {GeneralByte(op)}).marking(M_ECX),
                            form("branch,ECX", {GeneralByte(op)}).with_a32().marking(M_ECX),
                            form("branch,CX", {GeneralByte(op)}).with_a32().marking(M_ECX),
                        });
    // The word is the number of argument bytes removed from the stack after the return: RET 8 is
    // C2 08 00, a bare RET is C3.
    add_forms("RET", {form("imm16", {0xC2}), form("", {0xC3})});
    add_forms("RETF", {form("imm16", {0xCA}), form("", {0xCB})});
    add_forms("RETN", {form("", {0xC3})});
    // The breakpoint has its own one-byte opcode, so the literal 3 must be tried before imm8: INT
    // 3 becomes CC, not CD 03. The operand is dropped because CC already implies it.
    add_forms("INT", {form("3", {0xCC}).with_edit(kGeneralDropLast), form("imm8", {0xCD})});
}

void GeneralStrings() {
    // The wide opcode is derived as byte_op + 1, so just the byte version is stored. The marks
    // name the registers that one step changes: the index registers it advances, plus EAX for
    // LODS, which loads the accumulator. The last field says whether the explicit spelling has two
    // memory operands.
    struct StringGroup {
        const char* name;
        std::uint8_t byte_op;
        std::uint8_t marks;
        bool two;
    } groups[] = {
        {"MOVS", 0xA4, M_ESI_EDI, true}, {"CMPS", 0xA6, M_ESI_EDI, true}, {"LODS", 0xAC, M_EAX | M_ESI, false},
        {"STOS", 0xAA, M_EDI, false},    {"SCAS", 0xAE, M_EDI, false},
    };
    for (const StringGroup& g : groups) {
        std::uint8_t op = GeneralByte(g.byte_op + 1);
        // The bytes written do not depend on the address in the operand: the processor uses RSI
        // and RDI regardless. MOVS with two dword operands is thus A5, the same byte that MOVSD
        // gives.
        auto string_form = [&](const char* rule, std::initializer_list<std::uint8_t> bytes) {
            return form(rule, bytes).with_edit(kGeneralWidthOnly).marking(g.marks);
        };
        add_forms(g.name, {
                              string_form(g.two ? "m64,m64" : "m64", {0x48, op}),
                              string_form(g.two ? "m32,m32" : "m32", {op}),
                              string_form(g.two ? "m8,m8" : "m8", {g.byte_op}),
                              string_form(g.two ? "m16,m16" : "m16", {op}).with_o16(),
                          });
        // The suffixed names take no operands, so the name itself fixes the width: STOSB is AA,
        // STOSW 66 AB, STOSD AB and STOSQ 48 AB. MOVSD and CMPSD are also names of SSE2
        // instructions; those have operands, which the empty rule here does not accept.
        std::string name = g.name;
        add_forms((name + "B").c_str(), {form("", {g.byte_op}).marking(g.marks)});
        add_forms((name + "W").c_str(), {form("", {op}).with_o16().marking(g.marks)});
        add_forms((name + "D").c_str(), {form("", {op}).marking(g.marks)});
        add_forms((name + "Q").c_str(), {form("", {0x48, op}).marking(g.marks)});
    }
    // The port number is implied in DX and the memory operand selects the width. RDI advances, so
    // EDI is marked.
    add_forms("INS", {
                         form("m32,DX", {0x6D}).with_edit(kGeneralWidthOnly).marking(M_EDI),
                         form("m8,DX", {0x6C}).with_edit(kGeneralWidthOnly).marking(M_EDI),
                         form("m16,DX", {0x6D}).with_o16().with_edit(kGeneralWidthOnly).marking(M_EDI),
                     });
    add_forms("OUTS", {
                          form("DX,rm64", {0x6F}).with_edit(kGeneralWidthOnly).marking(M_ESI),
                          form("DX,rm32", {0x6F}).with_edit(kGeneralWidthOnly).marking(M_ESI),
                          form("DX,rm8", {0x6E}).with_edit(kGeneralWidthOnly).marking(M_ESI),
                          form("DX,rm16", {0x6F}).with_o16().with_edit(kGeneralWidthOnly).marking(M_ESI),
                      });
    // The operand-free spellings fix the width by name, with the same opcodes: INSB is 6C, INSW 66
    // 6D and INSD 6D.
    add_forms("INSB", {form("", {0x6C}).marking(M_EDI)});
    add_forms("INSW", {form("", {0x6D}).with_o16().marking(M_EDI)});
    add_forms("INSD", {form("", {0x6D}).marking(M_EDI)});
    add_forms("OUTSB", {form("", {0x6E}).marking(M_ESI)});
    add_forms("OUTSW", {form("", {0x6F}).with_o16().marking(M_ESI)});
    add_forms("OUTSD", {form("", {0x6F}).marking(M_ESI)});
    // The table address is taken from RBX whatever operand is written, and AL is replaced by the
    // table byte, hence the mark on EAX.
    add_forms("XLAT",
              {form("m8", {0xD7}).with_edit(kGeneralWidthOnly).marking(M_EAX), form("", {0x48, 0xD7}).marking(M_EAX)});
    add_forms("XLATB", {form("", {0xD7}).marking(M_EAX)});
    // The port is an immediate byte, 0 to 255, or DX for the full range. Port reads are at most 32
    // bits wide, so there is no RAX form. IN AL,DX is EC.
    add_forms("IN", {
                        form("EAX,imm8", {0xE5}).marking(M_EAX),
                        form("AL,imm8", {0xE4}).marking(M_EAX),
                        form("AX,imm8", {0xE5}).with_o16().marking(M_EAX),
                        form("EAX,DX", {0xED}).marking(M_EAX),
                        form("AL,DX", {0xEC}).marking(M_EAX),
                        form("AX,DX", {0xED}).with_o16().marking(M_EAX),
                    });
    // Operands are reversed against IN and the opcodes are two higher. Nothing is marked, because
    // the value goes to the port and the registers are just read.
    add_forms("OUT", {
                         form("imm8,EAX", {0xE7}),
                         form("imm8,AL", {0xE6}),
                         form("imm8,AX", {0xE7}).with_o16(),
                         form("DX,EAX", {0xEF}),
                         form("DX,AL", {0xEE}),
                         form("DX,AX", {0xEF}).with_o16(),
                     });
}

void GeneralFixedBytes() {
    // Describes an instruction without operands. Prefixes such as 0x48 or 0xF3 are part of the
    // stored bytes, while the operand-size prefix has a flag of its own. The marks name registers
    // that the instruction writes without their being written in the statement.
    struct Fixed {
        const char* name;
        std::vector<std::uint8_t> bytes;
        bool o16;
        std::uint8_t marks;
    };
    // Several entries share an opcode and differ in width alone: CBW is 66 98, CWDE is 98 and CDQE
    // is 48 98. These extend within the accumulator and mark EAX, whereas CWD, CDQ and CQO put the
    // sign into the D register and mark EDX. CPUID fills four registers, so EBX is added to the
    // combined mark.
    const Fixed fixed[] = {
        {"PUSHF", {0x9C}, true, 0},
        {"PUSHFQ", {0x9C}, false, 0},
        {"POPF", {0x9D}, true, 0},
        {"POPFQ", {0x48, 0x9D}, false, 0},
        {"CBW", {0x98}, true, M_EAX},
        {"CWDE", {0x98}, false, M_EAX},
        {"CDQE", {0x48, 0x98}, false, M_EAX},
        {"CWD", {0x99}, true, M_EDX},
        {"CDQ", {0x99}, false, M_EDX},
        {"CQO", {0x48, 0x99}, false, M_EDX},
        {"PAUSE", {0xF3, 0x90}, false, 0},
        {"SWAPGS", {0x0F, 0x01, 0xF8}, false, 0},
        {"RDTSCP", {0x0F, 0x01, 0xF9}, false, M_EAX_ECX_EDX},
        {"MONITOR", {0x0F, 0x01, 0xC8}, false, 0},
        {"MWAIT", {0x0F, 0x01, 0xC9}, false, 0},
        {"XGETBV", {0x0F, 0x01, 0xD0}, false, 0},
        {"XSETBV", {0x0F, 0x01, 0xD1}, false, 0},
        {"CLC", {0xF8}, false, 0},
        {"STC", {0xF9}, false, 0},
        {"CMC", {0xF5}, false, 0},
        {"CLD", {0xFC}, false, 0},
        {"STD", {0xFD}, false, 0},
        {"CLI", {0xFA}, false, 0},
        {"STI", {0xFB}, false, 0},
        {"HLT", {0xF4}, false, 0},
        {"NOP", {0x90}, false, 0},
        {"WAIT", {0x9B}, false, 0},
        {"FWAIT", {0x9B}, false, 0},
        {"SAHF", {0x9E}, false, 0},
        {"LAHF", {0x9F}, false, M_EAX},
        {"CLTS", {0x0F, 0x06}, false, 0},
        {"INVD", {0x0F, 0x08}, false, 0},
        {"WBINVD", {0x0F, 0x09}, false, 0},
        {"UD2", {0x0F, 0x0B}, false, 0},
        {"WRMSR", {0x0F, 0x30}, false, 0},
        {"RDTSC", {0x0F, 0x31}, false, M_EAX_EDX},
        {"RDMSR", {0x0F, 0x32}, false, M_EAX_EDX},
        {"RDPMC", {0x0F, 0x33}, false, M_EAX_EDX},
        {"CPUID", {0x0F, 0xA2}, false, M_EAX_ECX_EDX | M_EBX},
        {"RSM", {0x0F, 0xAA}, false, 0},
        {"INTO", {0xCE}, false, 0},
        {"IRET", {0xCF}, true, 0},
        {"IRETD", {0xCF}, false, 0},
        {"IRETQ", {0x48, 0xCF}, false, 0},
        {"SYSCALL", {0x0F, 0x05}, false, 0},
        {"SYSENTER", {0x0F, 0x34}, false, 0},
        {"SYSRET", {0x48, 0x0F, 0x07}, false, 0},
        {"SYSEXIT", {0x48, 0x0F, 0x35}, false, 0},
    };
    for (const Fixed& f : fixed) {
        // The result of with_o16 and of marking is assigned back, as the builder calls return the
        // form they produce. A marks value of 0 means there is nothing to record.
        Form fixed_form = form("", f.bytes);
        if (f.o16) fixed_form = fixed_form.with_o16();
        if (f.marks) fixed_form = fixed_form.marking(f.marks);
        add_forms(f.name, {fixed_form});
    }
}

void GeneralSystem() {
    // The instructions on 0F 01 are told apart by the digit: 0 and 1 store a table register, 2 and
    // 3 load one, 4 and 6 handle the machine status word and 7 is INVLPG. A wrong digit would
    // still encode a valid instruction, such as a load in place of a store.
    add_forms("LGDT", {form("m16a32", {0x0F, 0x01}).digit_of(2)});
    add_forms("LIDT", {form("m16a32", {0x0F, 0x01}).digit_of(3)});
    add_forms("SGDT", {form("m", {0x0F, 0x01}).digit_of(0)});
    add_forms("SIDT", {form("m", {0x0F, 0x01}).digit_of(1)});
    // SMSW stores the status word, so it marks its destination; LMSW below reads its operand and
    // does not.
    add_forms("SMSW", {
                          form("r32m16", {0x0F, 0x01}).digit_of(4).marks_destination(),
                          form("r64m16", {0x0F, 0x01}).digit_of(4).marks_destination(),
                      });
    add_forms("LMSW", {form("rm16", {0x0F, 0x01}).digit_of(6)});
    add_forms("INVLPG", {form("m", {0x0F, 0x01}).digit_of(7)});
    // The index in this array is the opcode digit, so the order of the names is part of the
    // encoding: LTR at index 3 turns LTR AX into 0F 00 D8.
    const char* const descriptor_tables[] = {"SLDT", "STR", "LLDT", "LTR", "VERR", "VERW"};
    for (std::uint8_t d = 0; d < 6; ++d) {
        Form f = form("rm16", {0x0F, 0x00}).digit_of(d);
        // The first two, SLDT and STR, store a selector and mark their operand; the remaining four
        // read one.
        add_forms(descriptor_tables[d], {d < 2 ? f.marks_destination() : f});
    }
    // For an unusable selector the processor clears the zero flag and leaves the destination as it
    // was; it is marked all the same, since the outcome is not known when assembling.
    for (auto [name, op] : {std::pair{"LAR", 0x02}, std::pair{"LSL", 0x03}})
        add_forms(name, {
                            form("r32,rm32", {0x0F, GeneralByte(op)}).reg1st().marks_destination(),
                            form("r16,rm16", {0x0F, GeneralByte(op)}).with_o16().reg1st().marks_destination(),
                        });
    // A far pointer in memory supplies both the offset, which goes to the marked general register,
    // and the selector, which goes to the segment register in the name.
    for (auto [name, op] : {std::pair{"LFS", 0xB4}, std::pair{"LGS", 0xB5}})
        add_forms(name, {
                            form("r32,m16_32", {0x0F, GeneralByte(op)}).reg1st().marks_destination(),
                            form("r16,m16_16", {0x0F, GeneralByte(op)}).with_o16().reg1st().marks_destination(),
                        });
    // The stack segment version has opcode B2 and also accepts a 64-bit destination register.
    add_forms("LSS", {
                         form("r3264,m16_32", {0x0F, 0xB2}).reg1st().marks_destination(),
                         form("r16,m16_16", {0x0F, 0xB2}).with_o16().reg1st().marks_destination(),
                     });
}

}  // namespace

void define_general_forms() {
    // The base is eight times the digit: SUB is 5 * 8 = 0x28 with digit 5. Both arguments must
    // therefore change together. Digit 7 of this family is CMP, which has its own routine because
    // it writes no operand.
    GeneralArithmetic("ADD", 0x00, 0);
    GeneralArithmetic("OR", 0x08, 1);
    GeneralArithmetic("ADC", 0x10, 2);
    GeneralArithmetic("SBB", 0x18, 3);
    GeneralArithmetic("AND", 0x20, 4);
    GeneralArithmetic("SUB", 0x28, 5);
    GeneralArithmetic("XOR", 0x30, 6);
    GeneralCompare();
    GeneralTest();
    GeneralUnary("INC", 0);
    GeneralUnary("DEC", 1);
    GeneralUnary("NOT", 2);
    GeneralUnary("NEG", 3);
    // Digit 5 of this group is the one-operand IMUL, built separately with its two- and
    // three-operand forms.
    GeneralMultiplyDivide("MUL", 4);
    GeneralMultiplyDivide("DIV", 6);
    GeneralMultiplyDivide("IDIV", 7);
    GeneralSignedMultiply();
    // SHL and SAL are two names for one operation and share digit 4; the arithmetic right shift is
    // 7.
    const std::pair<const char*, std::uint8_t> shifts[] = {{"ROL", 0}, {"ROR", 1}, {"RCL", 2}, {"RCR", 3},
                                                           {"SHL", 4}, {"SAL", 4}, {"SHR", 5}, {"SAR", 7}};
    for (auto [name, d] : shifts) GeneralShift(name, d);
    // The opcode passed is the one for an immediate count; the CL version is derived from it.
    GeneralDoubleShift("SHLD", 0xA4);
    GeneralDoubleShift("SHRD", 0xAC);
    GeneralConditions();
    // The last argument is the digit for an immediate bit number, and it also decides about marks
    // and list order in GeneralBitTest.
    GeneralBitTest("BT", 0xA3, 4);
    GeneralBitTest("BTC", 0xBB, 7);
    GeneralBitTest("BTR", 0xB3, 6);
    GeneralBitTest("BTS", 0xAB, 5);
    GeneralBitScanAndCount();
    GeneralExchanges();
    GeneralExtensionsAndAddresses();
    GeneralMove();
    GeneralStack();
    GeneralBranches();
    GeneralStrings();
    GeneralFixedBytes();
    GeneralSystem();
}

}  // namespace CHASM64
