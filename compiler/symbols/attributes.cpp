// Symbol attributes: the list per symbol, the procedure table, cloning and their unit-file bytes.

#include "attributes.h"

#include <cstring>

#include "memory.h"
#include "unit.h"
#include "unit_coder.h"
#include "symbol_table.h"
#include "diagnostics.h"

AttrPersistProcs attrPersistProcs[kAttrKeyCount];
AttrServices attrServices;

namespace {

template <typename T>
T* Fetch(Symbol* sym, std::uint8_t key) {
    return static_cast<T*>(FetchAttr(sym, static_cast<std::int32_t>(sizeof(T)), key));
}

template <typename T>
T* Get(const Symbol* sym, std::uint8_t key) {
    return static_cast<T*>(GetAttr(sym, key));
}

template <typename T>
T* Alloc(Symbol* sym, std::uint8_t key) {
    return static_cast<T*>(AttrAlloc(sym, static_cast<std::int32_t>(sizeof(T)), key));
}

void CheckKey(const Attribute* attr, std::uint8_t key) {
    if (!attr || attr->key != key) InternalError("SY", kSyAttrWrongKey);
}

char* DupText(const char* text) { return text ? UnitDupStr(text) : nullptr; }

TypeRecord* ImportPlainType(TypeRecord* type) {
    return type && attrServices.importType ? attrServices.importType(type) : type;
}

// Reads the owner reference every payload begins with; an attribute needs a symbol to hang on.
Symbol* RdOwner(AttrCursor* c) {
    Symbol* owner = AttrRdSymRef(c);
    if (!owner) AttrCorrupt(c);
    return owner;
}

// ---- key 1 ----

void WriteSymbolAttr(AttrCursor* c, Attribute* attr, Symbol* owner) {
    CheckKey(attr, kAttrSymbol);
    auto* a = static_cast<SymbolAttr*>(attr);
    if (a->flagsEx & kSymExInlineBody) {
        bool keep = attrServices.shouldWriteBodyBlob && attrServices.writeBodyBlob &&
                    attrServices.shouldWriteBodyBlob(owner, a->inlineBody);
        if (!keep) a->flagsEx &= ~(kSymExInline | kSymExInlineBody | kSymExInlineVersion);
    }
    std::uint32_t flags = a->flagsEx & ~(kSymExFileContainer | kSymExCustomAttrs);
    if (a->containerType) flags |= kSymExFileContainer;
    if (a->customAttrs) flags |= kSymExCustomAttrs;
    AttrWrSymRef(c, owner);
    AttrWrUnSigned(c, flags);
    if (flags & kSymExFileContainer) AttrWrTypeRef(c, a->containerType);
    if (flags & kSymExDeprecated) AttrWrText(c, a->message);
    if (flags & kSymExCustomAttrs) {
        std::uint32_t n = 0;
        for (CustomAttribute* ca = a->customAttrs; ca; ca = ca->next) ++n;
        AttrWrUnSigned(c, n);
        for (CustomAttribute* ca = a->customAttrs; ca; ca = ca->next) {
            AttrWrSymRef(c, ca->ctor);
            AttrWrUnSigned(c, ca->byte);
            AttrWrTypeRef(c, ca->attrType);
            std::uint32_t argc = 0;
            for (Symbol* arg = ca->args; arg; arg = arg->next) ++argc;
            AttrWrUnSigned(c, argc);
            for (Symbol* arg = ca->args; arg; arg = arg->next) {
                if (arg->kind == kSymConst) {
                    AttrWrUnSigned(c, 0);
                    AttrWrConst(c, arg);
                } else if (arg->kind == kSymType) {
                    AttrWrUnSigned(c, 1);
                    AttrWrTypeRef(c, arg->type);
                    AttrWrSymRef(c, reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(arg->value)));
                } else {
                    InternalError("SY", kSyCustomAttrArg);
                }
            }
        }
    }
    if (flags & kSymExInlineBody) attrServices.writeBodyBlob(c, owner, a->inlineBody);
    if (flags & kSymExInlineVersion) AttrWrUnSigned(c, a->inlineVersion);
}

Symbol* NewArgSymbol(std::uint8_t kind) {
    Symbol* s = NewSymbol(kind, nullptr, "");
    if (kind == kSymConst) s->flags = 5;
    return s;
}

