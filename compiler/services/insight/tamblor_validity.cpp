// What makes a symbol valid at a code-insight point, by the kind of the point, and whether a
// symbol that is not valid itself leads to something valid through its members or elements.

#include <unordered_map>

#include "assignment_compatibility.h"
#include "attributes.h"
#include "diagnostics.h"
#include "expression_hooks.h"
#include "managed_types.h"
#include "members.h"
#include "name_hash.h"
#include "property_descriptor.h"
#include "standard_argument_check.h"
#include "symbol.h"
#include "string_conversions.h"
#include "symbol_table.h"
#include "tamblor_lists.h"
#include "type_queries.h"
#include "type_records.h"
#include "unit.h"
#include "unit_symbols.h"

namespace {

// Internal error of the statement test: a type of no known form.
constexpr int kKUnknownForm = 1;
constexpr std::uint8_t kFirstNonSymbolKind = 24;  // kinds from here on give no value
constexpr std::uint8_t kParamByReference = 0x02;  // flag byte of a parameter

// Per type of the request: 1 no valid member, 2 has one, 3 being examined (a type met again
// while it is examined answers no, so that recursive types end).
enum : std::uint8_t { kStateNone = 1, kStateSome = 2, kStateExamining = 3 };
std::unordered_map<const TypeRecord*, std::uint8_t> typeStates;

bool ErrorOrNone(const TypeRecord* t) { return !t || t == errorType; }

bool HasValue(std::uint8_t k) {
    return k < kFirstNonSymbolKind && k != kSymLabel && k != kSymUnit && k != kSymClassVmt;
}

// Storage that a by-reference parameter accepts.
bool Assignable(const Symbol* s) {
    switch (s->kind) {
        case kSymVar:
        case kSymValParam:
        case kSymVarParam:
        case kSymResult:
        case kSymAbsolute:
        case kSymThreadVar:
        case kSymClassVarStorage:
        case kSymTypedConst: return true;
        case kSymField:
        case kSymClassVar: return true;
        default: return false;
    }
}

bool IsInterface(TypeRecord* t) {
    t = TamblorCompleted(t);
    return t && t->form == kFormInterface;
}

// Whether the member walk of a type finds anything valid, remembered for the request.
bool TypeLeadsOn(TypeRecord* t) {
    std::uint8_t& state = typeStates[t];
    if (state == kStateSome) return true;
    if (state == kStateNone || state == kStateExamining) return false;
    state = kStateExamining;
    Symbol* found = nullptr;
    std::uint8_t mark = 0;
    TamblorListOut probe{&found, &mark, 1, 0};
    WalkFieldScope(&probe, t, false);
    bool some = probe.count > 0;
    typeStates[t] = some ? kStateSome : kStateNone;
    return some;
}

// The value a standard routine gives, by its routine number; routines not named give none.
enum StdValue : std::uint8_t {
    kStdValueNone,
    kStdValueByte,
    kStdValuePointer,
    kStdValueBoolean,
    kStdValueAnsiChar,
    kStdValueAnsiString,
    kStdValueExtended
};
struct StdRoutineValue {
    std::uint8_t routine;
    StdValue value;
};
constexpr StdRoutineValue kStdRoutineValues[] = {
    {0, kStdValueByte},         // Abs
    {1, kStdValuePointer},      // Addr
    {4, kStdValueBoolean},      // Assigned
    {8, kStdValueAnsiChar},     // Chr
    {10, kStdValueAnsiString},  // Concat
    {14, kStdValueBoolean},     // Eof
    {15, kStdValueBoolean},     // Eoln
    {20, kStdValueByte},        // FilePos
    {21, kStdValueByte},        // FileSize
    {26, kStdValueByte},        // Hi
    {27, kStdValueByte},        // High
    {30, kStdValueByte},        // Length
    {31, kStdValueByte},        // Lo
    {32, kStdValueByte},        // Low
    {34, kStdValueBoolean},     // Odd
    {35, kStdValueByte},        // Ord
    {36, kStdValueExtended},    // Pi
    {37, kStdValueByte},        // Pred
    {38, kStdValuePointer},     // Ptr
    {46, kStdValueBoolean},     // SeekEof
    {47, kStdValueBoolean},     // SeekEoln
    {49, kStdValueByte},        // SizeOf
    {50, kStdValueExtended},    // Sqr
    {51, kStdValueByte},        // Succ
    {53, kStdValueByte},        // Swap
    {56, kStdValuePointer},     // TypeInfo
    {57, kStdValuePointer},     // TypeOf
    {61, kStdValueByte},        // Round
    {62, kStdValueByte},        // Trunc
    {63, kStdValueAnsiString},  // Copy
};

TypeRecord* StdRoutineValueType(const Symbol* s) {
    StdValue value = kStdValueNone;
    for (const StdRoutineValue& e : kStdRoutineValues)
        if (e.routine == s->value) value = e.value;
    switch (value) {
        case kStdValueByte: return StdType(kStdByte);
        case kStdValuePointer: return StdType(kStdPointer);
        case kStdValueBoolean: return StdType(kStdBoolean);
        case kStdValueAnsiChar: return StdType(kStdAnsiChar);
        case kStdValueAnsiString: return AnsiStringType();
        case kStdValueExtended: return StdType(kStdExtended);
        default: return nullptr;
    }
}

// A constructor makes an instance of the type whose members are walked (a descendant's, when it
// is inherited), else of its own class.
TypeRecord* ConstructedType(const Symbol* s) {
    if (!s->type || s->type->form != kFormProcedure) return nullptr;
    TypeRecord* walked = symtabState.contextType;
    return walked && walked->form == kFormClass ? walked : s->type->outerType;
}

// A type named as a value: a class stands for its class reference, a class reference and an
// enumeration for themselves; other types give none.
TypeRecord* TypeSymbolValue(TypeRecord* t) {
    if (!t) return nullptr;
    if (t->form == kFormClass) return t->st.cls.vmtSym ? t->st.cls.vmtSym->type : nullptr;
    return t->form == kFormClassRef || t->form == kFormEnum ? t : nullptr;
}

// A property redeclared without a type has its ancestor's; an array property's type is the
// signature of its indexes (a routine type of size 0) whose result is the value.
TypeRecord* PropertyValueType(Symbol* s) {
    TypeRecord* t = s->type;
    if (!t) {
        TypeRecord* owner = GetContainerType(s);
        if (IsStructuredType(owner)) t = ConsolidateProperty(owner, s, nullptr);
    }
    if (t && t->form == kFormProcedure && t->size == 0) t = t->proc.resultType;
    return t;
}

}  // namespace

