// The symbol table of a recorded body: entering symbols during the walk, the form in which an
// outside symbol is named from any unit, the final entries and the closing steps.

#include <cstring>

#include "attributes.h"
#include "diagnostics.h"
#include "generic_instances.h"
#include "members.h"
#include "memory.h"
#include "portable_bodies.h"
#include "symbol.h"
#include "symbol_table.h"
#include "system_imports.h"
#include "temporaries.h"
#include "type_records.h"
#include "unit.h"
#include "unit_symbols.h"

namespace {

// The symbol an import entry stands for; any other symbol itself.
Symbol* ImportEntryOriginal(Symbol* s) {
    // The value field is read as the original's address only when all three tests hold: an import
    // entry, a kind with bit 0x01 set in impSymDesc, and a value that is not zero.
    if (PBIsImportEntry(s) && (impSymDesc[s->kind] & 0x01) && s->value)
        return reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(s->value));
    return s;
}

Symbol* BodySymAt(std::uint64_t value) { return reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(value)); }

TypeList* BodyMethodTypeArgs(const Symbol* routine) {
    TypeRecord* t = routine->type;
    return t && t->form == kFormProcedure ? t->gen.typeArgs : nullptr;
}

// The container type's symbol as the body names it.
Symbol* BodyContainerSymbol(TypeRecord* container) {
    // An instance is named through a local instance type that was asked to have a symbol. If it
    // has none, the container is imported like an ordinary type.
    if (PBIsGenericInstance(container)) {
        TypeRecord* local = PBMakeLocalGenericInstType(nullptr, container, 1, nullptr);
        if (local && local->typeSym) return local->typeSym;
    }
    return ImportTypeSymbol(container);
}

// The unit symbol among the current unit's whose import list holds the entry.
Symbol* BodyImportingUnitSym(UnitRecord* unit, const Symbol* entry) {
    for (Symbol* u = unit ? unit->unitSyms : nullptr; u; u = u->next)
        if (u->kind == kSymUnit && InImportList(entry, u)) return u;
    return nullptr;
}

}  // namespace

// Appends without searching, so the caller must know that the symbol has no entry yet, or use
// PBRecordSym. The result is 2 * index + 1: the fourth symbol has index 3 and reference 7.
// References are odd, which leaves 0 free to mean no symbol.
std::int32_t PBRecordNewSym(PortableBody* body, Symbol* symbol) {
    // A later expansion reads these through memory: no register may hide them.
    if (symbol->level < decLevel || symbol->kind > kSymResult) MakeVarAddressable(symbol);
    // The capacity is doubled, so it must start above zero. Growth comes before the writes because
    // the four arrays below are filled at the same index.
    if (body->symCount == body->symCapacity) PBExpandSymTab(body, body->symCapacity * 2);
    std::uint32_t i = body->symCount++;
    body->symbols[i] = symbol;
    body->useCounts[i] = 0;
    body->usageFlags[i] = 0;
    body->symTypeIndexes[i] = 0;
    return static_cast<std::int32_t>(2 * i + 1);
}

// Symbols are compared by address, so two symbols with the same name have separate entries.
std::int32_t PBFindSym(const PortableBody* body, const Symbol* symbol) {
    for (std::uint32_t i = 0; i < body->symCount; ++i)
        if (body->symbols[i] == symbol) return static_cast<std::int32_t>(2 * i + 1);
    return -1;
}

std::int32_t PBRecordSym(PortableBody* body, Symbol* symbol) {
    if (!symbol) return 0;
    std::int32_t ref = PBFindSym(body, symbol);
    if (ref == -1) ref = PBRecordNewSym(body, symbol);
    // Counts the first mention as well. A local entered by MakePortableBody stays at 0 until
    // something mentions it through this function.
    ++body->useCounts[ref >> 1];
    return ref;
}