void ReadSymbolAttr(AttrCursor* c, std::uint8_t key) {
    Symbol* owner = RdOwner(c);
    auto* a = Alloc<SymbolAttr>(owner, key);  // always a new record, even when one exists
    std::uint32_t flags = AttrRdUnSigned32(c);
    if (flags & kSymExFileContainer) AttrRdTypeRefInto(c, &a->containerType);
    if (flags & kSymExDeprecated) a->message = AttrRdText(c);
    if (flags & kSymExCustomAttrs) {
        std::uint32_t n = AttrRdCount(c);
        CustomAttribute** tail = &a->customAttrs;
        for (std::uint32_t i = 0; i < n; ++i) {
            auto* ca = static_cast<CustomAttribute*>(
                HZAllocAlignedZ(unitZone, static_cast<std::int32_t>(sizeof(CustomAttribute))));
            AttrRdSymRefInto(c, &ca->ctor);
            std::uint32_t b = AttrRdUnSigned32(c);
            if (b > 0xFF) AttrCorrupt(c);
            ca->byte = static_cast<std::uint8_t>(b);
            AttrRdTypeRefInto(c, &ca->attrType);
            std::uint32_t argc = AttrRdCount(c);
            Symbol** argTail = &ca->args;
            for (std::uint32_t j = 0; j < argc; ++j) {
                std::uint64_t tag = AttrRdUnSigned(c);
                Symbol* arg;
                if (tag == 0) {
                    arg = NewArgSymbol(kSymConst);
                    AttrRdConst(c, arg);
                } else if (tag == 1) {
                    arg = NewArgSymbol(kSymType);
                    AttrRdTypeRefInto(c, &arg->type);
                    arg->value = 0;
                    AttrRdSymRefInto(c, reinterpret_cast<Symbol**>(&arg->value));
                } else if (unitCoderServices.corrupt) {
                    AttrCorrupt(c);  // a reader that rejects damaged files has it fail one way
                } else {
                    InternalError("SY", kSyCustomAttrArg);
                }
                *argTail = arg;
                argTail = &arg->next;
            }
            *tail = ca;
            tail = &ca->next;
        }
    }
    if (flags & kSymExInlineBody) {
        if (!attrServices.readBodyBlob) AttrCorrupt(c);
        a->inlineBody = attrServices.readBodyBlob(c, owner);
    }
    if (flags & kSymExInlineVersion) a->inlineVersion = AttrRdUnSigned32(c);
    a->flagsEx = flags & ~kSymExFileContainer;
    if (!a->customAttrs) a->flagsEx &= ~kSymExCustomAttrs;
}

void CloneSymbolAttr(CloneTypeContext* ctx, Symbol* target, Attribute* source) {
    CheckKey(source, kAttrSymbol);
    auto* s = static_cast<SymbolAttr*>(source);
    auto* a = Alloc<SymbolAttr>(target, kAttrSymbol);
    a->flagsEx = s->flagsEx & ~kSymExInlineBody;
    if ((s->flagsEx & kSymExDeprecated) && s->message) a->message = UnitDupStr(s->message);
    a->containerType = AttrImportType(ctx, s->containerType);
    a->customAttrs = CloneCustomAttr(ctx, s->customAttrs);
    a->inlineVersion = s->inlineVersion;
}

// ---- key 6 ----

void WriteHelperAttr(AttrCursor* c, Attribute* attr, Symbol* owner) {
    CheckKey(attr, kAttrHelper);
    auto* a = static_cast<HelperAttr*>(attr);
    AttrWrSymRef(c, owner);
    AttrWrTypeRef(c, a->helpedType);
    AttrWrUnSigned(c, a->methodNo);
    AttrWrSymRef(c, a->helperTypeSym);
}

void ReadHelperAttr(AttrCursor* c, std::uint8_t key) {
    auto* a = Alloc<HelperAttr>(RdOwner(c), key);
    AttrRdTypeRefInto(c, &a->helpedType);
    a->methodNo = AttrRdUnSigned32(c);
    AttrRdSymRefInto(c, &a->helperTypeSym);
}

void CloneHelperAttr(CloneTypeContext* ctx, Symbol* target, Attribute* source) {
    CheckKey(source, kAttrHelper);
    auto* s = static_cast<HelperAttr*>(source);
    auto* a = Alloc<HelperAttr>(target, kAttrHelper);
    a->helpedType = AttrImportType(ctx, s->helpedType);
    a->methodNo = s->methodNo;
    a->helperTypeSym = AttrImportTypeSymbol(ctx, s->helperTypeSym);
}

// ---- key 7 ----

void WriteDLLImportAttr(AttrCursor* c, Attribute* attr, Symbol* owner) {
    CheckKey(attr, kAttrDllImport);
    auto* a = static_cast<DllImportAttr*>(attr);
    AttrWrSymRef(c, owner);
    AttrWrSymRef(c, a->sym1);
    AttrWrSymRef(c, a->sym2);
    AttrWrUnSigned(c, a->number);
}

void ReadDLLImportAttr(AttrCursor* c, std::uint8_t key) {
    auto* a = Alloc<DllImportAttr>(RdOwner(c), key);
    AttrRdSymRefInto(c, &a->sym1);
    AttrRdSymRefInto(c, &a->sym2);
    a->number = AttrRdUnSigned32(c);
}

// ---- key 9 ----

void WriteHelperUsedAttr(AttrCursor* c, Attribute* attr, Symbol* owner) {
    CheckKey(attr, kAttrHelperUsed);
    AttrWrSymRef(c, owner);
    AttrWrTypeRef(c, static_cast<TypeAttr*>(attr)->type);
}

