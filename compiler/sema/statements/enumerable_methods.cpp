// The enumerator pattern and the IEnumerable interface of for-in loops over objects, and the
// parameterless method calls they build.

#include "enumerable_methods.h"

#include <string>

#include "assignment_compatibility.h"
#include "call_building.h"
#include "class_casts.h"
#include "diagnostics.h"
#include "expression_hooks.h"
#include "expression_state.h"
#include "type_conversions.h"
#include "helped_types.h"
#include "managed_types.h"
#include "members.h"
#include "name_hash.h"
#include "overload_iterator.h"
#include "overload_sets.h"
#include "property_descriptor.h"
#include "routine_flags.h"
#include "standard_names.h"
#include "statement_parser.h"
#include "symbol.h"
#include "symbol_access.h"
#include "symbol_names.h"
#include "symbol_table.h"
#include "system_imports.h"
#include "temporaries.h"
#include "tree_nodes.h"
#include "type_compatibility.h"
#include "type_records.h"
#include "unit_symbols.h"
#include "variable_addresses.h"

// Value-initialised, so makeVirtualHelperCall is null until it is set; MakeCallNoParams tests it
// and keeps the ordinary call while it is null.
EnumerableServices enumerableServices{};

namespace {

constexpr std::int32_t kEmMsgCannotEnumerate = ErrId(512);  // E2430
constexpr std::int32_t kEmMsgNoMember = ErrId(513);         // E2431

// Parameterless instance functions, and parameterless instance methods of any kind.
constexpr std::uint32_t kEmFunctionMask = 0x43;
// Under mask 0x43, bits 0x40 and 0x02 must be set and 0x01 clear: flags 0x42 pass, 0x40 and 0x43
// do not.
constexpr std::uint32_t kEmFunctionValue = 0x42;
constexpr std::uint32_t kEmMethodMask = 0x41;
// Bit 0x02 is outside this mask, so flags 0x40 and 0x42 both pass.
constexpr std::uint32_t kEmMethodValue = 0x40;

const char* EmName(int stdName) { return stdNameList[stdName]; }
std::uint8_t EmHash(int stdName) { return HashName(stdNameList[stdName]); }

// The forms whose members may be looked up. Null and a still unresolved kFormInstantiated give
// false, so callers instantiate first.
bool EmMemberForm(const TypeRecord* t) {
    return t && (t->form == kFormClass || t->form == kFormInterface || t->form == kFormRecord ||
                 t->form == kFormObject || t->form == kFormHelper);
}

// Null stays null, so the result of EmResultType can be passed in unchecked. A type without a
// symbol is returned as it is, with no import.
TypeRecord* EmUsableType(TypeRecord* t) {
    if (!t) return t;
    if (t->form == kFormInstantiated) return HookInstantiate(t);
    return t->typeSym ? ExprImportType(t) : t;
}

// Relies on the method kinds being contiguous from kSymMethod to kSymDestructor.
bool EmIsMethodKind(std::uint8_t kind) { return kind >= kSymMethod && kind <= kSymDestructor; }

// A routine without parameters whose flags masked equal the value.
bool EmNoParams(const Symbol* s, std::uint32_t mask, std::uint32_t value) {
    TypeRecord* t = s ? s->type : nullptr;
    if (!t || t->form != kFormProcedure) return false;
    return FirstFormalArg(t) == nullptr && (t->proc.routineFlags & mask) == value;
}

TypeRecord* EmResultType(const Symbol* s) { return ExprGetProcResultType(s->type); }

bool EmBooleanResult(const Symbol* s) {
    // A routine without a result type gives false here, as does a result of another form.
    TypeRecord* r = EmResultType(s);
    return r && r->form == kFormBoolean && CompTypesNoError(StdType(kStdBoolean), r);
}

// Gives null when System has no such name or the name is not a type; callers take that as the
// interface being unavailable.
TypeRecord* EmSystemType(const char* name) {
    Symbol* s = TryImportSymbol(HashName("System"), "System", HashName(name), name);
    return s && s->kind == kSymType ? s->type : nullptr;
}

Symbol* EmLookup(TypeRecord* type, int stdName) {
    return ExprObjFldLookup(type, EmHash(stdName), EmName(stdName), symtabState.curUnit);
}

void EmNoMember(int silent, TypeRecord* collection, TypeRecord* searched, const char* member) {
    if (!silent) ErrorWithTwoTypesAndName(kEmMsgNoMember, collection, searched, member);
}

// GetEnumerator among the candidates: a parameterless instance function, one returning the
// generic IEnumerator of System preferred.
Symbol* EmChooseGetEnumerator(Symbol* member) {
    TypeRecord* generic = EmSystemType("IEnumerator`1");
    Symbol* chosen = nullptr;
    OverloadIterator it;
    for (Symbol* s = OverloadIteratorStart(&it, member); s; s = OverloadIteratorNext(&it)) {
        if (!EmIsMethodKind(s->kind) || !EmNoParams(s, kEmFunctionMask, kEmFunctionValue)) continue;
        // The declared result, before an instance is resolved.
        TypeRecord* r = s->type->proc.resultType;
        // Comparing the generic behind the instance lets any IEnumerator<T> match. It wins at
        // once, even after another candidate was remembered: with overloads returning a record and
        // then IEnumerator<Integer>, the second is chosen. If System lacks the generic type, the
        // first suitable candidate wins.
        if (generic && r && HookIdenticalTypes(GenericOfInstance(r), generic)) return s;
        if (!chosen) chosen = s;
    }
    return chosen;
}

// The owner of a method, the class a class reference names.
TypeRecord* EmOwner(const Symbol* routine) {
    TypeRecord* owner = routine->type ? routine->type->outerType : nullptr;
    if (owner && owner->form == kFormClassRef) owner = owner->ref.classType;
    return owner;
}

// Interface methods are used as they stand; other routines, those without an owner included, go
// through ImportMethodOrVMT.
bool EmImportable(const Symbol* routine) {
    TypeRecord* owner = EmOwner(routine);
    return !owner || owner->form != kFormInterface;
}

// Self is passed by address to methods of records, objects and helpers of value types.
bool EmSelfByAddress(const TypeRecord* owner) {
    if (!owner) return false;
    if (owner->form == kFormRecord || owner->form == kFormObject) return true;
    if (owner->form != kFormHelper) return false;
    // The extended type may itself be a generic instance, so its generic decides the form. A
    // helper for Integer takes Self by address, one for a class does not.
    const TypeRecord* extended = GenericOfInstance(owner->st.cls.extendedType);
    return extended && extended->form != kFormClass && extended->form != kFormClassRef &&
           extended->form != kFormInterface;
}

// Current's read accessor made usable here.
bool EmCurrentAccessor(TypeRecord* enumerator, Symbol* accessor, EnumeratorDescription* out) {
    if (!accessor) return false;
    switch (accessor->kind) {
        case kSymField:
            out->current = accessor;
            out->currentKind = kCurrentField;
            return true;
        case kSymClassVar:
        case kSymClassVarStorage:
        case kSymVar:
            // Only a kSymClassVar has to be imported; the other two kinds are used directly. An
            // import that yields null makes the accessor unusable.
            out->current = accessor->kind == kSymClassVar ? ImportClassStaticField(enumerator, accessor) : accessor;
            out->currentKind = kCurrentStaticField;
            return out->current != nullptr;
        default:
            // A plain kSymProc is accepted beside the method kinds; MakeCallNoParams later maps
            // such a symbol back to its member.
            if (!EmIsMethodKind(accessor->kind) && accessor->kind != kSymProc) return false;
            out->current = EmImportable(accessor) ? ImportMethodOrVMT(accessor) : accessor;
            out->currentKind = kCurrentGetter;
            return true;
    }
}

}  // namespace

