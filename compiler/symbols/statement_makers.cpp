// The makers of statements: lists, increments, goto, if, case over the whole range, loops, for
// loops with their bounds, stepped loops and try-finally. Constant conditions and bounds fold.

#include <cstring>

#include "diagnostics.h"
#include "expression_services.h"
#include "memory.h"
#include "name_hash.h"
#include "symbol_table.h"
#include "temporaries.h"
#include "tree_nodes.h"
#include "type_records.h"

namespace {

// Builds statement nodes in the expression arena, with NewStatement as the common base, and passes
// flags of the parts up to the statement that encloses them. Loops and try-finally are made in
// steps: a maker creates the node, setters hang in bounds, step and body, and a finalizer, where
// there is one, comes last. Conditions and bounds that are constants are folded on the way, so a
// maker may return one of its parts or turn its node into an empty statement. Services that are
// not installed are replaced by simple fallbacks.
constexpr std::int32_t kMsgLoopDeleted = ErrId(217);  // H2135

std::int32_t ScannerLine() { return expressionServices.scannerLine ? expressionServices.scannerLine() : 0; }
std::uint8_t LoopGroupFlags() { return expressionServices.loopGroupFlags ? expressionServices.loopGroupFlags() : 0; }

// The size is raised to kNodeStmtSize because the statement fields, line among them, are written
// whatever the kind. The type is void; LineWrapper replaces it afterwards.
Node* NewStatement(std::uint8_t kind, std::int32_t line, Node* op1, Node* op2) {
    std::int32_t size = NodeSizeOf(kind);
    if (size < kNodeStmtSize) size = kNodeStmtSize;
    Node* n = static_cast<Node*>(ExprAllocAlignedZ(size));
    n->kind = kind;
    n->type = VoidType();
    n->line = line;
    n->op1 = op1;
    n->op2 = op2;
    return n;
}

// A missing node and a symbol leaf count as having no flags, so callers can combine optional parts
// without testing them.
std::uint8_t FlagsOf(const Node* n) { return n && !IsSymbolLeaf(n) ? n->nodeFlags : 0; }
std::uint8_t ValueFlagsOf(const Node* n) { return n && !IsSymbolLeaf(n) ? n->valueFlags : 0; }

bool IsConstNode(const Node* n) { return n && n->kind == kNodeConst && (n->valueFlags & kValConstant); }

// For 64-bit constants the node's value points to the eight bytes; copying them makes no demand on
// their alignment.
std::int64_t ConstInt64(const Node* n) {
    std::int64_t v;
    std::memcpy(&v, n->value, 8);
    return v;
}

// Keeps the type of the expression, so that the wrapped condition still reads as a value and not
// as a void statement.
Node* LineWrapper(Node* expression, std::int32_t line) {
    if (expressionServices.nop) return expressionServices.nop(expression, line);
    Node* n = NewStatement(kNodeNop, line, expression, nullptr);
    n->type = NodeTypeOf(expression);
    return n;
}

Node* Assign(Node* target, Node* value) {
    if (expressionServices.makeAssign) return expressionServices.makeAssign(target, value);
    return NewStatement(kNodeAssignOrd, ScannerLine(), target, value);
}

Node* CastTo(Node* expression, TypeRecord* type) {
    return expressionServices.cast ? expressionServices.cast(expression, type) : expression;
}

}  // namespace

Node* MakeStatement(std::uint8_t kind, Node* op1, Node* op2) { return NewStatement(kind, ScannerLine(), op1, op2); }

Node* EmptyStatement() { return NewStatement(kNodeEmpty, ScannerLine(), nullptr, nullptr); }

// Appends in constant time, since a list keeps its last item in op2, and items link forward by op4
// and back by op3. Joining a and b makes a list L with a.op4 = b and b.op3 = a; joining L and c
// then sets b.op4 = c and L.op2 = c. A second part that is itself a list becomes one nested item.
// As the links sit in the items, a statement can be in one list only. The caller must keep the
// result, which may be a new node.
Node* StmtConcat(Node* first, Node* second) {
    if (!first) return second;
    if (!second) return first;
    Node* list = first;
    if (first->kind != kNodeStmtList) {
        list = NewStatement(kNodeStmtList, first->line, first, first);
        list->valueFlags = first->valueFlags;
        list->nodeFlags = first->nodeFlags & kNodeUpwardMask;
        first->op3 = nullptr;
        first->op4 = nullptr;
    }
    Node* last = list->op2;
    last->op4 = second;
    second->op3 = last;
    second->op4 = nullptr;
    list->op2 = second;
    list->valueFlags |= second->valueFlags;
    list->nodeFlags |= second->nodeFlags & kNodeUpwardMask;
    return list;
}

