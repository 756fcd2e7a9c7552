// The questions about types: answered here when the type is known, deferred to the instance when
// it is still open.

#include "type_intrinsics.h"

#include <cstring>

#include "assignment_compatibility.h"
#include "attributes.h"
#include "diagnostics.h"
#include "display_names.h"
#include "expression_state.h"
#include "field_access.h"
#include "generic_instance_symbols.h"
#include "generic_instances.h"
#include "instantiation_entry_points.h"
#include "list_literals.h"
#include "message_ids.h"
#include "managed_types.h"
#include "name_hash.h"
#include "reference_constraints.h"
#include "standard_routine_calls.h"
#include "standard_routine_ids.h"
#include "string_pointer_operators.h"
#include "symbol.h"
#include "system_imports.h"
#include "target_pointer.h"
#include "tree_nodes.h"
#include "type_conversions.h"
#include "type_info_codes.h"
#include "type_info_predicates.h"
#include "type_layout.h"
#include "type_records.h"
#include "unit.h"
#include "unit_symbols.h"
#include "unit_type_info.h"
#include "variable_addresses.h"

// The parser's constant of a type's default value (zero, nil, or an empty set or string).
Node* MakeDefaultValueNode(TypeRecord* type);

namespace {

// Answers SizeOf, Default, TypeInfo, TypeOf, Assigned, IsConstValue, IsManagedType, HasWeakRef and
// GetTypeKind as trees. LowerTypeIntrinsic picks a handler by the call's id; the handler reports
// misuse, and a maker function then builds the answer from the type record. When the answer
// depends on type arguments that are not yet given, MakeDeferredCall wraps the question in an
// intrinsic call. The makers accept a null routine symbol and then look the callee up by name, so
// they also work without a parsed call.
constexpr std::uint8_t kTiNodeNotEqual = 115;
constexpr std::int32_t kTiMsgNotTypeId = ErrId(87);           // E2005
constexpr std::int32_t kTiMsgObjectRequired = ErrId(101);     // E2019
constexpr std::int32_t kTiMsgVariableRequired = ErrId(118);   // E2036
constexpr std::int32_t kTiMsgTypeInfoNeedsType = ErrId(215);  // E2133
constexpr std::int32_t kTiMsgNoTypeInfo = ErrId(216);         // E2134
constexpr std::int32_t kTiMsgDefaultNeedsType = ErrId(619);   // E2537
constexpr std::int32_t kTiMsgDefaultNotAllowed = ErrId(620);  // E2538
constexpr std::int32_t kTiMsgTypeOfNeedsVmt = ErrId(164);     // E2082
constexpr std::int32_t kTiMsgNeedsNoInitialize = ErrId(325);  // x2243
constexpr std::uint32_t kTiSymExInlineParams = 0x20000;       // value parameters known per expansion
constexpr std::uint32_t kTiRoutineInline = 0x2000000;

bool TiIsTypeSym(Node* n) { return n && IsSymbolLeaf(n) && NodeSym(n)->kind == kSymType; }

// The name is overloaded further down by the handler of the TypeOf function, which takes the whole
// call instead of a node.
TypeRecord* TiTypeOf(Node* n) {
    if (!n) return StdType(kStdUntyped);
    if (IsSymbolLeaf(n) && NodeSym(n)->kind == kSymType) return NodeSym(n)->type;
    TypeRecord* t = NodeTypeOf(n);
    return t ? t : StdType(kStdUntyped);
}

// An instantiated type stands for the type it instantiates.
TypeRecord* TiResolved(TypeRecord* t) {
    if (t && t->form == kFormInstantiated && !IsOpenType(t)) {
        TypeRecord* r = GetInstantiatedType(t);
        if (r) return r;
    }
    return t;
}

// A generic type named without its arguments.
bool TiOpenGeneric(TypeRecord* t) { return t && possibleGenericType[t->form] && t->gen.typeParams; }

// The fallback is used when System has no such symbol or the symbol is not a type, so GetTypeKind
// can still be typed as Byte without TTypeKind.
TypeRecord* TiSystemType(const char* name, TypeRecord* fallback) {
    Symbol* s = TryImportSymbol(HashName("System"), "System", HashName(name), name);
    return s && s->kind == kSymType ? s->type : fallback;
}

Node* TiFirstArg(StdProcCall* call) { return call->args ? call->args->op1 : nullptr; }

Node* TiBool(bool value) { return MakeBoolConst(value ? 1 : 0); }

}  // namespace

