// Unit and namespace symbols, import entries and the lookups across them.

#include "unit_symbols.h"

#include <cstring>

#include "attributes.h"
#include "members.h"
#include "memory.h"
#include "name_hash.h"
#include "options.h"
#include "symbol_table.h"
#include "type_records.h"
#include "diagnostics.h"
#include "unit.h"
#include "table_name_filters.h"

UnitSymServices unitSymServices;

namespace {

constexpr std::int32_t kLocalPartMax = 775;

UnitRecord* CurUnit() { return symtabState.curUnit; }
bool EvaluatorMode() { return dbugSymLookupProc != nullptr; }

bool IsSystemUnitName(const char* name, std::int32_t length) {
    if (length != 6) return false;
    char buf[7];
    std::memcpy(buf, name, 6);
    buf[6] = '\0';
    return NameCmp(buf, "System") == 0;
}

bool IsMethodKind(std::uint8_t kind) { return kind >= kSymMethod && kind <= kSymDestructor; }

// A terminated copy of one part of a dotted name: short parts in the caller's buffer, long ones
// on the heap zone, which the caller restores to its mark.
class PartText {
public:
    PartText(const char* text, std::int32_t length) {
        mark_ = HZSize(heapZone);
        char* p = length <= kLocalPartMax ? local_ : static_cast<char*>(HZAlloc(heapZone, length + 1));
        std::memcpy(p, text, static_cast<std::size_t>(length));
        p[length] = '\0';
        text_ = p;
    }
    ~PartText() { HZShrink(heapZone, mark_); }
    PartText(const PartText&) = delete;
    PartText& operator=(const PartText&) = delete;
    const char* c_str() const { return text_; }

private:
    char local_[kLocalPartMax + 1];
    const char* text_;
    std::int32_t mark_;
};

// Whether a symbol stands in the current unit's bucket for its hash.
bool InCurrentBucket(const Symbol* sym, std::uint8_t hash) {
    for (const Symbol* s = CurUnit()->symTab[hash]; s; s = s->hashNext)
        if (s == sym) return true;
    return false;
}

// Import operations leave a symbol alone when there is nothing to import from.
bool NoImportNeeded(const Symbol* sym) {
    if (!CurUnit() || EvaluatorMode() || !sym) return true;
    HZDesc* z = HZFindPtr(sym);
    if (!z || z == heapZone) return true;
    return reinterpret_cast<UnitRecord*>(z->user) == CurUnit();
}

TypeRecord* CopyType(const TypeRecord* t) {
    std::int32_t size = typeSizeOfForm[t->form];
    void* p = HZAllocAligned(unitZone, size);
    std::memcpy(p, t, static_cast<std::size_t>(size));
    return static_cast<TypeRecord*>(p);
}

Symbol* UnitSymOf(UnitRecord* unit) { return GetUnitSym(unit, nullptr); }

}  // namespace

Symbol*& ImportListOf(Symbol* unitSym) { return unitSym->symLink; }
Symbol*& NsChildrenOf(Symbol* nsSym) { return nsSym->symLink; }
UnitRecord* UnitOfUnitSym(const Symbol* unitSym) {
    return reinterpret_cast<UnitRecord*>(static_cast<std::uintptr_t>(unitSym->value));
}

// ---- unit symbols -------------------------------------------------------------------------

Symbol* GetUnitSym(UnitRecord* unit, const char* name) {
    if (!unit && !name) InternalError("SY", kSyUnitSymArgs);
    std::uint8_t hash;
    if (!name) {
        name = unit->unitSym ? unit->unitSym->name : unit->name;
        hash = unit->unitSym ? unit->unitSym->hash : HashName(name);
    } else {
        hash = HashName(name);
    }
    UnitRecord* cur = CurUnit();
    if (!cur) return nullptr;
    for (Symbol* s = cur->unitSyms; s; s = s->next) {
        if (!NamedAs(s, hash, name)) continue;
        if (unit && s->value && UnitOfUnitSym(s) != unit) continue;
        return s;
    }
    if (!(cur->flags & 0x2000) && cur->unitSym && NamedAs(cur->unitSym, hash, name)) return cur->unitSym;
    if (EvaluatorMode()) return nullptr;

    Symbol* ns = name[0] != '.' ? GetNsSym(name) : nullptr;
    std::int32_t len = static_cast<std::int32_t>(std::strlen(name));
    auto* s = static_cast<Symbol*>(HZAllocAlignedZ(unitZone, kSymFixedSize + len + 1));
    std::memcpy(s->name, name, static_cast<std::size_t>(len) + 1);
    s->kind = kSymUnit;
    s->flags = kSymFlagHidden;
    s->hash = hash;
    s->value = reinterpret_cast<std::uintptr_t>(unit);
    std::int32_t level = -1;
    if (cur->unitSyms) {
        if (cur->unitSyms->level >= 0) InternalError("SY", kSyUnitSymLevel);
        level = cur->unitSyms->level > -128 ? cur->unitSyms->level - 1 : -128;
    }
    s->level = static_cast<std::int8_t>(level);
    s->next = cur->unitSyms;
    cur->unitSyms = s;
    if (ns) {
        AttachUnitSymToNamespaceSymbol(ns, s);
    } else {
        s->hashNext = cur->symTab[hash];
        cur->symTab[hash] = s;
        NoteTableEntry(&cur->symTab[hash], s);
    }
    if (!IsSystemUnitName(name, len) && symtabServices.setSymDoc) symtabServices.setSymDoc(s);
    return s;
}

