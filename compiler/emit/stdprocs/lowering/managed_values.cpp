// Memory and managed values: allocation and release by the run-time routines, initialisation and
// finalisation by the form of the value.

#include "managed_values.h"

#include "assignment_compatibility.h"
#include "attributes.h"
#include "constant_expressions.h"
#include "diagnostics.h"
#include "display_names.h"
#include "expression_state.h"
#include "field_access.h"
#include "generic_instances.h"
#include "instantiation_entry_points.h"
#include "managed_types.h"
#include "members.h"
#include "message_ids.h"
#include "method_calls.h"
#include "name_hash.h"
#include "runtime_calls.h"
#include "standard_routine_calls.h"
#include "standard_routine_ids.h"
#include "statement_parser.h"
#include "symbol.h"
#include "symbol_lookup.h"
#include "symbol_table.h"
#include "tree_nodes.h"
#include "type_conversions.h"
#include "type_intrinsics.h"
#include "type_records.h"
#include "unit_symbols.h"
#include "variable_addresses.h"

namespace {

// Turns the memory routines into run-time calls. LowerMemoryRoutine dispatches on the routine; New
// and Dispose check their pointer and the named constructor or destructor, then finish in node
// makers that other parts of the compiler also reach through hooks. Those makers share one
// pattern: a type that is still open leaves a deferred or intrinsic call, since neither its size
// nor its managed parts are settled. For a resolved type, MustDestroy decides between a routine
// that takes type information and a plain one, or no call at all.
constexpr std::int32_t kMvMsgNotTypeId = ErrId(87);                  // E2005
constexpr std::int32_t kMvMsgObjectRequired = ErrId(101);            // E2019
constexpr std::int32_t kMvMsgNewNeedsConstructor = ErrId(161);       // E2079
constexpr std::int32_t kMvMsgDisposeNeedsDestructor = ErrId(162);    // E2080
constexpr std::int32_t kMvMsgNeedsNoInitialize = ErrId(325);         // x2243
constexpr std::int32_t kMvMsgPointerNeedsNoInitialize = ErrId(326);  // H2244
constexpr std::int32_t kMvMsgNewOfDynArray = ErrId(337);             // E2255
constexpr std::int32_t kMvMsgDisposeOfDynArray = ErrId(338);         // E2256
constexpr std::int32_t kMvMsgRecordRequired = ErrId(549);            // E2467
constexpr std::int32_t kMvMsgNewUndeclared = ErrId(683);             // E2601
constexpr std::int32_t kMvMsgDisposeUndeclared = ErrId(684);         // E2602

// A leaf naming a type gives that type, so New(PFoo) and New(p) are handled alike. A missing node
// or type becomes the untyped standard type, which lets callers read the form without a null test.
TypeRecord* MvTypeOf(Node* n) {
    if (!n) return StdType(kStdUntyped);
    if (IsSymbolLeaf(n) && NodeSym(n)->kind == kSymType) return NodeSym(n)->type;
    TypeRecord* t = NodeTypeOf(n);
    return t ? t : StdType(kStdUntyped);
}

// Replaces a closed generic instantiation by its actual type. Open types, null and an
// instantiation that yields nothing come back unchanged.
TypeRecord* MvResolved(TypeRecord* t) {
    if (t && t->form == kFormInstantiated && !IsOpenType(t))
        if (TypeRecord* r = GetInstantiatedType(t)) return r;
    return t;
}

Node* MvTyped(Node* call, TypeRecord* type) {
    call->type = type;
    return call;
}

Node* MvNative(Node* e) { return Cast(e, StdType(kStdNativeInt)); }

// Arguments count from 0, and one that was not given yields null, which is how the optional size
// and count are recognised.
Node* MvArg(StdProcCall* call, int i) {
    Node* cell = call->args;
    while (cell && i-- > 0) cell = cell->op2;
    return cell ? cell->op1 : nullptr;
}

// Argument parsing ends at once: New and Dispose name their constructor or destructor alone.
int MvNoArguments() { return 1; }

}  // namespace

// Leaves and calls are values and need the Nop around them; null is wrapped as well.
Node* AsStatement(Node* n) {
    if (!n || IsSymbolLeaf(n) || n->kind == kNodeCall || n->kind == kNodeIntrinsicCall) return Nop(n, 0);
    return n;
}