// A type is open while a part of it waits for a type argument: a parameter itself, an
// instantiation over one, or a type built from one. Its size and management cannot be folded yet.
// Null counts as closed.
bool IsOpenType(TypeRecord* type) {
    if (!type) return false;
    return type->form == kFormTypeParam || IsOpenInstantiatedType(type) || IsOpenConstructedType(type);
}

// Without a symbol of this name in System, the routine's id itself is returned in the pointer.
// Such a value must not be dereferenced; a reader of the callee has to tell a small number from a
// node's address first.
Node* StdRoutineCallee(std::int32_t id, const char* name) {
    if (Symbol* s = TryImportSymbol(HashName("System"), "System", HashName(name), name)) return SymNode(s);
    return reinterpret_cast<Node*>(static_cast<std::uintptr_t>(id));
}

// The type given is the one the answer will have, so the surrounding expression can be checked
// before the question is settled.
Node* MakeDeferredCall(Symbol* routine, std::int32_t id, const char* name, TypeRecord* type, Node* arg) {
    Node* callee = routine ? SymNode(routine) : StdRoutineCallee(id, name);
    return MakeOp(kNodeIntrinsicCall, type, callee, MakeArgNode(arg, nullptr));
}

// Tries the type's own symbol, then that of its imported instance, and last makes a local symbol.
// A generic type with arguments is first turned into an instantiated type. A type with neither a
// symbol nor type arguments is an internal error, so callers must not pass one.
Symbol* SdGetTypeSym(TypeRecord* type) {
    if (type->typeSym) return type->typeSym;
    if (type->form == kFormInstantiated) {
        TypeRecord* imported = ImportGenericInstType(type, 1);
        if (imported->typeSym) return imported->typeSym;
        return MakeGenericInstLocalSymbol(imported)->typeSym;
    }
    if (possibleGenericType[type->form] && type->gen.typeArgs) {
        TypeRecord* inst = MakeGenericInstType(type->gen.genericType, type->gen.typeArgs, 1);
        if (inst->typeSym) return inst->typeSym;
        return MakeGenericInstLocalSymbol(inst)->typeSym;
    }
    InternalError("ST", kStTypeSymbolNone);
}

Symbol* ImportOrCreateTypeSymbolIfNeeded(TypeRecord* type) {
    if (type->typeSym) return ImportSymbolIfExternal(type->typeSym);
    return SdGetTypeSym(type);
}

Node* MakeSizeOfValueNode(Node* symOrExpr, Symbol* routine) {
    TypeRecord* t = TiTypeOf(symOrExpr);
    if (IsOpenType(t)) {
        // Only the type matters to SizeOf, so its symbol is preferred as the argument; the
        // expression serves when the type has none.
        Node* arg = t->typeSym ? SymNode(ImportTypeSymbol(t)) : symOrExpr;
        return MakeDeferredCall(routine, kStdRoutineSizeOf, "SizeOf", StdType(kStdNativeInt), arg);
    }
    t = TiResolved(t);
    // A variable reached through a pointer or variable parameter may hold a descendant, so its
    // size is read at run time. The entry lies two pointers below the VMT's start: at -16 with
    // 8-byte pointers, at -8 with 4-byte ones. A type name uses the static size instead.
    if (t->form == kFormObject && t->st.rec.vmtOffset >= 0 && !TiIsTypeSym(symOrExpr)) {
        // The instance size an object's VMT holds, below the VMT's start.
        Node* vmt = MakeField(symOrExpr, t->st.rec.vmtOffset, StdType(kStdPointer));
        return MakeIndir(vmt, -2 * kTargetPointerBytes, StdType(kStdPosInteger));
    }
    if (t->size >= 0) return MakeIntConst(StdType(kStdPosInteger), t->size);
    // An open array parameter: (its hidden high bound + 1) elements.
    Node* high = Cast(SymNode(t->arr.indexType->typeSym), StdType(kStdNativeInt));
    // A hidden high bound of 9 with 4-byte elements gives (9 + 1) * 4 = 40 bytes. The bound is
    // cast to NativeInt first, so the sum is done at that width.
    Node* count = MakeOp(kNodeAdd64, StdType(kStdNativeInt), high, MakeConst(StdType(kStdNativeInt), 1));
    return MakeIntMul(count, t->arr.elementType->size);
}

