// Property reads and writes: the access check, the indexes of array properties with their
// overloads, the accessor by the direction of the access, and the accessor's variable, field or
// call with its arguments in order: instance, indexes, index specifier, value.

#include "property_access.h"

#include "assignment_compatibility.h"
#include "call_building.h"
#include "diagnostics.h"
#include "enumerable_methods.h"
#include "error_recovery.h"
#include "expression_hooks.h"
#include "expression_insight.h"
#include "expression_parser.h"
#include "expression_services.h"
#include "expression_state.h"
#include "include_files.h"
#include "list_literals.h"
#include "managed_types.h"
#include "member_correspondence.h"
#include "member_selection.h"
#include "members.h"
#include "method_binding_kinds.h"
#include "overload_resolution.h"
#include "overload_sets.h"
#include "parameter_passing.h"
#include "property_descriptor.h"
#include "property_setters.h"
#include "routine_flags.h"
#include "scanner.h"
#include "statement_parser.h"
#include "symbol.h"
#include "symbol_access.h"
#include "symbol_table.h"
#include "temporaries.h"
#include "type_compatibility.h"
#include "type_insight.h"
#include "tree_nodes.h"
#include "type_conversions.h"
#include "type_records.h"
#include "unit_symbols.h"
#include "variable_addresses.h"

