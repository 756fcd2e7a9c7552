// Register pseudo-variables.

#include "debugger_registers.h"

#include <cstring>

#include "diagnostics.h"
#include "expression_evaluation.h"
#include "name_hash.h"
#include "symbol.h"
#include "type_records.h"

namespace {

constexpr std::uint32_t Desc(std::uint32_t code, std::uint32_t number) { return code << 16 | number; }

// The flag bytes a register pseudo-variable carries.
constexpr std::uint8_t kRegisterSymFlags = 1;
constexpr std::uint8_t kRegisterSymExtraFlags = 11;

// Records for the register types when the symbol tables have not made their own: copies of the
// standard integer types of the same size, so that values print as those do.
TypeRecord madeRegisterTypes[4];

TypeRecord* MadeRegisterType(TypeRecord*& slot, int index, int stdSlot) {
    if (!slot) {
        if (stdTypTab[kStdPointer].form != kFormPointer) InitStdTypeTab(stdTypTab);
        std::memcpy(static_cast<void*>(&madeRegisterTypes[index]), &stdTypTab[stdSlot], sizeof(TypeRecord));
        slot = &madeRegisterTypes[index];
    }
    return slot;
}

}  // namespace

#ifndef QX_TARGET_X86

const RegisterName kRegisterNames[] = {
    {"al", Desc(1, 0), 8},         {"cl", Desc(2, 1), 8},        {"dl", Desc(3, 2), 8},      {"bl", Desc(4, 3), 8},
    {"spl", Desc(13, 4), 8},       {"bpl", Desc(14, 5), 8},      {"sil", Desc(15, 6), 8},    {"dil", Desc(16, 7), 8},
    {"r8l", Desc(81, 8), 8},       {"r9l", Desc(82, 9), 8},      {"r10l", Desc(83, 10), 8},  {"r11l", Desc(84, 11), 8},
    {"r12l", Desc(85, 12), 8},     {"r13l", Desc(86, 13), 8},    {"r14l", Desc(87, 14), 8},  {"r15l", Desc(88, 15), 8},
    {"r8b", Desc(81, 8), 8},       {"r9b", Desc(82, 9), 8},      {"r10b", Desc(83, 10), 8},  {"r11b", Desc(84, 11), 8},
    {"r12b", Desc(85, 12), 8},     {"r13b", Desc(86, 13), 8},    {"r14b", Desc(87, 14), 8},  {"r15b", Desc(88, 15), 8},
    {"ah", Desc(5, 598), 8},       {"ch", Desc(6, 599), 8},      {"dh", Desc(7, 600), 8},    {"bh", Desc(8, 601), 8},
    {"ax", Desc(9, 0), 16},        {"cx", Desc(10, 1), 16},      {"dx", Desc(11, 2), 16},    {"bx", Desc(12, 3), 16},
    {"sp", Desc(13, 4), 16},       {"bp", Desc(14, 5), 16},      {"si", Desc(15, 6), 16},    {"di", Desc(16, 7), 16},
    {"r8w", Desc(73, 8), 16},      {"r9w", Desc(74, 9), 16},     {"r10w", Desc(75, 10), 16}, {"r11w", Desc(76, 11), 16},
    {"r12w", Desc(77, 12), 16},    {"r13w", Desc(78, 13), 16},   {"r14w", Desc(79, 14), 16}, {"r15w", Desc(80, 15), 16},
    {"eax", Desc(17, 0), 32},      {"ecx", Desc(18, 1), 32},     {"edx", Desc(19, 2), 32},   {"ebx", Desc(20, 3), 32},
    {"esp", Desc(21, 4), 32},      {"ebp", Desc(22, 5), 32},     {"esi", Desc(23, 6), 32},   {"edi", Desc(24, 7), 32},
    {"r8d", Desc(65, 8), 32},      {"r9d", Desc(66, 9), 32},     {"r10d", Desc(67, 10), 32}, {"r11d", Desc(68, 11), 32},
    {"r12d", Desc(69, 12), 32},    {"r13d", Desc(70, 13), 32},   {"r14d", Desc(71, 14), 32}, {"r15d", Desc(72, 15), 32},
    {"rax", Desc(49, 0), 64},      {"rcx", Desc(50, 1), 64},     {"rdx", Desc(51, 2), 64},   {"rbx", Desc(52, 3), 64},
    {"rsp", Desc(53, 4), 64},      {"rbp", Desc(54, 5), 64},     {"rsi", Desc(55, 6), 64},   {"rdi", Desc(56, 7), 64},
    {"r8", Desc(57, 8), 64},       {"r9", Desc(58, 9), 64},      {"r10", Desc(59, 10), 64},  {"r11", Desc(60, 11), 64},
    {"r12", Desc(61, 12), 64},     {"r13", Desc(62, 13), 64},    {"r14", Desc(63, 14), 64},  {"r15", Desc(64, 15), 64},
    {"xmm0", Desc(0, 16), 64},     {"xmm1", Desc(0, 17), 64},    {"xmm2", Desc(0, 18), 64},  {"xmm3", Desc(0, 19), 64},
    {"xmm4", Desc(0, 20), 64},     {"xmm5", Desc(0, 21), 64},    {"xmm6", Desc(0, 22), 64},  {"xmm7", Desc(0, 23), 64},
    {"xmm8", Desc(0, 24), 64},     {"xmm9", Desc(0, 25), 64},    {"xmm10", Desc(0, 26), 64}, {"xmm11", Desc(0, 27), 64},
    {"xmm12", Desc(0, 28), 64},    {"xmm13", Desc(0, 29), 64},   {"xmm14", Desc(0, 30), 64}, {"xmm15", Desc(0, 31), 64},
    {"eflags", Desc(48, 603), 32}, {"rflags", Desc(0, 603), 64}, {"rip", Desc(89, 604), 64},
};