void ReadHelperUsedAttr(AttrCursor* c, std::uint8_t key) {
    auto* a = Alloc<TypeAttr>(RdOwner(c), key);
    AttrRdTypeRefInto(c, &a->type);
}

void CloneHelperUsedAttr(CloneTypeContext* ctx, Symbol* target, Attribute* source) {
    CheckKey(source, kAttrHelperUsed);
    Alloc<TypeAttr>(target, kAttrHelperUsed)->type = AttrImportType(ctx, static_cast<TypeAttr*>(source)->type);
}

// ---- key 14 ----

void WriteInlineVersionAttr(AttrCursor* c, Attribute* attr, Symbol* owner) {
    CheckKey(attr, kAttrInlineVersion);
    auto* a = static_cast<InlineVersionAttr*>(attr);
    AttrWrSymRef(c, owner);
    AttrWrUnSigned(c, a->byte);
    AttrWrUnSigned(c, a->number);
}

void ReadInlineVersionAttr(AttrCursor* c, std::uint8_t key) {
    auto* a = Alloc<InlineVersionAttr>(RdOwner(c), key);
    std::uint32_t b = AttrRdUnSigned32(c);
    if (b > 0xFF) AttrCorrupt(c);
    a->byte = static_cast<std::uint8_t>(b);
    a->number = AttrRdUnSigned32(c);
}

// ---- key 15 ----

void WriteFragmentUsedAttr(AttrCursor* c, Attribute* attr, Symbol* owner) {
    CheckKey(attr, kAttrFragmentsUsed);
    auto* a = static_cast<TypeListAttr*>(attr);
    std::uint32_t n = 0;
    for (TypeCell* t = a->list; t; t = t->next) ++n;
    AttrWrSymRef(c, owner);
    AttrWrUnSigned(c, n);
    for (TypeCell* t = a->list; t; t = t->next) AttrWrTypeRef(c, t->type);
}

TypeCell* NewCell(TypeRecord* type) {
    auto* cell = static_cast<TypeCell*>(HZAllocAlignedZ(unitZone, static_cast<std::int32_t>(sizeof(TypeCell))));
    cell->type = type;
    return cell;
}

void ReadFragmentUsedAttr(AttrCursor* c, std::uint8_t key) {
    auto* a = Alloc<TypeListAttr>(RdOwner(c), key);
    std::uint32_t n = AttrRdCount(c);
    TypeCell** tail = &a->list;
    for (std::uint32_t i = 0; i < n; ++i) {
        TypeCell* cell = NewCell(nullptr);
        AttrRdTypeRefInto(c, &cell->type);
        *tail = cell;
        tail = &cell->next;
    }
}

void CloneFragmentUsedAttr(CloneTypeContext* ctx, Symbol* target, Attribute* source) {
    CheckKey(source, kAttrFragmentsUsed);
    auto* a = Alloc<TypeListAttr>(target, kAttrFragmentsUsed);
    TypeCell** tail = &a->list;
    for (TypeCell* t = static_cast<TypeListAttr*>(source)->list; t; t = t->next) {
        TypeCell* cell = NewCell(AttrImportType(ctx, t->type));
        *tail = cell;
        tail = &cell->next;
    }
}

// ---- key 16 ----

void WriteInstantiatedMethodAttr(AttrCursor* c, Attribute* attr, Symbol* owner) {
    CheckKey(attr, kAttrGenericOrigin);
    auto* a = static_cast<GenericOriginAttr*>(attr);
    AttrWrSymRef(c, owner);
    AttrWrSymRef(c, a->sym);
    AttrWrUnSigned(c, a->memberNoPlus1);
}

void ReadInstantiatedMethodAttr(AttrCursor* c, std::uint8_t key) {
    auto* a = Alloc<GenericOriginAttr>(RdOwner(c), key);
    AttrRdSymRefInto(c, &a->sym);
    a->memberNoPlus1 = AttrRdUnSigned32(c);
}

void CloneInstantiatedMethodAttr(CloneTypeContext* ctx, Symbol* target, Attribute* source) {
    CheckKey(source, kAttrGenericOrigin);
    auto* s = static_cast<GenericOriginAttr*>(source);
    auto* a = Alloc<GenericOriginAttr>(target, kAttrGenericOrigin);
    a->sym =
        s->sym && s->sym->kind == kSymType ? AttrImportTypeSymbol(ctx, s->sym) : AttrImportMethodOrProc(ctx, s->sym);
    a->memberNoPlus1 = s->memberNoPlus1;
}

// ---- keys 17 and 18 ----

void WriteSymRefAttr(AttrCursor* c, Attribute* attr, Symbol* owner) {
    AttrWrSymRef(c, owner);
    AttrWrSymRef(c, static_cast<SymRefAttr*>(attr)->sym);
}