namespace {

constexpr std::int32_t kMsgPropertyInaccessible = ErrId(315);       // E2233
constexpr std::int32_t kMsgNoFittingPropertyOverload = ErrId(532);  // E2450
constexpr std::int32_t kMsgReadOnlyProperty = ErrId(211);           // E2129
constexpr std::int32_t kMsgWriteOnlyProperty = ErrId(212);          // E2130
constexpr std::int32_t kMsgLocalRoutineValue = ErrId(176);          // E2094
constexpr std::uint8_t kPaExprStatement = 175;
constexpr std::uint8_t kPaImplicitMark = 0x10;
// A property that redeclares an overloaded array property (the symbol's flags).
constexpr std::uint8_t kPaOverloadedRedeclaration = 0x20;
// The dynamic-array value of a var setter: a routine value context that keeps lists.
constexpr std::uint8_t kPaVarListContext = ctxProcValue | ctxKeepList;
constexpr int kPaParameterMode = 1;
constexpr std::int32_t kPaNoIndex = static_cast<std::int32_t>(0x80000000u);

bool PaIsRoutineType(const TypeRecord* t) { return t && t->form == kFormProcedure; }

// An array property's type: the indexes as parameters, the value as the result.
bool PaIsIndexedType(const TypeRecord* t) { return PaIsRoutineType(t) && t->size == 0; }

bool PaIsRoutineKind(std::uint8_t kind) { return kind >= kSymProc && kind <= kSymExternalProc; }

// The forms whose values are no references: a nil instance of them is not refused.
bool PaIsValueType(const TypeRecord* t) {
    switch (t->form) {
        case kFormBoolean:
        case kFormAnsiChar:
        case kFormWideChar:
        case kFormEnum:
        case kFormInteger:
        case kFormInt64:
        case kFormReal:
        case kFormSet:
        case kFormShortString:
        case kFormAnsiString:
        case kFormWideString:
        case kFormUnicodeString:
        case kFormVariant:
        case kFormFile:
        case kFormText:
        case kFormRecord: return true;
        default: return false;
    }
}

// A helper of a record or another value type: its methods take Self by address.
bool PaIsValueHelper(const TypeRecord* t) {
    if (!t || t->form != kFormHelper) return false;
    const TypeRecord* extended = t->st.cls.extendedType;
    return extended && extended->form != kFormClass && extended->form != kFormInterface &&
           extended->form != kFormClassRef;
}

// Whether Self of the type goes by address.
bool PaSelfByAddress(TypeRecord* t, const PropDesc* desc) {
    switch (t->form) {
        case kFormRecord:
        case kFormObject: return true;
        case kFormTypeParam:
            if (!expressionServices.hasAnyReferenceConstraint || !expressionServices.hasAnyReferenceConstraint(t))
                return true;
            break;
        default: break;
    }
    return desc && PaIsValueHelper(desc->declaringType);
}

// The indexes an array property cannot do without (its type's counts may not be filled in).
std::int32_t PaRequiredCount(TypeRecord* t) {
    std::int32_t n = CountFormalArgs(t);
    for (DefaultParam* d = t->proc.defaultParams; d; d = d->next) --n;
    return n;
}

// While an array property's indexes are parsed, code insight knows whose they are (context
// kind 3 with the instance type).
class PaIndexInsight {
public:
    explicit PaIndexInsight(TypeRecord* type) : frame_(kPaIndexInsightKind, 0, type, CodeInsightMode()) {
        if (!frame_.Installed()) return;
        // Indexes count from the first like a call's arguments.
        frame_.Record().argIndex = 1;
        frame_.Record().instanceType = type;
    }

private:
    static constexpr std::uint8_t kPaIndexInsightKind = 3;
    TamblorContextFrame frame_;
};

int PaAtIndexEnd() { return token.code == tRBracket; }

std::int32_t PaLine() { return expressionServices.scannerLine ? expressionServices.scannerLine() : 0; }

// The value type of an array property's type (its result).
TypeRecord* PaValueType(TypeRecord* t) { return PaIsIndexedType(t) ? ExprGetProcResultType(t) : t; }

bool PaHasSeveralEntries(const Symbol* list) {
    return list && list->hashNext && list->hashNext->kind == kSymOverloadSet;
}

// The value after ":=" parsed and converted for the writer, passed as the value kind asks.
Node* PaWrittenValue(TypeRecord* pt, int valueKind) {
    Scan();
    TamblorValueContext insight(pt);
    if (token.code == tTamblorPoint) TamblorExpr();
    Node* value;
    if (IsRoutineValueType(pt)) {
        value = Expr(ctxProcValue);
    } else if (pt->form == kFormDynArray) {
        value = Expr(valueKind == kSetterVar ? kPaVarListContext : std::uint8_t{ctxListExpr | ctxKeepList});
        if (IsUntypedListLiteral(value)) value = AssCompatEx(pt, value, kPaParameterMode);
    } else {
        value = Expr(valueKind == kSetterVar ? ctxProcValue : ctxExpr);
    }
    if (token.code == tTamblorPoint) TamblorExpr();
    value = AssCompat(pt, value);
    if (valueKind == kSetterConstRef) return MakeOp(kNodeAddressOf, StdType(kStdPointer), value, nullptr);
    if (valueKind == kSetterVar) return TakeVarAddress(value);
    if (IsSymbolLeaf(value) && PaIsRoutineKind(value->kind)) {
        Symbol* routine = NodeSym(value);
        if (routine->level > 0) Error(kMsgLocalRoutineValue, routine->name);
        value = MakeOp(kNodeAddressOf, pt, value, nullptr);
    }
    return value;
}

// The index specifier's constant: typed by the accessor's parameter after the indexes when the
// accessor is itself an array property's type, else an Integer.
Node* PaIndexSpecifier(Symbol* accessor, std::int32_t indexFormals, std::int32_t index) {
    TypeRecord* at = HookInstantiate(accessor->type);
    if (PaIsIndexedType(at)) {
        Symbol* p = FirstFormalArg(at);
        for (std::int32_t i = 0; p && i < indexFormals; ++i) p = NextFormalArg(p);
        if (p && p->kind == kSymValParam) return MakeIntConst(p->type, index);
    }
    return MakeIntConst(StdType(kStdInteger), index);
}

// The accessor that is an instance method of a helper with virtual dispatch.
bool PaIsVirtualHelperAccessor(Symbol* accessor) {
    TypeRecord* at = accessor->type;
    if (!PaIsRoutineType(at) || !(at->proc.routineFlags & kProcFlagInHelper)) return false;
    Symbol* m = accessor;
    if (PaIsRoutineKind(m->kind)) {
        TypeRecord* owner = at->outerType;
        m = owner ? FindMember(owner, accessor) : nullptr;
        if (!m) return false;
    }
    std::uint32_t flags = m->type ? m->type->proc.routineFlags : 0;
    return !(m->memberFlags & kMemberClass) && (m->flags & kBindKinds) == kBindVirtual && (flags & kProcFlagInHelper) &&
           !(flags & kProcFlagHelperClassSelf);
}

}  // namespace

