// Name lookup at the execution point, in the order the language's scopes give.

#include "debugger_symbol_lookup.h"

#include "call_frames.h"
#include "call_stack_symbols.h"
#include "debug_symbol_services.h"
#include "debugger_registers.h"
#include "enclosing_routine.h"
#include "name_hash.h"
#include "helpers.h"
#include "attributes.h"
#include "process_state.h"
#include "register_cache.h"
#include "routine_flags.h"
#include "symbol.h"
#include "symbol_table.h"
#include "type_records.h"
#include "unit.h"
#include "unit_list.h"

namespace {

// Units whose symbols are usable have a state above this.
constexpr std::uint8_t kUnitStateLinked = 7;

bool IsProcedureSymbol(const Symbol* s) { return s && s->type && s->type->form == kFormProcedure; }

// A symbol of the unit's own scope: a namespace or a symbol at unit level.
Symbol* SearchUnitScope(UnitRecord* unit, std::uint8_t hash, const char* name) {
    if (!unit->unitScope) return nullptr;
    for (Symbol* s = unit->unitScope->symList; s; s = s->next)
        if (NamedAs(s, hash, name) && (s->kind == kSymNamespace || s->level == 0)) return s;
    return nullptr;
}

// The type that stands for an instantiated one: its instance, or its generic type while it has none.
TypeRecord* ActualOf(TypeRecord* t) {
    if (!t || t->form != kFormInstantiated) return t;
    if (t->inst.resolved && t->inst.resolved != t) return t->inst.resolved;
    return t->gen.genericType;
}

bool HasFields(const TypeRecord* t) { return t && (typeDesc[t->form] & kTdStructured); }

bool MemberVisible(const Symbol* m, const TypeRecord* owner, UnitRecord* unit) {
    if (!unit || (m->memberFlags & 3) != 0) return true;
    UnitRecord* declaring = owner->st.declUnit;
    return declaring == unit || (declaring && AllMembersVisible(declaring));
}

// The members of the executing method's object, and then of its helper.
Symbol* SearchMethodMembers(Symbol* routine, UnitRecord* unit, std::uint8_t hash, const char* name) {
    TypeRecord* owner = GetContainerType(routine);
    std::uint32_t flags = routine->type->proc.routineFlags;
    symtabState.curMethod = routine;
    symtabState.contextType = owner;
    symtabState.bodyType = (flags & kProcFlagHasSelf) ? owner : nullptr;
    // A member named without qualifier is reached through the method's Self, its first parameter.
    symtabState.selfParam = (flags & kProcFlagHasSelf) ? routine->type->proc.params : nullptr;
    if (!owner) return nullptr;
    if (HasFields(owner) || owner->form == kFormHelper)
        if (Symbol* s = DbugObjFldLookup(owner, hash, name, unit)) return s;
    TypeRecord* helped = nullptr;
    if (owner->form == kFormHelper) {
        TypeRecord* extended = ActualOf(owner->st.cls.extendedType);
        if (HasFields(extended)) helped = extended;
    } else if (CanHaveHelper(owner)) {
        helped = HelperOf(owner);
    }
    return helped ? DbugObjFldLookup(helped, hash, name, unit) : nullptr;
}

// The used units bound to their records: an entry naming the unit itself, else a unit-level
// symbol of a used unit.
Symbol* SearchUsedUnits(UnitRecord* unit, std::uint8_t hash, const char* name) {
    for (Symbol* u = unit->unitSyms; u; u = u->next) {
        // An entry whose unit is not loaded under its name keeps the unit it was linked to.
        if (UnitRecord* used = UnitFind(u->name)) u->value = reinterpret_cast<std::uintptr_t>(used);
        if (NameCmp(u->name, name) == 0) return u;
    }
    for (Symbol* u = unit->unitSyms; u; u = u->next) {
        auto* used = reinterpret_cast<UnitRecord*>(static_cast<std::uintptr_t>(u->value));
        if (!used) continue;
        for (Symbol* s = used->symTab[hash]; s; s = s->hashNext)
            if (NamedAs(s, hash, name) && s->level == 0) return s;
    }
    return nullptr;
}

}  // namespace

UnitRecord* FindExecutionPoint(Symbol** routine) {
    if (routine) *routine = nullptr;
    UnitRecord* unit = nullptr;
    Symbol* executing = nullptr;
    std::uint64_t address = 0;
    if (auto* frame = static_cast<CallFrame*>(processState.currentFrame)) {
        unit = frame->unit;
        executing = frame->routine;
        address = frame->rip;
    } else {
        address = UserInstructionPointer();
        std::int32_t block = -1;
        unit = callStackSymbols.findUnitByLoad(address, &block);
    }
    if (unit && !executing && routine) {
        std::uint64_t routineAddress = 0;
        executing = callStackSymbols.findProcByLoad(address, &routineAddress);
    }
    if (routine) *routine = executing;
    return unit;
}

UnitRecord* ExecutionUnit() { return FindExecutionPoint(nullptr); }

Symbol* SearchStaticLocal(UnitRecord* unit, Symbol* routine, std::uint8_t hash, const char* name) {
    Symbol* candidate = nullptr;
    if (!unit->unitScope) return nullptr;
    for (Symbol* s = unit->unitScope->symList; s && s != routine; s = s->next) {
        if (s->kind == kSymProc && s->level == routine->level)
            candidate = nullptr;
        else if (s->level == routine->level + 1 && NamedAs(s, hash, name))
            candidate = s;
    }
    return candidate;
}

Symbol* LookupAtExecutionPoint(std::uint8_t hash, const char* name) {
    Symbol* routine = nullptr;
    if (UnitRecord* unit = FindExecutionPoint(&routine)) {
        for (Symbol* r = routine; IsProcedureSymbol(r); r = FindOuterProc(r)) {
            for (Symbol* s = r->type->proc.params; s; s = s->next)
                if (NamedAs(s, hash, name)) return s;
            if (r->type->proc.routineFlags & kProcFlagMethod)
                if (Symbol* s = SearchMethodMembers(r, unit, hash, name)) return s;
        }
        if (routine)
            if (Symbol* s = SearchStaticLocal(unit, routine, hash, name)) return s;
        if (Symbol* s = SearchUnitScope(unit, hash, name)) return s;
        if (Symbol* s = SearchUsedUnits(unit, hash, name)) return s;
    }
    for (UnitRecord* u = unitList; u; u = u->next) {
        Symbol* s = SearchUnitScope(u, hash, name);
        if (!s) continue;
        if (u->state > kUnitStateLinked) return s;
        // A unit not linked to its module since it was loaded cannot place the symbol yet.
        if (debugSymbolServices.relinkUnit) debugSymbolServices.relinkUnit(u);
        return u->state > kUnitStateLinked ? s : nullptr;
    }
    return SearchRegisters(name);
}

Symbol* DbugObjFldLookup(TypeRecord* type, std::uint8_t hash, const char* name, UnitRecord* unit) {
    for (TypeRecord* t = ActualOf(type); t; t = ActualOf(t->st.ancestor)) {
        if (!HasFields(t) && t->form != kFormHelper) return nullptr;
        // A type read in fragments keeps each fragment's members in that fragment's table.
        for (TypeRecord* part = t; part; part = part->st.nextFragment) {
            if (!part->st.memberTable) continue;
            for (Symbol* m = part->st.memberTable[hash & 31]; m; m = m->hashNext)
                if (NamedAs(m, hash, name) && MemberVisible(m, part, unit)) return m;
        }
    }
    return nullptr;
}