// The sign of the amount goes into the node kind: -3 gives a subtraction of 3. A pointer is
// stepped by a constant of integer type, NativeInt where Integer is narrower than a pointer.
Node* MakeIncrStmt(std::int32_t line, Node* variable, std::int32_t amount) {
    TypeRecord* type = NodeTypeOf(variable);
    bool wide = type && type->form == kFormInt64;
    TypeRecord* constType = type;
    if (type && type->form == kFormPointer)
        constType =
            StdType(kStdInteger)->size < StdType(kStdPointer)->size ? StdType(kStdNativeInt) : StdType(kStdInteger);
    std::uint8_t kind;
    std::int32_t magnitude = amount;
    if (amount < 0) {
        kind = wide ? kNodeSubFrom64 : kNodeSubFrom;
        // Negated as unsigned, because negating INT32_MIN as a signed value is undefined.
        magnitude = static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(amount));
    } else {
        kind = wide ? kNodeAddTo64 : kNodeAddTo;
    }
    return NewStatement(kind, line, variable, MakeConst(constType, magnitude));
}

// The name follows the fixed part, so "done" needs five bytes more with its terminator. The label
// is only created here, not entered in any scope.
Symbol* NewLabelSymbol(const char* name, std::uint8_t flags) {
    std::int32_t length = static_cast<std::int32_t>(std::strlen(name));
    Symbol* s = SymUnitAlloc(kSymFixedSize + length + 1);
    std::memset(s, 0, static_cast<std::size_t>(kSymFixedSize));
    std::memcpy(s->name, name, static_cast<std::size_t>(length) + 1);
    s->kind = kSymLabel;
    s->flags = flags;
    s->hash = HashName(name);
    return s;
}

Node* MakeGotoStmt(Symbol* label, std::int32_t line) { return NewStatement(kNodeGoto, line, SymNode(label), nullptr); }

// A constant condition picks its part: true returns thenPart, which may be null, and false returns
// elsePart. Without an else part the node itself comes back as an empty statement.
Node* MakeIfStmt(Node* condition, Node* thenPart, Node* elsePart, std::int32_t line) {
    bool constant = IsConstNode(condition);
    // Read before LineWrapper gets the condition, while the constant is still at hand.
    std::int32_t value = constant ? static_cast<std::int32_t>(condition->ivalue) : 0;
    Node* n = NewStatement(elsePart ? kNodeIfElse : kNodeIf, line, LineWrapper(condition, line), thenPart);
    if (elsePart) n->elsePart = elsePart;
    n->valueFlags = ValueFlagsOf(thenPart) | ValueFlagsOf(elsePart);
    n->nodeFlags = (FlagsOf(thenPart) & kNodeUpwardMask) | (FlagsOf(elsePart) & kNodeUpwardMask);
    if (!constant) return n;
    if (value != 0) return thenPart;
    if (elsePart) return elsePart;
    n->kind = kNodeEmpty;
    return n;
}

// ---- case statements over the whole range ---------------------------------------------------

namespace {

// A class that is not listed gives null, which FullRangeCaseLabels takes as not full.
TypeRecord* ReferenceTypeOfRange(std::uint16_t rangeClass) {
    switch (rangeClass) {
        case 0: return StdType(kStdUInt64NoMask);
        case 64:
        case 192: return StdType(kStdInt64);
        case 80:
        case 240: return StdType(kStdInteger);
        case 84:
        case 252: return StdType(kStdSmallInt);
        case 85:
        case 255: return StdType(kStdShortInt);
        case 128: return StdType(kStdUInt64);
        case 224: return StdType(kStdCardinal);
        case 248: return StdType(kStdWord);
        case 254: return StdType(kStdByte);
        case 320:
        case 336: return StdType(kStdNativeInt);
        case 640:
        case 736: return StdType(kStdNativeUInt);
        default: return nullptr;
    }
}

}  // namespace

