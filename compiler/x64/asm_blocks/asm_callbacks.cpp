// The routines the assembler hands its output to: labels, code bytes, references, jumps,
// alignment and the frame directives become blocks of the asm statement node being built.

#include <cstring>

#include "asm_blocks.h"
#ifdef QX_TARGET_X86
#include "assembler_interface.h"
#else
#include "assembler_callbacks.h"
#endif

namespace asm_blocks {
// The lookup routine (asm_operand_names.cpp) and the table handed to the assembler (asm_callbacks.cpp).
#ifdef QX_TARGET_X86
std::int32_t AsmLookup(CHASM::LookupRecord* record, const char* name);
// A const object at namespace scope is local to its file unless it was first declared extern. This
// declaration gives the table defined at the end of the file external linkage, so its definition
// must stay below it.
extern const CHASM::AsmCallbacks callBlk;
#else
std::int32_t AsmLookup(const char* name, CHASM64::LookupRecord* record);
extern const CHASM64::AsmCallbacks callBlk;
#endif
}  // namespace asm_blocks
#include "diagnostics.h"
#include "memory.h"
#include "name_hash.h"
#include "scanner_state.h"
#include "statement_parser.h"
#include "symbol.h"
#include "symbol_table.h"
#include "temporaries.h"
#include "tree_nodes.h"
#include "type_records.h"

