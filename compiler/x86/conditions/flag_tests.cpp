// A single value tested against zero: the flags of the instruction that computed it where they
// answer the condition, a narrow TEST for masks and Odd, else TEST r, r or CMP mem, 0.

#include "branch_records.h"
#include "code_emitters.h"
#include "codegen_state.h"
#include "conditions.h"
#include "instruction_forms.h"
#include "locations.h"
#include "node_dispatch.h"
#include "operand_encoding.h"
#include "ordinal_operators.h"
#include "register_allocator.h"
#include "register_moves.h"
#include "tree_nodes.h"
#include "type_records.h"

namespace x86 {

namespace {

bool IsOrdinalForm(const TypeRecord* t) { return t && t->form >= kFormBoolean && t->form <= kFormInteger; }

bool IsLongStringForm(const TypeRecord* t) {
    return t && (t->form == kFormAnsiString || t->form == kFormWideString || t->form == kFormUnicodeString);
}

// Whether the node's own instruction leaves flags of its 4-byte result.
bool ComputesFlags(Node* n) {
    int k = n->kind;
    if (NodeSize(n) != 4) return false;
    if (k == kNodeSub || k == kNodeAddTo || k == kNodeSubFrom) return true;
    if (k == kNodeShl || k == kNodeShr || k == kNodeShlTo || k == kNodeShrTo)
        return IsOrdConst(n->op2) && (ConstValue(SkipZeroFields(n->op2)) & 31) != 0;
    return false;
}

bool IsAssignKind(int k) { return k == kNodeAddTo || k == kNodeSubFrom || (k >= kNodeAndTo && k <= kNodeShrTo); }

// The value itself against zero.
int TestValueAgainstZero(Node* node, int cc) {
    GenNode(node, cg.allRegs);
    int c = LocOf(node);
    std::int32_t size = NodeSize(node);
    if (c == kLocImm) {
        std::uint32_t regs = size == 1 ? kByteRegs : cg.allRegs;
        c = AllocReg((regs & cg.freeRegs) ? regs : cg.allRegs);
        LoadReg(c, node);
        SetLoc(node, c);
    }
    if (IsRegLoc(c))
        GenOpRegRegSized(0x84, c, c, size == 3 ? 4 : size);
    else
        GenOpNodeImm(7 << 3, node, 0);
    FreeLoc(c);
    return cc;
}

}  // namespace

int GenTestCC(Node* node, int cc) {
    if (IsSymbolLeaf(node)) return TestValueAgainstZero(node, cc);
    int k = node->kind;
    if (k == kNodeAnd) {
        Node* a = node->op1;
        Node* b = node->op2;
        if (IsOrdConst(a)) std::swap(a, b);
        if (IsOrdConst(b)) return GenTestImm(a, static_cast<std::uint32_t>(ConstValue(SkipZeroFields(b))), cc);
        if (IsRegVarLeaf(a)) std::swap(a, b);
        if (IsRegVarLeaf(b)) {
            GenTestRegNode(b, a);
            return cc;
        }
        GenNode(node, cg.allRegs);
        FreeLoc(LocOf(node));
        return cc;
    }
    if (k == kNodeOr || k == kNodeXor || k == kNodeAndTo || k == kNodeOrTo || k == kNodeXorTo) {
        if (IsAssignKind(k)) node->type = VoidType();
        GenNode(node, cg.allRegs);
        if (!IsAssignKind(k)) FreeLoc(LocOf(node));
        return cc;
    }
    if (ComputesFlags(node) && FlagReuseCC(cc) >= 0) {
        bool assignment = IsAssignKind(k);
        if (assignment) node->type = VoidType();
        GenNode(node, cg.allRegs);
        if (!assignment) FreeLoc(LocOf(node));
        return FlagReuseCC(cc);
    }
    if (k == kNodeOdd) return GenTestImm(node->op1, 1, cc);
    if (k >= kNodeEqOrd && k <= kNodeGeOrd) {
        int code = GenCompare(node);
        return cc == kCcE ? InvertCC(code) : code;
    }
    if (k == kNodeConvert && node->op1) {
        const TypeRecord* outer = NodeTypeOf(node);
        const TypeRecord* inner = NodeTypeOf(node->op1);
        if (IsOrdinalForm(outer) && IsOrdinalForm(inner) && inner->size <= outer->size &&
            (cc == kCcE || cc == kCcNE || ((inner->ord.low < 0) == (outer->ord.low < 0))))
            return GenTestCC(node->op1, cc);
        if (IsLongStringForm(outer) && inner && inner->form == kFormPointer) {
            int r = GenToReadReg(node->op1, cg.allRegs);
            Label* skip = NewLabel();
            GenOpRegReg(0x85, r, r);
            GenBcc(kCcE, skip);
            if (outer->form == kFormAnsiString) {
                GenModRMBaseDisp(0x80, 7 << 3, r, 0);
            } else {
                GenByte(0x66);
                GenModRMBaseDisp(0x83, 7 << 3, r, 0);
            }
            GenByte(0x00);
            SetLabel(skip);
            FreeLoc(r);
            return cc;
        }
    }
    if (k == kNodeSeq) {
        GenDiscard(node->op1);
        return GenTestCC(node->op2, cc);
    }
    return TestValueAgainstZero(node, cc);
}

}  // namespace x86