void ErrorWithTwoTypesAndName(std::int32_t message, TypeRecord* type1, TypeRecord* type2, const char* name) {
    // The first name is copied before GetTypeName runs again, so it stays intact whatever the
    // second call does with its result.
    std::string first = GetTypeName(type1);
    std::string second = type2 == type1 ? first : std::string(GetTypeName(type2));
    Error(message, first.c_str(), second.c_str(), name);
}

// Matches one exact symbol kind and returns the symbol marked as used but not imported. The type
// must already be resolved: a kFormInstantiated type yields null, as does a helper.
Symbol* FindMethodNoParams(TypeRecord* type, std::uint8_t kind, int stdName) {
    if (!type || (type->form != kFormClass && type->form != kFormInterface && type->form != kFormRecord &&
                  type->form != kFormObject))
        return nullptr;
    Symbol* member = EmLookup(type, stdName);
    if (!member) return nullptr;
    OverloadIterator it;
    for (Symbol* s = OverloadIteratorStart(&it, member); s; s = OverloadIteratorNext(&it)) {
        if (s->kind != kind || !EmNoParams(s, kEmMethodMask, kEmMethodValue)) continue;
        MarkMethodUsed(s, 0);
        return s;
    }
    return nullptr;
}

// Searches only the interface's own member table; no ancestor is visited, so the caller must pass
// the interface that declares the method. A null resultType accepts any result.
Symbol* FindNoParamsMethodInInterface(TypeRecord* interfaceType, int stdName, std::uint32_t mask, std::uint32_t value,
                                      TypeRecord* resultType) {
    if (!interfaceType || !interfaceType->st.memberTable) return nullptr;
    std::uint8_t hash = EmHash(stdName);
    const char* name = EmName(stdName);
    // The table is indexed by the low five bits of the hash: 69 and 37 both land in bucket 5. The
    // full hash is therefore compared first, then the name, and a rejected overload lets the scan
    // go on.
    for (Symbol* s = interfaceType->st.memberTable[hash & 31]; s; s = s->hashNext) {
        if (s->hash != hash || NameCmp(s->name, name) != 0) continue;
        if (!EmNoParams(s, mask, value)) continue;
        if (resultType) {
            TypeRecord* r = EmResultType(s);
            if (!r || r->form != resultType->form || !CompTypesNoError(resultType, r)) continue;
        }
        return s;
    }
    return nullptr;
}

