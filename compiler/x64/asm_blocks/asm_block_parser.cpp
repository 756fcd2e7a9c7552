// Reading an asm body: each statement's text goes to the target's assembler with the callback
// table, its result becomes a message at the statement's line, and what the callbacks collected
// becomes the blocks of one asm statement node.

#include <cstring>

#include "asm_blocks.h"
#ifdef QX_TARGET_X86
#include "assemble_statement.h"
#else
#include "assembler_callbacks.h"
#endif

namespace asm_blocks {
// The lookup routine (asm_operand_names.cpp) and the table handed to the assembler (asm_callbacks.cpp).
#ifdef QX_TARGET_X86
std::int32_t AsmLookup(CHASM::LookupRecord* record, const char* name);
extern const CHASM::AsmCallbacks callBlk;
#else
std::int32_t AsmLookup(const char* name, CHASM64::LookupRecord* record);
extern const CHASM64::AsmCallbacks callBlk;
#endif
}  // namespace asm_blocks
#include "diagnostics.h"
#include "memory.h"
#include "multibyte_text.h"
#include "options.h"
#include "scanner.h"
#include "scanner_state.h"
#include "source_reader.h"
#include "symbol.h"
#include "symbol_table.h"
#include "tree_nodes.h"

namespace asm_blocks {

AsmBlk* asmBlkList = nullptr;
AsmBlk** asmBlkLink = &asmBlkList;
std::uint8_t dataLen = 0;
std::uint8_t dataBuf[256];
Symbol* localLabelList = nullptr;
Symbol* paramsSymbol = nullptr;
Node* asmStmtList = nullptr;
std::uint32_t regsModif = 0;
AsmStackCalc stackCalc{};
std::int32_t blockLine = 0;
bool amongStatements = false;

namespace {

constexpr int kWarnUnsafeCode = 47;                      // x1047 Unsafe code '%s'
constexpr std::int32_t kMsgAsmSyntax = ErrId(187);       // E2105, the first of the assembler's fifteen
constexpr std::int32_t kMsgAsm32BitFixup = ErrId(659);   // E2577
constexpr std::int32_t kMsgUndeclaredLabel = ErrId(85);  // E2003

// The message for an assembler result code (the negated result).
std::int32_t ResultMessage(std::int32_t code) {
    if (code >= 1 && code <= 15) return kMsgAsmSyntax + (code - 1) * 4;
#ifndef QX_TARGET_X86
    if (code == 18) return kMsgAsm32BitFixup;
#endif
    return kMsgAsmSyntax;
}

bool EndsBody(TokenCode code) { return code == tEnd || code == tEndOfFile || code == tTamblorPoint; }

void ResetState() {
    asmBlkList = nullptr;
    asmBlkLink = &asmBlkList;
    dataLen = 0;
    regsModif = 0;
    asmStmtList = nullptr;
    localLabelList = nullptr;
    paramsSymbol = nullptr;
    stackCalc = AsmStackCalc{};
}

// Assembles the text from p, n characters; returns the result and sets *stop to where the
// assembler stopped and *modified to the statement's registers.
std::int32_t Assemble(const char* p, std::int32_t n, const char** stop, std::uint32_t* modified) {
#ifdef QX_TARGET_X86
    CHASM::AsmStatement line{p, n, 0};
    std::int32_t result = CHASM::ASSEMBLE32(1, &line, &callBlk);
    *stop = line.text;
    *modified = line.modified;
#else
    CHASM64::AsmLine line{p, n, 0};
    std::int32_t result = CHASM64::ASSEMBLE64(&callBlk, &line, CHASM64::kAsmAllowAlign);
    *stop = line.text;
    *modified = static_cast<std::uint32_t>(line.modified);
#endif
    return result;
}

// One statement from the current token to the end of its line.
void AssembleStatement() {
    char* start = token.start;
    std::int32_t available = static_cast<std::int32_t>(scannerState.limit - start);
    const char* eol = FindEndOfLineForward(start, available);
    std::int32_t length = eol ? static_cast<std::int32_t>(eol - start) : available;
    std::uint32_t from = scannerState.codePage, to = scannerState.ansiCodePage;
    char* copy = from != to ? mbsntombs(start, length, from, to) : nullptr;
    const char* text = copy ? copy : start;
    std::int32_t textLength = copy ? static_cast<std::int32_t>(std::strlen(copy)) : length;
    blockLine = scannerState.line;
    const char* stop = text;
    std::uint32_t modified = 0;
    std::int32_t result = Assemble(text, textLength, &stop, &modified);
    FlushByteBlk();
    if (result == 0) regsModif |= modified;
    char* resume = start + (stop - text);
    if (copy) {
        resume = start + mbsntombslen(copy, static_cast<std::int32_t>(stop - copy), to, from);
        MemFree(copy);
    }
    if (result != 0) {
        std::int32_t line = scannerState.line;
        scannerState.cur = start;
        Scan();
        msgLineNum = line;
        Error(ResultMessage(-result));
        msgLineNum = 0;
        // "@@End" and "@End" are labels, not the body's end.
        TokenCode previous = tAsm;
        while (!(EndsBody(token.code) && previous != tAt) && token.code != tSemicolon && scannerState.line == line) {
            previous = token.code;
            Scan();
        }
        return;
    }
    if (resume > token.start) scannerState.cur = resume;
    Scan();
}

}  // namespace

AsmBlk* NewAsmBlk(std::uint8_t kind) {
    auto* block = static_cast<AsmBlk*>(ExprAllocZ(static_cast<std::int32_t>((sizeof(AsmBlk) + 3) & ~std::size_t{3})));
    block->kind = kind;
    return block;
}

void AttachAsmBlk(AsmBlk* block) {
    block->line = blockLine;
    block->modified = regsModif;
    block->next = nullptr;
    *asmBlkLink = block;
    asmBlkLink = &block->next;
}

void FlushByteBlk() {
    if (!dataLen) return;
    AsmBlk* block = NewAsmBlk(kAsmBlkBytes);
    block->code.count = dataLen;
    std::memcpy(block->code.bytes, dataBuf, dataLen);
    dataLen = 0;
    AttachAsmBlk(block);
}

void FlushAsmBlk() {
    FlushByteBlk();
    Node* node =
        MakeStatement(kNodeAsmStmt, reinterpret_cast<Node*>(asmBlkList), reinterpret_cast<Node*>(AsmRoutine()));
    std::uint16_t flags = 0;
    if (regsModif & 0x01) flags |= kAsmWritesAX;
    if (regsModif & 0x02) flags |= kAsmWritesCX;
    if (regsModif & 0x04) flags |= kAsmWritesDX;
    // Among statements the callee-saved registers too: the routine saves and restores those its
    // blocks write. An asm body keeps them itself (a push would move its stack operands).
    if (amongStatements) {
        if (regsModif & 0x08) flags |= kAsmWritesBX;
        if (regsModif & 0x40) flags |= kAsmWritesSI;
        if (regsModif & 0x80) flags |= kAsmWritesDI;
    }
    node->stmtWord[0] = reinterpret_cast<void*>(static_cast<std::uintptr_t>(flags));
    asmStmtList = StmtConcat(asmStmtList, node);
    asmBlkList = nullptr;
    asmBlkLink = &asmBlkList;
    dataLen = 0;
    regsModif = 0;
}

void ForgetLocalLabels() {
    for (Symbol* label = localLabelList; label; label = label->next) {
        if (label->flags & kSymFlagUsed) continue;
        msgLineNum = AsmDeclLine(label);
        Error(kMsgUndeclaredLabel, label->name);
        msgLineNum = 0;
    }
    localLabelList = nullptr;
}

Symbol* AsmRoutine() { return symtabState.curScope ? symtabState.curScope->owner : nullptr; }

}  // namespace asm_blocks

using namespace asm_blocks;

AsmBlk* AsmNodeBlocks(const Node* node) { return reinterpret_cast<AsmBlk*>(node->op1); }

std::uint16_t AsmNodeRegisterFlags(const Node* node) {
    return static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(node->stmtWord[0]));
}

Node* ParseAsmBlock() {
    ResetState();
    Warn(kWarnUnsafeCode, "ASM");
    std::uint8_t savedMode = scannerState.scanMode;
    // The scanner only finds where statements start and skips comments and separators: what it
    // would say of assembler text is not for the user.
    scannerState.scanMode |= kScanQuiet;
    Scan();
    while (!EndsBody(token.code)) {
        if (compOptions.compileMode == 3 || token.code == tSemicolon) {
            Scan();
            continue;
        }
        AssembleStatement();
    }
    FlushAsmBlk();
    scannerState.scanMode = savedMode;
    ForgetLocalLabels();
    return asmStmtList;
}