void ForgetTypeStates() { typeStates.clear(); }

TypeRecord* ArgType(Symbol* s) {
    TypeRecord* t = nullptr;
    switch (s->kind) {
        case kSymProc:
        case kSymForwardProc:
        case kSymExternalProc:
        case kSymMethod:
        case kSymDestructor: t = s->type && s->type->form != kFormUntyped ? s->type : nullptr; break;
        case kSymStdProc: t = StdRoutineValueType(s); break;
        case kSymConstructor: t = ConstructedType(s); break;
        case kSymType: t = TypeSymbolValue(s->type); break;
        case kSymProperty: t = PropertyValueType(s); break;
        default: t = HasValue(s->kind) ? s->type : nullptr;
    }
    return t == errorType ? nullptr : t;
}

bool TamblorIsAssCompat(TypeRecord* formal, TypeRecord* actual) {
    if (ErrorOrNone(formal) || ErrorOrNone(actual)) return false;
    if (tamblorListRequest->mode == 1) {
        if (formal->form == kFormSet && formal->set.elementType && formal->set.elementType->form == kFormEnum) {
            TypeRecord* a = actual->form == kFormProcedure ? actual->proc.resultType : actual;
            if (a && a->form == kFormVariant) return false;
            return a && IsAssCompat(formal->set.elementType, a, nullptr) != 0;
        }
        if (formal->size < 0) return true;
    }
    if (IsAssCompat(formal, actual, nullptr)) return true;
    TypeRecord* f = TamblorCompleted(formal);
    TypeRecord* a = TamblorCompleted(actual);
    if ((f != formal || a != actual) && f && a && IsAssCompat(f, a, nullptr)) return true;
    if (formal->form == kFormBoolean) {
        TypeRecord* v = actual->form == kFormProcedure ? actual->proc.resultType : actual;
        return v && v->form != kFormUntyped;
    }
    return false;
}

bool SymbolHasScope(Symbol* s) {
    if (s->kind == kSymNamespace) {
        if (s->value) {
            UnitRecord* unit = UnitOfUnitSym(reinterpret_cast<const Symbol*>(static_cast<std::uintptr_t>(s->value)));
            return unit && TamblorUnitHasEntries(unit);
        }
        for (Symbol* m = NsChildrenOf(s); m; m = m->next)
            if (TamblorOfferedName(m) && (tamblorValidTest(m) || SymbolHasScope(m))) return true;
        return false;
    }
    if (tamblorListRequest->kind == 5 && s->kind != kSymType) return false;
    TypeRecord* t = s->kind == kSymType ? s->type : ArgType(s);
    if (t && t->form == kFormProcedure) t = t->proc.resultType;
    t = TamblorCompleted(t);
    if (!t || t == errorType) return false;
    switch (t->form) {
        case kFormEnum:
        case kFormClass:
        case kFormClassRef:
        case kFormInterface:
        case kFormRecord:
        case kFormObject: return TypeLeadsOn(t);
        default: break;
    }
    // A dynamic array stands for the array of its elements, nested ones followed through.
    while (t && t->form == kFormDynArray) {
        TypeRecord* array = t->dyn.arrayType;
        TypeRecord* e = array ? TamblorCompleted(array->arr.elementType) : nullptr;
        t = e && e->form == kFormDynArray ? e : array;
    }
    if (!t || t->form != kFormArray) return false;
    TypeRecord* element = TamblorCompleted(t->arr.elementType);
    if (!element) return false;
    if (tamblorListRequest->expectedType && TamblorIsAssCompat(tamblorListRequest->expectedType, element)) return true;
    Symbol* es = element->typeSym;
    return es && (tamblorValidTest(es) || SymbolHasScope(es));
}

