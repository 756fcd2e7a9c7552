// Property accessors: reading a read, write or stored specifier into its place, the checks of
// fields and methods against the property, field selectors, private accessors of ancestors and
// the synthetic accessors copied for accessors that are not the declaring type's own.

#include <cstring>

#include "attributes.h"
#include "constant_expressions.h"
#include "declaration_messages.h"
#include "diagnostics.h"
#include "error_recovery.h"
#include "managed_types.h"
#include "members.h"
#include "memory.h"
#include "name_hash.h"
#include "options.h"
#include "overload_sets.h"
#include "property_declarations.h"
#include "property_descriptor.h"
#include "property_internals.h"
#include "routine_directives.h"
#include "routine_flags.h"
#include "scanner.h"
#include "scanner_state.h"
#include "symbol.h"
#include "symbol_table.h"
#include "system_imports.h"
#include "tree_nodes.h"
#include "type_compatibility.h"
#include "type_records.h"
#include "unit.h"
#include "unit_symbols.h"
#include "message_ids.h"

namespace {

constexpr std::int32_t kMsgArrayTypeRequired = ErrId(98);         // E2016
constexpr std::int32_t kMsgFieldOrMethodExpected = ErrId(250);    // E2168
constexpr std::int32_t kMsgDynamicNotAllowed = ErrId(230);        // E2148
constexpr std::int32_t kMsgOverloadedAccessor = ErrId(353);       // E2271
constexpr std::int32_t kMsgVarSetter = ErrId(364);                // E2282
constexpr std::int32_t kMsgClassAccessor = ErrId(437);            // E2355
constexpr std::int32_t kMsgInstanceAccessor = ErrId(438);         // E2356
constexpr std::int32_t kMsgClassAccessorSelector = ErrId(541);    // E2459
constexpr std::int32_t kMsgRecordOrObjectRequired = ErrId(549);   // E2467
constexpr std::int32_t kMsgFieldIdentifierRequired = ErrId(644);  // E2562
constexpr std::int32_t kMsgHResultCompat = ErrId(8);              // x1008 as an error
constexpr int kWarnHResultCompat = 8;
constexpr int kWarnPrivateAccessor = 45;
constexpr std::int16_t kSelectorFieldSlot = -15;
// Header output requested: the C++ object and header bits of the object-output option.
constexpr std::uint8_t kHeaderOutputBits = 0x22;

bool IsMethodKindSym(const Symbol* s) {
    return s->kind == kSymMethod || s->kind == kSymConstructor || s->kind == kSymDestructor;
}
// The low four bits of memberFlags hold the visibility and the bits above them carry other marks
// such as kMemberClass, so the mask must come before the comparison.
bool IsPrivate(const Symbol* s) {
    std::uint8_t v = s->memberFlags & 0x0F;
    return v == kVisPrivate || v == kVisStrictPrivate;
}
// Takes one step only: a resolved instance wins over the generic type it was made from, and a null
// or any other form comes back unchanged. An instantiated type with neither link is returned as it
// is, so callers still have to test the form.
TypeRecord* Expanded(TypeRecord* t) {
    if (t && t->form == kFormInstantiated) {
        if (t->inst.resolved) return t->inst.resolved;
        if (t->gen.genericType) return t->gen.genericType;
    }
    return t;
}

// The declaring type as body and context type for the accessor lookups, restored on leaving.
class BodyContext {
public:
    // PropertySlot leaves by many early returns, so the restoring is left to the destructor, which
    // runs on each of them.
    explicit BodyContext(TypeRecord* type) : body_(symtabState.bodyType), context_(symtabState.contextType) {
        symtabState.bodyType = type;
        symtabState.contextType = type;
    }
    ~BodyContext() {
        symtabState.bodyType = body_;
        symtabState.contextType = context_;
    }

private:
    TypeRecord* body_;
    TypeRecord* context_;
};

Symbol* Lookup(TypeRecord* type, std::uint8_t hash, const char* name) {
    TypeReplaceList* replaceList = nullptr;
    return ObjFldLookupEx2G(type, hash, name, symtabState.curUnit, type, &replaceList, 0);
}

// A method accessor's parameters against the property: index parameters, the index
// specifier's parameter, the setter's value parameter, and the result.
bool MethodMatches(Symbol* property, Symbol* method, TypeRecord* valueType, int which, std::int32_t index) {
    TypeRecord* rt = method->type;
    if (!rt || rt->form != kFormProcedure) return false;
    Symbol* p = FirstFormalArg(rt);
    if (IsIndexedProperty(property)) {
        for (Symbol* q = FirstFormalArg(property->type); q; q = NextFormalArg(q)) {
            if (!p || ParKind(p) != ParKind(q) || !AccessorTypesMatch(p->type, q->type)) return false;
            p = NextFormalArg(p);
        }
    }
    // kPropNone means that no index specifier was given. Otherwise the next parameter has to be an
    // enumeration or the integer type named Integer; another integer type, such as Byte, does not
    // match.
    if (index != kPropNone) {
        bool integer = p && p->type && p->type->form == kFormInteger && p->type->typeSym &&
                       NameCmp(p->type->typeSym->name, "Integer") == 0;
        if (!p || !p->type || (p->type->form != kFormEnum && !integer)) return false;
        p = NextFormalArg(p);
    }
    bool hasResult = (rt->proc.routineFlags & kProcFlagFunction) && rt->proc.resultType;
    if (which == kPropWrite) {
        if (!p || hasResult) return false;
        if (p->kind != kSymValParam && p->kind != kSymVarParam) return false;
        if (!AccessorTypesMatch(p->type, valueType)) return false;
        // This reports without failing the match, so the caller does not add its general
        // incompatibility message for the same parameter.
        if (p->kind == kSymVarParam && (p->flags & kParAssignable) && !compOptions.varPropSetter) Error(kMsgVarSetter);
        p = NextFormalArg(p);
    } else if (which == kPropStored) {
        if (!hasResult || !CompTypesNoError(rt->proc.resultType, SystemBoolean())) return false;
    } else {
        if (!hasResult || !AccessorTypesMatch(rt->proc.resultType, valueType)) return false;
    }
    return p == nullptr;
}

}  // namespace

