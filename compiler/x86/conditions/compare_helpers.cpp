// The shapes the conditions, assignments, loops and sets share: TEST against a mask, TEST of a
// register variable, the discarded value, CMP of a register with an operand, whether an address is
// a link-time constant, and whether two trees read one value.

#include "code_emitters.h"
#include "codegen_state.h"
#include "conditions.h"
#include "instruction_forms.h"
#include "locations.h"
#include "node_dispatch.h"
#include "operand_encoding.h"
#include "ordinal_operators.h"
#include "package_exports.h"
#include "register_allocator.h"
#include "register_moves.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "type_records.h"
#include "variable_operands.h"

namespace x86 {

namespace {

constexpr std::uint8_t kRegVarSymbolFlag = 0x08;

bool IsTestableMemory(int c) { return c >= kLocInd && c <= kLocPicAbs; }

// An immediate loaded into a fresh register of the value's width.
int ImmediateIntoReg(Node* node) {
    std::int32_t size = NodeSize(node);
    std::uint32_t regs = size == 1 ? kByteRegs : cg.allRegs;
    int r = AllocReg((regs & cg.freeRegs) ? regs : cg.allRegs);
    LoadReg(r, node);
    SetLoc(node, r);
    return r;
}

bool HasOverflowCheck(const Node* n) { return (n->nodeFlags & kNodeOverflowCheck) != 0; }

// Operators whose operands are discarded one by one: they have no effect of their own.
bool IsPureBinary(const Node* n) {
    int k = n->kind;
    if (k == kNodeAdd || k == kNodeSub || k == kNodeMul || k == kNodeAdd64 || k == kNodeSub64 || k == 72)
        return !HasOverflowCheck(n);
    return (k >= 45 && k <= 51) || (k >= 73 && k <= 79) || (k >= kNodeEq64 && k <= kNodeGe64) ||
           (k >= kNodeAddReal && k <= 103) || (k >= kNodeAndBool && k <= kNodeOrBool) ||
           (k >= kNodeEqOrd && k <= kNodeIn) || k == kNodeSetIntersect || k == kNodeSetUnion || k == kNodeSetDiff ||
           k == kNodeSetRange || (k >= kNodeEqVar && k <= kNodeGeVar) || k == kNodeIs || k == 200 || k == kNodeSeq;
}

bool IsAssignment(const Node* n) {
    int k = n->kind;
    if (k == kNodeAddTo || k == kNodeSubFrom || k == kNodeMulTo || k == kNodeAddTo64 || k == kNodeSubFrom64 || k == 82)
        return !HasOverflowCheck(n);
    return (k >= 35 && k <= 41) || (k >= 55 && k <= 63) || k == 69 || (k >= 83 && k <= 91) ||
           (k >= kNodeAsgAddReal && k <= kNodePDecReal) || k == 170 || k == 171;
}

bool IsPureUnary(const Node* n) {
    int k = n->kind;
    if (k == kNodeNeg || k == kNodeNeg64) return !HasOverflowCheck(n);
    return k == kNodeAddressOf || k == kNodeNot || k == kNodeOdd || k == kNodeSwap || k == 93 || k == kNodeNegReal ||
           k == kNodeNotBool || k == kNodeSetElement || k == kNodeConvert || k == kNodeDropValue;
}

int StopAtRangeCheck(IterateNodeContext*, Node* n, void*) { return IsSymbolLeaf(n) || n->kind != kNodeRangeCheck; }

// Whether an index carries its range check, which a discarded element still performs.
bool HasRangeCheck(Node* tree) { return tree && !IterateNode(tree, StopAtRangeCheck, nullptr); }

}  // namespace

int GenTestImm(Node* node, std::uint32_t mask, int cc) {
    if (!IsSymbolLeaf(node) && node->kind == kNodeConvert && mask < 256) {
        const TypeRecord* inner = NodeTypeOf(node->op1);
        if (inner && inner->form >= kFormBoolean && inner->form <= kFormPointer) node = node->op1;
    }
    GenNode(node, cg.allRegs);
    int c = LocOf(node);
    if (c == kLocImm) {
        if (IsSymbolLeaf(node)) CgInternal(kCgTestImmSymbol);
        c = ImmediateIntoReg(node);
    }
    std::int32_t size = NodeSize(node);
    bool done = false;
    if (cc == kCcE || cc == kCcNE) {
        if (IsRegLoc(c) && (RegBit(c) & kByteRegs)) {
            if (mask < 256) {
                if (c == kEAX)
                    GenByte(0xA8);
                else
                    Gen2Bytes(0xF6, static_cast<std::uint8_t>(0xC0 + HardwareReg(c)));
                GenByte(static_cast<std::uint8_t>(mask));
                done = true;
            } else if ((mask & ~0xFF00u) == 0) {
                Gen3Bytes(0xF6, static_cast<std::uint8_t>(0xC4 + HardwareReg(c)), static_cast<std::uint8_t>(mask >> 8));
                done = true;
            }
        } else if (IsTestableMemory(c)) {
            for (int k = 0; k < 4 && k < size; ++k) {
                if ((mask & ~(0xFFu << (8 * k))) == 0) {
                    GenByte(0xF6);
                    GenModRMDisp(0, k, node);
                    GenByte(static_cast<std::uint8_t>(mask >> (8 * k)));
                    done = true;
                    break;
                }
            }
        }
    }
    if (!done) {
        GenOpNode(0xF6, 0, node);
        GenImm(static_cast<std::int32_t>(mask), size == 3 ? 4 : size);
    }
    FreeLoc(c);
    return cc;
}

void GenTestRegNode(Node* regVarNode, Node* other) {
    GenNode(other, cg.allRegs);
    int c = LocOf(other);
    if (c == kLocImm) c = ImmediateIntoReg(other);
    AddLocUse(c);
    GenNode(regVarNode, 0);
    int r = LocOf(regVarNode);
    DropLocUse(c);
    GenOpNode(0x84, RegField(r), other);
    FreeLoc(c);
    FreeLoc(r);
}

void GenDiscard(Node* node) {
    if (IsSymbolLeaf(node)) {
        GenNode(node, cg.allRegs);
        FreeLoc(LocOf(node));
        return;
    }
    int k = node->kind;
    if (k == kNodeConst) return;
    // A selection's record, array or pointer is its second operand and an element's index the
    // third (the first holds the displacement).
    if (k == kNodeElement && !HasRangeCheck(node->op3)) {
        if (node->op2) GenDiscard(node->op2);
        if (node->op3) GenDiscard(node->op3);
        return;
    }
    if (IsPureBinary(node)) {
        GenDiscard(node->op1);
        if (node->op2) GenDiscard(node->op2);
        return;
    }
    if (k == kNodeField) {
        if (node->op2) GenDiscard(node->op2);
        return;
    }
    if (k == kNodeIndir) {
        if (node->op2) GenDiscard(node->op2);
        return;
    }
    if (IsPureUnary(node)) {
        if (node->op1) GenDiscard(node->op1);
        return;
    }
    if (IsAssignment(node)) {
        node->type = VoidType();
        GenNode(node, cg.allRegs);
        return;
    }
    GenNode(node, cg.allRegs);
    int c = LocOf(node);
    if (NodeTypeOf(node) == VoidType()) return;
    if (c == kLocFpuTop) {
        Gen2Bytes(0xDD, 0xD8);
        cg.fpuDepth -= 1;
    } else if (c == kLocStack) {
        Gen3Bytes(0x83, 0xC4, 0x04);
        cg.stackAdjust += 4;
    } else {
        FreeLoc(c);
    }
}

void GenCmpRegNode(int reg, Node* node) {
    std::int32_t size = NodeSize(node);
    if (LocOf(node) == kLocImm) {
        if (IsOrdConst(node)) {
            GenOpRegImm(7 << 3, reg, static_cast<std::int32_t>(ConstValue(SkipZeroFields(node))), size);
            return;
        }
        if (reg == kEAX)
            GenByte(0x3D);
        else
            Gen2Bytes(0x81, static_cast<std::uint8_t>(0xF8 + HardwareReg(reg)));
        GenNodeImm(node);
        return;
    }
    GenOpRegNodeSized(0x3A, reg, node, size);
}

bool HasConstAddress(Symbol* symbol) {
    if (cg.pic) return false;
    Symbol* s = symbol;
    while (s && s->kind == kSymAbsolute && !(s->flags & kSymFlagNumericAddr) && s->value)
        s = reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(s->value));
    if (!s || s->kind > kSymExternalProc || s->kind == kSymThreadVar) return false;
    bool local = s->level > 0 || (s->level == 0 && IsMainBlockFrameVar(s));
    if (local) return false;
    if ((s->kind == kSymVar || s->kind == kSymValParam) && (s->flags & kRegVarSymbolFlag)) return false;
    if (s->kind <= kSymAbsolute && IsPackageDataImport(s)) return false;
    return true;
}

bool SameValueTree(Node* a, Node* b) {
    if (a == b) return true;
    if (!a || !b) return false;
    if (IsSymbolLeaf(a) || IsSymbolLeaf(b)) return false;
    if (a->kind != b->kind || a->type != b->type) return false;
    switch (a->kind) {
        // A selection's displacement is in its first word, its record, array or pointer the second
        // operand, an element's index the third.
        case kNodeField:
        case kNodeIndir: return a->ivalue == b->ivalue && SameValueTree(a->op2, b->op2);
        case kNodeElement:
            return a->ivalue == b->ivalue && SameValueTree(a->op2, b->op2) && SameValueTree(a->op3, b->op3);
        case kNodeConst:
            return IsOrdConst(a) && IsOrdConst(b) && ConstValue(a) == ConstValue(b) &&
                   (a->type && a->type->form != kFormInt64);
        default: return false;
    }
}

}  // namespace x86