// An instantiation is judged by its generic type, so its arguments need not be known. Untyped,
// file and text types are refused, and so is an array without a size, such as an open array. Test
// with this first, because the maker below treats untyped and file types as internal errors.
int CheckDefaultValueNode(TypeRecord* type) {
    if (type->form == kFormInstantiated && type->gen.genericType) type = type->gen.genericType;
    switch (type->form) {
        case kFormUntyped:
        case kFormFile:
        case kFormText: return 0;
        case kFormArray: return type->size >= 0;
        default:
            if (type->form > kFormTypeParam) InternalError("ST", kStDefaultForm);
            return 1;
    }
}

Node* MakeDefaultValueNode(TypeRecord* type, Symbol* typeSym, Symbol* routine) {
    TypeRecord* t = TiResolved(type);
    switch (t->form) {
        case kFormUntyped: InternalError("ST", kStDefaultOfVoid);
        case kFormBoolean:
        case kFormAnsiChar:
        case kFormWideChar:
        case kFormInteger: return MakeIntConst(t, 0);
        // An enumeration wider than 4 bytes needs the 64-bit constant node.
        case kFormEnum: return t->size <= 4 ? MakeIntConst(t, 0) : MakeLongConst(t, 0);
        case kFormInt64: return MakeLongConst(t, 0);
        case kFormPointer:
        case kFormDynArray:
        case kFormClass:
        case kFormClassRef:
        case kFormProcedure:
        case kFormInterface:
        case kFormHelper: return MakeNil();
        case kFormReal:
        case kFormSet:
        case kFormShortString:
        case kFormAnsiString:
        case kFormWideString:
        // This is the parser's one-argument function, so there is no recursion.
        case kFormUnicodeString: return ::MakeDefaultValueNode(t);
        case kFormArray:
        case kFormRecord:
        case kFormObject:
        case kFormVariant:
        case kFormTypeParam:
            // Records, arrays and variants are left as an intrinsic call even when the type is
            // closed. The call keeps the type as it was given, not the resolved one, and carries
            // its symbol as the argument.
            return MakeDeferredCall(routine, kStdRoutineDefault, "Default", type,
                                    SymNode(typeSym ? typeSym : SdGetTypeSym(type)));
        case kFormFile:
        case kFormText: InternalError("ST", kStDefaultOfFile);
        default: InternalError("ST", kStDefaultFormAbove);
    }
}

Node* TypeInfoRefFromTypeSym(Symbol* typeSym) {
    if (!typeSym) {
        // Without a symbol there is no type information to point at, so a hint is reported and a
        // null pointer constant takes its place.
        Hint(kTiMsgNeedsNoInitialize);
        return MakeIntConst(StdType(kStdPointer), 0);
    }
    // This changes the symbol itself and not only the tree: bits 0x01 and 0x04 are cleared for its
    // later users too.
    typeSym->flags &= static_cast<std::uint8_t>(~0x05u);
    return MakeField(SymNode(typeSym), 0, StdType(kStdPointer));
}

Node* TypeInfoRef(TypeRecord* type) { return TypeInfoRefFromTypeSym(ImportTypeSymbol(type)); }

Node* MakeTypeInfoValueNode(TypeRecord* type, Node* arg, Symbol* routine) {
    // The open test has to come first: an open instantiation also has the form kFormInstantiated,
    // but it cannot be instantiated yet.
    if (IsOpenType(type)) return MakeDeferredCall(routine, kStdRoutineTypeInfo, "TypeInfo", StdType(kStdPointer), arg);
    if (type->form == kFormInstantiated) return TypeInfoRef(InstantiateGenericType(type));
    if (HasRTTI(type)) return TypeInfoRef(type);
    // No message here: TiTypeInfo reports a type without type information before it gets this far.
    return MakeNil();
}