// Works in a fixed order, as each step needs the type found before: GetEnumerator on the
// collection, then MoveNext and Current on its result. The out record is written only on full
// success, so a silent failure leaves it untouched and the caller can try another way.
int FindEnumerableMethods(TypeRecord* controlType, TypeRecord* collectionType, int silent, EnumeratorDescription* out) {
    TypeRecord* collection = HookInstantiate(collectionType);
    if (!EmMemberForm(collection)) {
        if (!silent) Error(kEmMsgCannotEnumerate, GetTypeName(collectionType));
        return 0;
    }
    Symbol* member = EmLookup(collection, kStdNameGetEnumerator);
    Symbol* getEnumerator = member ? EmChooseGetEnumerator(member) : nullptr;
    if (!getEnumerator) {
        EmNoMember(silent, collectionType, collectionType, EmName(kStdNameGetEnumerator));
        return 0;
    }
    MarkMethodUsed(getEnumerator, 0);
    if (EmImportable(getEnumerator)) getEnumerator = ImportMethodOrVMT(getEnumerator);
    // The result type is read from the imported symbol, so this must follow the import above.
    TypeRecord* enumerator = EmUsableType(EmResultType(getEnumerator));

    Symbol* moveNext = nullptr;
    // A null enumerator or one without members leaves moveNext null and is reported as lacking
    // MoveNext. The lookup of Current below thus always has a usable type.
    if (EmMemberForm(enumerator)) {
        if (Symbol* m = EmLookup(enumerator, kStdNameMoveNext)) {
            OverloadIterator it;
            for (Symbol* s = OverloadIteratorStart(&it, m); s && !moveNext; s = OverloadIteratorNext(&it))
                if (EmIsMethodKind(s->kind) && EmNoParams(s, kEmFunctionMask, kEmFunctionValue) && EmBooleanResult(s))
                    moveNext = s;
        }
    }
    if (!moveNext) {
        EmNoMember(silent, collectionType, enumerator, EmName(kStdNameMoveNext));
        return 0;
    }

    Symbol* current = EmLookup(enumerator, kStdNameCurrent);
    Symbol* accessors[kPropAccessorPlaces] = {};
    TypeRecord* currentType = nullptr;
    // Current must be a property; a field or method of that name leaves currentType null and is
    // reported like a missing member.
    if (current && current->kind == kSymProperty) currentType = ConsolidateProperty(enumerator, current, accessors);
    EnumeratorDescription found{};
    if (!currentType || !EmCurrentAccessor(enumerator, accessors[kPropRead], &found)) {
        EmNoMember(silent, collectionType, enumerator, EmName(kStdNameCurrent));
        return 0;
    }
    currentType = EmUsableType(currentType);
    // Only the types are compared, with no value node: an element of Current's type must be
    // assignable to the loop variable's.
    if (!IsAssCompat(controlType, currentType, nullptr)) {
        if (!silent) CompTypeError(controlType, currentType);
        return 0;
    }
    found.enumeratorType = enumerator;
    found.getEnumerator = getEnumerator;
    found.moveNext = moveNext;
    found.currentType = currentType;
    *out = found;
    return 1;
}