void WriteNestedProcAttr(AttrCursor* c, Attribute* attr, Symbol* owner) {
    CheckKey(attr, kAttrNestedProc);
    WriteSymRefAttr(c, attr, owner);
}

void WriteTypedTypeAttr(AttrCursor* c, Attribute* attr, Symbol* owner) {
    CheckKey(attr, kAttrTypedType);
    WriteSymRefAttr(c, attr, owner);
}

void ReadSymRefAttr(AttrCursor* c, std::uint8_t key) {
    auto* a = Alloc<SymRefAttr>(RdOwner(c), key);
    AttrRdSymRefInto(c, &a->sym);
}

void CloneSymRefAttr(CloneTypeContext* ctx, Symbol* target, Attribute* source) {
    Alloc<SymRefAttr>(target, source->key)->sym = AttrImportMethodOrProc(ctx, static_cast<SymRefAttr*>(source)->sym);
}

void CloneNestedProcAttr(CloneTypeContext* ctx, Symbol* target, Attribute* source) {
    CheckKey(source, kAttrNestedProc);
    CloneSymRefAttr(ctx, target, source);
}

void CloneTypedTypeAttr(CloneTypeContext* ctx, Symbol* target, Attribute* source) {
    CheckKey(source, kAttrTypedType);
    CloneSymRefAttr(ctx, target, source);
}

// ---- key 19 ----

constexpr std::uint32_t kHppFormatVersion = 4;

void WriteHppTypeNameAttr(AttrCursor* c, Attribute* attr, Symbol* owner) {
    CheckKey(attr, kAttrHppTypeName);
    auto* a = static_cast<HppTypeNameAttr*>(attr);
    AttrWrSymRef(c, owner);
    AttrWrUnSigned(c, kHppFormatVersion);
    AttrWrUnSigned(c, a->kindBits);
    AttrWrText(c, a->typeName);
    AttrWrText(c, a->headerText);
    AttrWrText(c, a->objTypeName);
}

void ReadHppTypeNameAttr(AttrCursor* c, std::uint8_t key) {
    auto* a = Alloc<HppTypeNameAttr>(RdOwner(c), key);
    if (AttrRdUnSigned(c) < kHppFormatVersion) return;
    a->kindBits = static_cast<std::uint8_t>(AttrRdUnSigned(c));
    a->typeName = AttrRdText(c);
    a->headerText = AttrRdText(c);
    a->objTypeName = AttrRdText(c);
}

void CloneHppTypeNameAttr(CloneTypeContext*, Symbol* target, Attribute* source) {
    CheckKey(source, kAttrHppTypeName);
    auto* s = static_cast<HppTypeNameAttr*>(source);
    auto* a = Alloc<HppTypeNameAttr>(target, kAttrHppTypeName);
    a->kindBits = s->kindBits;
    a->typeName = DupText(s->typeName);
    a->objTypeName = DupText(s->objTypeName);
    a->headerText = DupText(s->headerText);
}

// ---- key 20 ----

FieldSelector* NewSelector(std::uint8_t kind, TypeRecord* type) {
    auto* f = static_cast<FieldSelector*>(HZAllocAlignedZ(unitZone, static_cast<std::int32_t>(sizeof(FieldSelector))));
    f->selKind = kind;
    f->type = type;
    return f;
}

void WriteFieldSelectorAttr(AttrCursor* c, Attribute* attr, Symbol* owner) {
    CheckKey(attr, kAttrFieldSelectors);
    auto* a = static_cast<FieldSelectorAttr*>(attr);
    std::uint32_t n = 0;
    for (FieldSelector* f = a->list; f; f = f->next) ++n;
    AttrWrSymRef(c, owner);
    AttrWrUnSigned(c, 1);
    AttrWrUnSigned(c, n);
    for (FieldSelector* f = a->list; f; f = f->next) {
        AttrWrUnSigned(c, f->selKind);
        AttrWrTypeRef(c, f->type);
        if (f->selKind == 0) {
            AttrWrUnSigned(c, f->hash);
            AttrWrText(c, f->name);
        } else {
            AttrWrUnSigned(c, f->index);
        }
    }
}

void ReadFieldSelectorAttr(AttrCursor* c, std::uint8_t key) {
    auto* a = Alloc<FieldSelectorAttr>(RdOwner(c), key);
    AttrRdUnSigned(c);  // format version
    std::uint32_t n = AttrRdCount(c);
    FieldSelector** tail = &a->list;
    for (std::uint32_t i = 0; i < n; ++i) {
        std::uint64_t kind = AttrRdUnSigned(c);
        if (kind > 1) AttrCorrupt(c);
        FieldSelector* f = NewSelector(static_cast<std::uint8_t>(kind), nullptr);
        AttrRdTypeRefInto(c, &f->type);
        if (kind == 0) {
            std::uint32_t hash = AttrRdUnSigned32(c);
            if (hash > 0xFF) AttrCorrupt(c);
            f->hash = static_cast<std::uint8_t>(hash);
            f->name = AttrRdText(c);
        } else {
            f->index = AttrRdUnSigned32(c);
        }
        *tail = f;
        tail = &f->next;
    }
}