void AttachUnitSymToNamespaceSymbol(Symbol* ns, Symbol* unitSym) {
    ns->value = reinterpret_cast<std::uintptr_t>(unitSym);
    ns->level = unitSym->level;
}

// ---- namespaces ---------------------------------------------------------------------------

Symbol* LookupRootNsSym(UnitRecord* unit, const char* text, std::int32_t length) {
    if (length < 0) length = static_cast<std::int32_t>(std::strlen(text));
    PartText part(text, length);
    std::uint8_t hash = HashName(part.c_str());
    for (Symbol* s = unit->symTab[hash]; s; s = s->hashNext)
        if (s->kind == kSymNamespace && NamedAs(s, hash, part.c_str())) return s;
    return nullptr;
}

Symbol* LookupSubNsSym(Symbol* firstChild, const char* text, std::int32_t length) {
    if (length < 0) length = static_cast<std::int32_t>(std::strlen(text));
    PartText part(text, length);
    std::uint8_t hash = HashName(part.c_str());
    for (Symbol* s = firstChild; s; s = s->next)
        if (NamedAs(s, hash, part.c_str())) return s;
    return nullptr;
}

Symbol* AddNsSymsEx(const char* dottedName, int mode) {
    UnitRecord* cur = CurUnit();
    const char* p = dottedName;
    const char* dot = std::strchr(p, '.');
    std::int32_t len = dot ? static_cast<std::int32_t>(dot - p) : static_cast<std::int32_t>(std::strlen(p));
    Symbol* ns = LookupRootNsSym(cur, p, len);
    if (!ns) {
        ns = NewNamespaceSymbol(p, len);
        ns->flags |= kSymFlagHidden;
        ns->hashNext = cur->symTab[ns->hash];
        cur->symTab[ns->hash] = ns;
        NoteTableEntry(&cur->symTab[ns->hash], ns);
        if (mode == 0 || mode == 1)
            LinkSymbolToTopScope(ns);
        else if (IsSystemUnitName(p, len))
            ns->flags &= static_cast<std::uint8_t>(~kSymFlagHidden);
    }
    if (mode == 1) ns->flags &= static_cast<std::uint8_t>(~kSymFlagHidden);
    while (dot) {
        p = dot + 1;
        dot = std::strchr(p, '.');
        len = dot ? static_cast<std::int32_t>(dot - p) : static_cast<std::int32_t>(std::strlen(p));
        Symbol* child = LookupSubNsSym(NsChildrenOf(ns), p, len);
        if (!child) {
            child = NewNamespaceSymbol(p, len);
            child->flags |= kSymFlagInterface;
            child->next = NsChildrenOf(ns);
            NsChildrenOf(ns) = child;
        }
        ns = child;
    }
    return ns;
}

Symbol* ImplicitlyAddNsSyms(const char* dottedName) { return AddNsSymsEx(dottedName, 0); }
Symbol* AddNsSyms(const char* dottedName) { return AddNsSymsEx(dottedName, 1); }
Symbol* AddNamespaceSyms(const char* dottedName) { return AddNsSymsEx(dottedName, 1); }
Symbol* GetNsSym(const char* dottedName) { return AddNsSymsEx(dottedName, 2); }

