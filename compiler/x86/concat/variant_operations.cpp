// Variant operators: the left operand copied into a temporary (or its own temporary adopted), the
// operator's helper applied to it in place, and the in-place forms on the left operand itself.

#include "calls.h"
#include "casts.h"
#include "codegen_state.h"
#include "concat.h"
#include "frame_temporaries.h"
#include "helper_calls.h"
#include "locations.h"
#include "node_dispatch.h"
#include "operand_encoding.h"
#include "register_allocator.h"
#include "statement_start.h"
#include "tree_nodes.h"

namespace x86 {

namespace {

bool IsUnary(int kind) { return kind == 161 || kind == 162; }

}  // namespace

const char* VariantOpHelper(int kind) {
    static const char* const kHelpers[] = {"@VarAdd", "@VarSub", "@VarMul", "@VarDiv", "@VarMod", "@VarAnd", "@VarOr",
                                           "@VarXor", "@VarShl", "@VarShr", "@VarNeg", "@VarNot", "@VarRDiv"};
    if (kind >= kNodeVarAdd && kind <= kNodeVarRDiv) return kHelpers[kind - kNodeVarAdd];
    if (kind == kNodeAsgAddVar) return "@VarAdd";
    if (kind == kNodeAsgSubVar) return "@VarSub";
    return nullptr;
}

void GenVariantOp(Node* node, std::uint32_t) {
    int kind = node->kind;
    const char* helper = VariantOpHelper(kind);
    Node* left = node->op1;
    Node* right = node->op2;
    if (kind == kNodeAsgAddVar || kind == kNodeAsgSubVar) {
        BeginStatement(node);
        int mark = TempMark();
        LoadArgPair(left, right);
        CallVariantHelper(helper);
        ReleaseCallRegs();
        ReleaseTemps(mark);
        SetLoc(node, kLocImm);
        return;
    }
    if (IsSymbolLeaf(left) || left->kind < 33) {
        GenAddrToReg(left, RegBit(kEDX));
        MakeTempNode(node);
        cg.freeRegs &= ~RegBit(kEAX);
        GenModRMFrame(0x8D, RegField(kEAX), DispOf(node));
        CallVariantHelper("@VarCopy");
        ReleaseCallRegs();
    } else {
        GenNode(left, 0);
        node->kind = kNodeEmpty;
        SetLoc(node, LocOf(left));
        SetDisp(node, DispOf(left));
    }
    int mark = TempMark();
    if (!IsUnary(kind)) {
        Node* self = MakeOp(kNodeEmpty, node->type, nullptr, nullptr);
        SetLoc(self, LocOf(node));
        SetDisp(self, DispOf(node));
        SetNeed(self, 0);
        LoadArgPair(MakeAddrNode(self), right);
    } else {
        cg.freeRegs &= ~RegBit(kEAX);
        GenModRMFrame(0x8D, RegField(kEAX), DispOf(node));
    }
    CallVariantHelper(helper);
    ReleaseCallRegs();
    ReleaseTemps(mark);
}

void InstallConcatenations() {
    SetGenProc(kNodeConcatStr, GenConcatStr);
    SetGenProc(kNodeConcatLStr, GenConcatLStr);
    SetGenProc(kNodeConcatDynArray, GenConcatDynArray);
    for (int k = kNodeVarAdd; k <= kNodeVarRDiv; ++k) SetGenProc(k, GenVariantOp);
    SetGenProc(kNodeAsgAddVar, GenVariantOp);
    SetGenProc(kNodeAsgSubVar, GenVariantOp);
}

}  // namespace x86