// Returns 0 when the labels leave values out, 1 when they cover the selector type's own range, and
// 2 when that range is also the whole range of the reference type. Labels 0..127 and 128..255 on a
// Byte count 256, and 255 is not below the span of 255, so the result is 2. A subrange 1..3 fully
// labelled gives 1.
int FullRangeCaseLabels(Node* caseStatement, TypeRecord* selectorType) {
    if (!caseStatement->caseLabels) return 0;
    if (!caseStatement->op1 || caseStatement->op1->kind != kNodeNop) InternalError("T", kTCaseSelector);
    TypeRecord* t = selectorType;
    if (t && t->form == kFormInstantiated && t->gen.genericType) t = t->gen.genericType;
    if (!t || !(typeDesc[t->form] & kTdOrdinal)) return 0;

    // Only widths are added up, so the labels must not overlap: a value listed twice would hide
    // one that is absent.
    std::int64_t count = 0;
    for (CaseLabel* l = caseStatement->caseLabels; l; l = l->next)
        count += static_cast<std::int64_t>(l->high) - static_cast<std::int64_t>(l->low) + 1;

    TypeRecord* reference = nullptr;
    switch (t->form) {
        case kFormBoolean:
            // A Boolean type with this range is never full; others serve as their own reference,
            // so labelling False and True gives 2.
            if (t->ord.low == INT32_MIN && t->ord.high == INT32_MAX) return 0;
            reference = t;
            break;
        case kFormAnsiChar:
        case kFormWideChar:
        case kFormEnum:
        case kFormInteger:
        case kFormInt64: reference = ReferenceTypeOfRange(t->ord.rangeMask); break;
        default: break;
    }
    if (!reference) return 0;
    std::uint64_t span = static_cast<std::uint64_t>(t->ord.high) - static_cast<std::uint64_t>(t->ord.low);
    // Compares count - 1 with high - low, because high - low + 1 would wrap to 0 for a full 64-bit
    // range.
    if (static_cast<std::uint64_t>(count - 1) < span) return 0;
    return (t->ord.low == reference->ord.low && t->ord.high == reference->ord.high) ? 2 : 1;
}

// Turns the last branch into the else part when no value can escape the labels, which saves its
// tests: False: A; True: B becomes False: A else B. Only result 2 will do, as a variable of a
// subrange type may hold a value outside the subrange. A case that has an else part is left alone.
void OptimizeCaseIfFullRange(Node* caseStatement, TypeRecord* selectorType) {
    if (caseStatement->op2 || !caseStatement->cs.branches) return;
    if (FullRangeCaseLabels(caseStatement, selectorType) != 2) return;
    CaseBranch** link = &caseStatement->cs.branches;
    while ((*link)->next) link = &(*link)->next;
    CaseBranch* last = *link;
    caseStatement->op2 = last->stmt;
    *link = nullptr;
    // The labels of the moved branch must go too, since they still point to it. The link advances
    // only past labels that stay, so neighbouring ones are all removed.
    for (CaseLabel** l = &caseStatement->caseLabels; *l;) {
        if ((*l)->branch == last)
            *l = (*l)->next;
        else
            l = &(*l)->next;
    }
}

// ---- loops -------------------------------------------------------------------------------

Node* MakeLoopStmt(std::uint8_t kind, std::int32_t line, Node* condition) {
    return NewStatement(kind, line, condition, nullptr);
}

void SetLoopStmtBody(Node* loop, Node* body) {
    loop->op2 = body;
    if (!body || IsSymbolLeaf(body)) return;
    // The group flags are set first, so that those among kNodeCarried reach the loop as well.
    body->nodeFlags |= LoopGroupFlags();
    loop->nodeFlags |= body->nodeFlags & kNodeCarried;
}

// The control variable has to be known here, because SetForStmtStartEndExpr takes the type of the
// bounds from it.
Node* MakeForStmt(std::int32_t line, Symbol* controlVariable) {
    Node* n = NewStatement(kNodeFor, line, nullptr, nullptr);
    n->fr.controlVar = controlVariable;
    return n;
}