// True for a helper of anything but a class, so a helper for an interface counts here as well as
// in IsClassLikeHelped. DefaultIndexer combines the two tests to let that case through. A helper
// without an extended type fails both.
bool IsRecordHelperType(const TypeRecord* type) {
    if (type->form != kFormHelper) return false;
    TypeRecord* ext = Expanded(type->st.cls.extendedType);
    return ext && ext->form != kFormClass;
}

bool IsClassLikeHelped(const TypeRecord* type) {
    if (type->form != kFormHelper) return type->form == kFormClass;
    TypeRecord* ext = Expanded(type->st.cls.extendedType);
    return ext && (ext->form == kFormClass || ext->form == kFormInterface);
}

// An indexed property keeps its parameters in a procedure type whose size is 0, with the value
// type as its result. The zero size is what tells it from a property whose value is itself a
// procedure type, so nothing may give that record a size.
bool IsIndexedProperty(const Symbol* property) {
    return property->type && property->type->form == kFormProcedure && property->type->size == 0;
}

TypeRecord* SystemBoolean() {
    // Imported anew each time: the import entry is found at once after the first, and a type
    // kept across units would outlive the unit zone it was imported into.
    Symbol* s = ImportFromSystem(HashName("Boolean"), "Boolean");
    return s && s->type ? s->type : StdType(kStdBoolean);
}

// Cheap and forgiving tests come first: the same record matches, a single null does not, and
// errorType matches anything, so a type already reported as wrong causes no second message. Only
// then are open forms, the Integer and HRESULT pair, instances and named types compared.
bool AccessorTypesMatch(TypeRecord* a, TypeRecord* b) {
    if (a == b) return true;
    if (!a || !b) return false;
    if (a == errorType || b == errorType) return true;
    // Two array or string types of negative size match when their element types do, although each
    // use may have a type record of its own.
    if (a->form == b->form && a->size < 0 && b->size < 0 &&
        (a->form == kFormArray || a->form == kFormShortString || a->form == kFormAnsiString))
        return AccessorTypesMatch(a->arr.elementType, b->arr.elementType);
    // Integer and HRESULT are different type symbols, so the name test at the end would refuse
    // them. Here the pair is accepted with a warning, in either order, unless C++ object or header
    // output is asked for, where it is an error.
    if (a->form == kFormInteger && b->form == kFormInteger && a->typeSym && b->typeSym && a->typeSym != b->typeSym) {
        auto named = [](const TypeRecord* t, const char* n) { return NameCmp(t->typeSym->name, n) == 0; };
        if ((named(a, "Integer") && named(b, "HRESULT")) || (named(a, "HRESULT") && named(b, "Integer"))) {
            if (compOptions.objOutput & kHeaderOutputBits) {
                Error(kMsgHResultCompat);
                return false;
            }
            Warn(kWarnHResultCompat);
            return true;
        }
    }
    if (a->form == kFormInstantiated || b->form == kFormInstantiated) {
        if (typeCheckServices.identicalInstantiatedTypes)
            return typeCheckServices.identicalInstantiatedTypes(a, b, nullptr, nullptr) != 0;
        return a->typeSym && a->typeSym == b->typeSym;
    }
    // Two separate records count as one type when they share a type symbol. A type without a name
    // therefore matches only its own record, which the first test has already settled.
    return a->form == b->form && a->typeSym && a->typeSym == b->typeSym;
}

