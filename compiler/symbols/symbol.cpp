// The symbol record and its creators.

#include "symbol.h"

#include <cstring>
#include <initializer_list>

#include "memory.h"
#include "name_hash.h"
#include "standard_routine_ids.h"
#include "symbol_table.h"

// Creates symbol records, each a single block that ends in the symbol's own name, and sets up the
// few static ones. NewSymbol and MakeFieldOrMethodEx copy the name first and then fill the whole
// fixed part, while the SymUnitAlloc family clears five fields and leaves the rest to the caller.
// The static symbols have a null type until SetErrorType runs, so that call must come before
// anything reads a type through them.
const std::uint8_t impSymDesc[kSymKindCount] = {
    1, 0, 0, 0, 0, 1, 1, 0, 1, 1, 1, 1, 1, 0,  // 0..13
    0, 0, 0, 0, 0, 0, 1, 0, 1, 1, 0, 0, 0,     // 14..26
};

TypeRecord* errorType = nullptr;

namespace {
Symbol MakeStatic(std::uint8_t kind, std::uint8_t flags, std::uint64_t value) {
    Symbol s{};
    s.kind = kind;
    s.flags = flags;
    s.slot = -1;
    s.memberNo = 0xFFFF;
    s.value = value;
    return s;
}
}  // namespace

Symbol errTypSym = MakeStatic(kSymType, 0, 0);
Symbol errorSymbol = MakeStatic(kSymVar, 1, 0);
Symbol definedSymbol = MakeStatic(kSymStdProc, 0, kStdRoutineDefined);
Symbol declaredSymbol = MakeStatic(kSymStdProc, 0, kStdRoutineDeclared);
Symbol VarargsParameter = MakeStatic(kSymValParam, 1, 0);

void SetErrorType(TypeRecord* type) {
    errorType = type;
    for (Symbol* s : {&errTypSym, &errorSymbol, &definedSymbol, &declaredSymbol, &VarargsParameter}) s->type = type;
}

namespace {
// The name must already be in place, because the hash is computed from it. Every other field is
// assigned, so the callers may pass memory that was not zeroed.
void InitFixedPart(Symbol* s, std::uint8_t kind, TypeRecord* type) {
    s->kind = kind;
    s->flags = 0;
    s->hash = HashName(s->name);
    s->level = decLevel;
    s->attributes = nullptr;
    s->slot = -1;
    s->memberNo = 0xFFFF;
    s->version = 0;
    s->type = type;
    s->value = 0;
    s->next = nullptr;
    s->hashNext = nullptr;
    s->extraFlags = 0;
    s->memberFlags = 0;
    s->extraFlags2 = 0;
}
}  // namespace

Symbol* NewSymbol(std::uint8_t kind, TypeRecord* type, const char* name) {
    std::int32_t len = static_cast<std::int32_t>(std::strlen(name));
    auto* s = static_cast<Symbol*>(HZAllocAligned(unitZone, kSymFixedSize + len + 1));
    std::memcpy(s->name, name, static_cast<std::size_t>(len) + 1);
    InitFixedPart(s, kind, type);
    return s;
}

// The copy is shallow: it shares type and attributes with the source and still carries its next
// and hashNext, so it must be relinked before it joins another list.
Symbol* CloneSymbol(const Symbol* sym) {
    std::int32_t size = kSymFixedSize + static_cast<std::int32_t>(std::strlen(sym->name)) + 1;
    void* p = HZAllocAligned(unitZone, size);
    std::memcpy(p, sym, static_cast<std::size_t>(size));
    return static_cast<Symbol*>(p);
}

namespace {
Symbol* ClearAllocated(void* p) {
    auto* s = static_cast<Symbol*>(p);
    s->memberFlags = 0;
    s->attributes = nullptr;
    s->extraFlags = 0;
    s->extraFlags2 = 0;
    s->version = 0;
    return s;
}
}  // namespace

// The size is that of the whole record, so a three-letter name needs kSymFixedSize + 4.
Symbol* SymUnitAlloc(std::int32_t size) { return ClearAllocated(HZAllocAligned(unitZone, size)); }
Symbol* SymExprAlloc(std::int32_t size) { return ClearAllocated(ExprAllocAlignedZ(size)); }
Symbol* SymHeapAlloc(std::int32_t size) { return ClearAllocated(HZAllocAligned(heapZone, size)); }

Symbol* NewNamespaceSymbol(const char* name, std::int32_t length) {
    auto* s = static_cast<Symbol*>(HZAllocAlignedZ(unitZone, kSymFixedSize + length + 1));
    std::memcpy(s->name, name, static_cast<std::size_t>(length));
    // The given name need not be terminated, but HashName below reads up to the NUL.
    s->name[length] = '\0';
    s->kind = kSymNamespace;
    s->flags = kSymFlagNamespace;
    s->hash = HashName(s->name);
    s->level = -128;
    s->slot = 0;
    s->memberNo = 0;
    return s;
}

Symbol* MakeFailureLabel() {
    auto* s = static_cast<Symbol*>(HZAllocAlignedZ(heapZone, kSymFixedSize + 2));
    s->kind = kSymLabel;
    s->name[0] = '.';
    // Only the dot was written; the NUL that ends the name is the zeroed byte after it.
    s->hash = HashName(s->name);
    s->level = decLevel;
    return s;
}

Symbol* MakeTempParam(TypeRecord* type) {
    auto* s = static_cast<Symbol*>(HZAllocAlignedZ(heapZone, kSymFixedSize + 2));
    s->kind = kSymVar;
    s->flags = 3;
    s->name[0] = '\x04';
    s->hash = 0;
    s->type = type;
    s->level = decLevel;
    s->slot = -1;
    s->memberNo = 0xFFFF;
    return s;
}

Symbol* MakeFieldOrMethodEx(std::uint8_t hash, const char* name, std::uint32_t options) {
    std::int32_t len = static_cast<std::int32_t>(std::strlen(name));
    auto* s = static_cast<Symbol*>(HZAllocAligned(unitZone, kSymFixedSize + len + 1));
    std::memcpy(s->name, name, static_cast<std::size_t>(len) + 1);
    InitFixedPart(s, 0, nullptr);
    // Overrides the hash InitFixedPart computed. NamedAs compares hashes first, so a value other
    // than the name's HashName would make the member unfindable.
    s->hash = hash;
    s->level = 0;
    if ((options & 0x01) && symtabServices.setSymDoc) symtabServices.setSymDoc(s);
    return s;
}

void CountMemberUse(Symbol* member) {
    // Members keep their use count in level, which is why they start at 0: three uses give 1, 2,
    // 2.
    if (member->level <= 1) ++member->level;
}

bool NamedAs(const Symbol* s, std::uint8_t hash, const char* name) {
    return s->hash == hash && NameCmp(s->name, name) == 0;
}