// The fallback through the non-generic interfaces. It has no silent mode: each failure is reported
// before 0 is returned.
int FindIEnumerableMethods(TypeRecord* controlType, TypeRecord* collectionType, TypeRecord* enumerableType,
                           EnumeratorDescription* out) {
    Symbol* getEnumerator = FindNoParamsMethodInInterface(enumerableType, kStdNameGetEnumerator, kEmFunctionMask,
                                                          kEmFunctionValue, nullptr);
    TypeRecord* enumerator = EmSystemType("IEnumerator");
    if (!getEnumerator || !enumerator || !SupportsInterface(EmResultType(getEnumerator), enumerator)) {
        ErrorWithTwoTypesAndName(kEmMsgNoMember, collectionType, enumerableType, EmName(kStdNameGetEnumerator));
        return 0;
    }
    // From here the enumerator is System's IEnumerator itself, not the declared result of
    // GetEnumerator, which may be a descendant. FindNoParamsMethodInInterface would not find
    // inherited methods in a descendant's table.
    enumerator = EmUsableType(enumerator);
    Symbol* moveNext = FindNoParamsMethodInInterface(enumerator, kStdNameMoveNext, kEmFunctionMask, kEmFunctionValue,
                                                     StdType(kStdBoolean));
    if (!moveNext) {
        ErrorWithTwoTypesAndName(kEmMsgNoMember, collectionType, enumerator, EmName(kStdNameMoveNext));
        return 0;
    }
    Symbol* getCurrent =
        FindNoParamsMethodInInterface(enumerator, kStdNameGetCurrent, kEmFunctionMask, kEmFunctionValue, nullptr);
    if (!getCurrent) {
        // The lookup is for the getter, but the message names the property Current.
        ErrorWithTwoTypesAndName(kEmMsgNoMember, collectionType, enumerator, EmName(kStdNameCurrent));
        return 0;
    }
    TypeRecord* currentType = EmUsableType(EmResultType(getCurrent));
    if (!IsAssCompat(controlType, currentType, nullptr)) {
        CompTypeError(controlType, currentType);
        return 0;
    }
    *out = EnumeratorDescription{enumerator, getEnumerator, moveNext, getCurrent, kCurrentGetter, currentType};
    return 1;
}