Symbol* LookupNsSym(UnitRecord* unit, const char* dottedName) {
    const char* p = dottedName;
    const char* dot = std::strchr(p, '.');
    std::int32_t len = dot ? static_cast<std::int32_t>(dot - p) : -1;
    Symbol* ns = LookupRootNsSym(unit, p, len);
    while (ns && dot) {
        p = dot + 1;
        dot = std::strchr(p, '.');
        ns = LookupSubNsSym(NsChildrenOf(ns), p, dot ? static_cast<std::int32_t>(dot - p) : -1);
    }
    return ns;
}

Symbol* SymLookupInNamespace(Symbol* ns, std::uint8_t hash, const char* name) {
    for (Symbol* s = NsChildrenOf(ns); s; s = s->next)
        if (NamedAs(s, hash, name)) return s;
    return nullptr;
}

// ---- import entries -----------------------------------------------------------------------

bool InImportList(const Symbol* sym, Symbol* unitSym) {
    for (const Symbol* s = ImportListOf(unitSym); s; s = s->next)
        if (s == sym) return true;
    return false;
}

Symbol* ImportedSymbol(Symbol* sym, Symbol* unitSym, std::uint8_t hash) {
    if (NoImportNeeded(sym) && sym->level >= 0) return sym;
    UnitRecord* cur = CurUnit();
    if (!cur || EvaluatorMode()) return sym;
    if (sym->level < 0) {
        if (sym->level == unitSym->level && (unitSym->level != -128 || InImportList(sym, unitSym)) &&
            InCurrentBucket(sym, hash))
            return sym;
        if (!IsDeclaredRoutineKind(sym->kind)) InternalError("SY", kSyImportNotRoutine);
        sym = reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(sym->value));
    }
    for (Symbol* r = cur->symTab[hash]; r; r = r->hashNext) {
        if (r->level != unitSym->level || NameCmp(r->name, sym->name) != 0) continue;
        if (unitSym->level == -128 && !InImportList(r, unitSym)) continue;
        if (IsDeclaredRoutineKind(sym->kind) && reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(r->value)) != sym)
            continue;  // another overload of the same name
        if (sym->kind == kSymType && r->kind == kSymNamespace) continue;
        return r;
    }
    if (unitSym->level >= 0) InternalError("SY", kSyImportUnitLevel);
    Symbol* r = CloneSymbol(sym);
    r->flags = static_cast<std::uint8_t>((sym->flags & 0x3F) | kSymFlagHidden);
    r->level = unitSym->level;
    if (sym->kind == kSymType && sym->type) {
        r->type = CopyType(sym->type);
        r->flags &= static_cast<std::uint8_t>(~0x05);
    } else if (sym->kind == kSymConst && sym->type) {
        r->type = LocalConstType(sym->type);
    }
    if (impSymDesc[sym->kind] & 0x01) r->value = reinterpret_cast<std::uintptr_t>(sym);
    r->next = ImportListOf(unitSym);
    ImportListOf(unitSym) = r;
    r->hashNext = cur->symTab[hash];
    cur->symTab[hash] = r;
    NoteTableEntry(&cur->symTab[hash], r);
    return r;
}

Symbol* EnterImport(Symbol* sym, Symbol* unitSym, std::uint8_t hash) {
    if (NoImportNeeded(sym) && sym->level >= 0) return sym;
    Symbol* r = ImportedSymbol(sym, unitSym, hash);
    if (r->level >= 0) InternalError("SY", kSyEnterImportLevel);
    r->flags &= static_cast<std::uint8_t>(~kSymFlagHidden);
    return r;
}

Symbol* EnterNestedImportIfExternal(Symbol* sym) {
    if (sym->kind == kSymConst) return sym;
    if (sym->kind != kSymType) InternalError("SY", kSyNestedImportKind);
    if (NoImportNeeded(sym)) return sym;
    TypeRecord* container = GetContainerType(sym);
    if (!container) return EnterImport(sym, UnitSymOf(GetUnitOf(sym)), sym->hash);
    Symbol* own = sym->type ? sym->type->typeSym : nullptr;
    if (own && own != sym) {
        if (own->type && own->type->form == kFormTypeParam) {
            TypeRecord* outer = GetContainerType(own);
            if (outer && outer->typeSym) ImportSymbolIfExternal(outer->typeSym);
            return own;
        }
        return ImportSymbolIfExternal(own);
    }
    if (sym->type && sym->type->form == kFormTypeParam) {
        if (container->typeSym) ImportSymbolIfExternal(container->typeSym);
        return sym;
    }
    return ImportSymbolIfExternal(sym);
}

