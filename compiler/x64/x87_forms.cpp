// The form lists of the x87 instructions, in trial order. A register form writes two opcode bytes,
// the second a base plus the stack index; a memory form writes one opcode byte and the digit, with
// its REX prefix from the operand. A memory operand without declared size takes the first memory
// class of its list.

#include <cstdint>
#include <utility>
#include <vector>

#include "instruction_encoding.h"
#include "instruction_forms.h"

namespace CHASM64 {

namespace {

std::uint8_t X87Byte(unsigned v) { return static_cast<std::uint8_t>(v); }

Form X87Memory(const char* cls, std::uint8_t op, std::uint8_t digit) { return form(cls, {op}).digit_of(digit); }

Form X87Stack(const char* cls, std::uint8_t op, std::uint8_t base) { return form(cls, {op, base}).plus_stack(); }

// FADD, FMUL, FSUB, FSUBR, FDIV, FDIVR: the ST(i), ST forms of the subtractions and divisions take
// the base of the reversed operation, as the processor defines them.
void X87Arithmetic() {
    struct Arithmetic {
        const char *name, *popping;
        std::uint8_t digit, to_st, to_sti, no_operand;
    } const arithmetic[] = {
        {"FADD", "FADDP", 0, 0xC0, 0xC0, 0xC1}, {"FMUL", "FMULP", 1, 0xC8, 0xC8, 0xC9},
        {"FSUB", "FSUBP", 4, 0xE0, 0xE8, 0xE9}, {"FSUBR", "FSUBRP", 5, 0xE8, 0xE0, 0xE1},
        {"FDIV", "FDIVP", 6, 0xF0, 0xF8, 0xF9}, {"FDIVR", "FDIVRP", 7, 0xF8, 0xF0, 0xF1},
    };
    for (const Arithmetic& a : arithmetic) {
        Form popping_no_operand = form("", {0xDE, a.no_operand});
        add_forms(a.name, {
                              X87Memory("m32real", 0xD8, a.digit),
                              X87Memory("m64real", 0xDC, a.digit),
                              X87Stack("ST,ST_i", 0xD8, a.to_st),
                              X87Stack("ST_i,ST", 0xDC, a.to_sti),
                              popping_no_operand,
                          });
        add_forms(a.popping, {X87Stack("ST_i,ST", 0xDE, a.to_sti), popping_no_operand});
    }
    for (auto [name, digit] : {std::pair{"FIADD", 0}, std::pair{"FIMUL", 1}, std::pair{"FISUB", 4},
                               std::pair{"FISUBR", 5}, std::pair{"FIDIV", 6}, std::pair{"FIDIVR", 7}})
        add_forms(name, {X87Memory("m32int", 0xDA, X87Byte(digit)), X87Memory("m16int", 0xDE, X87Byte(digit))});
}

void X87Compares() {
    for (auto [name, digit] : {std::pair{"FCOM", 2}, std::pair{"FCOMP", 3}})
        add_forms(name, {
                            X87Memory("m32real", 0xD8, X87Byte(digit)),
                            X87Memory("m64real", 0xDC, X87Byte(digit)),
                            X87Stack("ST_i", 0xD8, X87Byte(0xC0 + 8 * digit)),
                            form("", {0xD8, X87Byte(0xC1 + 8 * digit)}),
                        });
    add_forms("FUCOM", {X87Stack("ST_i", 0xDD, 0xE0), form("", {0xDD, 0xE1})});
    add_forms("FUCOMP", {X87Stack("ST_i", 0xDD, 0xE8), form("", {0xDD, 0xE9})});
    add_forms("FCOMI", {X87Stack("ST,ST_i", 0xDB, 0xF0)});
    add_forms("FCOMIP", {X87Stack("ST,ST_i", 0xDF, 0xF0)});
    add_forms("FUCOMI", {X87Stack("ST,ST_i", 0xDB, 0xE8)});
    add_forms("FUCOMIP", {X87Stack("ST,ST_i", 0xDF, 0xE8)});
    for (auto [name, digit] : {std::pair{"FICOM", 2}, std::pair{"FICOMP", 3}})
        add_forms(name, {X87Memory("m16real", 0xDE, X87Byte(digit)), X87Memory("m32real", 0xDA, X87Byte(digit))});
    const char* const moves[] = {"FCMOVB", "FCMOVE", "FCMOVBE", "FCMOVU", "FCMOVNB", "FCMOVNE", "FCMOVNBE", "FCMOVNU"};
    for (unsigned k = 0; k < 8; ++k)
        add_forms(moves[k], {X87Stack("ST,ST_i", X87Byte(k < 4 ? 0xDA : 0xDB), X87Byte(0xC0 + 8 * (k % 4)))});
}

void X87LoadsAndStores() {
    add_forms("FLD", {
                         X87Memory("m32real", 0xD9, 0),
                         X87Memory("m64real", 0xDD, 0),
                         X87Memory("m80real", 0xDB, 5),
                         X87Stack("ST_i", 0xD9, 0xC0),
                     });
    add_forms("FST", {X87Memory("m32real", 0xD9, 2), X87Memory("m64real", 0xDD, 2), X87Stack("ST_i", 0xDD, 0xD0)});
    add_forms("FSTP", {
                          X87Memory("m32real", 0xD9, 3),
                          X87Memory("m64real", 0xDD, 3),
                          X87Memory("m80real", 0xDB, 7),
                          X87Stack("ST_i", 0xDD, 0xD8),
                      });
    add_forms("FXCH", {X87Stack("ST_i", 0xD9, 0xC8), form("", {0xD9, 0xC9})});
    add_forms("FFREE", {X87Stack("ST_i", 0xDD, 0xC0)});
    add_forms("FILD", {X87Memory("m16int", 0xDF, 0), X87Memory("m32int", 0xDB, 0), X87Memory("m64int", 0xDF, 5)});
    add_forms("FIST", {X87Memory("m16int", 0xDF, 2), X87Memory("m32int", 0xDB, 2)});
    add_forms("FISTP", {X87Memory("m16int", 0xDF, 3), X87Memory("m32int", 0xDB, 3), X87Memory("m64int", 0xDF, 7)});
    add_forms("FISTTP", {X87Memory("m16", 0xDF, 1), X87Memory("m32", 0xDB, 1), X87Memory("m64", 0xDD, 1)});
    add_forms("FBLD", {X87Memory("m80dec", 0xDF, 4)});
    add_forms("FBSTP", {X87Memory("m80dec", 0xDF, 6)});
}

// The waiting forms carry the 9B prefix of the instruction record, written ahead of all else.
void X87Control() {
    add_forms("FLDCW", {X87Memory("mword", 0xD9, 5)});
    add_forms("FNSTCW", {X87Memory("mword", 0xD9, 7)});
    add_forms("FSTCW", {X87Memory("mword", 0xD9, 7).with_wait()});
    add_forms("FLDENV", {X87Memory("m28byte", 0xD9, 4)});
    add_forms("FNSTENV", {X87Memory("m28byte", 0xD9, 6)});
    add_forms("FSTENV", {X87Memory("m28byte", 0xD9, 6).with_wait()});
    add_forms("FRSTOR", {X87Memory("m108byte", 0xDD, 4)});
    add_forms("FNSAVE", {X87Memory("m108byte", 0xDD, 6)});
    add_forms("FSAVE", {X87Memory("m108byte", 0xDD, 6).with_wait()});
    for (bool wait : {false, true}) {
        std::vector<Form> status = {
            X87Memory("mword", 0xDD, 7),
            form("", {0xDF, 0xE0}).marking(M_EAX),
            form("AX", {0xDF, 0xE0}).marking(M_EAX),
        };
        if (wait)
            for (Form& f : status) f = f.with_wait();
        add_forms(wait ? "FSTSW" : "FNSTSW", status);
    }
    add_forms("FINIT", {form("", {0xDB, 0xE3}).with_wait()});
    add_forms("FCLEX", {form("", {0xDB, 0xE2}).with_wait()});
    add_forms("FNINIT", {form("", {0xDB, 0xE3})});
    add_forms("FNCLEX", {form("", {0xDB, 0xE2})});
}

void X87NoOperands() {
    struct Fixed {
        const char* name;
        std::uint8_t first, second;
    } const fixed[] = {
        {"F2XM1", 0xD9, 0xF0},   {"FABS", 0xD9, 0xE1},    {"FCHS", 0xD9, 0xE0},    {"FCOS", 0xD9, 0xFF},
        {"FDECSTP", 0xD9, 0xF6}, {"FINCSTP", 0xD9, 0xF7}, {"FLD1", 0xD9, 0xE8},    {"FLDL2E", 0xD9, 0xEA},
        {"FLDL2T", 0xD9, 0xE9},  {"FLDLG2", 0xD9, 0xEC},  {"FLDLN2", 0xD9, 0xED},  {"FLDPI", 0xD9, 0xEB},
        {"FLDZ", 0xD9, 0xEE},    {"FNOP", 0xD9, 0xD0},    {"FPATAN", 0xD9, 0xF3},  {"FPREM", 0xD9, 0xF8},
        {"FPREM1", 0xD9, 0xF5},  {"FPTAN", 0xD9, 0xF2},   {"FRNDINT", 0xD9, 0xFC}, {"FSCALE", 0xD9, 0xFD},
        {"FSIN", 0xD9, 0xFE},    {"FSINCOS", 0xD9, 0xFB}, {"FSQRT", 0xD9, 0xFA},   {"FTST", 0xD9, 0xE4},
        {"FXAM", 0xD9, 0xE5},    {"FXTRACT", 0xD9, 0xF4}, {"FYL2X", 0xD9, 0xF1},   {"FYL2XP1", 0xD9, 0xF9},
        {"FCOMPP", 0xDE, 0xD9},  {"FUCOMPP", 0xDA, 0xE9},
    };
    for (const Fixed& f : fixed) add_forms(f.name, {form("", {f.first, f.second})});
}

}  // namespace

void define_x87_forms() {
    X87Arithmetic();
    X87Compares();
    X87LoadsAndStores();
    X87Control();
    X87NoOperands();
}

}  // namespace CHASM64
