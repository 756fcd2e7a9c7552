// Method values: a method used as a value becomes the pair of the method and its instance, typed
// as a method pointer. Self of a value type is passed by address (through a temporary when the
// instance cannot be addressed), and a class method reached through an instance takes its class.

#include "anonymous_methods.h"
#include "diagnostics.h"
#include "expression_hooks.h"
#include "expression_state.h"
#include "field_access.h"
#include "helped_types.h"
#include "routine_flags.h"
#include "statement_parser.h"
#include "symbol.h"
#include "symbol_table.h"
#include "temporaries.h"
#include "tree_nodes.h"
#include "type_records.h"
#include "unit_symbols.h"
#include "variable_addresses.h"

namespace {

constexpr std::int32_t kMsgInstanceMemberInaccessible = ErrId(206);  // E2124
constexpr std::uint8_t kAccessAssignsTemp = 0x10;
constexpr std::uint8_t kClosureAlignCode = 3;
#ifdef QX_TARGET_X86
constexpr std::int32_t kClosureSize = 8;
#else
constexpr std::int32_t kClosureSize = 16;
#endif

std::uint32_t CcFlags(const Symbol* method) {
    return method->type && method->type->form == kFormProcedure ? method->type->proc.routineFlags : 0;
}

// Records, objects and the simple types helpers can extend take Self by address.
bool CcSelfByAddress(const TypeRecord* t) {
    if (!t) return false;
    std::uint8_t f = t->form;
    return f == kFormRecord || f == kFormObject || (f >= kFormBoolean && f <= kFormDynArray) ||
           (f >= kFormInt64 && f <= kFormUnicodeString) || (f >= kFormVariant && f <= kFormText);
}

// A method, constructor or destructor whose symbol flags carry exactly one of bits 6 and 7 is
// used as it stands; any other routine is imported into the unit being compiled.
bool CcNeedsImport(const Symbol* s) {
    bool member = s->kind == kSymMethod || s->kind == kSymConstructor || s->kind == kSymDestructor;
    std::uint8_t bits = s->flags & 0xC0;
    return !(member && (bits == 0x40 || bits == 0x80));
}

Node* CcSelfAddress(Node* instance, TypeRecord* type) {
    TypeRecord* pointer = MakePointerType(type, nullptr);
    if (CanPassAsVarParameter(instance)) return TakeVarAddressWithType(instance, pointer);
    Symbol* temp = NewTemp(type);
    Node* assignment = MakeAssignStmt(SymNode(temp), instance);
    if (!IsSymbolLeaf(assignment)) assignment->nodeFlags |= kAccessAssignsTemp;
    if (type->form <= kFormProcedure) return NewSeqNode(assignment, TakeVarAddressWithType(SymNode(temp), pointer));
    return MakeOp(kNodeAddressOf, pointer, NewSeqNode(assignment, SymNode(temp)), nullptr);
}

TypeRecord* CcClosureType(const TypeRecord* methodType) {
    auto* t = static_cast<TypeRecord*>(NewExprAlloc(typeSizeOfForm[kFormProcedure]));
    InitProcedureType(t);
    std::uint32_t flags = methodType->proc.routineFlags;
    if (flags & kProcFlagHasSelf) {
        SetTypeSizeAndAlignCode(t, kClosureSize, kClosureAlignCode);
        t->proc.params = methodType->proc.params ? methodType->proc.params->next : nullptr;
        t->proc.routineFlags = (flags & (kProcFlagFunction | kProcFlagOverload)) | kProcFlagOfObject;
    } else {
        TypeRecord* pointer = StdType(kStdPointer);
        SetTypeSizeAndAlignCode(t, pointer->size, pointer->align & 0x0F);
        t->proc.params = methodType->proc.params;
        t->proc.routineFlags = flags & (kProcFlagFunction | kProcFlagOverload);
    }
    t->proc.resultType = methodType->proc.resultType;
    t->proc.callConv = methodType->proc.callConv;
    return t;
}

}  // namespace

Node* ConstructClosure(Symbol* method, Node* instance) {
    std::uint32_t flags = CcFlags(method);
    TypeRecord* instanceType = nullptr;
    // Step 1.
    if (!instance) {
        if ((flags & kProcFlagHasSelf) && !(flags & kProcFlagClassMethod)) {
            Error(kMsgInstanceMemberInaccessible, method->name);
            return ErrorNode();
        }
        TypeRecord* current = symtabState.bodyType;
        if (current && (current->form == kFormClass || current->form == kFormHelper || current->form == kFormObject)) {
            Symbol* vmt = ImportVMTSym(current);
            instance = SymNode(vmt);
            instanceType = vmt->type;
        }
    } else {
        // Step 2.
        if (IsSymbolLeaf(instance) && NodeSym(instance)->kind == kSymClassVmt) {
            instance = SymNode(ImportMethodOrVMT(NodeSym(instance)));
            instanceType = NodeSym(instance)->type;
        } else {
            instanceType = HookInstantiate(NodeTypeOf(instance));
        }
        if (CcNeedsImport(method)) method = ImportMethodOrProc(method);
    }
    if (instance) {
        // Step 3.
        if (CcSelfByAddress(instanceType)) instance = CcSelfAddress(instance, instanceType);
        // Step 4.
        bool classSelf =
            ((flags & kProcFlagClassMethod) && !(flags & kProcFlagInHelper)) || (flags & kProcFlagHelperClassSelf);
        if (classSelf && instanceType && (instanceType->form == kFormClass || instanceType->form == kFormObject)) {
            Symbol* vmt = ImportVMTSym(instanceType);
            if (vmt) instance = MakeIndir(instance, 0, vmt->type);
        } else if (!classSelf && instanceType && instanceType->form == kFormClassRef) {
            Error(kMsgInstanceMemberInaccessible, method->name);
        }
    }
    // Step 5.
    Node* pair = MakeArgNode(SymNode(method), instance);
    pair->type = CcClosureType(method->type);
    pair->valueFlags = kValYields;
    return pair;
}
