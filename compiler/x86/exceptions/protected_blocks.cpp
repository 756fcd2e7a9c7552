// try-finally and try-except. Each protected part links an exception frame at FS:[0] whose
// handler is a jump into the run-time library: "@HandleFinally" runs the finally part as a
// subroutine (it ends in RET), "@HandleAnyException" enters the except part, and
// "@HandleOnException" reads the table of on clauses that follows its jump (the count, then per
// clause the class and the clause's address) and enters the first clause whose class matches,
// with the exception object in EAX.

#include <vector>

#include "branch_records.h"
#include "code_emitters.h"
#include "codegen_state.h"
#include "control_transfers.h"
#include "exception_frames.h"
#include "fixups.h"
#include "helper_calls.h"
#include "locations.h"
#include "loop_records.h"
#include "node_dispatch.h"
#include "operand_encoding.h"
#include "register_allocator.h"
#include "register_moves.h"
#include "statement_parser.h"
#include "statement_start.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "type_records.h"
#include "type_resolution.h"
#include "unit_symbols.h"

namespace x86 {

namespace {

bool IsOnClause(const Node* n) { return n && !IsSymbolLeaf(n) && n->kind == kNodeOnClause; }

// A part's statements, or its line alone when it has none.
void GenPart(Node* part, std::int32_t line) {
    if (!part)
        GenStatementLine(nullptr, line);
    else if (!IsSymbolLeaf(part) && part->kind == kNodeEmpty)
        GenStatementLine(part, part->line);
    else
        GenStatement(part);
}

// The symbol whose address is the class's: its virtual method table, imported into this unit (an
// instance of a generic class by its concrete type). The class's type symbol would be its type
// information instead, which the run-time routine cannot compare with an object's class.
Symbol* ClassTableSymbol(TypeRecord* type) {
    if (!type) return nullptr;
    if (type->form == kFormInstantiated) type = ConcreteType(type);
    if (!type || !type->st.cls.vmtSym) return nullptr;
    return ImportMethodOrVMT(type->st.cls.vmtSym);
}

// EAX holds the exception object when a clause is entered.
void StoreExceptionObject(Symbol* variable) {
    Node* v = SymNode(variable);
    bool hold = v->kind >= kNodeEmpty && (cg.freeRegs & RegBit(kEAX));
    if (hold) AllocReg(RegBit(kEAX));
    GenNode(v, 0);
    StoreReg(v, kEAX);
    FreeLoc(LocOf(v));
    if (hold) FreeLoc(kEAX);
}

void GenOnClauses(Node* first) {
    JumpHelper("@HandleOnException");
    std::vector<Node*> clauses;
    for (Node* h = first; IsOnClause(h); h = h->op2) clauses.push_back(h);
    GenLong(static_cast<std::uint32_t>(clauses.size()));
    std::vector<Label*> labels;
    for (Node* h : clauses) {
        if (Symbol* table = ClassTableSymbol(HandlerClassType(h))) GenFixup(fixAbs32, table);
        GenLong(0);
        labels.push_back(NewLabel());
        GenLabelAddr(0, labels.back());
    }
    Label* end2 = NewLabel();
    for (std::size_t k = 0; k < clauses.size(); ++k) {
        Node* h = clauses[k];
        SetLabel(labels[k]);
        if (Symbol* variable = HandlerVariable(h)) {
            GenStatementLine(h, h->line);
            StoreExceptionObject(variable);
        }
        if (h->op1) GenStatement(h->op1);
        GenBra(end2);
    }
    SetLabel(end2);
    CallHelper("@DoneExcept");
}

}  // namespace

void GenTry(Node* node, std::uint32_t) {
    bool finally = node->kind == kNodeTryFinallyStmt;
    TryRecord record{innermostTry, finally ? kTryFinallyBody : kTryExceptBody};
    innermostTry = &record;
    Label* handler = NewLabel();
    Label* after = NewLabel();
    BeginStatement(node);
    PushExceptFrame(handler);
    if (node->op1) GenStatement(node->op1);
    cg.freeRegs = cg.scratchRegs = ScratchRegsFor(VarSetsOf(node).after);
    Label* end = NewLabel();
    if (!finally) {
        // The handler may have changed any register: the prologue saves every callee-saved one.
        cg.usedRegs |= cg.allRegs;
        LeaveProtectedBlocks(record.outer, 0);
        GenBra(end);
        record.state = kInExceptHandler;
        SetLabel(handler);
        if (IsOnClause(node->op2)) {
            GenOnClauses(node->op2);
        } else {
            JumpHelper("@HandleAnyException");
            GenPart(node->op2, node->line);
            CallHelper("@DoneExcept");
        }
    } else {
        PopExceptFrame();
        // The finally part is a subroutine: on the normal path it returns to the end.
        PushLabelAddr(end);
        SetLabel(after);
        record.state = kInFinallyPart;
        GenPart(node->op2, node->line);
        GenByte(0xC3);
        cg.stackAdjust += 4;
        SetLabel(handler);
        JumpHelper("@HandleFinally");
        GenBra(after);
    }
    SetLabel(end);
    innermostTry = record.outer;
    cg.stackAdjust += 12;
}

}  // namespace x86