// Finds which type in the ancestor chain really holds the accessor and warns when it is not the
// declaring type. Symbols are compared by identity, not by name, so a member of the same name in a
// nearer type does not end the search. Outside an interface section nothing is checked.
void CheckPropAccess(TypeRecord* type, Symbol* accessor) {
    if (!compilingInterfaceSection || !accessor) return;
    for (TypeRecord* t = type; t && IsStructuredType(Expanded(t)); t = Expanded(t)->st.ancestor) {
        TypeRecord* x = Expanded(t);
        if (!x->st.memberTable) continue;
        // The member table has 32 chains, picked by the low five bits of the name hash.
        for (Symbol* s = x->st.memberTable[accessor->hash & 31]; s; s = s->hashNext) {
            if (s != accessor) continue;
            if (x != type) Warn(kWarnPrivateAccessor, x->typeSym ? x->typeSym->name : "", accessor->name);
            return;
        }
    }
}

// Folds the whole expression to the System constant True or False, so the stored place holds a
// symbol whatever was written. An expression that gives no constant counts as False.
Symbol* ConstExprSym() {
    Node* c = ConstExprOfType(SystemBoolean());
    bool value = c && GetInt64Value(c) != 0;
    const char* name = value ? "True" : "False";
    Symbol* s = ImportFromSystem(HashName(name), name);
    return s;
}

// Reads selectors such as .Pos[3] after a field and keeps two results in step: the chain of
// selectors and the summed offset. With the field at 8, Pos at 4 in its record and Pos an array
// [1..5] of 4-byte elements, the offset is 8 + 4 + (3 - 1) * 4 = 20. On an error the original
// field is returned, so the caller still has a symbol to work with.
Symbol* ConstSelectorSym(TypeRecord* type, Symbol* field, TypeRecord* fieldType) {
    if (field->kind != kSymField || (field->memberFlags & kMemberClass)) {
        Error(kMsgClassAccessorSelector);
        return field;
    }
    std::int64_t offset = static_cast<std::int64_t>(field->value);
    TypeRecord* t = fieldType;
    // The chain starts at the accessor field itself, named in the declaring type.
    FieldSelector* first = NewFieldSelectorByName(type, field->hash, field->name);
    // The tail pointer refers to the last next link, so selectors are appended in source order
    // without walking the chain.
    FieldSelector** tail = &first->next;
    auto append = [&](FieldSelector* s) {
        *tail = s;
        tail = &s->next;
    };
    while (token.code == tDot || token.code == tLBracket) {
        if (token.code == tDot) {
            Scan();
            TypeRecord* x = Expanded(t);
            if (!x || (x->form != kFormRecord && x->form != kFormObject)) {
                Error(kMsgRecordOrObjectRequired);
                return field;
            }
            if (token.code != tIdent) {
                Expected(tIdent);
                return field;
            }
            Symbol* m = FindFieldByName(x, token.hash, token.text);
            if (!m) {
                Error(kMsgUndeclaredIdent, token.text);
                return field;
            }
            if (m->kind != kSymField) {
                Error(kMsgFieldIdentifierRequired);
                return field;
            }
            append(NewFieldSelectorByName(x, m->hash, m->name));
            offset += static_cast<std::int64_t>(m->value);
            t = m->type;
            Scan();
            continue;
        }
        Scan();
        // A comma goes round again on the element type, so [I, J] gives the same chain and offset
        // as [I][J].
        for (;;) {
            TypeRecord* x = Expanded(t);
            if (!x || (x->form != kFormArray && x->form != kFormShortString)) {
                // The index expression is still read, so that parsing goes on behind it and not
                // inside it.
                ConstExpr();
                Error(kMsgArrayTypeRequired);
                return field;
            }
            TypeRecord* indexType = x->arr.indexType;
            Node* c = ConstExprOfType(indexType);
            // An array without a usable index type counts from 0. If the index is not a constant,
            // the low bound stands in for it and adds nothing to the offset.
            std::int64_t low = indexType && indexType->form != kFormUntyped ? indexType->ord.low : 0;
            std::int64_t i = c ? GetInt64Value(c) : low;
            TypeRecord* element = x->arr.elementType;
            offset += (i - low) * (element ? element->size : 1);
            append(NewFieldSelectorByIndex(x, static_cast<std::uint32_t>(i)));
            t = element;
            if (token.code != tComma) break;
            Scan();
        }
        if (token.code == tRBracket)
            Scan();
        else
            Expected(tRBracket);
    }
    // The empty name marks the field as synthetic: PropertySlot and FinalizePropSlots test for it,
    // and no name lookup is meant to reach it.
    Symbol* s = NewSymbol(kSymField, t, "");
    s->level = 0;
    s->slot = kSelectorFieldSlot;
    s->value = static_cast<std::uint64_t>(offset);
    s->memberFlags = field->memberFlags;
    SetContainerType(s, type);
    SetFieldSelectorAttr(s, first);
    return s;
}

