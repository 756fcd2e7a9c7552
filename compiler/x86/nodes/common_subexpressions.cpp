// Common subexpressions: the first evaluation computes the expression into its holder (its
// register or its frame slot); every later one reads the holder, and the register variables the
// expression names lose the uses it will no longer make.

#include <cstring>

#include "codegen_state.h"
#include "further_nodes.h"
#include "locations.h"
#include "node_dispatch.h"
#include "node_wrappers.h"
#include "real_operands.h"
#include "register_allocator.h"
#include "register_moves.h"
#include "statement_start.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "type_records.h"
#include "type_resolution.h"
#include "x87_operations.h"

namespace x86 {

namespace {

constexpr std::uint8_t kHolderFirstEvaluation = 0x01;
constexpr std::uint8_t kHolderInRegister = 0x08;
constexpr std::uint8_t kHolderInMemory = 0x10;

bool IsVariableLeaf(const Node* n) {
    return IsSymbolLeaf(n) && (n->kind == kSymVar || n->kind == kSymValParam || n->kind == kSymResult);
}

void FirstIntoRegister(Node* node, Node* holder, Node* expr, TypeRecord* t) {
    if (t->form == kFormReal) {
        GenNode(holder, 0);
        FpuLoadValue(expr);
        FpuStore(holder, true);
        SetLoc(node, kLocFpuTop);
        return;
    }
    // The holder is not read here: its register is where the register allocation put it.
    int loc = LocOf(holder);
    if (!IsRegLoc(loc)) CgInternal(kCgCseHolderPair);
    // The holder's register is the evaluation's own until the value is in it.
    cg.freeRegs |= RegBit(loc);
    cg.scratchRegs |= RegBit(loc);
    int r = GenToReg(expr, RegBit(loc));
    if (r != loc) {
        int again = AllocReg(RegBit(loc));
        MoveReg(again, r);
        FreeLoc(r);
    }
    // The register is the variable's again; at its last use it becomes scratch, and the node's
    // reader frees it then.
    cg.freeRegs &= ~RegBit(loc);
    cg.scratchRegs &= ~RegBit(loc);
    std::int32_t& count = cg.regUseCount[static_cast<std::size_t>(loc)];
    if (count-- == 1) cg.scratchRegs |= RegBit(loc);
    SetLoc(node, loc);
}

void FirstIntoMemory(Node* node, Node* holder, Node* expr, TypeRecord* t) {
    if (t->form > kFormProcedure || t->size > 4) CgInternal(kCgCseHolder);
    std::uint32_t regs = t->size == 1 ? cg.allRegs & kByteRegs : cg.allRegs;
    int r = GenToReg(expr, regs);
    GenNode(holder, 0);
    StoreReg(holder, r);
    SetLoc(node, r);
}

}  // namespace

void GenCse(Node* node, std::uint32_t regs) {
    Node* holder = node->op1;
    Node* expr = node->op2;
    if (!holder || !IsVariableLeaf(holder)) CgInternal(kCgCseHolder);
    Symbol* s = NodeSym(holder);
    TypeRecord* t = MakeTypeConcrete(s->type);
    if (!t || t->form > kFormReal) CgInternal(kCgCseHolder);
    if (s->flags & (kHolderInRegister | kHolderInMemory)) {
        if (s->flags & kHolderFirstEvaluation) {
            s->flags &= static_cast<std::uint8_t>(~kHolderFirstEvaluation);
            if (s->flags & kHolderInRegister)
                FirstIntoRegister(node, holder, expr, t);
            else
                FirstIntoMemory(node, holder, expr, t);
            return;
        }
        UncountVarUses(expr);
        BecomeFieldOf(node, holder);
        GenNode(node, regs ? regs : cg.allRegs);
        // At the holder's last read its register is given back, but it holds the value until the
        // reader is done with it (the reader's other operand may be computed next, into a register
        // of its own): it is the reader's now, which frees it with the value (it is scratch).
        int loc = LocOf(node);
        if (IsRegLoc(loc) && (cg.scratchRegs & RegBit(loc))) cg.freeRegs &= ~RegBit(loc);
        return;
    }
    // No holder was kept: the node is the expression.
    if (IsConstNode(expr)) {
        std::memcpy(static_cast<void*>(node), expr, static_cast<std::size_t>(kNodeConstSize));
        GenNode(node, regs);
        return;
    }
    BecomeFieldOf(node, expr);
    GenNode(node, regs);
}

}  // namespace x86
