// Symbols the generated C++ header treats specially, and the unit's header emit lines.

#include "header_symbols.h"

#include <cstring>

#include "attributes.h"
#include "memory.h"
#include "name_hash.h"
#include "options.h"
#include "header_symbol_index.h"
#include "symbol_table.h"
#include "type_records.h"
#include "diagnostics.h"
#include "unit.h"
#include "unit_symbols.h"

namespace {

// Records, per unit, which symbols the C++ header treats specially and which lines it emits. A
// request by name goes to NewSpecialSymInfo at once if the symbol is declared, or waits in
// symtabState.specialRequests. NewSpecialSymInfo checks the symbol, sets its header names and adds
// an entry to the unit's list, which IsSpecialSymEx later asks. Both sides search through the hash
// index when the unit has one and walk the list otherwise, so the two paths must give the same
// answer.
constexpr std::int32_t kMsgNotGlobal = ErrId(322);    // E2240
constexpr std::int32_t kMsgNotUnit = ErrId(324);      // E2242
constexpr std::int32_t kMsgObjTypeName = ErrId(642);  // E2560
constexpr std::int32_t kMsgHppOptions = ErrId(643);   // E2561

// Kinds matched by symbol identity; the others by name.
constexpr std::uint8_t kByIdentity = 0x06;

// The unit's zone is the current unit zone while its entries are made.
class UnitZoneScope {
public:
    // Restores the former zone on every way out, including the early returns after an error
    // message.
    explicit UnitZoneScope(UnitRecord* unit) : saved_(unitZone) {
        if (!unit->zone) InternalError("SY", kSyUnitWithoutZone);
        unitZone = unit->zone;
    }
    ~UnitZoneScope() { unitZone = saved_; }
    UnitZoneScope(const UnitZoneScope&) = delete;
    UnitZoneScope& operator=(const UnitZoneScope&) = delete;

private:
    HZDesc* saved_;
};

// One identity bit is enough: an entry joined from 4 and 8 has kind 12, and 12 & 6 = 4 selects the
// comparison by symbol.
bool Matches(const SpecialSymInfo* e, const Symbol* sym, std::uint8_t kind) {
    if (kind & kByIdentity) return e->symbol == sym;
    return e->symbol->hash == sym->hash && NameCmp(e->symbol->name, sym->name) == 0;
}

// A bucket mixes names, so the stored 32-bit hash is compared first and the costlier name
// comparison comes last.
bool SameName(const SpecialSymIndexNode* n, std::uint32_t hash, const Symbol* sym) {
    return n->hash == hash && n->entry->symbol->hash == sym->hash && NameCmp(n->entry->symbol->name, sym->name) == 0;
}

// The newest entry a new note of sym with kind joins.
SpecialSymInfo* EntryToJoin(UnitRecord* unit, const Symbol* sym, std::uint8_t kind) {
    SpecialSymIndexNode* n = nullptr;
    std::uint32_t hash = 0;
    if (!SpecialSymCandidates(unit, sym, &n, &hash)) {
        for (SpecialSymInfo* e = unit->specialSyms; e; e = e->next)
            if (Matches(e, sym, kind)) return e;
        return nullptr;
    }
    // An entry of the same symbol has the same name: both kinds of match are among the name's entries.
    for (; n; n = n->next)
        if (SameName(n, hash, sym) && Matches(n->entry, sym, kind)) return n->entry;
    return nullptr;
}

// Adds the kind bits to a matching entry or makes a new one. A symbol noted with 4 and then 8
// keeps one entry of kind 12. New entries come from unitZone, which NewSpecialSymInfo has set to
// the unit's own zone.
void AddEntry(UnitRecord* unit, Symbol* sym, std::uint8_t kind) {
    if (SpecialSymInfo* e = EntryToJoin(unit, sym, kind)) {
        e->kind |= kind;
        return;
    }
    auto* e =
        static_cast<SpecialSymInfo*>(HZAllocAlignedZ(unitZone, static_cast<std::int32_t>(sizeof(SpecialSymInfo))));
    e->kind = kind;
    e->symbol = sym;
    e->next = unit->specialSyms;
    unit->specialSyms = e;
    // Must follow the linking: the index compares its old head with e->next, and a rebuild starts
    // from the unit's list head.
    SpecialSymIndexAdded(unit, e);
}

bool NonEmpty(const char* t) { return t && *t; }

// A unit named by NOINCLUDE must be compiled for this string mode and target.
bool IsUnitOfThisCompile(Symbol* sym) {
    // An overload set is judged by its first routine.
    if (sym->kind == kSymOverloadSet && symtabServices.overloadNext) {
        Symbol* first = symtabServices.overloadNext(sym, nullptr);
        if (first) sym = first;
    }
    // A routine can hide a unit of the same name, so the name is looked up again among the unit
    // symbols; null means there is no such unit.
    if (sym->kind >= kSymProc && sym->kind <= kSymExternalProc) sym = GetUnitSym(nullptr, sym->name);
    if (!sym || sym->kind != kSymUnit) return false;
    UnitRecord* u = UnitOfUnitSym(sym);
    if (!u) return false;
    return UnitMagicAcceptable(u->magic);
}

}  // namespace

