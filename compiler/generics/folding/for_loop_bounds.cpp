// The initial assignment and the trip direction of a for loop whose bounds were rewritten by inline
// expansion or folding.

#include "for_loop_bounds.h"

#include <cstring>

#include "body_expansion_services.h"
#include "constant_folding_of_bodies.h"
#include "diagnostics.h"
#include "message_ids.h"
#include "statement_parser.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "type_records.h"

namespace {

constexpr std::int32_t kFlbMsgLoopDeleted = ErrId(217);  // H2135
constexpr unsigned char kForCompilerTempMark = 1;
constexpr std::uint8_t kForSub64 = 71;

bool FlbIsConst(const Node* n) { return n && !IsSymbolLeaf(n) && (n->valueFlags & kValConstant); }

bool FlbIsCompilerTemp(const Symbol* s) { return s && static_cast<unsigned char>(s->name[0]) == kForCompilerTempMark; }

std::int64_t FlbConstInt64(const Node* n) {
    if (n->type && n->type->size > 4) {
        std::int64_t v = 0;
        if (n->value) std::memcpy(&v, n->value, 8);
        return v;
    }
    return static_cast<std::int32_t>(n->ivalue);
}

// The assignment to a variable that, when it is a compiler temporary, takes the value's type while
// the assignment is made.
Node* FlbAssignRetyped(Symbol* target, Node* value) {
    TypeRecord* own = target->type;
    const bool temp = FlbIsCompilerTemp(target);
    if (temp) target->type = NodeTypeOf(value);
    Node* assignment = MakeAssign(SymNode(target), value);
    if (temp) target->type = own;
    return assignment;
}

// Positive when the loop runs at least once, negative when it runs zero times.
std::int64_t FlbTripDirection(Node* forStmt, TypeRecord* type) {
    Node* start = forStmt->fr.start;
    Node* end = forStmt->fr.end;
    const bool signedRange = type && type->ord.low < 0;
    std::int64_t d;
    if (type && type->form == kFormInt64) {
        std::int64_t s = FlbConstInt64(start);
        std::int64_t e = FlbConstInt64(end);
        if (signedRange)
            d = s < e ? 1 : (s > e ? -1 : 0);
        else
            d = static_cast<std::uint64_t>(s) < static_cast<std::uint64_t>(e)
                    ? 1
                    : (static_cast<std::uint64_t>(s) > static_cast<std::uint64_t>(e) ? -1 : 0);
    } else {
        auto s = static_cast<std::int32_t>(start->ivalue);
        auto e = static_cast<std::int32_t>(end->ivalue);
        if (signedRange)
            d = static_cast<std::int64_t>(e) - static_cast<std::int64_t>(s);
        else
            d = static_cast<std::int64_t>(static_cast<std::uint32_t>(e)) -
                static_cast<std::int64_t>(static_cast<std::uint32_t>(s));
    }
    return forStmt->fr.downto ? -d : d;
}

}  // namespace

TypeRecord* ForControlType(Node* forStmt) {
    Symbol* control = forStmt->fr.controlVar;
    if (FlbIsCompilerTemp(control) && forStmt->fr.start) return NodeTypeOf(forStmt->fr.start);
    return control ? control->type : NodeTypeOf(forStmt->fr.start);
}

Node* RebuildForLoopInit(Node* forStmt, bool limitRequired) {
    Symbol* control = forStmt->fr.controlVar;
    Symbol* limit = forStmt->fr.endTemp;
    Node* start = forStmt->fr.start;
    Node* end = forStmt->fr.end;
    if (!start || !end || !control) return forStmt;
    std::int32_t saved = SaveAndSetScannerLineNum(forStmt->line);
    Node* old = forStmt->op1;
    forStmt->fr.constBounds = 0;
    if (FlbIsConst(end) || (!limit && !limitRequired)) {
        forStmt->fr.endTemp = nullptr;
        forStmt->op1 = FlbAssignRetyped(control, start);
        if (FlbIsConst(start) && FlbIsConst(end)) forStmt->fr.constBounds = 1;
    } else {
        if (!limit) InternalError("I", kIFoldNoLimit);
        TypeRecord* type = limit->type;
        if (FlbIsCompilerTemp(limit)) type = NodeTypeOf(start);
        std::uint8_t kind = type && type->form == kFormInt64 ? kForSub64 : std::uint8_t{kNodeSub};
        Node* distance = MakeOp(kind, type, start, end);
        // The overflow check the loop was parsed with, wherever it was kept.
        if (old && !IsSymbolLeaf(old) && old->op2 && !IsSymbolLeaf(old->op2))
            distance->nodeFlags |= old->op2->nodeFlags & kNodeOverflowCheck;
        forStmt->op1 = FlbAssignRetyped(limit, distance);
        if (old && !IsSymbolLeaf(old) && forStmt->op1 && !IsSymbolLeaf(forStmt->op1))
            forStmt->op1->nodeFlags |= old->nodeFlags & kNodeOverflowCheck;
    }
    if (forStmt->op1 && !IsSymbolLeaf(forStmt->op1)) forStmt->op1->line = forStmt->line;
    Node* result = forStmt;
    if (forStmt->fr.constBounds && FlbTripDirection(forStmt, ForControlType(forStmt)) < 0) {
        Hint(kFlbMsgLoopDeleted);
        result = EmptyStatement();
        result->line = forStmt->line;
    }
    if (saved) SaveAndSetScannerLineNum(saved);
    return result;
}
