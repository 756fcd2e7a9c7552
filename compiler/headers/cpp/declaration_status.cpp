// Declaration status and type queries of the header generator.

#include "declaration_status.h"

#include "diagnostics.h"
#include "generic_type_args.h"
#include "header_symbols.h"
#include "hpp_state.h"
#include "members.h"
#include "memory.h"
#include "symbol.h"
#include "type_records.h"
#include "unit.h"
#include "unit_symbols.h"

namespace hpp {

namespace {

// Answers what the header generator asks about a type: how far it is declared, whether a symbol is
// an alias, whether it has generic parameters of its own, and what a dynamic array holds. The
// status lives in the type's debugIndex, which Inx reads and SetInx writes. DefinedStat uses a
// stored status first and otherwise works one out from the symbol, the current unit's table and
// the owning unit. The last two functions fill and read the lists of anonymous nested types kept
// in the shared generator state.
bool IsClassLikeForm(std::uint8_t form) { return form == kFormClass || form == kFormObject || form == kFormInterface; }

// The test relies on the order of the constants, so each status must lie between these two. Any
// other value in debugIndex counts as no status.
bool IsStatus(std::uint32_t word) { return word >= INX_FWD_STRUCT && word <= INX_DEFINED_CLASS; }

}  // namespace

std::uint32_t Inx(const TypeRecord* type) { return type ? type->debugIndex : 0; }

void SetInx(TypeRecord* type, std::uint32_t status) {
    if (!type) return;
    type->debugIndex = status;
    // The symbol may lead to another type record, which gets the same status so that the two
    // agree.
    if (type->typeSym && type->typeSym->type) type->typeSym->type->debugIndex = status;
}

std::uint32_t DefinedStatusOf(const TypeRecord* type) {
    return type && IsClassLikeForm(type->form) ? INX_DEFINED_CLASS : INX_DEFINED;
}

std::uint32_t DefinedStat(Symbol* typeSym) {
    if (!typeSym || typeSym->kind != kSymType || !typeSym->type) InternalError("GH", kGhStatusOfNonType);
    TypeRecord* type = typeSym->type;
    // A symbol of a nested type is judged by the type's own symbol, so an alias of it shares its
    // status.
    if (type->outerType && type->typeSym) typeSym = type->typeSym;
    // The stored status speaks for the type's own symbol; another symbol for the type goes through
    // the checks below.
    if (typeSym == type->typeSym && IsStatus(type->debugIndex)) return type->debugIndex;
    // This answer is not stored, unlike the two found below.
    if (IsSpecialSymEx(nullptr, typeSym, kSpecialExternalSym | kSpecialNoDefine)) return DefinedStatusOf(type);
    UnitRecord* unit = gen.thisUnit;
    if (unit) {
        for (Symbol* s = unit->symTab[typeSym->hash]; s; s = s->hashNext) {
            // The level is tested before value is read as a symbol pointer; just the entries with
            // a negative level are compared that way.
            if (s->kind != kSymType || s->level >= 0 || reinterpret_cast<Symbol*>(s->value) != typeSym) continue;
            std::uint32_t status = DefinedStatusOf(s->type);
            SetInx(type, status);
            SetInx(s->type, status);
            return status;
        }
    }
    if (GetUnitOf(typeSym) != unit) {
        std::uint32_t status = DefinedStatusOf(type);
        SetInx(type, status);
        return status;
    }
    // A type of the current unit with no status yet is pending. This is not stored either, so a
    // later call looks again.
    return INX_PENDING;
}

bool IsAliasTypeSym(Symbol* typeSym) {
    if (!typeSym || typeSym->kind != kSymType) InternalError("GH", kGhAliasOfNonType);
    TypeRecord* type = typeSym->type;
    if (!type || typeSym == type->typeSym) return false;
    // Outside a nested type, a symbol other than the type's own is enough to make an alias; a
    // nested one is also compared with the member symbol.
    if (!type->outerType) return true;
    Symbol* member = FindMemberTypeSym(type);
    if (!member || member == typeSym) return false;
    if (member->type && member->type->typeSym == typeSym) return false;
    return true;
}

bool IsPartialGenericType(const TypeRecord* type) {
    if (!type) return false;
    const TypeRecord* definition = nullptr;
    if (type->form == kFormInstantiated) {
        definition = type->gen.genericType;
    } else if (possibleGenericType[type->form]) {
        if (type->gen.typeParams)
            definition = type;
        else if (type->gen.typeArgs)
            definition = type->gen.genericType;
    }
    if (!definition) return false;
    // Parameters of the enclosing type do not count: a total of three with one from outside leaves
    // two, while one with one leaves none and gives false.
    std::int32_t outer = definition->outerType ? CountTotalGenericParams(definition->outerType) : 0;
    return CountTotalGenericParams(definition) - outer > 0;
}

TypeRecord* GHGetDynArrayElemType(TypeRecord* type, std::int32_t* depth) {
    std::int32_t levels = 0;
    // An array of an array of Integer with no named level gives Integer and depth 2; a type that
    // is no dynamic array comes back unchanged with depth 0.
    while (type && type->form == kFormDynArray) {
        TypeRecord* array = type->dyn.arrayType;
        TypeRecord* element = array && array->form == kFormArray ? array->arr.elementType : array;
        type = element;
        ++levels;
        // Such a name ends the walk even when the element is a dynamic array itself, and its level
        // has already been counted. The unsigned cast lets bytes from 128 up pass too.
        if (element && element->typeSym && static_cast<std::uint8_t>(element->typeSym->name[0]) > 64) break;
    }
    if (depth) *depth = levels;
    return type;
}

void EnterAnonNestedTypeSym(Symbol* typeSym) {
    if (!typeSym || !typeSym->type) return;
    TypeRecord* declaring = typeSym->type->outerType;
    AnonNestedTypeNode** link = &gen.anonNestedTypeSyms;
    while (*link && (*link)->declaringType != declaring) link = &(*link)->next;
    if (!*link) {
        // The zeroed memory gives the new node an empty name list and makes it the end of the
        // chain.
        auto* node = static_cast<AnonNestedTypeNode*>(HZAllocAlignedZ(gen.hppWorkZone, sizeof(AnonNestedTypeNode)));
        node->declaringType = declaring;
        *link = node;
    }
    AnonNestedTypeNode* node = *link;
    for (AnonNestedTypeEntry* e = node->names; e; e = e->next)
        if (e->sym == typeSym) return;
    auto* entry = static_cast<AnonNestedTypeEntry*>(HZAllocAlignedZ(gen.hppWorkZone, sizeof(AnonNestedTypeEntry)));
    entry->sym = typeSym;
    AnonNestedTypeEntry** at = &node->names;
    while (*at && (*at)->sym->type != typeSym->type) at = &(*at)->next;
    // Entries of one type stay together with its own symbol first: with own symbol S and alias A
    // present, adding B gives S, B, A. The first entry of a type goes to the end of the list.
    if (*at && (*at)->sym == (*at)->sym->type->typeSym) at = &(*at)->next;
    entry->next = *at;
    *at = entry;
}

AnonNestedTypeEntry* FindAnonNestedTypeList(const TypeRecord* declaringType) {
    // A null declaring type is matched like any other, which finds the symbols whose type has no
    // outer type.
    for (AnonNestedTypeNode* n = gen.anonNestedTypeSyms; n; n = n->next)
        if (n->declaringType == declaringType) return n->names;
    return nullptr;
}

}  // namespace hpp