void CloneFieldSelectorAttr(CloneTypeContext* ctx, Symbol* target, Attribute* source) {
    CheckKey(source, kAttrFieldSelectors);
    auto* a = Alloc<FieldSelectorAttr>(target, kAttrFieldSelectors);
    FieldSelector** tail = &a->list;
    for (FieldSelector* s = static_cast<FieldSelectorAttr*>(source)->list; s; s = s->next) {
        FieldSelector* f = NewSelector(s->selKind, AttrImportType(ctx, s->type));
        f->hash = s->hash;
        f->index = s->index;
        f->name = DupText(s->name);
        *tail = f;
        tail = &f->next;
    }
}

// ---- key 21 ----

void WriteDeclLocAttr(AttrCursor* c, Attribute* attr, Symbol* owner) {
    CheckKey(attr, kAttrDeclLoc);
    AttrWrSymRef(c, owner);
    AttrWrUnSigned(c, 1);
    AttrWrUnSigned(c, static_cast<DeclLocAttr*>(attr)->endLine);
}

void ReadDeclLocAttr(AttrCursor* c, std::uint8_t key) {
    auto* a = Alloc<DeclLocAttr>(RdOwner(c), key);
    AttrRdUnSigned(c);  // format version
    a->endLine = AttrRdUnSigned32(c);
}

void CloneDeclLocAttr(CloneTypeContext*, Symbol* target, Attribute* source) {
    CheckKey(source, kAttrDeclLoc);
    Alloc<DeclLocAttr>(target, kAttrDeclLoc)->endLine = static_cast<DeclLocAttr*>(source)->endLine;
}

}  // namespace

// ---- list operations ----

Attribute* GetAttr(const Symbol* sym, std::uint8_t key) {
    if (!sym) return nullptr;
    for (Attribute* a = sym->attributes; a; a = a->next)
        if (a->key == key) return a;
    return nullptr;
}

Attribute* AttrAlloc(Symbol* sym, std::int32_t size, std::uint8_t key) {
    auto* a = static_cast<Attribute*>(HZAllocAlignedZ(unitZone, size));
    if (!a) InternalError("SY", kSyAttrAlloc);
    a->key = key;
    if (sym) {
        a->next = sym->attributes;
        sym->attributes = a;
    }
    return a;
}

Attribute* FetchAttr(Symbol* sym, std::int32_t size, std::uint8_t key) {
    Attribute* a = GetAttr(sym, key);
    return a ? a : AttrAlloc(sym, size, key);
}

SymbolAttr* FetchSymAttr(Symbol* sym) { return Fetch<SymbolAttr>(sym, kAttrSymbol); }

void AttachAttr(Symbol* sym, Attribute* attr) {
    if (!sym || !attr) return;
    attr->next = sym->attributes;
    sym->attributes = attr;
}

Attribute* RemoveAttr(Symbol* sym, Attribute* attr) {
    if (!sym || !attr) return nullptr;
    for (Attribute** p = &sym->attributes; *p; p = &(*p)->next) {
        if (*p != attr) continue;
        *p = attr->next;
        attr->next = nullptr;
        return attr;
    }
    return nullptr;
}

AttrReadProc GetAttrReadProc(std::uint32_t key) {
    if (key >= kAttrKeyCount) InternalError("SY", kSyAttrKey);
    return attrPersistProcs[key].read;
}

AttrWriteProc GetAttrWriteProc(std::uint32_t key) {
    if (key >= kAttrKeyCount) InternalError("SY", kSyAttrKey);
    return attrPersistProcs[key].write;
}

AttrCloneProc GetAttrCloneProc(std::uint32_t key) {
    if (key >= kAttrKeyCount) InternalError("SY", kSyAttrKey);
    return attrPersistProcs[key].clone;
}

void RegisterPersistentAttrProcs(std::uint32_t key, AttrReadProc read, AttrWriteProc write, AttrCloneProc clone) {
    if (key >= kAttrKeyCount) InternalError("SY", kSyAttrKey);
    attrPersistProcs[key] = {read, write, clone};
}