#else

// The x86 engine numbers its registers eax 0, edx 1, ecx 2, ebx 3, esi 4, edi 5, ebp 6, esp 7.
const RegisterName kRegisterNames[] = {
    {"al", Desc(1, 0), 8},         {"cl", Desc(2, 2), 8},      {"dl", Desc(3, 1), 8},      {"bl", Desc(4, 3), 8},
    {"ah", Desc(5, 114), 8},       {"ch", Desc(6, 115), 8},    {"dh", Desc(7, 116), 8},    {"bh", Desc(8, 117), 8},
    {"ax", Desc(9, 0), 16},        {"cx", Desc(10, 2), 16},    {"dx", Desc(11, 1), 16},    {"bx", Desc(12, 3), 16},
    {"si", Desc(15, 4), 16},       {"di", Desc(16, 5), 16},    {"eax", Desc(17, 0), 32},   {"ecx", Desc(18, 2), 32},
    {"edx", Desc(19, 1), 32},      {"ebx", Desc(20, 3), 32},   {"esp", Desc(21, 7), 32},   {"ebp", Desc(22, 6), 32},
    {"esi", Desc(23, 4), 32},      {"edi", Desc(24, 5), 32},   {"bp", Desc(14, 6), 16},    {"sp", Desc(13, 7), 16},
    {"eflags", Desc(32, 110), 32}, {"efl", Desc(32, 110), 32}, {"eip", Desc(33, 124), 32},
};

#endif

const int kRegisterNameCount = static_cast<int>(sizeof kRegisterNames / sizeof kRegisterNames[0]);

TypeRecord* RegisterTypeOfWidth(int width) {
    switch (width) {
        case 8: return MadeRegisterType(regType8, 0, kStdShortInt);
        case 16: return MadeRegisterType(regType16, 1, kStdSmallInt);
        case 32: return MadeRegisterType(regType32, 2, kStdInteger);
#ifndef QX_TARGET_X86
        case 64: return MadeRegisterType(regType64, 3, kStdInt64);
        default: InternalError("DB", kDbRegisterWidth);
#else
        default: InternalError("DB", kDbRegisterWidthX86);
#endif
    }
}

Symbol* SearchRegisters(const char* name) {
    for (int i = 0; i < kRegisterNameCount; ++i) {
        const RegisterName& r = kRegisterNames[i];
        if (NameCmp(r.name, name) != 0) continue;
        auto length = static_cast<std::int32_t>(std::strlen(r.name));
        Symbol* s = SymExprAlloc(kSymFixedSize + length + 1);
        std::memset(static_cast<void*>(s), 0, static_cast<std::size_t>(kSymFixedSize));
        s->kind = kSymVar;
        s->flags = kRegisterSymFlags;
        s->extraFlags = kRegisterSymExtraFlags;
        s->hash = 0;
        s->level = 0;
        // The record has one word for a variable's address and value: it holds the descriptor,
        // whose low half names the register wherever the symbol is located.
        s->value = r.descriptor;
        s->type = RegisterTypeOfWidth(r.width);
        std::memcpy(s->name, r.name, static_cast<std::size_t>(length) + 1);
        return s;
    }
    return nullptr;
}