// With no current unit the request is dropped. A symbol already in the unit's table at level 0 or
// above is handled at once.
void NewSpecialSymFwdInfo(const char* name, std::int32_t kind, const char* const* texts) {
    UnitRecord* unit = symtabState.curUnit;
    if (!unit) return;
    std::uint8_t hash = HashName(name);
    for (Symbol* s = unit->symTab[hash]; s; s = s->hashNext) {
        if (s->level >= 0 && s->hash == hash && NameCmp(s->name, name) == 0) {
            NewSpecialSymInfo(unit, s, kind, texts);
            return;
        }
    }
    // Not declared yet: resolved when the unit scope closes. Kept with the unit's temporaries.
    auto* r = static_cast<SpecialSymRequest*>(
        HZAllocAlignedZ(utmpZone, static_cast<std::int32_t>(sizeof(SpecialSymRequest))));
    r->name = HZDupStr(utmpZone, name);
    r->kind = kind;
    r->line = msgLineNum;
    if (texts) {
        // The copy has one slot more than the texts, 4 for OBJTYPENAME and 3 for the others. The
        // slots start as null, so the array is ended by a null even when all texts are given.
        int count = kind == kSpecialObjTypeName ? 3 : 2;
        auto** copy = static_cast<const char**>(
            HZAllocAlignedZ(utmpZone, (count + 1) * static_cast<std::int32_t>(sizeof(char*))));
        for (int i = 0; i < count && texts[i]; ++i) copy[i] = HZDupStr(utmpZone, texts[i]);
        r->data = copy;
    }
    // Requests are pushed at the front, so the list runs from the newest to the oldest.
    r->next = symtabState.specialRequests;
    symtabState.specialRequests = r;
}

// Every check comes before AddEntry, so a symbol that fails one gets a message and no entry.
void NewSpecialSymInfo(UnitRecord* unit, Symbol* sym, std::int32_t kind, const char* const* texts) {
    UnitZoneScope zoneScope(unit);
    auto k = static_cast<std::uint8_t>(kind);
    if (k == kSpecialExternalSym || k == kSpecialNoDefine || k == kSpecialObjTypeName) {
        if (sym->level != 0) {
            Error(k == kSpecialObjTypeName ? kMsgObjTypeName : kMsgNotGlobal, sym->name);
            return;
        }
        if (k == kSpecialObjTypeName) {
            if (!CheckHppTypeNameAcceptable(sym)) {
                Error(kMsgObjTypeName, sym->name);
                return;
            }
            const char* chosen = nullptr;
            const char* lastN = nullptr;
            // The last text starting with G wins over any starting with N; without a G the last N
            // is taken. NFoo and GBar give GBar. Texts with other first letters are passed over,
            // and if none is chosen the entry is still made.
            for (int i = 0; texts && i < 3 && texts[i]; ++i) {
                if (texts[i][0] == 'G') chosen = texts[i];
                if (texts[i][0] == 'N') lastN = texts[i];
            }
            if (!chosen) chosen = lastN;
            if (chosen) SetObjTypeName(sym, kSpecialObjTypeName, chosen);
        } else if (texts) {
            const char* first = texts[0];
            // A null first text ends the array, so texts[1] may be read only after a non-null one.
            const char* second = first ? texts[1] : nullptr;
            // Only a non-empty text needs an acceptable type; SetHppTypeName is called for empty
            // texts too, but not when texts is null.
            if (NonEmpty(first) || NonEmpty(second)) {
                if (!CheckHppTypeNameAcceptable(sym)) {
                    Error(kMsgHppOptions, sym->name);
                    return;
                }
            }
            SetHppTypeName(sym, k, first, second);
        }
    } else if (k == kSpecialNoInclude) {
        if (!IsUnitOfThisCompile(sym)) {
            Error(kMsgNotUnit, sym->name);
            return;
        }
    }
    AddEntry(unit, sym, k);
    MarkAnonymousSpecialSym(unit, sym, kind);
}