// With strict set, a type that cannot be compared with nil is reported; with 0 the same tree is
// built silently. A Boolean node is returned in either case.
Node* MakeAssignedValueNode(Node* e, Symbol* routine, int strict) {
    TypeRecord* t = TiTypeOf(e);
    if (t->form == kFormProcedure) {
        // A method pointer is assigned when its code part is.
        bool method = (t->proc.routineFlags & 0x1) != 0 && t->size > kTargetPointerBytes;
        e = method ? MakeField(e, 0, StdType(kStdPointer)) : TakeVarAddress(e);
        // The switch must see the type of the rebuilt node, since the code part of a method
        // pointer is a plain Pointer.
        t = NodeTypeOf(e);
    }
    switch (t ? t->form : std::uint8_t{kFormUntyped}) {
        case kFormPointer:
        case kFormDynArray:
        case kFormClass:
        case kFormClassRef:
        case kFormProcedure:
        case kFormInterface: return MakeOp(kTiNodeNotEqual, StdType(kStdBoolean), e, MakeNil());
        case kFormTypeParam:
            // A type parameter without a reference constraint could become an Integer, for which
            // Assigned has no meaning.
            if (strict && !HasAnyReferenceConstraint(t)) Error(kMsgIncompatible);
            return MakeDeferredCall(routine, kStdRoutineAssigned, "Assigned", StdType(kStdBoolean), e);
        default:
            if (strict) Error(kMsgIncompatible);
            return MakeDeferredCall(routine, kStdRoutineAssigned, "Assigned", StdType(kStdBoolean), e);
    }
}

Node* MakeGetClassTypeValueNode(Node* typeOrExpr, Symbol* routine) {
    TypeRecord* t = TiResolved(TiTypeOf(typeOrExpr));
    switch (t->form) {
        case kFormClass:
        case kFormObject:
        // For a closed type this is the VMT of the static type, not that of the instance an
        // expression refers to at run time.
        case kFormHelper: return SymNode(ImportMethodOrVMT(t->st.cls.vmtSym));
        case kFormTypeParam:
            if (!(t->param.flags & 0x04) && !HasInstanceConstraint(t)) InternalError("ST", kStClassTypeOfParam);
            return MakeDeferredCall(routine, kStdRoutineGetClassType, "@GetClassType",
                                    TiSystemType("TClass", StdType(kStdPointer)), typeOrExpr);
        default:
            if (!IsOpenType(t)) InternalError("ST", kStClassTypeOfForm);
            return MakeDeferredCall(routine, kStdRoutineGetClassType, "@GetClassType",
                                    TiSystemType("TClass", StdType(kStdPointer)), typeOrExpr);
    }
}

// Folds the place of the VMT pointer inside an instance. The caller must pass an object type that
// has a VMT, because another form, or an object without one, is an internal error.
Node* MakeGetVMTPtrOffsetValueNode(Symbol* typeSym, Symbol* routine) {
    TypeRecord* t = typeSym ? typeSym->type : nullptr;
    if (!t) InternalError("ST", kStVmtOffsetNone);
    if (IsOpenConstructedType(t))
        return MakeDeferredCall(routine, kStdRoutineGetVMTPtrOffset, "@_GetVMTPtrOffset", StdType(kStdInteger),
                                SymNode(typeSym));
    TypeRecord* r = TiResolved(t);
    if (r->form != kFormObject) InternalError("ST", kStVmtOffsetForm);
    std::int32_t offset = GetVmtPtrOff(r, nullptr);
    if (offset < 0) InternalError("ST", kStVmtOffsetNoVmt);
    return MakeIntConst(StdType(kStdInteger), offset);
}