Symbol* ImportSymbolFromUnit(Symbol* sym, UnitRecord* unit) {
    if (NoImportNeeded(sym) || !unit || unit == CurUnit()) return sym;
    Symbol* unitSym = UnitSymOf(unit);
    if (!unitSym) return sym;
    return ImportedSymbol(sym, unitSym, sym->hash);
}

Symbol* ImportSymbolIfExternal(Symbol* sym) {
    if (NoImportNeeded(sym)) return sym;
    return ImportSymbolFromUnit(sym, GetUnitOf(sym));
}

Symbol* ImportMethodOrVMT(Symbol* sym) {
    if (NoImportNeeded(sym)) return sym;
    TypeRecord* t = sym->type;
    TypeRecord* owner = nullptr;
    if (t && t->form == kFormProcedure) {
        if (!t->outerType && sym->level == 0 && GetUnitOf(sym) == CurUnit()) return sym;
        owner = t->outerType;
    } else {
        owner = t;
    }
    if (owner && owner->form == kFormClassRef) owner = owner->ref.classType;
    if (!owner || (owner->form != kFormObject && owner->form != kFormClass && owner->form != kFormHelper &&
                   owner->form != kFormRecord))
        InternalError("SY", kSyMethodOwner);
    return ImportSymbolFromUnit(sym, GetTypeUnit(owner));
}

Symbol* ImportMethodOrProc(Symbol* sym) {
    if (IsMethodKind(sym->kind)) return ImportMethodOrVMT(sym);
    if (sym->kind == kSymOverloadSet) return sym;
    if (IsDeclaredRoutineKind(sym->kind)) {
        if (NoImportNeeded(sym)) return sym;
        return ImportSymbolFromUnit(sym, sym->type ? GetTypeUnit(sym->type) : GetUnitOf(sym));
    }
    return ImportSymbol(sym);
}

Symbol* ImportTypeSymbol(TypeRecord* type) {
    if (!type) return nullptr;
    Symbol* ts = type->typeSym;
    if (type == errorType || type->form == kFormTypeParam || type->form == kFormInstantiated) return ts;
    if (!ts) {
        if (type->form == kFormClassRef && type->ref.classType && type->ref.classType->st.cls.vmtSym)
            return ImportSymbolIfExternal(type->ref.classType->st.cls.vmtSym);
        return nullptr;
    }
    if (ts->level != 0 || NoImportNeeded(ts)) return ts;
    UnitRecord* unit = GetUnitOf(ts);
    if (!unit) InternalError("SY", kSyTypeSymUnit);
    return ImportSymbolFromUnit(ts, unit);
}

Symbol* ImportSymbol(Symbol* sym) {
    if (sym->level < 0) sym = reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(sym->value));
    if (NoImportNeeded(sym)) return sym;
    if (sym->level != 0) InternalError("SY", kSyImportLevel);
    UnitRecord* unit = GetUnitOf(sym);
    if (!unit) InternalError("SY", kSyImportNoUnit);
    return ImportSymbolFromUnit(sym, unit);
}

// ---- types of imported constants ----------------------------------------------------------

namespace {
TypeRecord* FirstSlotWithin(std::uint16_t mask, int from) {
    for (int slot = from; slot <= kStdUInt64NoMask; ++slot) {
        std::uint16_t m = StdType(slot)->ord.rangeMask;
        if (m && (m & ~mask) == 0) return StdType(slot);
    }
    return StdType(from == kStdShortInt ? kStdInteger : kStdInt64);
}

TypeRecord* LocalOrdinal(TypeRecord* t, TypeRecord* chosen) {
    if (!chosen) return t;
    if (t == errorType || (t->ord.low == chosen->ord.low && t->ord.high == chosen->ord.high)) return chosen;
    TypeRecord* copy = CopyType(t);
    copy->outerType = nullptr;
    copy->typeSym = nullptr;
    copy->ord.baseType = chosen->form == kFormInteger ? StdType(kStdInteger) : chosen;
    return copy;
}

TypeRecord* TypeOfImport(TypeRecord* t) {
    Symbol* s = ImportTypeSymbol(t);
    return s && s->type ? s->type : t;
}
}  // namespace