// Carries EXTERNALSYM and NODEFINE from a record to the records of its members whose type name
// starts with a colon, and on into those by recursion.
void MarkAnonymousSpecialSym(UnitRecord* unit, Symbol* sym, std::int32_t kind) {
    if (kind != kSpecialExternalSym && kind != kSpecialNoDefine) return;
    if (sym->kind != kSymType || !sym->type || sym->type->form != kFormRecord) return;
    // A record declared by another unit is left alone, even if the symbol that names it is in this
    // one.
    if (sym->type->st.declUnit != unit) return;
    for (Symbol* m = sym->type->st.members; m; m = m->next) {
        TypeRecord* t = m->type;
        if (!t || t->form != kFormRecord || !t->typeSym || t->typeSym->name[0] != ':') continue;
        AddEntry(unit, t->typeSym, static_cast<std::uint8_t>(kind));
        MarkAnonymousSpecialSym(unit, t->typeSym, kind);
    }
}

// A null unit means the symbol's own. The newest matching entry decides alone: if it has kind 4
// and the caller asks for 8, the answer is 0 and older entries are not looked at.
std::uint8_t IsSpecialSymEx(UnitRecord* unit, const Symbol* sym, std::uint8_t kindBits) {
    if (!sym) return 0;
    if (!unit) unit = GetUnitOf(sym);
    if (!unit) return 0;
    SpecialSymIndexNode* n = nullptr;
    std::uint32_t hash = 0;
    if (!SpecialSymCandidates(unit, sym, &n, &hash)) {
        for (SpecialSymInfo* e = unit->specialSyms; e; e = e->next)
            if (e->symbol == sym || Matches(e, sym, e->kind)) return e->kind & kindBits;
        return 0;
    }
    for (; n; n = n->next)
        if (n->entry->symbol == sym || (SameName(n, hash, sym) && Matches(n->entry, sym, n->entry->kind)))
            return n->entry->kind & kindBits;
    return 0;
}

std::uint8_t IsSpecialSym(const Symbol* sym, std::uint8_t kindBits) { return IsSpecialSymEx(nullptr, sym, kindBits); }

// The text is stored inside the entry, so the size is counted from the offset of text plus the
// terminator. Entries are pushed at the front and stay newest first until ReverseHPPEmit runs.
void NewHPPEmit(UnitRecord* unit, const char* text, std::uint8_t kind) {
    std::size_t len = std::strlen(text);
    auto* e = static_cast<HppEmitEntry*>(
        HZAllocAlignedZ(unit->zone, static_cast<std::int32_t>(offsetof(HppEmitEntry, text) + len + 1)));
    e->kind = kind;
    std::memcpy(e->text, text, len + 1);
    e->next = unit->hppEmits;
    unit->hppEmits = e;
}

// Turns the list into the order of entry. It belongs after the last NewHPPEmit, since a later line
// would go to the front and a second call would turn the order back.
void ReverseHPPEmit(UnitRecord* unit) {
    HppEmitEntry* prev = nullptr;
    for (HppEmitEntry* e = unit->hppEmits; e;) {
        HppEmitEntry* next = e->next;
        e->next = prev;
        prev = e;
        e = next;
    }
    unit->hppEmits = prev;
}

namespace {
// data must be null or a text array ended by null, as NewSpecialSymFwdInfo stores it in a request.
void HookNewSpecialSymInfo(UnitRecord* unit, Symbol* sym, std::int32_t kind, void* data) {
    NewSpecialSymInfo(unit, sym, kind, static_cast<const char* const*>(data));
}
}  // namespace

void InitSpecialSyms() { symtabServices.newSpecialSymInfo = HookNewSpecialSymInfo; }
