// Instruction forms: for each mnemonic an ordered list of operand rules with the recipe that
// encodes a match, walked by one loop that encodes the first form whose rule the operands fit.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace CHASM64 {

// How a form writes its REX prefix.
enum class FormRex : std::uint8_t {
    kNone,     // no REX step
    kAuto,     // from the operands, REX.W automatic
    kForced,   // from the operands, REX.W always
    kNever,    // from the operands, REX.W never (64-bit by default)
    kFixed,    // 48, or 49 for R8 to R15, for the opcode register
    kBOnly,    // REX.B of the opcode register, or the empty REX for SPL to DIL
    kControl,  // moves to and from control and debug registers
};

// Where the ModRM fields come from: the first operand in reg, the second in reg, or a digit in reg.
enum class FormRole : std::uint8_t { kNone, kReg1st, kReg2nd, kDigit };

// Which operands the ModRM step marks as written.
enum class FormMarks : std::uint8_t { kNone, kDestination, kBoth };

enum class FormEdit : std::uint8_t {
    kNone,
    kDropFirst,   // the explicit accumulator of MUL, DIV, IDIV
    kDropLast,    // the constant 1 or CL of shifts, INT 3
    kWidthOnly,   // string operands: they choose the width and write no field of their own
    kAppendImm8,  // compare predicates and 3DNow! suffixes, written after the displacement
};

// The number added to the last opcode byte: a register operand's, or the x87 stack index.
enum class FormRegister : std::uint8_t { kNone, kFirst, kSecond, kStack };

struct Form {
    std::int16_t rule = -1;
    std::uint8_t mandatory = 0;  // 66, F2 or F3 written as the first opcode byte, before the REX prefix
    std::uint8_t opcode[4] = {};
    std::uint8_t opcode_count = 0;
    bool o16 = false, a32 = false, wait = false;
    FormRex rex = FormRex::kNone;
    FormRole role = FormRole::kNone;
    std::uint8_t digit = 0;
    FormRegister plus = FormRegister::kNone;  // the register added to the last opcode byte
    FormMarks marks = FormMarks::kNone;
    std::uint8_t implicit[2] = {};  // masks for modifies, 0 for none
    FormEdit edit = FormEdit::kNone;
    std::uint8_t appended = 0;  // the value of kAppendImm8
    bool absolute = false;      // the moffs forms of MOV
    bool push = false;          // reports the pushed register

    // The builders each return a copy with one part of the recipe set.
    Form with_o16() const;
    Form with_a32() const;
    Form with_wait() const;
    Form with_prefix(std::uint8_t b) const;
    Form with_rex(FormRex policy) const;
    Form reg1st() const;  // also sets automatic REX unless a policy is set
    Form reg2nd() const;
    Form digit_of(std::uint8_t d) const;
    Form plus_first() const;
    Form plus_second() const;
    Form plus_stack() const;
    Form marks_destination() const;
    Form marks_both() const;
    Form marking(std::uint8_t mask) const;  // an implicit mark, M_R or M_R2
    Form with_edit(FormEdit e) const;
    Form appending(std::uint8_t imm8) const;
    Form with_absolute() const;
    Form with_push() const;
};

// A form of the rule written as its classes ("rm64,r64"; "" for no operands) with its opcode
// bytes. An unknown rule is a fault of the lists and stops the program.
Form form(const char* classes, std::initializer_list<std::uint8_t> opcode);
Form form(const char* classes, const std::vector<std::uint8_t>& opcode);

// Appends forms to the list of a mnemonic, given by name.
void add_forms(const char* mnemonic, std::initializer_list<Form> forms);
void add_forms(const char* mnemonic, const std::vector<Form>& forms);

// The lists of the general-purpose, string, port and system instructions.
void define_general_forms();

// The lists of the x87 instructions.
void define_x87_forms();

// The lists of the MMX, SSE to SSE4.2, AES, carry-less multiply, SSE4a and 3DNow! instructions,
// with the state, cache-control and fence instructions of the same opcode space.
void define_vector_forms();

// The matcher: selects and encodes the first form of the statement's mnemonic that fits.
bool match_instruction_forms();

}  // namespace CHASM64
