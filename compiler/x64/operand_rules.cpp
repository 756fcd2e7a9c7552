#include "operand_rules.h"

#include <cstdlib>
#include <cstring>

#include "operand_classes.h"
#include "statement_state.h"

namespace CHASM64 {

namespace {

// Rule n is entry n.
const char* const kOperandRuleClasses[kOperandRuleCount] = {
    "rm64,r64",
    "r64,rm64",
    "rm32,r32",
    "r32,rm32",
    "rm64,simm8",
    "rm32,simm8",  // 0
    "EAX,imm32_",
    "RAX,simm32",
    "rm64,imm32_",
    "rm32,imm32_",
    "rm8,r8",
    "r8,rm8",  // 6
    "AL,imm8",
    "rm8,imm8",
    "rm16,r16",
    "r16,rm16",
    "AX,imm16",
    "rm16,simm8",  // 12
    "rm16,imm16",
    "xmm,xmm128",
    "xmm,xmm64",
    "xmm,xmm32",
    "xmm,xmm128,imm8",
    "rm64,simm32",  // 18
    "r32,rm16",
    "r16,rm32",
    "r64",
    "r32",
    "rm64,imm8",
    "rm32,imm8",  // 24
    "rm32,r16",
    "rm16,r32",
    "rm16,imm8",
    "rm64",
    "rel",
    "m8",  // 30
    "r3264,rm64",
    "r3264,rm32",
    "EAX,simm32",
    "m64,m64",
    "m32,m32",
    "m8,m8",  // 36
    "m16,m16",
    "xmm,xmm64,imm8",
    "xmm64,xmm",
    "xmm,xmm32,imm8",
    "xmm32,xmm",
    "m64",  // 42
    "mm,xmm128",
    "xmm,mm64",
    "mm,xmm64",
    "r3264,xmm64",
    "xmm,rm64",
    "xmm,rm32",  // 48
    "r3264,xmm32",
    "rm32",
    "rm8",
    "rm16",
    "RAX,rm64",
    "EAX,rm32",  // 54
    "AL,rm8",
    "AX,rm16",
    "imm16,imm8",
    "m32real",
    "m64real",
    "ST,ST_i",  // 60
    "ST_i,ST",
    "m32int",
    "m16int",
    "m80dec",
    "ST_i",
    "m16real",  // 66
    "m64int",
    "m80real",
    "mword",
    "m28byte",
    "m108byte",
    "AX",  // 72
    "m512byte",
    "r3264,rm32,simm8",
    "r3264,rm32,imm32_",
    "r3264,rm64,simm32",
    "r3264,simm8",
    "r3264,imm32_",  // 78
    "r16,rm16,simm8",
    "r16,rm16,imm16",
    "r16,simm8",
    "r16,imm16",
    "EAX,imm8",
    "AX,imm8",  // 84
    "EAX,DX",
    "AL,DX",
    "AX,DX",
    "m32,DX",
    "m8,DX",
    "m16,DX",  // 90
    "3",
    "imm8",
    "m",
    "branch",
    "m32",
    "r64,m",  // 96
    "r32,m",
    "r16,m",
    "r3264,m16_32",
    "r16,m16_16",
    "r32,m16_32",
    "m16a32",  // 102
    "m16",
    "branch,ECX",
    "branch,CX",
    "xmm,xmm",
    "mm,mm",
    "RAX,moff64",  // 108
    "moff64,RAX",
    "EAX,moff32",
    "moff32,EAX",
    "r32,imm32_",
    "r64,imm64",
    "AL,moff8",  // 114
    "moff8,AL",
    "r8,imm8",
    "AX,moff16",
    "moff16,AX",
    "SegReg,rm32",
    "SegReg,rm16",  // 120
    "rm32,SegReg",
    "rm16,SegReg",
    "CtlReg,r64",
    "r64,CtlReg",
    "DbgReg,r64",
    "r64,DbgReg",  // 126
    "xmm128,xmm",
    "mm,rm32",
    "rm32,mm",
    "rm32,xmm",
    "mm,xmm",
    "xmm,m64",  // 132
    "m64,xmm",
    "r32,xmm",
    "m128,xmm",
    "m32,r32",
    "m64,mm",
    "mm,rm64",  // 138
    "rm64,mm",
    "xmm,r64",
    "r64,xmm",
    "mm,mm64",
    "mm64,mm",
    "xmm,mm",  // 144
    "r64,rm8",
    "r64,rm16",
    "r64,rm32",
    "r32,rm8",
    "r16,rm8",
    "imm8,EAX",  // 150
    "imm8,AL",
    "imm8,AX",
    "DX,EAX",
    "DX,AL",
    "DX,AX",
    "DX,rm64",  // 156
    "DX,rm32",
    "DX,rm8",
    "DX,rm16",
    "r32m8,xmm,imm8",
    "r64m16,mm,imm8",
    "r32m16,mm,imm8",  // 162
    "rm32,xmm,imm8",
    "rm64,xmm,imm8",
    "r64m16,xmm,imm8",
    "r32m16,xmm,imm8",
    "r32,mm",
    "r16",  // 168
    "FS",
    "GS",
    "mm,mm64,imm8",
    "xmm,imm8",
    "mm,imm8",
    "simm8",  // 174
    "imm32_",
    "imm16",
    "rm64,1",
    "rm64,CL",
    "rm32,1",
    "rm32,CL",  // 180
    "rm8,1",
    "rm8,CL",
    "rm16,1",
    "rm16,CL",
    "rm64,r64,imm8",
    "rm32,r32,imm8",  // 186
    "rm16,r16,imm8",
    "rm64,r64,CL",
    "rm32,r32,CL",
    "rm16,r16,CL",
    "r32m16",
    "r64m16",  // 192
    "RAX,imm32_",
    "RAX,r64",
    "r64,RAX",
    "EAX,r32",
    "r32,EAX",
    "AX,r16",  // 198
    "r16,AX",
    "xmm,m128",
    "xmm,xmm128,XMM0",
    "xmm,r32m8,imm8",
    "xmm,rm32,imm8",
    "xmm,rm64,imm8",  // 204
    "mm,r32m16,imm8",
    "xmm,r32m16,imm8",
    "xmm,xmm16",
    "r3264,rm8",
    "xmm,imm8,imm8",
    "xmm,xmm,imm8,imm8",  // 210
    "m32,xmm",
    "r16,m16",
    "r32,m32",
    "r64,m64",
    "m16,r16",
    "m64,r64",  // 216
    "simm32",
    "r32,rm32,simm8",
    "r32,rm32,imm32_",
    "r64,rm64,simm32",
    "r64,simm32",  // 222
    "mm,r64",
    "mm,m64",
    "r64,mm",
    "r64,mm,imm8",
    "r32,mm,imm8",
    "r64,xmm,imm8",
    "r32,xmm,imm8",
    "m16,xmm,imm8",
    "r64,xmm64",
    "r32,xmm64",
    "r64,xmm32",
    "r32,xmm32",
};

using OperandClass = bool (*)();

struct NamedOperandClass {
    const char* name;
    OperandClass test;
};

const NamedOperandClass kNamedOperandClasses[] = {
    {"reg", classes::reg},
    {"address", classes::address},
    {"m", classes::m},
    {"m16a32", classes::m16a32},
    {"m8", classes::m8},
    {"m16", classes::m16},
    {"m16int", classes::m16int},
    {"m16real", classes::m16real},
    {"mword", classes::mword},
    {"m32", classes::m32},
    {"m32int", classes::m32int},
    {"m32real", classes::m32real},
    {"m16_16", classes::m16_16},
    {"m48", classes::m48},
    {"m16_32", classes::m16_32},
    {"m64", classes::m64},
    {"m64int", classes::m64int},
    {"m64real", classes::m64real},
    {"m80", classes::m80},
    {"m80dec", classes::m80dec},
    {"m80real", classes::m80real},
    {"m128", classes::m128},
    {"m28byte", classes::m28byte},
    {"m108byte", classes::m108byte},
    {"m512byte", classes::m512byte},
    {"disp", classes::disp},
    {"moff8", classes::moff8},
    {"moff16", classes::moff16},
    {"moff32", classes::moff32},
    {"moff64", classes::moff64},
    {"r8", classes::r8},
    {"r16", classes::r16},
    {"r32", classes::r32},
    {"r64", classes::r64},
    {"r3264", classes::r3264},
    {"rm8", classes::rm8},
    {"rm16", classes::rm16},
    {"rm32", classes::rm32},
    {"rm64", classes::rm64},
    {"r32m8", classes::r32m8},
    {"r32m16", classes::r32m16},
    {"r64m16", classes::r64m16},
    {"mm", classes::mm},
    {"mm64", classes::mm64},
    {"xmm", classes::xmm},
    {"xmm16", classes::xmm16},
    {"xmm32", classes::xmm32},
    {"xmm64", classes::xmm64},
    {"xmm128", classes::xmm128},
    {"fpr", classes::fpr},
    {"ST", classes::ST},
    {"ST_i", classes::ST_i},
    {"SegReg", classes::SegReg},
    {"CtlReg", classes::CtlReg},
    {"DbgReg", classes::DbgReg},
    {"AL", classes::AL},
    {"AX", classes::AX},
    {"EAX", classes::EAX},
    {"RAX", classes::RAX},
    {"CL", classes::CL},
    {"CX", classes::CX},
    {"ECX", classes::ECX},
    {"DX", classes::DX},
    {"FS", classes::FS},
    {"GS", classes::GS},
    {"XMM0", classes::XMM0},
    {"imm", classes::imm},
    {"imm8", classes::imm8},
    {"simm8", classes::simm8},
    {"imm16", classes::imm16},
    {"imm32_", classes::imm32_},
    {"simm32", classes::simm32},
    {"imm64", classes::imm64},
    {"rel", classes::rel},
    {"branch", classes::branch},
    {"1", classes::one},
    {"3", classes::three},
};

struct OperandRule {
    OperandClass classes[4] = {};
    int count = 0;
};

OperandClass OperandClassNamed(const char* name, std::size_t length) {
    for (const NamedOperandClass& c : kNamedOperandClasses)
        if (std::strlen(c.name) == length && std::strncmp(c.name, name, length) == 0) return c.test;
    return nullptr;
}

// The tuples are read once; a name that is no class is a fault of the table and stops the program
// at its first statement rather than matching wrongly.
const OperandRule* OperandRules() {
    static const OperandRule* rules = [] {
        static OperandRule table[kOperandRuleCount];
        for (int n = 0; n < kOperandRuleCount; ++n) {
            const char* text = kOperandRuleClasses[n];
            while (*text) {
                std::size_t length = std::strcspn(text, ",");
                OperandClass test = OperandClassNamed(text, length);
                if (!test || table[n].count == 4) std::abort();
                table[n].classes[table[n].count++] = test;
                text += length;
                if (*text == ',') ++text;
            }
        }
        return table;
    }();
    return rules;
}

}  // namespace

bool operant_rule(int n) {
    reset_operant();
    if (n == kNoOperandRule) return are_no_operants();
    if (n < 0 || n >= kOperandRuleCount) return false;
    const OperandRule& rule = OperandRules()[n];
    for (int k = 0; k < rule.count; ++k) {
        if (k > 0 && !next_operant()) return false;
        if (!rule.classes[k]()) return false;
    }
    return is_last_operant();
}

int operand_rule_number(const char* classes) {
    for (int n = 0; n < kOperandRuleCount; ++n)
        if (std::strcmp(kOperandRuleClasses[n], classes) == 0) return n;
    return -1;
}

}  // namespace CHASM64