// Called with the token behind the specifier word. It finds the member, picks an overload, checks
// level and type, and fills the property's place for this specifier. When no usable member is
// found the place is left alone, so a redeclared property keeps the accessor taken over from its
// ancestor.
void PropertySlot(Symbol* property, TypeRecord* valueType, TypeRecord* type, int which) {
    BodyContext context(type);
    PropDesc* desc = PropDescOf(property);
    Symbol** place = &desc->accessors[which];
    Symbol* acc = nullptr;
    if (token.code == tIdent) acc = Lookup(type, token.hash, token.text);
    // A stored specifier that names no member is read as a constant expression, which covers True
    // and False as well as something like 1 > 0.
    if (which == kPropStored && (!acc || token.code != tIdent)) {
        *place = ConstExprSym();
        return;
    }
    if (!acc) {
        Error(kMsgFieldOrMethodExpected);
        if (token.code == tIdent) Scan();
        return;
    }
    Scan();
    // Overloads are chosen here only without an index specifier, which Specifiers has therefore
    // read beforehand. With one, the method first found stays and an overloaded one is reported
    // further down.
    if (desc->index == kPropNone && IsMethodKindSym(acc) && which != kPropStored)
        acc = FindPropAccessor(type, property, which == kPropWrite ? kPropWriter : kPropReader, acc);
    if (IsPrivate(acc)) CheckPropAccess(type, acc);
    bool classProperty = (property->memberFlags & kMemberClass) != 0;
    if (acc->kind == kSymClassVar || IsMethodKindSym(acc) || acc->kind == kSymField) {
        bool classLevel = acc->kind == kSymClassVar || (IsMethodKindSym(acc) && (acc->memberFlags & kMemberClass));
        if (classProperty && !classLevel) Error(kMsgClassAccessor);
        if (!classProperty && classLevel) Error(kMsgInstanceAccessor);
    }
    bool indexed = IsIndexedProperty(property);
    switch (acc->kind) {
        case kSymConst:
            if (which != kPropStored) {
                Error(kMsgFieldOrMethodExpected);
                return;
            }
            if (!CompTypesNoError(acc->type, valueType)) CompTypeError(acc->type, valueType);
            *place = acc;
            return;
        case kSymClassVar:
        case kSymField: {
            Symbol* field = acc;
            if (acc->kind == kSymClassVar) {
                // A class variable's value points to its storage symbol, and the place takes that
                // storage when there is one.
                auto* storage = reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(acc->value));
                if (storage) field = storage;
            }
            TypeRecord* fieldType = field->type;
            if (token.code == tDot || token.code == tLBracket) {
                field = ConstSelectorSym(type, field, fieldType);
                fieldType = field->type;
            }
            if (indexed) {
                Error(kMsgIncompatible);
            } else if (!AccessorTypesMatch(fieldType, valueType)) {
                CompTypeError(fieldType, valueType);
            }
            // Only the unnamed field made by ConstSelectorSym is retyped to the property's own
            // type record. A named field is the declared member itself and has to keep its type.
            if (field->name[0] == '\0') field->type = valueType;
            *place = field;
            return;
        }
        case kSymMethod: {
            Symbol* method = acc;
            bool overloaded = method->type && (method->type->proc.routineFlags & kProcFlagOverload);
            if (overloaded) method->flags |= kSymFlagUsed;
            // The top two flag bits sort the methods: 0x80 and above is refused as dynamic, 0x40
            // keeps the method's own symbol, and below 0x40 the place takes what ImportMethodOrVMT
            // returns.
            if ((method->flags & 0xC0) >= 0x80)
                Error(kMsgDynamicNotAllowed);
            else if ((method->flags & 0xC0) < 0x40)
                method = ImportMethodOrVMT(method);
            if (overloaded && desc->index != kPropNone) Error(kMsgOverloadedAccessor);
            *place = method;
            // The check uses acc, the method as found, because method may by now be the import.
            if (!MethodMatches(property, acc, valueType, which, desc->index)) Error(kMsgIncompatible);
            return;
        }
        default: Error(kMsgFieldOrMethodExpected); return;
    }
}

