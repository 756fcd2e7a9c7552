#pragma once
// Assembler bodies of routines: the asm statement node and the chain of blocks it holds, the
// state kept while one body is read (in asm_block_parser.cpp), and the entry points the parser of
// routine bodies, the statement parser of the x86 build and the code generators call. Both
// targets build these files; the statements themselves go to the target's own assembler.

#include <cstdint>

#include "symbol.h"

struct Node;

// What the assembler produced for a body, in the order produced.
enum AsmBlkKind : std::uint8_t {
    kAsmBlkBytes = 0,
    kAsmBlkJump = 1,
    kAsmBlkLabel = 2,
    kAsmBlkReference = 3,
    kAsmBlkAlign = 4,
    kAsmBlkStack = 5,
    kAsmBlkPush = 6,
    kAsmBlkFrame = 7,
};

constexpr int kAsmBlkMaxBytes = 255;
// The opcode of the short JMP a jump block carries.
constexpr std::uint8_t kShortJmp = 0xEB;

struct AsmBlk {
    std::uint8_t kind;
    std::int32_t line;       // the source line current when the block was made
    std::uint32_t modified;  // the registers the body had written by then
    AsmBlk* next;
    union {
        struct {
            std::uint8_t count;
            std::uint8_t bytes[kAsmBlkMaxBytes];
        } code;
        struct {
            Symbol* target;
            std::uint8_t opcode;  // the short form: 0x70 to 0x7F, 0xEB, 0xE0 to 0xE3
        } jump;
        Symbol* label;
        struct {
            Symbol* symbol;
            std::int64_t addend;
            std::uint8_t cls;    // FC_SELF or FC_LONG
            std::uint8_t width;  // bytes of the field: 4, or 8 for the x64 assembler's 64-bit fields
        } reference;
        std::int32_t value;  // alignment, stack amount, register number
        struct {
            std::uint8_t directive;  // 0 .PUSHNV, 1 .SAVENV, 2 .PARAMS, 3 .NOFRAME
            std::int32_t value;
        } frame;
    };
};

// The asm statement node: a statement of this kind whose first operand is the block chain, its
// second the routine the body belongs to (the references to its labels are made to the routine).
constexpr std::uint8_t kNodeAsmStmt = 194;
// Registers the node's code writes, in its register flags.
enum : std::uint16_t {
    kAsmWritesAX = 0x400,
    kAsmWritesDX = 0x800,
    kAsmWritesCX = 0x1000,
    kAsmWritesBX = 0x2000,
    kAsmWritesSI = 0x4000,
    kAsmWritesDI = 0x8000,
};
AsmBlk* AsmNodeBlocks(const Node* node);
std::uint16_t AsmNodeRegisterFlags(const Node* node);

// Frame layout of an x64 asm body, from its frame directives.
struct AsmStackCalc {
    std::int32_t computed;
    std::int32_t pushedCount;
    std::uint32_t pushedMask;
    std::int32_t savedXmmCount;
    std::uint32_t savedXmmMask;
    std::int32_t localSize;
    std::int32_t paramAreaSize;
    std::int32_t paramCount;
    std::int32_t frameSize;
    std::int32_t noFrame;
};

// ---- entry points ----------------------------------------------------------------------------

// At the token ASM: the body's statements up to its END (left current), as one asm statement
// node; in the x86 build a jump to, or a definition of, a label of a label section splits it.
Node* ParseAsmBlock();
// Before ParseAsmBlock of a routine's body: parameters that arrive in registers stay there,
// locals live in memory.
void AllocateAsmLocals();
// The code generator's operation for an asm statement node: its blocks into the emission buffer.
void EmitAsm(Node* node);

// ---- shared by the files of this folder -------------------------------------------------------

namespace asm_blocks {

extern AsmBlk* asmBlkList;
extern AsmBlk** asmBlkLink;
extern std::uint8_t dataLen;
extern std::uint8_t dataBuf[256];
extern Symbol* localLabelList;
extern Symbol* paramsSymbol;
extern Node* asmStmtList;
extern std::uint32_t regsModif;
extern AsmStackCalc stackCalc;
extern std::int32_t blockLine;  // the line of the statement being assembled
extern bool amongStatements;    // the block stands among a body's statements, not for the body

AsmBlk* NewAsmBlk(std::uint8_t kind);
void AttachAsmBlk(AsmBlk* block);
void FlushByteBlk();
void FlushAsmBlk();
void ForgetLocalLabels();

// The name handed to a callback, one character before the name proper, as a NUL-terminated
// copy in the buffer (256 bytes).
const char* CalleeName(const char* name, char* buffer);
Symbol* AsmSymLookup(const char* name, Symbol* context);
std::int64_t AsmGetConst(Symbol* constant);
void CalcStack();
// A compiler register number (0 to 31) as the machine's.
std::int32_t X64RegMap(std::int32_t reg);
// The line an asm label or @PARAMS was declared on, kept in the symbol's version word (labels of
// the expression arena never reach a unit file, whose fingerprint it is otherwise).
inline std::int32_t AsmDeclLine(const Symbol* s) { return static_cast<std::int32_t>(s->version); }
// The routine whose body is read.
Symbol* AsmRoutine();

}  // namespace asm_blocks
