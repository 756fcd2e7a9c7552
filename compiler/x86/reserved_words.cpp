/*
 * Supplies the assembler's reserved words and turns register tokens into register descriptions.
 * One table maps each spelling to a token code and is copied once into the shared reserved_words
 * table by initialize_tokens. A second table, indexed by the token's distance from T_AL, gives
 * register_of_token the number, size and class of a register word. The two tables meet only
 * through the token codes, so the numbering of T_AL to T_DR7 has to agree with both. x87_register
 * builds its result without either table.
 */
#include "registers.h"
#include "symbol_tables.h"
#include "token_codes.h"

namespace CHASM {

namespace {

struct ReservedWordsEntry {
    const char* word;
    // Not unique: REPE and REPZ share T_REPE, REPNE and REPNZ share T_REPNE, and DQWORD and OWORD
    // share T_DQWORD, so a token does not lead back to one spelling.
    std::uint8_t token;
    // True for LOCK and the REP family only, the words written in front of another instruction.
    bool prefix;
};

// MM1 to MM7 and XMM1 to XMM7 are computed from T_MM0 and T_XMM0, so the seven codes after each of
// these two must stay reserved for them.
constexpr ReservedWordsEntry kReservedWords[] = {
    {"AL", T_AL, false},
    {"AH", T_AH, false},
    {"AX", T_AX, false},
    {"EAX", T_EAX, false},
    {"BL", T_BL, false},
    {"BH", T_BH, false},
    {"BX", T_BX, false},
    {"EBX", T_EBX, false},
    {"CL", T_CL, false},
    {"CH", T_CH, false},
    {"CX", T_CX, false},
    {"ECX", T_ECX, false},
    {"DL", T_DL, false},
    {"DH", T_DH, false},
    {"DX", T_DX, false},
    {"EDX", T_EDX, false},
    {"SP", T_SP, false},
    {"ESP", T_ESP, false},
    {"BP", T_BP, false},
    {"EBP", T_EBP, false},
    {"SI", T_SI, false},
    {"ESI", T_ESI, false},
    {"DI", T_DI, false},
    {"EDI", T_EDI, false},
    {"CS", T_CS, false},
    {"DS", T_DS, false},
    {"ES", T_ES, false},
    {"FS", T_FS, false},
    {"GS", T_GS, false},
    {"SS", T_SS, false},
    {"ST", T_ST, false},
    {"MM0", T_MM0, false},
    {"MM1", T_MM0 + 1, false},
    {"MM2", T_MM0 + 2, false},
    {"MM3", T_MM0 + 3, false},
    {"MM4", T_MM0 + 4, false},
    {"MM5", T_MM0 + 5, false},
    {"MM6", T_MM0 + 6, false},
    {"MM7", T_MM0 + 7, false},
    {"XMM0", T_XMM0, false},
    {"XMM1", T_XMM0 + 1, false},
    {"XMM2", T_XMM0 + 2, false},
    {"XMM3", T_XMM0 + 3, false},
    {"XMM4", T_XMM0 + 4, false},
    {"XMM5", T_XMM0 + 5, false},
    {"XMM6", T_XMM0 + 6, false},
    {"XMM7", T_XMM0 + 7, false},
    {"CR0", T_CR0, false},
    {"CR2", T_CR2, false},
    {"CR3", T_CR3, false},
    {"CR4", T_CR4, false},
    {"DR0", T_DR0, false},
    {"DR1", T_DR1, false},
    {"DR2", T_DR2, false},
    {"DR3", T_DR3, false},
    {"DR6", T_DR6, false},
    {"DR7", T_DR7, false},
    {"OFFSET", T_OFFSET, false},
    {"BYTE", T_BYTE, false},
    {"WORD", T_WORD, false},
    {"DWORD", T_DWORD, false},
    {"FWORD", T_FWORD, false},
    {"QWORD", T_QWORD, false},
    {"TWORD", T_TWORD, false},
    {"TBYTE", T_TBYTE, false},
    {"DQWORD", T_DQWORD, false},
    {"OWORD", T_DQWORD, false},
    {"PTR", T_PTR, false},
    {"HIGH", T_HIGH, false},
    {"LOW", T_LOW, false},
    {"SMALL", T_SMALL, false},
    {"LARGE", T_LARGE, false},
    {"SEG", T_SEG, false},
    {"TYPE", T_TYPE, false},
    {"MOD", T_MOD, false},
    {"SHL", T_SHL, false},
    {"SHR", T_SHR, false},
    {"OR", T_OR, false},
    {"XOR", T_XOR, false},
    {"AND", T_AND, false},
    {"NOT", T_NOT, false},
    {"DB", T_DB, false},
    {"DW", T_DW, false},
    {"DD", T_DD, false},
    {"DQ", T_DQ, false},
    {"LOCK", T_LOCK, true},
    {"REP", T_REP, true},
    {"REPE", T_REPE, true},
    {"REPZ", T_REPE, true},
    {"REPNE", T_REPNE, true},
    {"REPNZ", T_REPNE, true},
    {"VMTOFFSET", T_VMTOFFSET, false},
    {"DMTINDEX", T_DMTINDEX, false},
    {"ALIGN", T_ALIGN, false},
};

// Number, size in bits and class of every register word, indexed from T_AL.
struct ReservedRegisterShape {
    // Identifies a register only together with size and class: number 4 is AH at 8 bits, SP at 16,
    // ESP at 32, and FS in the segment class.
    std::uint8_t num;
    std::int16_t size;
    RegisterClass cls;
};

// Rows follow token order, not hardware numbers: the B group comes second although its number is
// 3. CR1, DR4 and DR5 have no row, so the row after CR0 is CR2, with number 2.
constexpr ReservedRegisterShape kReservedRegisterShapes[] = {
    {0, 8, RC_GENERAL},  {4, 8, RC_GENERAL},  {0, 16, RC_GENERAL}, {0, 32, RC_GENERAL},  // A
    {3, 8, RC_GENERAL},  {7, 8, RC_GENERAL},  {3, 16, RC_GENERAL}, {3, 32, RC_GENERAL},  // B
    {1, 8, RC_GENERAL},  {5, 8, RC_GENERAL},  {1, 16, RC_GENERAL}, {1, 32, RC_GENERAL},  // C
    {2, 8, RC_GENERAL},  {6, 8, RC_GENERAL},  {2, 16, RC_GENERAL}, {2, 32, RC_GENERAL},  // D
    {4, 16, RC_GENERAL}, {4, 32, RC_GENERAL}, {5, 16, RC_GENERAL}, {5, 32, RC_GENERAL},  // SP BP
    {6, 16, RC_GENERAL}, {6, 32, RC_GENERAL}, {7, 16, RC_GENERAL}, {7, 32, RC_GENERAL},  // SI DI
    {1, 16, RC_SEGMENT}, {3, 16, RC_SEGMENT}, {0, 16, RC_SEGMENT}, {4, 16, RC_SEGMENT},  // CS DS ES FS
    {5, 16, RC_SEGMENT}, {2, 16, RC_SEGMENT},                                            // GS SS
    {0, 80, RC_X87},                                                                     // ST
    {0, 64, RC_MMX},     {1, 64, RC_MMX},     {2, 64, RC_MMX},     {3, 64, RC_MMX},     {4, 64, RC_MMX},
    {5, 64, RC_MMX},     {6, 64, RC_MMX},     {7, 64, RC_MMX},     {0, 128, RC_XMM},    {1, 128, RC_XMM},
    {2, 128, RC_XMM},    {3, 128, RC_XMM},    {4, 128, RC_XMM},    {5, 128, RC_XMM},    {6, 128, RC_XMM},
    {7, 128, RC_XMM},    {0, 32, RC_CONTROL}, {2, 32, RC_CONTROL}, {3, 32, RC_CONTROL}, {4, 32, RC_CONTROL},
    {0, 32, RC_DEBUG},   {1, 32, RC_DEBUG},   {2, 32, RC_DEBUG},   {3, 32, RC_DEBUG},   {6, 32, RC_DEBUG},
    {7, 32, RC_DEBUG},
};
// Catches a register token added or removed without its row: the 57 rows must span T_AL to T_DR7.
// It checks the count only, so two swapped rows would still compile.
static_assert(sizeof kReservedRegisterShapes / sizeof kReservedRegisterShapes[0] == T_DR7 - T_AL + 1);

}  // namespace

// The token must lie from T_AL to T_DR7, as it becomes an array index without a check. For T_AH,
// one past T_AL, row 1 gives number 4, 8 bits, general class.
Register register_of_token(std::uint8_t token) {
    const ReservedRegisterShape& shape = kReservedRegisterShapes[token - T_AL];
    Register r;
    r.size = shape.size;
    r.num = shape.num;
    r.token = token;
    r.cls = shape.cls;
    return r;
}

// Describes stack register n, which has no reserved word of its own; only plain ST is in the
// table. The token is therefore not set here, unlike in register_of_token.
Register x87_register(std::uint8_t n) {
    Register r;
    r.size = 80;
    r.num = n;
    r.cls = RC_X87;
    return r;
}

void initialize_tokens() {
    // Makes repeated calls harmless, but any entry counts as filled: a word added elsewhere before
    // the first call would keep this whole table out.
    if (!reserved_words.empty()) return;
    for (const ReservedWordsEntry& w : kReservedWords) reserved_words.add(new TokenSym(w.word, w.token, w.prefix));
}

}  // namespace CHASM
