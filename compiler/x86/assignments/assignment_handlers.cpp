// The assignments' entries in the node-kind table.

#include "assignments.h"
#include "locations.h"
#include "node_dispatch.h"
#include "qword_operations.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "type_records.h"
#include "type_resolution.h"

namespace x86 {

namespace {

constexpr int kNodeAsgReal = 36;
constexpr int kNodeAsgStr = 37;
constexpr int kNodeAsgStruc = 38;
constexpr int kNodeAsgLStr = 39;
constexpr int kNodeAsgInterface = 40;
constexpr int kNodeAsgDynArray = 41;

}  // namespace

void GenAsgGeneric(Node* node, std::uint32_t regs) {
    TypeRecord* t = NodeTypeOf(node->op1);
    if (t) t = MakeTypeConcrete(t);
    switch (t ? t->form : 0) {
        case kFormAnsiString:
        case kFormWideString:
        case kFormUnicodeString: GenAsgLStr(node, regs); return;
        case kFormInterface: GenAsgInterface(node, regs); return;
        case kFormDynArray: GenAsgDynArray(node, regs); return;
        case kFormShortString: GenAsgStr(node, regs); return;
        case kFormReal: GenAsgReal(node, regs); return;
        case kFormInt64: GenAsgQWord(node, regs); return;
        default: GenAsgStruc(node, regs); return;
    }
}

void InstallAssignments() {
    loadMethodAddress = LoadMethodAddress;
    SetGenProc(kNodeAssignOrd, GenAsgOrdPtr);
    SetGenProc(kNodeAsgReal, GenAsgReal);
    SetGenProc(kNodeAsgStr, GenAsgStr);
    SetGenProc(kNodeAsgStruc, GenAsgStruc);
    SetGenProc(kNodeGenericAssign, GenAsgGeneric);
    SetGenProc(kNodeAsgLStr, GenAsgLStr);
    SetGenProc(kNodeAsgInterface, GenAsgInterface);
    SetGenProc(kNodeAsgDynArray, GenAsgDynArray);
}

}  // namespace x86