// Gives 1 for a constant, 2 for something that is not one, and 0 when it cannot be told yet.
// MakeIsConstValueNode folds the first two and defers the last.
int GetExprTraits(Node* e) {
    while (e) {
        if (IsSymbolLeaf(e)) {
            Symbol* s = NodeSym(e);
            if (s->kind == kSymConst) return 1;
            if (s->kind == kSymValParam) {
                // A value parameter of an inline routine may prove to be a constant once a call is
                // expanded, so the answer waits. In an ordinary routine it is a variable, and
                // IsConstValue of it folds to False.
                Symbol* routine = GetTopScopeProcSym();
                bool perExpansion = routine && ((routine->type && routine->type->form == kFormProcedure &&
                                                 (routine->type->proc.routineFlags & kTiRoutineInline)) ||
                                                (GetSymFlagsEx(routine) & kTiSymExInlineParams));
                return perExpansion ? 0 : 2;
            }
            return 2;
        }
        if (e->kind == kNodeConst) return 1;
        if (e->kind == kNodeField) {
            // Selecting a field does not settle the question, so the walk goes on with the operand
            // in op2.
            e = e->op2;
            continue;
        }
        if ((e->kind >= kNodeIndir && e->kind <= kNodeArg) || (e->kind >= 151 && e->kind <= 171) ||
            e->kind == kNodeIoResultCheck)
            return 2;
        return 0;
    }
    return 2;
}

Node* MakeIsConstValueNode(Node* e, Symbol* routine) {
    switch (GetExprTraits(e)) {
        case 1: return TiBool(true);
        case 2: return TiBool(false);
        default: return MakeDeferredCall(routine, kStdRoutineIsConstValue, "IsConstValue", StdType(kStdBoolean), e);
    }
}

Node* MakeIsManagedTypeNode(Node* symOrExpr, Symbol* routine) {
    TypeRecord* t = TiTypeOf(symOrExpr);
    if (IsOpenType(t))
        return MakeDeferredCall(routine, kStdRoutineIsManagedType, "IsManagedType", StdType(kStdBoolean), symOrExpr);
    // Managed means that values must be finalized, as for a long string or a record that contains
    // one.
    return TiBool(MustDestroy(TiResolved(t)) != 0);
}

// Looks for a field marked weak, going through ancestors in the loop and through nested fields by
// recursion. Arrays are peeled to their element type, so an array of records is judged by the
// record. A class reference gives 0, because the instance is not part of the value. The recursion
// ends because a record cannot contain itself by value.
int HasWeakRefMember(TypeRecord* type) {
    for (TypeRecord* t = TiResolved(type); t;) {
        if (t->form == kFormArray) {
            t = TiResolved(t->arr.elementType);
            continue;
        }
        if (t->form != kFormRecord && t->form != kFormObject) return 0;
        for (Symbol* m = t->st.members; m; m = m->next) {
            if (m->kind != kSymField || !m->type) continue;
            if (!m->name[0]) continue;  // a variant part's unnamed selector
            // A weak reference needs cleaning up, so a field that needs no destruction cannot hold
            // one.
            if (!MustDestroy(m->type)) continue;
            std::uint32_t ex = GetSymFlagsEx(m);
            // The unsafe mark takes precedence: such a field is skipped before its weak bit or its
            // type is looked at.
            if (ex & kSymExUnsafe) continue;
            if ((ex & kSymExWeak) || HasWeakRefMember(m->type)) return 1;
        }
        t = t->st.ancestor ? TiResolved(t->st.ancestor) : nullptr;
    }
    return 0;
}

Node* MakeHasWeakRefNode(Node* symOrExpr, Symbol* routine) {
    TypeRecord* t = TiTypeOf(symOrExpr);
    if (IsOpenType(t))
        return MakeDeferredCall(routine, kStdRoutineHasWeakRef, "HasWeakRef", StdType(kStdBoolean), symOrExpr);
    return TiBool(HasWeakRefMember(t) != 0);
}

Node* MakeGetTypeKindNode(Node* symOrExpr, Symbol* routine) {
    TypeRecord* t = TiTypeOf(symOrExpr);
    TypeRecord* kindType = TiSystemType("TTypeKind", StdType(kStdByte));
    // Only a bare type parameter is deferred. Other open types go on to GetTypeKind, since the
    // kind does not depend on the arguments: a generic record is a record whatever T is.
    if (t->form == kFormTypeParam)
        return MakeDeferredCall(routine, kStdRoutineGetTypeKind, "GetTypeKind", kindType, symOrExpr);
    return MakeIntConst(kindType, GetTypeKind(TiResolved(t)));
}