Node* AccessProperty(TypeRecord* type, Node* instance, Symbol* property, std::uint8_t context) {
    bool classProperty = (property->memberFlags & kMemberClass) != 0;
    TypeRecord* t = type;
    if (!classProperty) {
        const TypeRecord* origin = GenericOfInstance(t);
        if (!instance || (origin && origin->form == kFormClassRef) || (t && !PaIsValueType(t) && IsNil(instance))) {
            Error(kMsgPropertyInaccessible, property->name);
            return ErrorNode();
        }
    }
    if (t && t->form == kFormInstantiated) t = HookInstantiate(t);
    if (t && t->form == kFormClassRef && t->ref.classType) t = HookInstantiate(t->ref.classType);
    if (!t || t == errorType) return ErrorNode();
    bool dispatch = t->form == kFormInterface && (t->st.intf.intfFlags & kIntfDispinterface);

    Symbol* accessors[kPropAccessorPlaces] = {};
    TypeRecord* pt = ConsolidateProperty(t, property, accessors);
    if (!pt) pt = property->type;
    if (!pt) return ErrorNode();

    Node* call = MakeOp(kNodeCall, VoidType(), nullptr, nullptr);
    Node* indexes = nullptr;
    std::int32_t indexFormals = 0;
    bool overloaded = false;
    Symbol* chosen = nullptr;
    if (PaIsIndexedType(pt)) {
        PaIndexInsight insight(t);
        if (token.code != tLBracket) {
            if (token.code == tTamblorPoint) TamblorExpr();
            Expected(tLBracket);
            return ErrorNode();
        }
        Symbol* list = nullptr;
        if (!dispatch && (!property->type || (property->flags & kPaOverloadedRedeclaration))) {
            Symbol* all = MakeOverloadedPropertyList(t, property);
            if (PaHasSeveralEntries(all)) list = all;
        }
        Scan();
        bool openList = false;
        if (!list) {
            Symbol* first = FirstFormalArg(pt);
            openList = PaRequiredCount(pt) == 1 && first && IsOpenArrayType(first->type) && token.code != tLBracket;
            // A bare list between the brackets is read as the one open-array index.
            if (openList) {
                OpenIncludeString("[");
                Scan();
            }
            std::uint32_t flags = (pt->proc.routineFlags & kProcFlagVarargs) ? kParseParamsVarargs : 0u;
            indexes = ParseParameters(call, pt->proc.defaultParams, first, flags, PaAtIndexEnd);
            indexFormals = CountFormalArgs(pt);
            pt = ExprGetProcResultType(pt);
        } else {
            bool throughSelf = instance && IsSymbolLeaf(instance) && NodeSym(instance) == symtabState.selfParam;
            std::int32_t count = 0;
            indexes = OverloadedArgs(list, t, throughSelf ? 1 : 0, PaAtIndexEnd, nullptr, &count);
            std::uint32_t flags = kResolveQuiet | kResolveNoImport | (throughSelf ? 0u : kResolveNotThroughSelf);
            chosen = ResolveOverloadEx2(list, count, indexes, t, nullptr, flags, nullptr, nullptr);
            overloaded = true;
            if (chosen) {
                TypeRecord* ct = ConsolidateProperty(t, chosen, accessors);
                if (!ct) ct = chosen->type;
                indexFormals = PaIsRoutineType(ct) ? CountFormalArgs(ct) : 0;
                pt = PaValueType(ct);
            } else {
                for (Symbol*& a : accessors) a = nullptr;
                pt = PaValueType(pt);
            }
        }
        // After a bare list the "]" closed the list read as the open array, standing for the "]"
        // that would close it when written out.
        if (!openList) {
            if (token.code != tRBracket) Skip(tRBracket, cDeclStart | cExprStart | cStatStart | cRBracket);
            if (token.code == tRBracket) Scan();
        }
    }

    bool writing = token.code == tAssign;
    Symbol* accessor = accessors[writing ? kPropWrite : kPropRead];
    if (dispatch) accessor = property;
    if (dbugExprFlag) accessor = overloaded ? chosen : property;
    if (!accessor) {
        if (overloaded)
            Error(kMsgNoFittingPropertyOverload, property->name);
        else
            Error(writing ? kMsgReadOnlyProperty : kMsgWriteOnlyProperty);
        return ErrorNode();
    }
    if (IsStructuredType(t) && IsInstantiatedAncestor(t))
        if (Symbol* slot = ResolveGenericPropertySlot(t, accessor)) accessor = slot;
    if (overloaded && PaIsRoutineType(accessor->type)) CoalesceOverloadedArgs(call, &indexes, accessor->type);

    switch (accessor->kind) {
        case kSymVar:
        case kSymClassVarStorage:
        case kSymTypedConst:
        case kSymStringPool: {
            Symbol* s = accessor;
            if (!dbugExprFlag) {
                if (s->memberFlags & kMemberValueIsSymRef)
                    s = reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(s->value));
                s = ImportSymbolIfExternal(s);
            }
            Node* v = SymNode(s);
            if (!writing && s->kind == kSymVar) {
                v = MakeFieldCast(v, s->type);
                v->valueFlags &= static_cast<std::uint8_t>(~kValAssignable);
            }
            return KeepInstanceSideEffects(instance, v);
        }
        case kSymThreadVar:
        case kSymClassVar: {
            Symbol* storage = ImportClassStaticField(t, accessor);
            return KeepInstanceSideEffects(instance, storage ? SymNode(storage) : ErrorNode());
        }
        case kSymField: {
            Node* f = ApplyDot(instance, accessor, context);
            if (f != ErrorNode() && !IsSymbolLeaf(f)) {
                if (!writing) f->valueFlags &= static_cast<std::uint8_t>(~kValAssignable);
                f->type = pt;
            }
            return f;
        }
        case kSymProc:
        case kSymForwardProc:
        case kSymExternalProc:
            if (PaIsRoutineType(accessor->type) && (accessor->type->proc.routineFlags & kProcFlagOverload))
                MarkMethodUsed(accessor, PaLine());
            accessor = ImportMethodOrVMT(accessor);
            break;
        case kSymMethod:
            if (PaIsRoutineType(accessor->type) && (accessor->type->proc.routineFlags & kProcFlagOverload))
                MarkMethodUsed(accessor, PaLine());
            break;
        case kSymProperty:
            if (!dbugExprFlag && !dispatch) InternalError("E", kEPropertyAccessorKind);
            break;
        default: InternalError("E", kEPropertyAccessorKind);
    }

    call->op1 = SymNode(accessor);
    Node* value = nullptr;
    if (!writing) {
        if (dbugExprFlag && PaIsIndexedType(pt)) pt = ExprGetProcResultType(pt);
        call->type = pt;
        call->valueFlags = IsRoutineValueType(pt) ? 0 : kValYields;
        call->line = 0;
    } else {
        call->type = VoidType();
        call->valueFlags = 0;
        call->line = PaLine();
        value = PaWrittenValue(pt, SetterValueKind(t, accessor));
    }

    // Arguments: instance, indexes, index specifier, value.
    Node* before = nullptr;
    Node* self = nullptr;
    if (!classProperty) {
        PropDesc* desc = PropDescOf(property);
        self = instance;
        if (!dispatch && PaSelfByAddress(t, desc)) {
            if (!(NodeValueFlags(self) & kValAssignable)) {
                if (dbugExprFlag) {
                    self = MakeConst(t, 0);
                    self->valueFlags = static_cast<std::uint8_t>((self->valueFlags & ~kValConstant) | kValAssignable);
                } else {
                    Symbol* temp = NewTemp(t);
                    before = MakeAssign(SymNode(temp), self);
                    self = SymNode(temp);
                }
            }
            self = TakeVarAddressWithType(self, MakePointerType(t, nullptr));
        }
    } else if (instance && HasSideEffectNode(instance)) {
        before = instance;
    }
    Node* args = self ? MakeArgNode(self, nullptr) : nullptr;
    args = ConcatArgs(args, indexes);
    PropDesc* desc = PropDescOf(property);
    if (!dispatch && desc && desc->index != kPaNoIndex)
        args = ConcatArgs(args, MakeArgNode(PaIndexSpecifier(accessor, indexFormals, desc->index), nullptr));
    if (value) args = ConcatArgs(args, MakeArgNode(value, nullptr));
    call->op2 = args;

    if (dispatch) {
        if (memberSelectionHooks.makeIDispatchCall) call = memberSelectionHooks.makeIDispatchCall(call);
    } else if (!dbugExprFlag && PaIsRoutineType(accessor->type) &&
               (accessor->type->proc.routineFlags & kProcFlagInHelper) && PaIsVirtualHelperAccessor(accessor) &&
               enumerableServices.makeVirtualHelperCall) {
        if (self) call->op2 = args->op2;
        call = enumerableServices.makeVirtualHelperCall(call, instance);
    }

    if (!before) return call;
    if (writing) {
        TypeRecord* bt = NodeTypeOf(before);
        if (bt && bt->form != kFormUntyped) {
            before = MakeStatement(kPaExprStatement, before, nullptr);
            before->line = call->line;
        }
        return StmtConcat(before, call);
    }
    TypeRecord* bt = NodeTypeOf(before);
    if (!IsSymbolLeaf(before) && (!bt || bt->form == kFormUntyped)) before->nodeFlags |= kPaImplicitMark;
    return NewSeqNode(before, call);
}