// Finds the entry by which a symbol is known in its container type. On success it returns 1 and
// sets both outputs; on 0 they are left untouched. Kinds from field to property are member entries
// themselves, while storage, constants and routines are searched for in the member list.
int GetClassMember(Symbol* symbol, Symbol** member, TypeRecord** container) {
    TypeRecord* type = GetContainerType(symbol);
    if (!type) return 0;
    // Taken before an import entry is replaced by its original, so the search follows the kind of
    // the symbol that was passed in.
    std::uint8_t kind = symbol->kind;
    if (kind == kSymThreadVar || kind == kSymClassVarStorage || kind == kSymProc || kind == kSymForwardProc)
        symbol = ImportEntryOriginal(symbol);
    Symbol* found = nullptr;
    if (kind >= kSymField && kind <= kSymProperty) {
        found = symbol;
    } else if (IsStructuredType(type)) {
        for (Symbol* m = type->st.members; m && !found; m = m->next) {
            switch (kind) {
                case kSymThreadVar:
                    // A thread variable can be the member itself or the storage that a member's
                    // value points to; both lead to the same member.
                    if (m == symbol || (m->kind == kSymThreadVar && BodySymAt(m->value) == symbol)) found = m;
                    break;
                case kSymClassVarStorage:
                    if (m->kind == kSymClassVar && BodySymAt(m->value) == symbol) found = m;
                    break;
                case kSymConst:
                    // An import entry is a different object from the member it stands for, so it
                    // is matched by hash and name. Any other constant is matched by address.
                    if (PBIsImportEntry(symbol) ? NamedAs(m, symbol->hash, symbol->name) : m == symbol) found = m;
                    break;
                case kSymProc:
                case kSymForwardProc:
                    // A method entry keeps the address of its implementing routine in value, and
                    // that address is compared with the routine sought.
                    if (m->kind >= kSymMethod && m->kind <= kSymDestructor && BodySymAt(m->value) == symbol) found = m;
                    break;
                default: return 0;
            }
        }
    }
    if (!found) return 0;
    *member = found;
    *container = type;
    return 1;
}

// The symbol comes back unchanged when it has no unit, belongs to the current unit, or its unit
// has no unit symbol here.
Symbol* PBImportSymbolIfExternal(Symbol* symbol) {
    UnitRecord* unit = GetUnitOf(symbol);
    if (!unit || unit == symtabState.curUnit) return symbol;
    Symbol* unitSym = GetUnitSym(unit, nullptr);
    return unitSym ? ImportedSymbol(symbol, unitSym, symbol->hash) : symbol;
}

Symbol* PBImportVMTSymbol(CloneTypeContext* ctx, Symbol* symbol, UnitRecord*, const char* errorArg) {
    UnitRecord* unit = GetUnitOf(symbol);
    if (!unit || unit == symtabState.curUnit) return symbol;
    TypeRecord* cls = symbol->type;
    // A class reference is unwrapped first, because the test for a generic instance needs the
    // class itself.
    if (cls && cls->form == kFormClassRef) cls = cls->ref.classType;
    if (PBIsGenericInstance(cls)) {
        TypeRecord* local = PBMakeLocalGenericInstType(ctx, cls, 1, errorArg);
        if (local && local->form == kFormClass && local->st.cls.vmtSym) return local->st.cls.vmtSym;
        // The local instance may be a class already or an instantiated form that was resolved to
        // one. If neither applies, the symbol is imported through its type, and as a last resort
        // returned as it is.
        if (local && local->form == kFormInstantiated && local->inst.resolved &&
            local->inst.resolved->form == kFormClass)
            return local->inst.resolved->st.cls.vmtSym;
    }
    Symbol* imported = ImportTypeSymbol(symbol->type);
    return imported ? imported : symbol;
}

Symbol* PBImportSymbol_Const1(Symbol* constant) { return BodyImportingUnitSym(symtabState.curUnit, constant); }

// Tries the import lists of the constant's own unit, then those of the current unit unless that is
// the same one. Finding neither is an internal error, so callers need not test for null.
Symbol* PBImportSymbol_Const2(Symbol* constant) {
    UnitRecord* own = GetUnitOf(constant);
    if (Symbol* u = BodyImportingUnitSym(own, constant)) return u;
    if (own != symtabState.curUnit)
        if (Symbol* u = BodyImportingUnitSym(symtabState.curUnit, constant)) return u;
    InternalError("I", kIConstNoImportList);
}