Node* MakeNewMemValueNode(Node* pointerSymOrExpr, Symbol* routine) {
    TypeRecord* pointerType = MvResolved(MvTypeOf(pointerSymOrExpr));
    TypeRecord* target = pointerType->ptr.baseType;
    // Tested before the target is resolved: the size of an open type is unknown, so the allocation
    // is put off until the type is known. The deferred call carries the pointer type's symbol if
    // there is one, otherwise the argument itself.
    if (IsOpenType(target)) {
        Node* arg = pointerType->typeSym ? SymNode(ImportTypeSymbol(pointerType)) : pointerSymOrExpr;
        return MakeDeferredCall(nullptr, kStdRoutineNewMem, "@_NewMem", pointerType, arg);
    }
    target = MvResolved(target);
    Node* size;
    if (target->typeSym) {
        size = MakeSizeOfValueNode(SymNode(target->typeSym), nullptr);
        TypeRecord* st = NodeTypeOf(size);
        // A small size constant of another form is made an integer first, before the widening to
        // the native size.
        if (st->size < 5 && st->form != kFormInteger) size = Cast(size, StdType(kStdPosInteger));
        size = MvNative(size);
    } else {
        size = MakeConst(StdType(kStdNativeInt), target->size);
    }
    Node* call;
    // A target with managed parts goes to @New, whose type information lets the run-time prepare
    // those parts; other targets need just @GetMem with the size. Type information is reached
    // through the type's symbol, hence the internal error for a target without one.
    if (MustDestroy(target)) {
        if (!target->typeSym) InternalError("ST", kStNewManagedNoSymbol);
        call = CallStd("@New", ArgList2(size, TypeInfoRef(target)));
    } else {
        call = CallStd("@GetMem", ArgList1(size));
    }
    return MvTyped(call, pointerType);
}

Node* MakeDisposeMemValueNode(Node* pointer, Symbol* routine) {
    TypeRecord* pointerType = MvResolved(MvTypeOf(pointer));
    TypeRecord* target = pointerType->ptr.baseType;
    if (IsOpenType(target)) return MakeDeferredCall(routine, kStdRoutineDispose, "Dispose", VoidType(), pointer);
    target = MvResolved(target);
    // Without managed parts the block is simply freed. Otherwise @Dispose gets the type
    // information it needs to finalise the contents before the memory goes.
    if (!MustDestroy(target)) return MvTyped(CallStd("@FreeMem", ArgList1(pointer)), VoidType());
    if (!target->typeSym) InternalError("ST", kStDisposeManagedNoSymbol);
    return MvTyped(CallStd("@Dispose", ArgList2(pointer, TypeInfoRef(target))), VoidType());
}

Node* MakeInitializeValueNode(std::uint8_t kind, Node* destination, TypeRecord* type, Symbol* typeSym, Node* count,
                              Symbol* routine, int hint) {
    bool finalize = kind == kFinalizeValue;
    // For an open type the call stays an intrinsic with the arguments destination, type symbol and
    // optional count, so that the choice below can be made once the type is known.
    if (IsOpenConstructedType(type) || type->form == kFormTypeParam) {
        Node* callee = routine    ? SymNode(routine)
                       : finalize ? StdRoutineCallee(kStdRoutineFinalize, "Finalize")
                                  : StdRoutineCallee(kStdRoutineInitialize, "Initialize");
        Node* sym = SymNode(typeSym ? typeSym : ImportOrCreateTypeSymbolIfNeeded(type));
        Node* args = MakeArgNode(destination, MakeArgNode(sym, count ? MakeArgNode(count, nullptr) : nullptr));
        return MakeOp(kNodeIntrinsicCall, VoidType(), callee, args);
    }
    TypeRecord* t = MvResolved(type);
    // The empty statement drops the destination, so nothing of it is evaluated at run time. The
    // hint is given for calls written in source, where MvInitialize passes 1.
    if (!MustDestroy(t)) {
        if (hint) Hint(t->form == kFormPointer ? kMvMsgPointerNeedsNoInitialize : kMvMsgNeedsNoInitialize);
        return EmptyStatement();
    }
    // A static array is handled as one element of its own array type: the array routine gets the
    // array's type information and the count 1.
    if (t->form == kFormArray && !count) count = MakeConst(StdType(kStdNativeInt), 1);
    bool weak = false;
    if (finalize && (t->form == kFormClass || t->form == kFormInterface) && destination && !IsSymbolLeaf(destination) &&
        destination->kind == kNodeAddressOf) {
        Node* operand = destination->op1;
        // The weak mark is read from the symbol when a plain variable is addressed, and from the
        // access flags of the node otherwise. It selects the weak clearing routine for interfaces
        // below.
        weak = IsSymbolLeaf(operand) ? operand->kind <= kSymType && TestSymFlagsEx(NodeSym(operand), kSymExWeak)
                                     : (operand->nodeFlags & kAccessWeak) != 0;
    }
    Node* info = typeSym ? TypeInfoRefFromTypeSym(typeSym) : nullptr;
    // Built on demand, because the routines that clear strings, interfaces and variants take no
    // type information. A type symbol given by the caller wins over the type's own.
    auto typeInfo = [&] { return info ? info : TypeInfoRef(t); };
    Node* call;
    // The count is tested before the form: finalising 3 strings is one @FinalizeArray call and not
    // @UStrClr, which clears a single one.
    if (count) {
        call = CallStd(finalize ? "@FinalizeArray" : "@InitializeArray", ArgList3(destination, typeInfo(), count));
    } else if (finalize && t->form == kFormAnsiString) {
        call = CallStd("@LStrClr", ArgList1(destination));
    } else if (finalize && t->form == kFormWideString) {
        call = CallStd("@WStrClr", ArgList1(destination));
    } else if (finalize && t->form == kFormUnicodeString) {
        call = CallStd("@UStrClr", ArgList1(destination));
    } else if (finalize && t->form == kFormInterface) {
        call = CallStd(weak ? "@IntfWeakClear" : "@IntfClear", ArgList1(destination));
    } else if (finalize && t->form == kFormVariant) {
        call = CallVarProc("@VarClr", ArgList1(destination));
    } else if (t->form == kFormRecord || t->form == kFormObject) {
        call = CallStd(finalize ? "@FinalizeRecord" : "@InitializeRecord", ArgList2(destination, typeInfo()));
    } else if (finalize && t->form == kFormDynArray) {
        call = CallStd("@DynArrayClear", ArgList2(destination, typeInfo()));
    } else {
        // Also takes the initialisation of single strings, interfaces, variants and dynamic
        // arrays, since their branches above serve finalisation alone.
        call = CallStd(finalize ? "@Finalize" : "@Initialize", ArgList2(destination, typeInfo()));
    }
    return MvTyped(call, VoidType());
}