namespace asm_blocks {

namespace {

constexpr std::int32_t kMsgAsmSyntax = ErrId(187);       // E2105
constexpr std::int32_t kMsgLabelExpected = ErrId(113);   // E2031
constexpr std::int32_t kMsgLabelRedefined = ErrId(155);  // E2073
constexpr std::int32_t kMsgLoopOutOfRange = ErrId(202);  // E2120
// For label symbols the used flag means that the label's place in the code is known. AsmLabel sets
// it at the definition and tests it there to find a second one.
constexpr std::uint8_t kLabelDefined = kSymFlagUsed;

// CalleeName copies up to the first character this refuses. The at sign counts, so a local label
// such as @loop stays whole; a dot does not, so of Rec.Field only Rec is taken.
bool WordCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '@';
}

// Bytes gather in dataBuf until another kind of block needs its place after them. With 255 held,
// the next byte first closes the block and starts a new one, since both dataLen and the block's
// count are single bytes.
void HoldByte(std::uint8_t b) {
    if (dataLen == kAsmBlkMaxBytes) FlushByteBlk();
    dataBuf[dataLen++] = b;
}

// The held bytes must go into the chain first: EmitReference writes the field at the code offset
// reached when it comes to this block, so a late flush would put the opcode behind its own field.
void AddReference(std::uint8_t cls, Symbol* symbol, std::int64_t addend, std::uint8_t width) {
    FlushByteBlk();
    AsmBlk* block = NewAsmBlk(kAsmBlkReference);
    block->reference.symbol = symbol;
    block->reference.addend = addend;
    block->reference.cls = cls;
    block->reference.width = width;
    AttachAsmBlk(block);
}

// Serves the kinds that carry one number. They too keep their place among the bytes, which matters
// for an alignment: it pads from the offset reached there.
void AddValueBlock(std::uint8_t kind, std::int32_t value) {
    FlushByteBlk();
    AsmBlk* block = NewAsmBlk(kind);
    block->value = value;
    AttachAsmBlk(block);
}

#ifdef QX_TARGET_X86
// A label of a label section is a statement of the routine: the asm statement node ends before it.
bool IsStatementLabel(const Symbol* label) { return label->name[0] != '@'; }
#endif

// The lookup gets no context, so an unknown name starting with @ comes back as a fresh local
// label, and the same routine serves labels already mentioned by a forward jump. A name of another
// kind is reported and adds no block.
std::int32_t AsmLabel(const char* name) {
    char buffer[256];
    Symbol* label = AsmSymLookup(CalleeName(name, buffer), nullptr);
    if (label->kind != kSymLabel) {
        Error(kMsgLabelExpected);
        return 0;
    }
#ifdef QX_TARGET_X86
    if (IsStatementLabel(label)) {
        // The blocks gathered so far must become a statement before the label is appended to
        // asmStmtList, or the label would stand ahead of code that precedes it.
        FlushAsmBlk();
        asmStmtList = StmtConcat(asmStmtList, MakeLabel(label, blockLine));
        return 0;
    }
#endif
    // The flag, not the symbol's presence, tells a definition: a forward jump has already made the
    // symbol, with the flag clear.
    if (label->flags & kLabelDefined) Error(kMsgLabelRedefined, label->name);
    label->flags |= kLabelDefined;
    FlushByteBlk();
    AsmBlk* block = NewAsmBlk(kAsmBlkLabel);
    block->label = label;
    AttachAsmBlk(block);
    return 0;
}

std::int32_t AsmByte(std::uint8_t b) {
    HoldByte(b);
    return 0;
}

// A branch to a routine is written now, in its near form, with a reference for its field; one to
// a label is left to the code generator, which chooses its size.
void Jump(std::uint8_t opcode, Symbol* target, std::int32_t addend) {
    if (IsDeclaredRoutineKind(target->kind)) {
        if (opcode >= 0x70 && opcode <= 0x7F) {
            HoldByte(0x0F);
            // The near conditional form is 0x0F and the short opcode plus 0x10: 0x74 becomes 0x0F
            // 0x84.
            HoldByte(static_cast<std::uint8_t>(0x80 + (opcode - 0x70)));
        } else if (opcode == kShortJmp) {
            HoldByte(0xE9);
        } else {
            // The count-register branches have no near form, and the distance to a routine is not
            // known here, so they cannot have one as target.
            Error(kMsgLoopOutOfRange);
            return;
        }
        AddReference(0 /* FC_SELF */, target, addend, 4);
        return;
    }
    if (target->kind != kSymLabel) {
        Error(kMsgLabelExpected);
        return;
    }
#ifdef QX_TARGET_X86
    // Only the unconditional jump becomes a goto statement. A conditional one to the same label
    // stays a jump block within the asm statement.
    if (opcode == kShortJmp && IsStatementLabel(target)) {
        FlushAsmBlk();
        asmStmtList = StmtConcat(asmStmtList, MakeGoto(target, blockLine));
        return;
    }
#endif
    FlushByteBlk();
    AsmBlk* block = NewAsmBlk(kAsmBlkJump);
    // The addend is not kept: it counts only for a routine, where it goes into the reference.
    block->jump.target = target;
    block->jump.opcode = opcode;
    AttachAsmBlk(block);
}

// The bytes go out in the order the processor reads them: the wait, the escape, the opcode. A zero
// wait or escape leaves its byte out.
std::int32_t AsmFloat(std::uint8_t opcode, std::uint8_t escape, std::int32_t wait) {
    if (wait) HoldByte(0x9B);
    if (escape) HoldByte(escape);
    HoldByte(opcode);
    return 0;
}

std::int32_t AsmAlign(std::int32_t n) {
    AddValueBlock(kAsmBlkAlign, n);
    return 0;
}

std::int32_t AsmStack(std::int32_t n) {
    AddValueBlock(kAsmBlkStack, n);
    return 0;
}

std::int32_t AsmPush(std::int32_t reg) {
    AddValueBlock(kAsmBlkPush, reg);
    return 0;
}

constexpr std::int32_t kDirectiveParams = 2;

// The block is read by CalcStack, which lays the frame out once, at the first operand that names a
// variable in the frame. A directive counts only if its block is in the chain by then.
std::int32_t AsmPrologue(std::int32_t directive, std::int32_t value) {
    FlushByteBlk();
    AsmBlk* block = NewAsmBlk(kAsmBlkFrame);
    block->frame.directive = static_cast<std::uint8_t>(directive);
    block->frame.value = value;
    AttachAsmBlk(block);
    // The symbol is made once. A further .PARAMS adds its block, from which CalcStack takes the
    // largest count, but keeps the same symbol.
    if (directive == kDirectiveParams && !paramsSymbol) {
        static const char kName[] = "@PARAMS";
        // The size includes the closing NUL: 7 characters and 1 make 8 bytes behind the fixed
        // part. Only the fixed part is cleared, as the copy fills the rest.
        Symbol* s = SymExprAlloc(kSymFixedSize + static_cast<std::int32_t>(sizeof kName));
        std::memset(static_cast<void*>(s), 0, static_cast<std::size_t>(kSymFixedSize));
        std::memcpy(s->name, kName, sizeof kName);
        s->kind = kSymVar;
        s->hash = HashName(kName);
        // The level is at least 1, because Variable takes a symbol of level 0 or below for a
        // global.
        s->level = static_cast<std::int8_t>(decLevel > 0 ? decLevel : 1);
        s->type = NewVoidType(0);
        s->version = static_cast<std::uint32_t>(scannerState.line);
        // Addressable, without a slot of its own: it names the outgoing parameter area.
        s->flags |= kSymFlagAddressTaken | kSymFlagFrameSlot;
        paramsSymbol = s;
    }
    return 0;
}

#ifdef QX_TARGET_X86
std::int32_t AsmFixup32(std::int32_t low, std::int32_t high, void* symbol, std::int32_t cls) {
    if (cls != CHASM::FC_SELF && cls != CHASM::FC_LONG) {
        Error(kMsgAsmSyntax);
        return 0;
    }
    // The low half is made unsigned before it is widened, or its sign would overwrite the high
    // half: low 0xFFFFFFFC with high 0 gives 4294967292, and only with high -1 does it give -4.
    std::int64_t addend = static_cast<std::int64_t>(static_cast<std::uint64_t>(static_cast<std::uint32_t>(high)) << 32 |
                                                    static_cast<std::uint32_t>(low));
    AddReference(static_cast<std::uint8_t>(cls), static_cast<Symbol*>(symbol), addend, 4);
    return 0;
}

std::int32_t AsmJump32(std::int32_t offset, void* target, std::uint8_t opcode) {
    Jump(opcode, static_cast<Symbol*>(target), offset);
    return 0;
}
#else
std::int32_t AsmFixup64(std::int32_t cls, void* symbol, std::int64_t addend, std::int32_t width) {
    if (cls < 0 || cls > 2) {
        Error(kMsgAsmSyntax);
        return 0;
    }
    AddReference(static_cast<std::uint8_t>(cls), static_cast<Symbol*>(symbol), addend, width == 8 ? 8 : 4);
    return 0;
}

std::int32_t AsmJump64(std::int8_t opcode, void* target, std::int32_t addend) {
    // The opcode arrives signed, so 0xEB comes as -21. Without the cast back to 235, Jump's
    // comparisons with 0x70, 0x7F and kShortJmp would all miss.
    Jump(static_cast<std::uint8_t>(opcode), static_cast<Symbol*>(target), addend);
    return 0;
}
#endif

}  // namespace

const char* CalleeName(const char* name, char* buffer) {
    // The buffer's last place is kept for the NUL, so a longer name is cut to 255 characters.
    const char* p = name + 1;
    int n = 0;
    while (n < 255 && WordCharacter(p[n])) {
        buffer[n] = p[n];
        ++n;
    }
    buffer[n] = 0;
    return buffer;
}

#ifdef QX_TARGET_X86
// Some members of the x86 table are plain pointers, to which a function pointer does not convert
// by itself.
template <typename F>
void* Slot(F f) {
    return reinterpret_cast<void*>(f);
}
// The entries are matched to the table's members by position alone, so their order must follow the
// declaration of AsmCallbacks.
const CHASM::AsmCallbacks callBlk = {AsmLookup,      AsmLabel, AsmByte,        AsmFixup32,    AsmJump32,
                                     Slot(AsmFloat), AsmAlign, Slot(AsmStack), Slot(AsmPush), Slot(AsmPrologue)};
#else
const CHASM64::AsmCallbacks callBlk = {AsmLookup, AsmLabel, AsmByte,  AsmFixup64, AsmJump64,
                                       AsmFloat,  AsmAlign, AsmStack, AsmPush,    AsmPrologue};
#endif

}  // namespace asm_blocks