Symbol* PBImportSymbol_Const3(Symbol* constant, Symbol*, UnitRecord* unit) {
    // The value 0xFF stands for a missing type on both sides of the comparison below, so an
    // untyped constant matches an untyped one, and a constant with the same name but another type
    // form is passed over.
    std::uint8_t form = constant->type ? constant->type->form : 0xFF;
    for (Symbol* s = unit ? unit->symTab[constant->hash] : nullptr; s; s = s->hashNext) {
        if (s->kind != kSymConst || !NamedAs(s, constant->hash, constant->name)) continue;
        if ((s->type ? s->type->form : 0xFF) != form) continue;
        return ImportSymbolFromUnit(s, unit);
    }
    InternalError("I", kIConstMissing);
}

Symbol* PBImportSymbol(CloneTypeContext* ctx, Symbol* symbol, UnitRecord* unit, const char* errorArg) {
    if (!symbol) return nullptr;
    // VMT and type symbols are handled before the level test because they are imported by their
    // type, whatever their level is.
    if (symbol->kind == kSymClassVmt) return PBImportVMTSymbol(ctx, symbol, unit, errorArg);
    if (symbol->kind == kSymType) {
        TypeRecord* t = symbol->type;
        if (!t) InternalError("I", kITypeSymNoType);
        if (PBIsGenericInstance(t)) {
            TypeRecord* local = PBMakeLocalGenericInstType(ctx, t, 1, errorArg);
            return local && local->typeSym ? local->typeSym : symbol;
        }
        Symbol* imported = ImportTypeSymbol(t);
        return imported ? imported : symbol;
    }
    // A level above 0 belongs to a routine, and no other unit can name such a symbol, so it stays
    // as it is. The cases below see levels of 0 or less.
    if (symbol->level > 0) return symbol;
    switch (symbol->kind) {
        case kSymVar:
        case kSymThreadVar:
        case kSymClassVarStorage:
        case kSymTypedConst:
        case kSymProc:
        case kSymForwardProc:
        case kSymExternalProc:
        case kSymUnit:
        case kSymResString:
        case kSymStringPool: {
            symbol = ImportEntryOriginal(symbol);
            if (symbol->kind >= kSymProc && symbol->kind <= kSymExternalProc) {
                TypeRecord* t = symbol->type;
                UnitRecord* owner = t && t->form == kFormProcedure ? t->proc.declUnit : nullptr;
                // A routine is imported from the unit that its procedure type names. A unit given
                // by the caller has to agree with it.
                if (unit && unit != owner) InternalError("I", kIImportWrongUnit);
                return ImportSymbolFromUnit(symbol, owner);
            }
            return symbol->name[0] ? PBImportSymbolIfExternal(symbol) : symbol;
        }
        case kSymConst: {
            // At level 0 the constant's unit is enough to import it. Below 0 only an import entry
            // needs work: the unit that lists it is found first, and the constant is then looked
            // up there by name and form.
            if (symbol->level == 0) return PBImportSymbolIfExternal(symbol);
            if (!PBIsImportEntry(symbol)) return symbol;
            Symbol* unitSym = PBImportSymbol_Const1(symbol);
            if (!unitSym) unitSym = PBImportSymbol_Const2(symbol);
            return PBImportSymbol_Const3(symbol, unitSym, UnitOfUnitSym(unitSym));
        }
        case kSymStdProc: {
            Symbol* std = ImportFromSystem(symbol->hash, symbol->name);
            return std ? std : symbol;
        }
        default: return symbol;
    }
}

// A member is named by its container's symbol and a field number, which can be resolved from any
// unit. Every other symbol is named by its imported symbol alone.
void PBSetSymRefBase(SymRefEntry* entry, Symbol* symbol) {
    Symbol* member;
    TypeRecord* container;
    if (!GetClassMember(symbol, &member, &container)) {
        entry->symbol = PBImportSymbol(nullptr, symbol, nullptr, nullptr);
        return;
    }
    entry->symbol = BodyContainerSymbol(container);
    entry->fieldNumber = static_cast<std::int32_t>(GetFldNum(container, member));
    // A member and the storage or routine behind it give the same container and field number; the
    // implementation mark tells the two apart.
    std::uint8_t kind = symbol->kind;
    if (kind == kSymThreadVar || kind == kSymClassVarStorage || kind == kSymProc || kind == kSymForwardProc)
        entry->implementation = 1;
}