Node* SetDynArrayLength(Node* array, Node* length) {
    // A constant length of 0 or less is the same as clearing the array, so SetLength(a, 0) becomes
    // a finalisation, for a resolved array type the call @DynArrayClear. The ordinal test comes
    // before the constant is read as an integer.
    if (length && IsConstantNode(length) && NodeTypeOf(length) && (typeDesc[NodeTypeOf(length)->form] & kTdOrdinal) &&
        GetInt64Value(length) <= 0)
        return MakeInitializeValueNode(kFinalizeValue, TakeVarAddress(array), NodeTypeOf(array), nullptr, nullptr,
                                       nullptr, 0);
    return MakeOp(kNodeIntrinsicCall, VoidType(), StdRoutineCallee(kStdRoutineSetLength, "SetLength"),
                  ArgList2(TakeDestAddress(array), MvNative(length)));
}

namespace {

// The constructor or destructor named in New or Dispose, among the members of the target.
Symbol* MvMember(StdProcCall* call, TypeRecord* target) {
    return ObjFldLookup(target, call->memberHash, call->memberName, symtabState.curUnit);
}

Node* MvNew(StdProcCall* call) {
    Node* a = MvArg(call, 0);
    bool typeId = a && IsSymbolLeaf(a) && NodeSym(a)->kind == kSymType;
    TypeRecord* t = MvTypeOf(a);
    // A generic type without its arguments cannot be resolved, so it is refused before MvResolved.
    if (possibleGenericType[t->form] && t->gen.typeParams) {
        ErrorWithType2(kMvMsgNotTypeId, t);
        return ErrorNode();
    }
    t = MvResolved(t);
    // Tested ahead of the pointer check, which would otherwise answer with the general
    // incompatibility message.
    if (t->form == kFormDynArray) {
        Error(kMvMsgNewOfDynArray);
        return ErrorNode();
    }
    if (t->form != kFormPointer) {
        Error(kMsgIncompatible);
        return ErrorNode();
    }
    if (t->size < 0) {
        Error(kMvMsgNotTypeId, typeId ? NodeSym(a)->name : "");
        return ErrorNode();
    }
    Node* value;
    if (call->memberName) {
        TypeRecord* target = MvResolved(t->ptr.baseType);
        if (target->form != kFormRecord && target->form != kFormObject) {
            Error(kMvMsgRecordRequired);
            return ErrorNode();
        }
        Symbol* ctor = MvMember(call, target);
        if (!ctor) {
            Error(kMvMsgNewUndeclared, TypeSymbolName(target), call->memberName);
            return ErrorNode();
        }
        if (ctor->kind != kSymConstructor) {
            Error(kMvMsgNewNeedsConstructor);
            return MakeNullTypeExpr(target);
        }
        // For a record the memory is allocated here and the constructor runs on the dereferenced
        // block. For an object no allocation is built here: the constructor is called on a null
        // expression of the pointer type.
        if (target->form == kFormRecord) {
            Node* instance = MakeIndir(MakeNewMemValueNode(a, call->routine), 0, target);
            value = MakeMethodCall(instance, 1, 0, ctor, MvNoArguments);
        } else {
            value = MakeMethodCall(MakeNullTypeExpr(t), 1, 1, ctor, MvNoArguments);
        }
        // The constructor call is retyped as the pointer, so it can be assigned or returned just
        // like a plain allocation.
        value->type = t;
    } else {
        value = MakeNewMemValueNode(a, call->routine);
    }
    // New of a type is an expression giving the pointer; New of a variable is an assignment to it.
    return typeId ? value : MakeAssign(a, value);
}

Node* MvDispose(StdProcCall* call) {
    Node* a = MvArg(call, 0);
    TypeRecord* t = MvResolved(MvTypeOf(a));
    if (t->form == kFormDynArray) {
        Error(kMvMsgDisposeOfDynArray);
        return ErrorNode();
    }
    if (t->form != kFormPointer) {
        Error(kMsgNotApplicable);
        return ErrorNode();
    }
    Node* pointer = a;
    if (call->memberName) {
        TypeRecord* target = MvResolved(t->ptr.baseType);
        // Narrower than New, which also accepts a record with a constructor.
        if (target->form != kFormObject) {
            Error(kMvMsgObjectRequired);
            return ErrorNode();
        }
        Symbol* dtor = MvMember(call, target);
        if (!dtor) {
            Error(kMvMsgDisposeUndeclared, TypeSymbolName(target), call->memberName);
            return ErrorNode();
        }
        if (dtor->kind != kSymDestructor) {
            Error(kMvMsgDisposeNeedsDestructor);
            return ErrorNode();
        }
        // The destructor call takes the place of the pointer argument, so it runs before the
        // release and its result is what gets released. It is typed as a pointer to the object
        // because MakeDisposeMemValueNode reads the target from that type.
        pointer = MakeMethodCall(MakeIndir(a, 0, target), 1, 0, dtor, MvNoArguments);
        pointer->type = NewExprPointerType(target, nullptr);
    }
    return MakeDisposeMemValueNode(pointer, call->routine);
}

Node* MvGetMem(StdProcCall* call) {
    // GetMem(p, n) becomes the assignment of the call's result to p, so the variable is not passed
    // to the run-time routine.
    Node* value = MvTyped(CallStd("@GetMem", ArgList1(MvNative(MvArg(call, 1)))), StdType(kStdPointer));
    return MakeAssign(MvArg(call, 0), value);
}

Node* MvFreeMem(StdProcCall* call) {
    Node* size = MvArg(call, 1);
    // The run-time routine knows the block's size; a constant one is not passed.
    Node* args = size && !IsConstantNode(size) ? ArgList2(MvArg(call, 0), MvNative(size)) : ArgList1(MvArg(call, 0));
    return MvTyped(CallStd("@FreeMem", args), VoidType());
}

Node* MvInitialize(StdProcCall* call) {
    Node* variable = MvArg(call, 0);
    Node* count = MvArg(call, 1);
    TypeRecord* type = MvTypeOf(variable);
    if (count) count = Cast(count, StdType(kStdNativeUInt));
    // With a high bound of 4 the count is 5. The type changes to the element's, so the type
    // information describes one element and the count says how many follow each other. A count
    // given in the source skips this step.
    if (!count && type->form == kFormArray && type->size < 0) {
        // An open array parameter: its hidden high bound + 1 elements.
        count = MakeOp(kNodeAdd, StdType(kStdInteger), SymNode(type->arr.indexType->typeSym),
                       MakeIntConst(StdType(kStdInteger), 1));
        type = type->arr.elementType;
    }
    // The routine's id serves as the kind, so the id of Finalize must equal kFinalizeValue, 68;
    // other values are treated as initialisation.
    return MakeInitializeValueNode(static_cast<std::uint8_t>(call->id), TakeDestAddress(variable), type, type->typeSym,
                                   count, call->routine, 1);
}

}  // namespace

Node* LowerMemoryRoutine(StdProcCall* call) {
    switch (call->id) {
        case kStdRoutineNew: return MvNew(call);
        case kStdRoutineDispose: return MvDispose(call);
        case kStdRoutineGetMem: return MvGetMem(call);
        case kStdRoutineFreeMem: return MvFreeMem(call);
        case kStdRoutineReallocMem:
            // The variable goes by address because the block may move and the routine then has to
            // store the new pointer.
            return MvTyped(CallStd("@ReallocMem", ArgList2(TakeDestAddress(MvArg(call, 0)), MvNative(MvArg(call, 1)))),
                           VoidType());
        case kStdRoutineFillChar:
            return MvTyped(CallStd("@FillChar",
                                   ArgList3(TakeDestAddress(MvArg(call, 0)), MvNative(MvArg(call, 1)), MvArg(call, 2))),
                           VoidType());
        case kStdRoutineInitialize:
        case kStdRoutineFinalize: return MvInitialize(call);
        // Routines of the family without a lowering here keep their intrinsic call with the
        // arguments as parsed.
        default: return MakeOp(kNodeIntrinsicCall, VoidType(), SymNode(call->routine), call->args);
    }
}