void RegisterPersistentAttributes() {
    RegisterPersistentAttrProcs(kAttrSymbol, ReadSymbolAttr, WriteSymbolAttr, CloneSymbolAttr);
    RegisterPersistentAttrProcs(kAttrHelper, ReadHelperAttr, WriteHelperAttr, CloneHelperAttr);
    RegisterPersistentAttrProcs(kAttrHelperUsed, ReadHelperUsedAttr, WriteHelperUsedAttr, CloneHelperUsedAttr);
    RegisterPersistentAttrProcs(kAttrDllImport, ReadDLLImportAttr, WriteDLLImportAttr, nullptr);
    RegisterPersistentAttrProcs(kAttrInlineVersion, ReadInlineVersionAttr, WriteInlineVersionAttr, nullptr);
    RegisterPersistentAttrProcs(kAttrFragmentsUsed, ReadFragmentUsedAttr, WriteFragmentUsedAttr, CloneFragmentUsedAttr);
    RegisterPersistentAttrProcs(kAttrGenericOrigin, ReadInstantiatedMethodAttr, WriteInstantiatedMethodAttr,
                                CloneInstantiatedMethodAttr);
    RegisterPersistentAttrProcs(kAttrNestedProc, ReadSymRefAttr, WriteNestedProcAttr, CloneNestedProcAttr);
    RegisterPersistentAttrProcs(kAttrTypedType, ReadSymRefAttr, WriteTypedTypeAttr, CloneTypedTypeAttr);
    RegisterPersistentAttrProcs(kAttrHppTypeName, ReadHppTypeNameAttr, WriteHppTypeNameAttr, CloneHppTypeNameAttr);
    RegisterPersistentAttrProcs(kAttrFieldSelectors, ReadFieldSelectorAttr, WriteFieldSelectorAttr,
                                CloneFieldSelectorAttr);
    RegisterPersistentAttrProcs(kAttrDeclLoc, ReadDeclLocAttr, WriteDeclLocAttr, CloneDeclLocAttr);
}

void ResetAttributes() {
    for (auto& p : attrPersistProcs) p = {};
    attrServices = AttrServices{};
    unitCoderServices = UnitCoderServices{};
}

// ---- key 1 ----

int TestSymFlagsEx(const Symbol* sym, std::uint32_t bits) { return (GetSymFlagsEx(sym) & bits) != 0; }

std::uint32_t GetSymFlagsEx(const Symbol* sym) {
    auto* a = Get<SymbolAttr>(sym, kAttrSymbol);
    return a ? a->flagsEx : 0;
}

void SetSymFlagsEx(Symbol* sym, std::uint32_t bits) {
    if (bits) FetchSymAttr(sym)->flagsEx |= bits;
}

void ClearSymFlagsEx(Symbol* sym, std::uint32_t bits) {
    if (auto* a = Get<SymbolAttr>(sym, kAttrSymbol)) a->flagsEx &= ~bits;
}

TypeRecord* GetContainerType(const Symbol* sym) {
    auto* a = Get<SymbolAttr>(sym, kAttrSymbol);
    return a ? a->containerType : nullptr;
}

void SetContainerType(Symbol* sym, TypeRecord* type) {
    if (type)
        FetchSymAttr(sym)->containerType = type;
    else if (auto* a = Get<SymbolAttr>(sym, kAttrSymbol))
        a->containerType = nullptr;
}

void SetCustomAttr(Symbol* sym, CustomAttribute* list) {
    if (list) {
        SymbolAttr* a = FetchSymAttr(sym);
        a->customAttrs = list;
        a->flagsEx |= kSymExCustomAttrs;
    } else if (auto* a = Get<SymbolAttr>(sym, kAttrSymbol)) {
        a->customAttrs = nullptr;
        a->flagsEx &= ~kSymExCustomAttrs;
    }
}

CustomAttribute* NewCustomAttribute(Symbol* ctor, Symbol* args) {
    auto* ca =
        static_cast<CustomAttribute*>(HZAllocAlignedZ(unitZone, static_cast<std::int32_t>(sizeof(CustomAttribute))));
    ca->ctor = ctor;
    ca->args = args;
    return ca;
}

void SetInlineVersionAttr(Symbol* sym, std::uint32_t version) {
    SymbolAttr* a = FetchSymAttr(sym);
    a->inlineVersion = version;
    a->flagsEx |= kSymExInlineVersion;
}

std::uint32_t GetInlineVersionAttr(const Symbol* sym) {
    auto* a = Get<SymbolAttr>(sym, kAttrSymbol);
    return a && (a->flagsEx & kSymExInlineVersion) ? a->inlineVersion : 0;
}

void SetSymMessage(Symbol* sym, const char* text) { FetchSymAttr(sym)->message = DupText(text); }

const char* GetSymMessage(const Symbol* sym) {
    auto* a = Get<SymbolAttr>(sym, kAttrSymbol);
    return a ? a->message : nullptr;
}

// ---- other keys ----

void SetOrgGenericMethod(Symbol* instance, Symbol* genericMethod) {
    auto* a = Fetch<GenericOriginAttr>(instance, kAttrGenericOrigin);
    if (genericMethod->kind >= kSymMethod && genericMethod->kind <= kSymDestructor) {
        TypeRecord* declaring = GetContainerType(genericMethod);
        Symbol* typeSym = declaring && attrServices.typeSymbolOf ? attrServices.typeSymbolOf(declaring) : nullptr;
        a->sym = AttrImportTypeSymbol(nullptr, typeSym);
        a->memberNoPlus1 = static_cast<std::uint32_t>(genericMethod->memberNo) + 1;
    } else {
        a->sym = attrServices.importMethodOrVMT ? attrServices.importMethodOrVMT(genericMethod) : genericMethod;
        a->memberNoPlus1 = 0;
    }
}