// Counts the arguments first and then fills an array of that size with type table indexes. The
// types were entered by PBEnterMTypeArgs, and the table must not have been freed yet. An argument
// that is not found is stored as 0.
void PBSetSymRefMTypeArgs(PortableBody* body, SymRefEntry* entry, Symbol* routine) {
    std::uint32_t n = 0;
    for (TypeList* a = BodyMethodTypeArgs(routine); a; a = a->next) ++n;
    entry->methodTypeArgCount = n;
    entry->methodTypeArgs = n ? static_cast<std::uint32_t*>(UnitAllocZ(static_cast<std::int32_t>(4 * n))) : nullptr;
    std::uint32_t i = 0;
    for (TypeList* a = BodyMethodTypeArgs(routine); a; a = a->next, ++i) {
        std::int32_t index = PBFindType(body, PBImportType(nullptr, a->type));
        entry->methodTypeArgs[i] = index < 0 ? 0 : static_cast<std::uint32_t>(index);
    }
}

void PBBuildSymRef(PortableBody* body) {
    body->symRefEntries =
        static_cast<SymRefEntry*>(UnitAllocZ(static_cast<std::int32_t>(sizeof(SymRefEntry) * body->symCount)));
    for (std::uint32_t i = 0; i < body->symCount; ++i) {
        SymRefEntry* e = &body->symRefEntries[i];
        Symbol* s = body->symbols[i];
        e->symbol = s;
        if (i < body->localSymCount) {
            // Labels have no recorded type, so their index stays 0.
            if (s->kind != kSymLabel) e->typeIndex = static_cast<std::uint32_t>(body->symTypeIndexes[i]);
            // A variable whose name begins with a code below 32 keeps its entry but loses its
            // symbol. PBMakePermanentSym skips entries without one.
            if (s->kind == kSymVar && static_cast<unsigned char>(s->name[0]) < 32) e->symbol = nullptr;
            continue;
        }
        if (s->kind == kSymType) {
            TypeRecord* t = s->type;
            if (!t) InternalError("I", kITypeSymNoType);
            // The type's own symbol is preferred when the recorded symbol is a different one for
            // the same type.
            if (t->typeSym && t->typeSym != s) {
                e->symbol = t->typeSym;
            } else if (PBIsGenericInstance(t)) {
                TypeRecord* local = PBMakeLocalGenericInstType(nullptr, t, 1, nullptr);
                e->symbol = local ? local->typeSym : nullptr;
            } else if (t->typeSym) {
                e->symbol = ImportTypeSymbol(t);
            } else {
                InternalError("I", kITypeSymNoType);
            }
            continue;
        }
        if (PBIsRoutineKind(s->kind)) {
            TypeRecord* t = s->type;
            // Type arguments mark an instance of a generic method. The entry names the generic
            // method it came from, or the routine itself if none is found, and the arguments are
            // added beside it.
            if (BodyMethodTypeArgs(s)) {
                Symbol* generic = GetOrgGenericMethod(s);
                PBSetSymRefBase(e, generic ? generic : s);
                // Methods, and routines with a declaring type, are named as members. A
                // free-standing routine has no container to be numbered in, so its imported symbol
                // is used directly.
                PBSetSymRefMTypeArgs(body, e, s);
            } else if (s->kind >= kSymMethod || (t && t->outerType)) {
                PBSetSymRefBase(e, s);
            } else {
                e->symbol = PBImportSymbol(nullptr, s, nullptr, nullptr);
                e->implementation = 1;
            }
            continue;
        }
        if ((s->kind == kSymThreadVar || s->kind == kSymClassVarStorage) && !GetContainerType(s)) {
            e->symbol = PBImportSymbol(nullptr, s, nullptr, nullptr);
            continue;
        }
        PBSetSymRefBase(e, s);
    }
}

