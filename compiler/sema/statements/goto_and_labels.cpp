// goto statements and label definitions: a label belongs to the routine that declares it, is
// defined once, and lives in one exception block; a jump between blocks would enter or leave a
// protected region without its entry or exit code.

#include "diagnostics.h"
#include "expression_parser.h"
#include "label_sections.h"
#include "scanner.h"
#include "statement_parser.h"
#include "symbol.h"
#include "symbol_table.h"
#include "tree_nodes.h"

namespace {

constexpr std::int32_t kMsgUndeclaredLabel = ErrId(85);   // E2003
constexpr std::int32_t kMsgLabelExpected = ErrId(113);    // E2031
constexpr std::int32_t kMsgLabelRedefined = ErrId(155);   // E2073
constexpr std::int32_t kMsgLabelNotHere = ErrId(175);     // E2093
constexpr std::int32_t kMsgGotoAcrossBlock = ErrId(209);  // E2127
constexpr std::uint8_t kNodeLabelStmt = 185;
constexpr std::uint8_t kLabelDefined = kSymFlagUsed;
constexpr std::uint8_t kLabelUsedByGoto = kSymFlagReferenced;

// A label's exception block and use count live in its slot and member number.
std::uint16_t GlBlock(const Symbol* label) { return static_cast<std::uint16_t>(label->slot); }
void GlSetBlock(Symbol* label, std::uint16_t block) { label->slot = static_cast<std::int16_t>(block); }

}  // namespace

std::uint16_t LabelUseCount(const Symbol* label) { return label->memberNo; }
std::uint16_t LabelBlock(const Symbol* label) { return GlBlock(label); }

Node* MakeGoto(Symbol* label, std::int32_t line) {
    Node* n = MakeGotoStmt(label, line);
    if (!label) return n;
    if (label->kind != kSymLabel) {
        Error(kMsgLabelExpected);
        return n;
    }
    if (label->level != decLevel) {
        Error(kMsgLabelNotHere, label->name);
        return n;
    }
    if ((label->flags & (kLabelDefined | kLabelUsedByGoto)) && GlBlock(label) != excBlock)
        Error(kMsgGotoAcrossBlock, label->name);
    else
        GlSetBlock(label, excBlock);
    label->flags |= kLabelUsedByGoto;
    ++label->memberNo;
    return n;
}

Node* MakeLabel(Symbol* label, std::int32_t line) {
    if (label->flags & kLabelDefined)
        Error(kMsgLabelRedefined, label->name);
    else if ((label->flags & kLabelUsedByGoto) && GlBlock(label) != excBlock)
        Error(kMsgGotoAcrossBlock, label->name);
    if (label->level != decLevel) {
        Error(kMsgUndeclaredLabel, label->name);
        // A label of the current routine takes the place of the outer routine's.
        label = EnterLabelSymbol(label->hash, label->name, 0);
    }
    GlSetBlock(label, excBlock);
    label->flags |= kLabelDefined;
    Node* n = MakeStatement(kNodeLabelStmt, SymNode(label), nullptr);
    n->line = line;
    label->type = reinterpret_cast<TypeRecord*>(n);
    return n;
}

Node* MakeLabelNode(Symbol* label, std::uint8_t context) {
    std::int32_t line = StatementLine();
    Node* n = label && label->kind == kSymLabel ? MakeLabel(label, line) : nullptr;
    Scan();  // the ":"
#ifdef QX_TARGET_X86
    if (n && statementHooks.statementProbe) n = StmtConcat(n, statementHooks.statementProbe(kProbeLabel, line));
#endif
    return StmtConcat(n, Stmt(context));
}
