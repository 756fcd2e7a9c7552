// Assignment statements: the node kind by the target's type (how the code generator stores the
// value: plain, real, short string, block copy, reference-counted string, interface or dynamic
// array, Int64, type parameter), and the assignment of any value with the target's check and the
// value's conversion.

#include "assignment_compatibility.h"
#include "attributes.h"
#include "diagnostics.h"
#include "expression_hooks.h"
#include "expression_state.h"
#include "field_access.h"
#include "routine_flags.h"
#include "statement_parser.h"
#include "symbol.h"
#include "symbol_table.h"
#include "tree_nodes.h"
#include "type_conversions.h"
#include "type_records.h"

namespace {

constexpr std::uint8_t kNodeAssignReal = 36;
constexpr std::uint8_t kNodeAssignShortString = 37;
constexpr std::uint8_t kNodeAssignBlock = 38;
constexpr std::uint8_t kNodeAssignLongString = 39;
constexpr std::uint8_t kNodeAssignInterface = 40;
constexpr std::uint8_t kNodeAssignDynArray = 41;
constexpr std::uint8_t kNodeAssignInt64 = 69;
constexpr std::uint8_t kNodeAssignPlain = kNodeAssignOrd;
constexpr std::uint8_t kNodeAssignTypeParam = kNodeGenericAssign;
// Internal error of a target whose type cannot be assigned here (tag "T").
constexpr int kTAssignTargetForm = 1402;

// The Result variable of a routine whose result is declared without reference counting.
bool AsUnsafeResult(Symbol* s) {
    Scope* scope = symtabState.curScope;
    if (!scope || scope->resultVar != s) return false;
    Symbol* routine = GetTopScopeProcSym();
    TypeRecord* t = routine ? routine->type : nullptr;
    return t && t->form == kFormProcedure && (t->proc.routineFlags & kProcFlagUnsafeResult);
}

// An interface store without reference counting: a volatile field or element, an [Unsafe]
// variable, or an unsafe Result.
bool AsPlainInterfaceStore(Node* target) {
    if (IsSymbolLeaf(target)) {
        Symbol* s = NodeSym(target);
        return TestSymFlagsEx(s, kSymExUnsafe) || AsUnsafeResult(s);
    }
    return target->kind >= kNodeField && target->kind <= kNodeElement && (target->nodeFlags & kAccessVolatile);
}

std::uint8_t AsKindOf(Node* target, Node* value) {
    TypeRecord* t = NodeTypeOf(target);
    if (t && t->form == kFormInstantiated) t = HookInstantiate(t);
    if (!t || t == VoidType()) {
        if (target == ErrorNode() || value == ErrorNode()) return kNodeAssignOrd;
        InternalError("T", kTAssignTargetForm);
    }
    switch (t->form) {
        case kFormInt64: return kNodeAssignInt64;
        case kFormReal: return kNodeAssignReal;
        case kFormShortString: return kNodeAssignShortString;
        case kFormAnsiString:
        case kFormWideString:
        case kFormUnicodeString: return kNodeAssignLongString;
        case kFormDynArray: return kNodeAssignDynArray;
        case kFormSet:
        case kFormArray:
        case kFormRecord:
        case kFormObject:
        case kFormVariant: return kNodeAssignBlock;
        case kFormProcedure: return (t->proc.routineFlags & kProcFlagOfObject) ? kNodeAssignBlock : kNodeAssignPlain;
        case kFormTypeParam: return kNodeAssignTypeParam;
        case kFormInterface: return AsPlainInterfaceStore(target) ? kNodeAssignPlain : kNodeAssignInterface;
        case kFormFile:
        case kFormText:
        case kFormHelper: InternalError("T", kTAssignTargetForm);
        default:
            if (t->form > kFormTypeParam) InternalError("T", kTAssignTargetForm);
            return kNodeAssignOrd;
    }
}

}  // namespace

Node* MakeAssignStmt(Node* target, Node* value) {
    std::uint8_t kind = AsKindOf(target, value);
    if (kind == kNodeAssignTypeParam) return MakeGenericAsgNode(target, value);
    Node* n = MakeStatement(kind, target, value);
    n->type = VoidType();
    return n;
}

Node* MakeAssign(Node* target, Node* value) {
    TypeRecord* t = NodeTypeOf(target);
    if (!(NodeValueFlags(target) & kValAssignable) && t != errorType) NotAssignable(target);
    return MakeAssignStmt(target, AssCompat(t, value));
}