Symbol* GetOrgGenericMethod(const Symbol* sym) {
    auto* a = Get<GenericOriginAttr>(sym, kAttrGenericOrigin);
    if (!a) return nullptr;
    if (a->memberNoPlus1 && a->sym && attrServices.fldLookupByFldNum)
        return attrServices.fldLookupByFldNum(a->sym->type, a->memberNoPlus1 - 1);
    return a->sym;
}

void SetOuterProcSym(Symbol* sym, Symbol* outer) { Fetch<SymRefAttr>(sym, kAttrNestedProc)->sym = outer; }

Symbol* GetOuterProcSym(const Symbol* sym) {
    auto* a = Get<SymRefAttr>(sym, kAttrNestedProc);
    return a ? a->sym : nullptr;
}

TypeRecord* GetOuterProcContainerType(const Symbol* sym) { return GetContainerType(GetOuterProcSym(sym)); }

void SetTypedTypeBaseTypeSym(Symbol* sym, Symbol* base) { Fetch<SymRefAttr>(sym, kAttrTypedType)->sym = base; }

Symbol* GetTypedTypeBaseTypeSym(const Symbol* sym) {
    auto* a = Get<SymRefAttr>(sym, kAttrTypedType);
    return a ? a->sym : nullptr;
}

int IsTypedTypeSym(const Symbol* sym) { return GetTypedTypeBaseTypeSym(sym) != nullptr; }

void SetHppTypeName(Symbol* sym, std::uint32_t kind, const char* typeName, const char* headerText) {
    auto* a = Fetch<HppTypeNameAttr>(sym, kAttrHppTypeName);
    a->kindBits |= kind;
    a->typeName = DupText(typeName);
    a->headerText = DupText(headerText);
}

void SetObjTypeName(Symbol* sym, std::uint32_t kind, const char* objTypeName) {
    auto* a = Fetch<HppTypeNameAttr>(sym, kAttrHppTypeName);
    a->kindBits |= kind;
    a->objTypeName = DupText(objTypeName);
}

std::uint8_t GetHppTypeNameSpecialSymKind(const Symbol* sym) {
    auto* a = Get<HppTypeNameAttr>(sym, kAttrHppTypeName);
    return a ? static_cast<std::uint8_t>(a->kindBits & 0xFF) : 0;
}

int CheckHppTypeNameAcceptable(const Symbol* sym) {
    if (sym->kind != kSymType || sym->level != 0 || !sym->type || !attrServices.typeSymbolOf) return 0;
    return attrServices.typeSymbolOf(sym->type) == sym;
}

FieldSelector* NewFieldSelectorByName(TypeRecord* type, std::uint8_t hash, const char* name) {
    FieldSelector* f = NewSelector(0, ImportPlainType(type));
    f->hash = hash;
    f->name = DupText(name);
    return f;
}

FieldSelector* NewFieldSelectorByIndex(TypeRecord* type, std::uint32_t index) {
    FieldSelector* f = NewSelector(1, ImportPlainType(type));
    f->index = index;
    return f;
}

void SetFieldSelectorAttr(Symbol* sym, FieldSelector* list) {
    Fetch<FieldSelectorAttr>(sym, kAttrFieldSelectors)->list = list;
}

FieldSelector* GetFieldSelectorList(const Symbol* sym) {
    auto* a = Get<FieldSelectorAttr>(sym, kAttrFieldSelectors);
    return a ? a->list : nullptr;
}

void SetDeclLocAttrEndLocLineNum(Symbol* sym, std::uint32_t line) {
    Fetch<DeclLocAttr>(sym, kAttrDeclLoc)->endLine = line;
}

std::uint32_t GetDeclLocAttrEndLocLineNum(const Symbol* sym) {
    auto* a = Get<DeclLocAttr>(sym, kAttrDeclLoc);
    return a ? a->endLine : 0;
}

void SetLocalName(Symbol* sym, const char* name) { Fetch<TextAttr>(sym, kAttrLocalName)->text = DupText(name); }

const char* GetLocalName(const Symbol* sym) {
    auto* a = Get<TextAttr>(sym, kAttrLocalName);
    return a ? a->text : nullptr;
}

void SetImportInlineVersionAttr(UnitRecord* unit, Symbol* sym, std::uint32_t version) {
    auto* e = static_cast<ImportInlineVersion*>(
        HZAllocAlignedZ(unitZone, static_cast<std::int32_t>(sizeof(ImportInlineVersion))));
    e->symbol = sym;
    e->version = version;
    e->next = unit->inlineVersions;
    unit->inlineVersions = e;
}