// Runs once the specifiers are complete. Accessors of the declaring type's own unit stay; foreign
// class variable storage is imported; foreign fields and methods are replaced by unnamed copies
// that belong to type. In a generic type a field of another container is copied even within the
// same unit.
void FinalizePropSlots(TypeRecord* type, Symbol* property, PropDesc* desc, Symbol*, bool) {
    if (!desc) return;
    UnitRecord* unit = symtabState.curUnit;
    bool generic = IsStructuredType(type) && type->gen.typeParams != nullptr;
    for (int i = 0; i < kPropAccessorPlaces; ++i) {
        Symbol* acc = desc->accessors[i];
        if (!acc) continue;
        if (acc->kind == kSymClassVarStorage && GetUnitOf(acc) != unit) {
            desc->accessors[i] = ImportSymbol(acc);
            continue;
        }
        bool foreign = GetUnitOf(acc) != unit;
        bool fieldOfOther = generic && acc->kind == kSymField && GetContainerType(acc) != type;
        if (acc->name[0] == '\0' && !foreign) {
            // A synthetic field of a selector: linked like a copy.
        } else if (!foreign && !fieldOfOther) {
            continue;
        } else if (acc->kind == kSymField) {
            Symbol* copy = NewSymbol(kSymField, nullptr, "");
            std::memcpy(copy, acc, static_cast<std::size_t>(kSymFixedSize));
            // Cleared after the memcpy, since the empty name is what the linking step below looks
            // for.
            copy->name[0] = '\0';
            TypeRecord* vt = property->type;
            if (vt && IsIndexedProperty(property)) vt = vt->proc.resultType;
            // The copy takes the type the property shows, not the field's. A redeclared property
            // has a null type of its own, and then the standard integer type is used.
            copy->type = i == kPropStored ? SystemBoolean() : (vt ? vt : StdType(kStdInteger));
            // The selector names the original field in its own container, so the copy still leads
            // back to it.
            SetFieldSelectorAttr(copy, NewFieldSelectorByName(GetContainerType(acc), acc->hash, acc->name));
            SetContainerType(copy, type);
            acc = copy;
        } else if (IsMethodKindSym(acc)) {
            // PropertySlot sends methods with these bits through ImportMethodOrVMT, so one that
            // arrives here means the compiler's own state is inconsistent.
            if ((acc->flags & 0xC0) < 0x40) InternalError("D", kDCopiedAccessorDispatch);
            Symbol* copy = NewSymbol(acc->kind, nullptr, "");
            std::memcpy(copy, acc, static_cast<std::size_t>(kSymFixedSize));
            copy->name[0] = '\0';
            TypeRecord* rt = nullptr;
            if (acc->type && propertyServices.cloneAccessorType)
                rt = propertyServices.cloneAccessorType(acc->type, type);
            if (!rt && acc->type) {
                // Without the service, or when it gives nothing, the type record is copied byte
                // for byte. The copy needs a record of its own because its routine flags are
                // changed next, and the original method must not see that.
                rt = static_cast<TypeRecord*>(NewAlloc(typeSizeOfForm[kFormProcedure]));
                std::memcpy(rt, acc->type, static_cast<std::size_t>(typeSizeOfForm[kFormProcedure]));
            }
            if (rt) {
                rt->proc.routineFlags |= kProcFlagGenerated;
                rt->proc.routineFlags &= ~static_cast<std::uint32_t>(kProcFlagAbstract);
            }
            copy->type = rt;
            copy->value = 0;
            SetContainerType(copy, type);
            acc = copy;
        } else {
            continue;
        }
        desc->accessors[i] = acc;
        if (acc->name[0] != '\0' || acc == property->next) continue;
        // Linked right after the property in the newest-first member chain: it takes the
        // property's number and the property the next one.
        acc->next = property->next;
        property->next = acc;
        std::uint16_t old = property->memberNo;
        acc->memberNo = old;
        property->memberNo = static_cast<std::uint16_t>(old + 1);
        if (propertyServices.updateRefEntryFieldNumber)
            propertyServices.updateRefEntryFieldNumber(type, old, property->memberNo);
    }
}