namespace {

// A generic type named without arguments cannot be asked about: E2005.
bool TiRefuseOpenGeneric(TypeRecord* t) {
    // A true result means that the error has been reported, so the caller returns an error node at
    // once.
    if (!TiOpenGeneric(t)) return false;
    ErrorWithType2(kTiMsgNotTypeId, t);
    return true;
}

// A literal such as [1, 2] could be a set or an array. It is read as a set here, which gives it a
// type to ask about.
Node* TiSetIfList(Node* a) { return IsUntypedListLiteral(a) ? ListLiteralToSet(a) : a; }

Node* TiSizeOf(StdProcCall* call) {
    Node* a = TiSetIfList(TiFirstArg(call));
    TypeRecord* t = TiTypeOf(a);
    if (TiRefuseOpenGeneric(t)) return ErrorNode();
    // A type name brings no hidden bound, so a type without a size is refused. An open array
    // parameter passes on, and its size is computed from its bound.
    if (TiIsTypeSym(a) && t->size < 0) {
        Error(kTiMsgNotTypeId, NodeSym(a)->name);
        return ErrorNode();
    }
    return MakeSizeOfValueNode(a, call->routine);
}

Node* TiDefault(StdProcCall* call) {
    Node* a = TiFirstArg(call);
    TypeRecord* t = TiTypeOf(a);
    if (TiRefuseOpenGeneric(t)) return ErrorNode();
    if (!TiIsTypeSym(a)) {
        Error(kTiMsgDefaultNeedsType);
        return MakeNil();
    }
    if (!CheckDefaultValueNode(t)) {
        Error(kTiMsgDefaultNotAllowed);
        return MakeNil();
    }
    // The type's own symbol is preferred, imported for this unit; the name written in the call
    // serves when the type has none.
    Symbol* typeSym = t->typeSym ? ImportTypeSymbol(t) : NodeSym(a);
    return MakeDefaultValueNode(t, typeSym, call->routine);
}

Node* TiTypeInfo(StdProcCall* call) {
    Node* a = TiFirstArg(call);
    TypeRecord* t = nullptr;
    const char* name = "";
    // TypeInfo asks about a name: a type, or a unit whose info symbol supplies the type. Other
    // arguments, variables among them, leave t null and are reported below.
    if (a && IsSymbolLeaf(a)) {
        Symbol* s = NodeSym(a);
        name = s->name;
        if (s->kind == kSymType) {
            t = s->type;
        } else if (s->kind == kSymUnit) {
            UnitRecord* unit = UnitOfUnitSym(s);
            Symbol* info = unit ? GetUnitInfo(unit) : nullptr;
            if (info) t = info->type;
        }
    }
    if (!t) {
        Error(kTiMsgTypeInfoNeedsType);
        return MakeNil();
    }
    // Instantiated and open types pass without HasRTTI being true. MakeTypeInfoValueNode defers
    // the open ones and instantiates the rest.
    if (HasRTTI(t) || t->form == kFormInstantiated || IsOpenType(t)) return MakeTypeInfoValueNode(t, a, call->routine);
    Error(kTiMsgNoTypeInfo, name);
    return MakeNil();
}

Node* TiTypeOf(StdProcCall* call) {
    Node* a = TiFirstArg(call);
    TypeRecord* t = TiTypeOf(a);
    // The first check looks through an instantiation to its generic type, to see that it is an
    // object at all. The second uses the resolved type, because only that one tells whether there
    // is a VMT.
    TypeRecord* form = t->form == kFormInstantiated && t->gen.genericType ? t->gen.genericType : t;
    if (form->form != kFormObject) {
        Error(kTiMsgObjectRequired);
        return MakeNil();
    }
    TypeRecord* r = TiResolved(t);
    if (r->form != kFormObject || r->st.rec.vmtOffset < 0) {
        Error(kTiMsgTypeOfNeedsVmt);
        return MakeNil();
    }
    // A type name gives the VMT's address directly. A variable is read at run time instead, so the
    // VMT of a descendant is found.
    if (TiIsTypeSym(a)) return Cast(MakeGetClassTypeValueNode(a, nullptr), StdType(kStdPointer));
    Node* offset = MakeGetVMTPtrOffsetValueNode(SdGetTypeSym(t), nullptr);
    // The offset may be a 4-byte Integer, so it is widened before it is added to an 8-byte
    // address.
    if (NodeTypeOf(offset)->size != StdType(kStdNativeInt)->size) offset = Cast(offset, StdType(kStdNativeInt));
    // With the VMT pointer at offset 8, this loads the pointer stored 8 bytes past the start of
    // the variable.
    Node* at = MakeOp(kNodeAdd, StdType(kStdPointer), TakeVarAddress(a), offset);
    Node* result = MakeIndir(at, 0, StdType(kStdPointer));
    // The result is assignable exactly when the variable is, whatever MakeIndir has set.
    result->valueFlags =
        static_cast<std::uint8_t>((result->valueFlags & ~kValAssignable) | (NodeValueFlags(a) & kValAssignable));
    return result;
}

Node* TiAssigned(StdProcCall* call) {
    Node* a = TiFirstArg(call);
    // A prebuilt call skips the tests below and compares its argument with nil directly.
    if (call->prebuilt) return MakeOp(kTiNodeNotEqual, StdType(kStdBoolean), a, MakeNil());
    if (IsUntypedListLiteral(a)) {
        // An empty literal is an empty array, which is nil, so it is not assigned.
        if (!a->op1) return TiBool(false);
        Node* result = TiBool(true);
        // Every element is still evaluated, for what it does.
        for (Node* cell = a->op1; cell; cell = cell->op2) {
            // The tree so far is wrapped at each turn: [f, g] gives Seq(g, Seq(f, True)), and its
            // value is the innermost True.
            result = MakeOp(kNodeSeq, StdType(kStdBoolean), cell->op1, result);
            result->valueFlags |= kNodeSequence;
        }
        return result;
    }
    // The kind may belong to a symbol or to a tree node. A missing argument is given kNodeArg,
    // which the test below refuses.
    std::uint8_t kind = a ? a->kind : std::uint8_t{kNodeArg};
    // These kinds name something fixed and not a variable that could hold nil. A typed constant
    // passes only while it can be assigned.
    bool refused = kind == kSymConst || kind == kSymClassVmt || (kind >= kSymProc && kind <= kSymUnit) ||
                   kind == kNodeArg || (kind == kSymTypedConst && !(NodeValueFlags(a) & kValAssignable));
    if (refused) {
        Error(kTiMsgVariableRequired);
        return ErrorNode();
    }
    return MakeAssignedValueNode(a, call->routine, 1);
}

// The maker gets the checked argument and the routine's symbol. IsConstValue is not sent through
// here, so it has no refusal of a generic type named without arguments.
Node* TiQuestion(StdProcCall* call, Node* (*maker)(Node*, Symbol*)) {
    Node* a = TiSetIfList(TiFirstArg(call));
    if (TiRefuseOpenGeneric(TiTypeOf(a))) return ErrorNode();
    return maker(a, call->routine);
}

}  // namespace

Node* LowerTypeIntrinsic(StdProcCall* call) {
    switch (call->id) {
        case kStdRoutineSizeOf: return TiSizeOf(call);
        case kStdRoutineDefault: return TiDefault(call);
        case kStdRoutineTypeInfo:
        case kStdRoutineTypeHandle: return TiTypeInfo(call);
        case kStdRoutineTypeOf: return TiTypeOf(call);
        case kStdRoutineAssigned: return TiAssigned(call);
        case kStdRoutineIsConstValue: return MakeIsConstValueNode(TiSetIfList(TiFirstArg(call)), call->routine);
        case kStdRoutineIsManagedType: return TiQuestion(call, MakeIsManagedTypeNode);
        case kStdRoutineHasWeakRef: return TiQuestion(call, MakeHasWeakRefNode);
        case kStdRoutineGetTypeKind: return TiQuestion(call, MakeGetTypeKindNode);
        default: return MakeOp(kNodeIntrinsicCall, VoidType(), SymNode(call->routine), call->args);
    }
}