void UpdateImportInlineVersionAttr(UnitRecord* unit, Symbol* sym, std::uint32_t version) {
    for (ImportInlineVersion* e = unit->inlineVersions; e; e = e->next) {
        if (e->symbol == sym) {
            e->version = version;
            return;
        }
    }
    SetImportInlineVersionAttr(unit, sym, version);
}

std::uint32_t GetImportInlineVersionAttr(const UnitRecord* unit, const Symbol* sym) {
    for (ImportInlineVersion* e = unit->inlineVersions; e; e = e->next)
        if (e->symbol == sym) return e->version;
    return 0;
}

// ---- unit-file attribute block ----

void WrSymbolAttribute(AttrCursor* c, Symbol* sym) {
    bool any = false;
    for (Attribute* a = sym->attributes; a && !any; a = a->next)
        any = a->key < kAttrKeyCount && attrPersistProcs[a->key].write;
    if (!any) return;
    AttrWrByte(c, kAttrBlockStart);
    for (Attribute* a = sym->attributes; a; a = a->next) {
        if (a->key >= kAttrKeyCount || !attrPersistProcs[a->key].write) continue;
        AttrWrByte(c, a->key);
        attrPersistProcs[a->key].write(c, a, sym);
    }
    AttrWrByte(c, kAttrBlockEnd);
}

void RdSymbolAttribute(AttrCursor* c) {
    if (AttrRdByte(c) != kAttrBlockStart) AttrCorrupt(c);
    for (;;) {
        std::uint8_t key = AttrRdByte(c);
        if (key == kAttrBlockEnd || (c->olderFormat && key == kAttrBlockEndOld)) return;
        if (key >= kAttrKeyCount) InternalError("URW", key);
        if (AttrReadProc read = attrPersistProcs[key].read) read(c, key);
    }
}

// ---- cloning ----

TypeRecord* AttrImportType(CloneTypeContext* ctx, TypeRecord* type) {
    if (!type) return nullptr;
    if (ctx && attrServices.cloneType) type = attrServices.cloneType(ctx, type);
    return ImportPlainType(type);
}

Symbol* AttrImportTypeSymbol(CloneTypeContext* ctx, Symbol* sym) {
    if (!sym) return nullptr;
    if (ctx && attrServices.replaceSymbol) sym = attrServices.replaceSymbol(ctx, sym);
    return attrServices.importTypeSymbol ? attrServices.importTypeSymbol(sym) : sym;
}

Symbol* AttrImportMethodOrProc(CloneTypeContext* ctx, Symbol* sym) {
    if (!sym) return nullptr;
    if (ctx && attrServices.replaceSymbol) sym = attrServices.replaceSymbol(ctx, sym);
    return attrServices.importMethodOrProc ? attrServices.importMethodOrProc(sym) : sym;
}

CustomAttribute* CloneCustomAttr(CloneTypeContext* ctx, CustomAttribute* list) {
    CustomAttribute* head = nullptr;
    CustomAttribute** tail = &head;
    for (CustomAttribute* s = list; s; s = s->next) {
        CustomAttribute* ca = NewCustomAttribute(AttrImportMethodOrProc(ctx, s->ctor), nullptr);
        ca->byte = s->byte;
        ca->attrType = AttrImportType(ctx, s->attrType);
        Symbol** argTail = &ca->args;
        for (Symbol* arg = s->args; arg; arg = arg->next) {
            Symbol* copy = CloneSymbol(arg);
            copy->next = nullptr;
            copy->type = AttrImportType(ctx, arg->type);
            if (arg->kind == kSymConst) {
                if (attrServices.cloneConstValue) copy->value = attrServices.cloneConstValue(arg);
            } else if (arg->kind == kSymType) {
                auto* typeSym = reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(arg->value));
                copy->value = reinterpret_cast<std::uintptr_t>(AttrImportTypeSymbol(ctx, typeSym));
            } else {
                InternalError("SY", kSyCustomAttrArg);
            }
            *argTail = copy;
            argTail = &copy->next;
        }
        *tail = ca;
        tail = &ca->next;
    }
    return head;
}

void CloneInlineBlob(Symbol* target, const Symbol* source) {
    auto* s = Get<SymbolAttr>(source, kAttrSymbol);
    if (!s || !(s->flagsEx & kSymExInlineBody)) return;
    SymbolAttr* a = FetchSymAttr(target);
    a->inlineBody = attrServices.cloneBodyBlob ? attrServices.cloneBodyBlob(target, s->inlineBody) : s->inlineBody;
    a->flagsEx |= kSymExInlineBody;
}

void CloneAttrs(CloneTypeContext* ctx, Symbol* target, const Symbol* source) {
    // The target may be a copy of the source: its list must not run into the source's.
    target->attributes = nullptr;
    for (Attribute* a = source->attributes; a; a = a->next)
        if (a->key < kAttrKeyCount && attrPersistProcs[a->key].clone) attrPersistProcs[a->key].clone(ctx, target, a);
}