TypeRecord* LocalConstType(TypeRecord* t) {
    if (EvaluatorMode() || !t) return t;
    switch (t->form) {
        case kFormUntyped: return StdType(kStdUntyped);
        case kFormBoolean: return LocalOrdinal(t, StdType(kStdBoolean));
        case kFormAnsiChar: return LocalOrdinal(t, StdType(kStdAnsiChar));
        case kFormWideChar: return LocalOrdinal(t, StdType(kStdWideChar));
        case kFormEnum: return LocalOrdinal(t, TypeOfImport(t->ord.baseType ? t->ord.baseType : t));
        case kFormInteger: return LocalOrdinal(t, FirstSlotWithin(t->ord.rangeMask, kStdShortInt));
        case kFormInt64: return LocalOrdinal(t, FirstSlotWithin(t->ord.rangeMask, kStdInt64));
        case kFormPointer:
        case kFormDynArray:
        case kFormClass:
        case kFormClassRef:
        case kFormProcedure: return t->typeSym ? TypeOfImport(t) : t;
        case kFormReal:
            if (t->real.subtype == StdType(kStdExtended)->real.subtype) return StdType(kStdExtended);
            return CopyType(t);
        case kFormSet: {
            TypeRecord* copy = CopyType(t);
            copy->outerType = nullptr;
            copy->typeSym = nullptr;
            copy->set.elementType = LocalConstType(t->set.elementType);
            return copy;
        }
        case kFormShortString: {
            TypeRecord* copy = CopyType(t);
            copy->outerType = nullptr;
            copy->typeSym = nullptr;
            copy->arr.elementType = LocalConstType(t->arr.elementType);
            copy->arr.indexType = LocalConstType(t->arr.indexType);
            return copy;
        }
        case kFormAnsiString:
        case kFormWideString:
        case kFormUnicodeString:
            if (unitSymServices.stringType) return unitSymServices.stringType(t->form);
            return t->form == kFormAnsiString   ? NewAnsiStringType()
                   : t->form == kFormWideString ? NewWideStringType()
                                                : NewUnicodeStringType();
        default: InternalError("SY", kSyLocalConstForm);
    }
}

// ---- the unit a record belongs to ---------------------------------------------------------

std::uint32_t CurrentUnitMagic() {
    std::uint32_t magic = (compOptions.featureFlags & kFeatureAnsiMode) ? 0x2000004Du : 0x2000034Du;
#ifndef QX_TARGET_X86
    magic |= 0x2000;
#endif
    return magic;
}

UnitRecord* FindContainingUnit(const void* p) {
    HZDesc* z = HZFindPtr(p);
    if (!z) return nullptr;
    auto* owner = reinterpret_cast<UnitRecord*>(z->user);
    if (z != heapZone && owner && UnitMagicAcceptable(owner->magic)) return owner;
    InternalError("SY", kSyNoContainingUnit);
}

UnitRecord* GetTypeUnit(const TypeRecord* t) {
    switch (t->form) {
        case kFormClass:
        case kFormInterface:
        case kFormRecord:
        case kFormObject: return t->st.declUnit;
        case kFormClassRef: return t->ref.classType ? t->ref.classType->st.declUnit : nullptr;
        default: return FindContainingUnit(t->typeSym ? static_cast<const void*>(t->typeSym) : t);
    }
}

UnitRecord* GetHZUnit(const HZDesc* zone) { return zone ? reinterpret_cast<UnitRecord*>(zone->user) : nullptr; }

UnitRecord* GetUnitOf(const void* p) {
    if (p == &errorSymbol || p == &errTypSym) return nullptr;
    HZDesc* z = HZFindPtr(p);
    if (!z) InternalError("SY", kSyPointerInNoZone);
    return GetHZUnit(z);
}

// ---- hooks --------------------------------------------------------------------------------

namespace {
UnitRecord* HookUnitOf(const Symbol* sym) { return HZFindPtr(sym) ? GetUnitOf(sym) : nullptr; }
TypeRecord* HookImportType(TypeRecord* t) {
    Symbol* s = ImportTypeSymbol(t);
    return s && s->type ? s->type : t;
}
Symbol* HookTypeSymbolOf(const TypeRecord* t) { return t ? t->typeSym : nullptr; }
Symbol* HookImportTypeSymbol(Symbol* sym) { return sym && sym->type ? ImportTypeSymbol(sym->type) : sym; }
}  // namespace

void InitUnitSyms() {
    unitSymServices = UnitSymServices{};
    symtabServices.unitOf = HookUnitOf;
    attrServices.typeSymbolOf = HookTypeSymbolOf;
    attrServices.importType = HookImportType;
    attrServices.importTypeSymbol = HookImportTypeSymbol;
    attrServices.importMethodOrProc = ImportMethodOrProc;
    attrServices.importMethodOrVMT = ImportMethodOrVMT;
    attrServices.fldLookupByFldNum = FldLookupByFldNum;
}