// A collection that supports IEnumerable is still tried by the pattern first, silently, so its own
// GetEnumerator takes precedence and the interface serves as fallback. Without that support the
// pattern is the only way, and it reports its own failure.
int IsEnumerableCollectionPattern(TypeRecord* controlType, TypeRecord* collectionType, EnumeratorDescription* out) {
    TypeRecord* enumerable = EmSystemType("IEnumerable");
    TypeRecord* collection = HookInstantiate(collectionType);
    if (!enumerable || !EmMemberForm(collection) || !SupportsInterface(collection, enumerable))
        return FindEnumerableMethods(controlType, collectionType, 0, out);
    if (FindEnumerableMethods(controlType, collectionType, 1, out)) return 1;
    return FindIEnumerableMethods(controlType, collectionType, EmUsableType(enumerable), out);
}

Node* MakeCallNoParams(Symbol* routine, Node* instance) {
    if (!EmIsMethodKind(routine->kind)) {
        // A routine that is not of a method kind is replaced by its owner's member, because the
        // Self decision, the used mark and the import below all work on the member. Finding none
        // is an internal error.
        TypeRecord* owner = EmOwner(routine);
        Symbol* member = owner ? FindMember(owner, routine) : nullptr;
        if (!member) InternalError("E", kEEnumerableNoMember);
        routine = member;
    }
    TypeRecord* routineType = routine->type;
    TypeRecord* owner = EmOwner(routine);
    Node* before = nullptr;
    Node* args = nullptr;
    if (!(routine->memberFlags & kMemberClass) && instance) {
        Node* self = instance;
        if (EmSelfByAddress(owner)) {
            TypeRecord* instanceType = NodeTypeOf(instance);
            // An address can only be taken of an assignable value, so another one, such as a
            // record returned by a function, is first stored in a temporary. From then on instance
            // means the temporary, so the helper call below uses the same copy.
            if (!(NodeValueFlags(instance) & kValAssignable)) {
                Symbol* temp = NewTemp(instanceType);
                before = MakeAssign(SymNode(temp), instance);
                instance = SymNode(temp);
            }
            self = TakeVarAddressWithType(instance, MakePointerType(instanceType, nullptr));
        }
        args = MakeArgList1(self);
    }
    // Parameters with defaults are allowed despite the name. The walk ends at the last free link,
    // so the defaults follow Self, or start the list when there is no Self.
    if (Symbol* first = FirstFormalArg(routineType)) {
        Node** tail = &args;
        while (*tail) tail = &(*tail)->op2;
        FillInDefaultParameters(routineType->proc.defaultParams, tail, first);
    }
    MarkMethodUsed(routine, 0);
    if (EmImportable(routine)) routine = ImportMethodOrVMT(routine);
    TypeRecord* result = ExprGetProcResultType(routineType);
    Node* call = MakeOp(kNodeCall, result ? result : VoidType(), SymNode(routine), args);
    if (result) call->valueFlags = kValYields;
    std::uint32_t flags = routineType->proc.routineFlags;
    // These flags come from routineType, taken before the import may have replaced routine.
    if (!dbugExprFlag && !(flags & kProcFlagClassMethod) && (flags & kProcFlagInHelper) &&
        !(flags & kProcFlagHelperClassSelf) && enumerableServices.makeVirtualHelperCall) {
        // The instance is passed to makeVirtualHelperCall separately, so Self, the head of the
        // list, is unlinked and only the arguments after it stay.
        if (args && !(routine->memberFlags & kMemberClass)) call->op2 = args->op2;
        call = enumerableServices.makeVirtualHelperCall(call, instance);
    }
    if (!before) return call;
    // The temporary must be filled before the call runs. A function needs a sequence node that
    // still yields its value; a procedure needs only two statements joined.
    return result ? NewSeqNode(before, call) : StmtConcat(before, call);
}