// Stores the bounds and chooses the statement that starts the loop. With a constant end it assigns
// start to the control variable; otherwise it stores start - end in a temporary. Two constant
// bounds also decide at once whether the loop can run.
void SetForStmtStartEndExpr(Node* forStmt, Node* start, Node* end, bool downto) {
    Node* error = expressionServices.errorNode;
    if (error && (start == error || end == error)) {
        forStmt->kind = kNodeEmpty;
        return;
    }
    Symbol* control = forStmt->fr.controlVar;
    TypeRecord* type = control->type;
    bool wide = type && type->form == kFormInt64;
    if (wide) {
        // ConstInt64 below reads eight bytes of a constant bound, so both bounds are brought to
        // the 64-bit type first.
        if (NodeTypeOf(start) != type) start = CastTo(start, type);
        if (NodeTypeOf(end) != type) end = CastTo(end, type);
    }
    forStmt->fr.start = start;
    forStmt->fr.end = end;
    forStmt->fr.downto = downto ? 1 : 0;

    if (!IsConstNode(end)) {
        Symbol* temp = MakeTempVar(type, 0);
        forStmt->fr.endTemp = temp;
        Node* distance = MakeOvfOp(wide ? kNodeSub64 : kNodeSub, type, start, end);
        forStmt->op1 = Assign(SymNode(temp), distance);
        return;
    }
    forStmt->fr.endTemp = nullptr;
    forStmt->op1 = Assign(SymNode(control), start);
    if (!IsConstNode(start)) return;

    forStmt->fr.constBounds = 1;
    // The same bits order differently by signedness: from $FFFFFFFF to 0 is one step up as signed,
    // but runs backwards as unsigned.
    bool signedRange = type && type->ord.low < 0;
    std::int64_t d;
    if (wide) {
        std::int64_t s = ConstInt64(start);
        std::int64_t e = ConstInt64(end);
        // Only the sign is formed here, as the difference of two 64-bit bounds could overflow. The
        // 32-bit case below can subtract, since its difference fits in 64 bits.
        if (signedRange)
            d = s < e ? 1 : (s > e ? -1 : 0);
        else
            d = static_cast<std::uint64_t>(s) < static_cast<std::uint64_t>(e)
                    ? 1
                    : (static_cast<std::uint64_t>(s) > static_cast<std::uint64_t>(e) ? -1 : 0);
    } else {
        std::int32_t s = static_cast<std::int32_t>(start->ivalue);
        std::int32_t e = static_cast<std::int32_t>(end->ivalue);
        if (signedRange)
            d = static_cast<std::int64_t>(e) - static_cast<std::int64_t>(s);
        else
            d = static_cast<std::int64_t>(static_cast<std::uint32_t>(e)) -
                static_cast<std::int64_t>(static_cast<std::uint32_t>(s));
    }
    // From 5 to 3 gives -2 and the loop is deleted; with downto the sign turns and it stays. Equal
    // bounds give 0 and keep their single pass.
    if (downto) d = -d;
    if (d < 0) {
        Hint(kMsgLoopDeleted);
        // The node stays in place as an empty statement, so the caller can still set its body and
        // finalize it.
        forStmt->kind = kNodeEmpty;
    }
}

void SetForStmtIncrStmt(Node* forStmt, Node* statement) { forStmt->fr.incr = statement; }

void SetForStmtBody(Node* forStmt, Node* body) { SetLoopStmtBody(forStmt, body); }

// Call it once the body is built: the temporary holds the loop's distance and must not be given up
// earlier. It exists only if the end was not constant.
void FinalizeForStmt(Node* forStmt) {
    if (forStmt->fr.endTemp) FreeTempVar(forStmt->fr.endTemp);
}

// Unlike MakeIncrStmt, the constant 1 has the variable's own type, and the node is marked as the
// loop's own increment.
Node* MakeForIncrStmt(std::int32_t line, Node* variable, bool down) {
    TypeRecord* type = NodeTypeOf(variable);
    bool wide = type && type->form == kFormInt64;
    std::uint8_t kind = wide ? (down ? kNodeSubFrom64 : kNodeAddTo64) : (down ? kNodeSubFrom : kNodeAddTo);
    Node* n = NewStatement(kind, line, variable, MakeConst(type, 1));
    n->nodeFlags = kNodeForIncrement;
    return n;
}

Node* MakeCForStmt(std::int32_t line, Node* condition) {
    return NewStatement(kNodeSteppedLoop, line, condition, nullptr);
}

void SetCForStmtStep(Node* forStmt, Node* step) { forStmt->stepped.step = step; }

// Unlike SetLoopStmtBody, it passes nothing up to the loop yet, because the step has a say in that
// too.
void SetCForStmtBody(Node* forStmt, Node* body) {
    forStmt->op2 = body;
    if (body && !IsSymbolLeaf(body)) body->nodeFlags |= LoopGroupFlags();
}

// Needs body and step in place: a carried flag reaches the loop only if both have it, so a loop
// without a step gets none.
void FinalizeCForStmt(Node* forStmt) {
    forStmt->nodeFlags |= FlagsOf(forStmt->op2) & FlagsOf(forStmt->stepped.step) & kNodeCarried;
}

Node* MakeTryFinallyStmt(std::int32_t line, Node* body) {
    Node* n = NewStatement(kNodeTryFinally, line, body, nullptr);
    n->nodeFlags = FlagsOf(body) & kNodeCarried;
    return n;
}

// Adds to the flags taken from the body, so a carried flag in either block is enough.
void SetTryFinallyStmtFinallyBlock(Node* tryStmt, Node* block) {
    tryStmt->op2 = block;
    tryStmt->nodeFlags |= FlagsOf(block) & kNodeCarried;
}