bool ValidField(Symbol*) { return true; }

bool ValidArgument(Symbol* s) {
    const TamblorResult* r = tamblorListRequest;
    if (!r->argParams) return false;
    TypeRecord* value = ArgType(s);
    for (std::int32_t i = 0; i < r->overloadCount; ++i) {
        Symbol* p = r->argParams[i];
        if (!p) continue;
        bool byValue = p->kind == kSymValParam || !(p->flags & kParamByReference);
        if (byValue) {
            if (IsArrayOfConstParam(p)) return true;
            if (TamblorIsAssCompat(p->type, value)) return true;
            if (value && value->form == kFormProcedure && TamblorIsAssCompat(p->type, value->proc.resultType))
                return true;
            continue;
        }
        if (!Assignable(s)) continue;
        bool storage = s->kind == kSymField || s->kind == kSymClassVar ||
                       ((s->flags & kParamByReference) && (s->flags & 1) == (p->flags & 1));
        if (!storage) continue;
        bool untyped = !p->type || p->type->form == kFormUntyped || IsArrayOfConstParam(p);
        if (untyped ? s->type != errorType : (s->type && IdenticalTypes(s->type, p->type))) return true;
    }
    return false;
}

bool ValidStdArgument(Symbol* s) {
    const TamblorResult* r = tamblorListRequest;
    return ValidStdArg(r->overloads, r->argIndex, static_cast<std::uint32_t>(r->filter), s, symtabState.contextType) !=
           0;
}

bool ValidType(Symbol* s) {
    std::int32_t filter = tamblorListRequest->filter;
    if (s->kind == kSymLabel) return filter == 8;
    if (s->kind == kSymConst) return filter == 0 && s->type && s->type->form <= kFormInteger;
    if (s->kind != kSymType) return false;
    TypeRecord* t = TamblorCompleted(s->type);
    switch (filter) {
        case 4: return t && t->form == kFormInterface;
        case 2: return t && (t->form == kFormClass || t->form == kFormRecord || t->form == kFormObject);
        case 8: return false;
        case 16: {
            for (TypeRecord* c = t; c && c->form == kFormClass; c = TamblorCompleted(c->st.ancestor))
                if (c->typeSym && NameCmp(c->typeSym->name, "TCustomAttribute") == 0 && c->st.declUnit &&
                    c->st.declUnit->unitSym && NameCmp(c->st.declUnit->unitSym->name, "System") == 0)
                    return true;
            return false;
        }
        default: return true;
    }
}

bool ValidExpr(Symbol* s) {
    TypeRecord* expected = tamblorListRequest->expectedType;
    TypeRecord* value = ArgType(s);
    if (!value) return expected && IsInterface(expected) && s->kind == kSymType && IsInterface(s->type);
    return expected && TamblorIsAssCompat(expected, value);
}

bool Ordinal(const TypeRecord* t) { return t && (t->form <= kFormInteger || t->form == kFormInt64); }

// An ordinal constant must lie within the expected type's bounds; others are not range-checked.
bool WithinRange(const Symbol* c, const TypeRecord* expected) {
    if (!Ordinal(c->type) || !Ordinal(expected) || expected->form == kFormBoolean) return true;
    auto v = static_cast<std::int64_t>(c->value);
    if (c->type->form != kFormInt64) v = static_cast<std::int32_t>(static_cast<std::uint32_t>(c->value));
    return expected->ord.low <= v && v <= expected->ord.high;
}

bool ValidConstExpr(Symbol* s) {
    TypeRecord* expected = tamblorListRequest->expectedType;
    return s->kind == kSymConst && expected && TamblorIsAssCompat(expected, s->type) && WithinRange(s, expected);
}

bool ValidStmt(Symbol* s) {
    if (s->type == errorType && s->kind != kSymType) return false;
    std::uint8_t k = s->kind;
    if (k <= kSymConst || (k >= kSymTypedConst && k <= kSymDestructor) || k == kSymNamespace) return true;
    if (k == kSymProperty) {
        PropDesc* d = PropDescOf(s);
        return d && d->accessors[kPropWrite];
    }
    if (k != kSymType || !s->type) return false;
    std::uint8_t form = s->type->form;
    if (form >= kFormCount) InternalError("K", kKUnknownForm);
    switch (form) {
        case kFormUntyped:
        case kFormDynArray:
        case kFormProcedure:
        case kFormSet:
        case kFormArray:
        case kFormFile:
        case kFormText:
        case kFormHelper:
        case kFormTypeParam:
        case kFormInstantiated: return false;
        default: return true;
    }
}