void PBMakePermanentSym(PortableBody* body) {
    for (std::uint32_t i = 0; i < body->symCount; ++i) {
        SymRefEntry* e = &body->symRefEntries[i];
        Symbol* s = e->symbol;
        if (!s) continue;
        if (i < body->localSymCount) {
            if (static_cast<unsigned char>(s->name[0]) >= 2) continue;
            // A statement temporary: its zone goes when the statement ends.
            auto* copy = static_cast<Symbol*>(UnitAlloc(kSymFixedSize + 2));
            // Copies the fixed part of the symbol, then the single name character and its
            // terminator: these are the two extra bytes in the allocation.
            std::memcpy(copy, s, kSymFixedSize);
            copy->name[0] = s->name[0];
            copy->name[1] = '\0';
            e->symbol = copy;
        } else if (s->kind == kSymStdProc) {
            if (Symbol* std = ImportFromSystem(s->hash, s->name)) e->symbol = std;
        }
    }
}

// Ends the recording phase. The two arrays the body keeps are duplicated at their exact size
// before the working copies are freed. PBFindSym, PBRecordSym and PBFindType must not be used on
// the body after this, since their tables are gone.
void PBShrinkTable(PortableBody* body) {
    std::uint32_t n = body->symCount;
    MemFree(body->symbols);
    body->symbols = nullptr;
    MemFree(body->useCounts);
    body->useCounts = nullptr;
    body->symCapacity = n;
    auto* flags = static_cast<std::int32_t*>(UnitDupMem(body->usageFlags, static_cast<std::int32_t>(4 * n)));
    auto* indexes = static_cast<std::int32_t*>(UnitDupMem(body->symTypeIndexes, static_cast<std::int32_t>(4 * n)));
    MemFree(body->usageFlags);
    MemFree(body->symTypeIndexes);
    body->usageFlags = flags;
    body->symTypeIndexes = indexes;
    MemFree(body->types);
    body->types = nullptr;
    body->typeCapacity = 0;
}

// Puts a symbol in the group of the unit it is imported through, making the group at first use.
// The group with a null unit symbol gathers everything that is not an import entry, null symbols
// included.
void PBFinalizeGlobalSym(PortableBody* body, std::uint32_t, Symbol* symbol) {
    Symbol* unitSym = nullptr;
    if (symbol && PBIsImportEntry(symbol)) {
        unitSym = BodyImportingUnitSym(symtabState.curUnit, symbol);
        if (!unitSym) InternalError("I", kIGroupNoImportList);
    }
    UnitGroup* group = body->unitGroups;
    while (group && group->unitSym != unitSym) group = group->next;
    if (!group) {
        group = static_cast<UnitGroup*>(UnitAllocZ(sizeof(UnitGroup)));
        group->unitSym = unitSym;
        group->next = body->unitGroups;
        body->unitGroups = group;
    }
    auto* item = static_cast<UnitGroupSym*>(UnitAlloc(sizeof(UnitGroupSym)));
    item->symbol = symbol;
    item->next = group->symbols;
    group->symbols = item;
}

void PBFinalize(PortableBody* body) {
    // Starts after the local symbols, which belong to no group.
    for (std::uint32_t i = body->localSymCount; i < body->symCount; ++i)
        PBFinalizeGlobalSym(body, i, body->symRefEntries[i].symbol);
    // Prepending made both lists newest first: first use and table order come back by reversing.
    UnitGroup* groups = nullptr;
    // Each round moves the head of the old list to the front of the new one. Groups made in the
    // order A, B, C stand as C, B, A, and the new list grows as C, then B, C, then A, B, C. The
    // successor is saved first because the move overwrites next.
    for (UnitGroup* g = body->unitGroups; g;) {
        UnitGroup* next = g->next;
        UnitGroupSym* syms = nullptr;
        for (UnitGroupSym* s = g->symbols; s;) {
            UnitGroupSym* after = s->next;
            s->next = syms;
            syms = s;
            s = after;
        }
        g->symbols = syms;
        g->next = groups;
        groups = g;
        g = next;
    }
    body->unitGroups = groups;
}
