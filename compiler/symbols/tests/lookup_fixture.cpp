// Units, overload sets and neighbour answers for the lookup tests.

#include "lookup_fixture.h"

#include "helpers.h"
#include "lookup_services.h"
#include "members.h"
#include "memory.h"
#include "name_hash.h"
#include "symbol_table.h"
#include "type_records.h"
#include "unit.h"
#include "unit_symbols.h"

// Builds units, symbols, types and members directly in the compiler's own structures, and answers
// the unit manager, scanner and overload services from the fixture's fields. SetUp installs those
// answers; they reach the running test through LookupTest::active, so they work between SetUp and
// TearDown. The builders act on the unit opened or resumed last, which is why OpenUnit has to come
// before a declaration.
LookupTest* LookupTest::active = nullptr;
std::map<Symbol*, std::vector<Symbol*>> LookupTest::overloadSets;

namespace {

// The key is compared exactly, so a name in another case finds nothing and gives null, as does a
// unit that was not opened.
UnitRecord* FindUnit(const char* name) {
    auto it = LookupTest::active->units.find(name);
    return it == LookupTest::active->units.end() ? nullptr : it->second;
}

// A null set starts a new one under the name and hash of the first routine. Members keep the order
// of their first addition: adding A, B and A again leaves A, B.
Symbol* ConcatOverload(Symbol* set, Symbol* routine) {
    if (!set) {
        set = NewSymbol(kSymOverloadSet, nullptr, routine->name);
        set->hash = routine->hash;
    }
    std::vector<Symbol*>& members = LookupTest::overloadSets[set];
    for (Symbol* m : members)
        if (m == routine) return set;
    members.push_back(routine);
    return set;
}

}  // namespace

void LookupTest::SetUp() {
    CompilerTest::SetUp();
    active = this;
    // The map is static and keyed by symbol address, so entries left from an earlier test could be
    // taken for sets of this one.
    overloadSets.clear();
    host.Install();
    InitSymtab();
    // Lines of a unit's combined source are the lines reported.
    msgSourceHooks.translateLine = [](std::int32_t, std::int32_t*, char*) { return 0; };
    lookupServices.unitFind = FindUnit;
    lookupServices.unitUse = [](const char* name, UnitRecord*) {
        // Requests that find nothing are logged too; qualifiedUnitUse below answers from the same
        // map but leaves no trace.
        active->unitUseCalls.push_back(name);
        return FindUnit(name);
    };
    lookupServices.qualifiedUnitUse = [](const char* name, UnitRecord*) { return FindUnit(name); };
    lookupServices.inConditionalExpression = [] { return active->conditional ? 1 : 0; };
    lookupServices.tokenText = [] { return active->token.c_str(); };
    lookupServices.concatOverload = ConcatOverload;
}

void LookupTest::TearDown() {
    active = nullptr;
    overloadSets.clear();
    CompilerTest::TearDown();
}

UnitRecord* LookupTest::OpenUnit(const char* name, std::uint8_t state) {
    UnitRecord* unit = NewUnit(name);
    unit->state = state;
    StartSymtab(unit);
    unit->unitSym = NewSymbol(kSymUnit, nullptr, name);
    units[name] = unit;
    return unit;
}

void LookupTest::Resume(UnitRecord* unit) {
    // The global zones move together with the symbol table, so that the two do not belong to
    // different units.
    unitZone = unit->zone;
    utmpZone = unit->tmpZone;
    StartSymtab(unit);
}

Symbol* LookupTest::Uses(UnitRecord* unit) {
    Symbol* unitSym = GetUnitSym(unit, nullptr);
    unitSym->flags &= static_cast<std::uint8_t>(~kSymFlagHidden);
    if (unit == systemUnit) symtabState.systemUnitSym = unitSym;
    return unitSym;
}

Symbol* LookupTest::Declare(std::uint8_t kind, const char* name, TypeRecord* type, std::uint8_t flags) {
    std::uint8_t hash = HashName(name);
    std::int8_t saved = decLevel;
    // With decLevel held at 0 the symbol is entered at unit level even while a test has inner
    // scopes open; the saved level is put back at once.
    decLevel = 0;
    Symbol* s = SymEnterHash(hash, name, &symtabState.curUnit->symTab[hash], 0);
    decLevel = saved;
    s->kind = kind;
    s->flags = flags;
    s->type = type;
    return s;
}

Symbol* LookupTest::DeclareType(const char* name, TypeRecord* type, std::uint8_t flags) {
    Symbol* s = Declare(kSymType, name, type, flags);
    // The first name stays: a second declaration of the same record acts as an alias and does not
    // change typeSym.
    if (!type->typeSym) type->typeSym = s;
    return s;
}

Symbol* LookupTest::DeclareRoutine(const char* name, bool overloaded, std::uint8_t flags) {
    TypeRecord* routineType = NewProcedureType();
    if (overloaded) routineType->proc.routineFlags |= 0x800;
    return Declare(kSymProc, name, routineType, flags);
}

TypeRecord* LookupTest::Class(const char* name, TypeRecord* ancestor, TypeRecord* outer) {
    TypeRecord* t = NewInstanceType(nullptr);
    t->st.ancestor = ancestor;
    t->outerType = outer;
    if (outer) {
        // A nested class becomes a public type member of its outer class and is not entered at
        // unit level, so it is reached through the outer type.
        Symbol* m = FldEnterEx(outer, HashName(name), name, 0);
        m->kind = kSymType;
        m->memberFlags = kVisPublic;
        m->type = t;
        t->typeSym = m;
    } else {
        DeclareType(name, t);
    }
    return t;
}

TypeRecord* LookupTest::Record(const char* name) {
    TypeRecord* t = NewRecordType(nullptr);
    DeclareType(name, t);
    return t;
}

TypeRecord* LookupTest::Helper(const char* name, TypeRecord* extended, std::uint8_t flags, TypeRecord* ancestor) {
    TypeRecord* h = NewHelperType(nullptr);
    DeclareType(name, h, flags);
    h->st.cls.extendedType = extended;
    h->st.ancestor = ancestor;
    // The list is that of the current unit, not of the extended type's unit: a helper declared in
    // Main for a record of UnitA goes on Main's list.
    UnitRecord* unit = symtabState.curUnit;
    h->st.cls.nextHelper = unit->helpers;
    unit->helpers = h;
    return h;
}

Symbol* LookupTest::Member(TypeRecord* type, std::uint8_t kind, const char* name, std::uint8_t visibility) {
    Symbol* m = FldEnterEx(type, HashName(name), name, 0);
    m->kind = kind;
    m->memberFlags = visibility;
    // Relies on the method kinds being numbered without a gap from kSymMethod to kSymDestructor; a
    // member of another kind gets no type here.
    if (kind >= kSymMethod && kind <= kSymDestructor) m->type = NewProcedureType();
    return m;
}

std::vector<std::string> LookupTest::Texts() const {
    std::vector<std::string> out;
    for (const HostMessage& m : host.messages) out.push_back(m.text);
    return out;
}

// Indexing adds an empty list for an unknown symbol, so a set that was never built reads as having
// no members.
std::vector<Symbol*>& LookupTest::SetMembers(Symbol* set) { return overloadSets[set]; }
