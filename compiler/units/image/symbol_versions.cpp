// Interface versions of a unit's symbols and types.

#include "symbol_versions.h"

#include <cstring>
#include <unordered_set>
#include <vector>

#include "attributes.h"
#include "constant_values.h"
#include "diagnostics.h"
#include "helper_interfaces.h"
#include "interface_entries.h"
#include "lookup_services.h"
#include "options.h"
#include "property_descriptor.h"
#include "symbol.h"
#include "symbol_table.h"
#include "type_copies.h"
#include "type_records.h"
#include "unit.h"
#include "unit_compile_services.h"
#include "unit_image.h"

SymbolVersionServices symbolVersionServices;

namespace {

enum : int {
    kUVersionSeedZero = 10201,
    kUVersionNotProcedure = 10202,
    kUVersionAccessorKind = 10203,
    kUVersionMemberKind = 10204,
    kUVersionSymbolKind = 10205,
};

constexpr std::uint32_t kProcMethodBits = 0x5;
constexpr std::uint32_t kProcOfObject = 0x10;
constexpr std::uint32_t kProcOverload = 0x800;
constexpr std::uint8_t kIntfDispatch = 0x02;
constexpr std::uint8_t kRecordFlagBits = 0xF0;  // the record's flags beside its alignment code
constexpr std::uint32_t kNoDefault = 0x80000000;

std::uint32_t versionOfKind[kSymKindCount];
std::uint32_t versionOfForm[kFormCount];
std::uint32_t randomSeed;

// A named type under computation: its symbol, its type and its recursion level.
struct PendingType {
    Symbol* sym;
    TypeRecord* type;
    std::uint32_t level;
};
std::vector<PendingType> typeSymStack;
std::uint32_t recLevel;
std::uint32_t versionSum;

std::uint32_t Random() {
    randomSeed = randomSeed * 1664525u + 1u;
    if (randomSeed == 0) InternalError("U", kUVersionSeedZero);
    return randomSeed;
}

// System's own names, and names hashed before System is there, start with '@' instead.
bool HashAsSystem() { return !systemUnit || systemUnit == symtabState.curUnit; }

std::uint32_t DeclNameVersion(const char* name) {
    if (!name[0] || !HashAsSystem()) return NameVersion(name);
    std::uint32_t h = '@';
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name) + 1; *p; ++p) h = h * 17u + *p;
    return h;
}

bool IsMethodKind(std::uint8_t kind) { return kind == kSymMethod || kind == kSymConstructor || kind == kSymDestructor; }

// The address word of a member: its slot in the low half, its number in the high half.
std::int32_t LowAddress(const Symbol* s) { return s->slot; }
std::uint32_t HighAddress(const Symbol* s) { return s->memberNo; }

Symbol* ImplementingRoutine(const Symbol* m) {
    return reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(m->value));
}

std::uint32_t GenericTypeListVersion(const TypeList* list) {
    std::uint32_t h = 0;
    for (; list; list = list->next) h = (h + TypeVersion(list->type)) * 3u;
    return h;
}

std::uint32_t GenericParamListVersion(const Symbol* params) {
    std::uint32_t h = 0;
    for (const Symbol* p = params; p; p = p->next) {
        const TypeRecord* t = p->type;
        std::uint32_t flags = t && t->form == kFormTypeParam ? t->param.flags : 0;
        const TypeList* constraints = t && t->form == kFormTypeParam ? t->param.constraints : nullptr;
        h = (h + NameVersion(p->name) + 13u * flags + 17u * GenericTypeListVersion(constraints)) * 3u;
    }
    return h;
}

std::uint32_t GenericInfoVersion(const GenericInfo& info) {
    std::uint32_t v = 0;
    if (info.typeParams) v += 5u * GenericParamListVersion(info.typeParams);
    if (info.genericType) v += 7u * TypeVersion(info.genericType);
    if (info.typeArgs) v += 11u * GenericTypeListVersion(info.typeArgs);
    return v;
}

std::uint32_t EnumVersion(TypeRecord* t) {
    std::uint32_t h = 0;
    for (Symbol* c = t->ord.firstLiteral; c && c->kind == kSymConst && c->type == t; c = c->next)
        h = (h + 5u * DeclNameVersion(c->name) + 7u * ConstValueVersion(c->type, c->value)) * 3u;
    return h;
}

std::uint32_t DefParamVersion(TypeRecord* procType, const DefaultParam* entry) {
    std::uint32_t i = 1;
    for (Symbol* p = procType->proc.params; p && p != entry->param; p = p->next) ++i;
    Symbol* d = entry->constant;
    if (!d) return 3u * i;
    return 3u * i + 5u * TypeVersion(d->type) + 7u * ConstValueVersion(d->type, d->value);
}

std::uint32_t PropVersion(const Symbol* accessor) {
    if (!accessor) return 0;
    if (accessor->name[0]) return NameVersion(accessor->name);
    switch (accessor->kind) {
        case kSymMethod: return 97u * static_cast<std::uint32_t>(LowAddress(accessor));
        case kSymClassVarStorage: return 89u;
        case kSymField: return 101u * static_cast<std::uint32_t>(accessor->value);
        default: InternalError("U", kUVersionAccessorKind);
    }
}

std::uint32_t RecVersion(TypeRecord* t) {
    bool isInterface = t->form == kFormInterface;
    bool dispatch = isInterface && (t->st.intf.intfFlags & kIntfDispatch);
    std::uint32_t v = 53u * GenericInfoVersion(t->gen);
    for (Symbol* m = t->st.members; m; m = m->next) {
        char first = m->name[0];
        if (first == '$' || first == ':' || first == '@') {
            if (IsMethodKind(m->kind) && !isInterface && ImplementingRoutine(m)) ImplementingRoutine(m)->version = 0;
            continue;
        }
        v += 3u * versionOfKind[m->kind < kSymKindCount ? m->kind : 0] + 7u * NameVersion(m->name) + 11u * m->flags +
             13u * m->memberFlags;
        switch (m->kind) {
            case kSymThreadVar:
            case kSymClassVar:
            case kSymType: v += 17u * TypeVersion(m->type); break;
            case kSymConst: v += 17u * TypeVersion(m->type) + 19u * ConstValueVersion(m->type, m->value); break;
            case kSymField: v += 17u * TypeVersion(m->type) + 19u * static_cast<std::uint32_t>(m->value); break;
            case kSymMethod:
            case kSymConstructor:
            case kSymDestructor:
                if (!isInterface && ImplementingRoutine(m)) ImplementingRoutine(m)->version = HighAddress(m);
                v += 17u * TypeVersion(m->type) + 19u * static_cast<std::uint32_t>(LowAddress(m));
                break;
            case kSymProperty:
                if (dispatch) {
                    v += 17u * TypeVersion(m->type) + 19u * static_cast<std::uint32_t>(LowAddress(m));
                } else {
                    const PropDesc* r = PropDescOf(m);
                    const Symbol* none[kPropAccessorPlaces] = {};
                    const Symbol* const* a = r ? r->accessors : none;
                    v += 17u * PropVersion(a[kPropRead]) + 19u * PropVersion(a[kPropWrite]) +
                         23u * PropVersion(a[kPropStored]) + 37u * static_cast<std::uint32_t>(r ? r->index : 0) +
                         41u * (r ? static_cast<std::uint32_t>(r->defaultValue) : kNoDefault);
                }
                break;
            default: InternalError("U", kUVersionMemberKind);
        }
        v *= 5u;
    }
    if (t->st.ancestor) v += 59u * TypeVersion(t->st.ancestor);
    if (!isInterface) v += 67u * t->st.alignInfo;
    v += 71u * t->st.rttiVisibility;
    return v;
}

std::uint32_t InterfaceListVersion(const InterfaceEntry* list) {
    std::uint32_t h = 0;
    for (; list; list = list->next)
        h = (h + TypeVersion(list->interfaceType) + static_cast<std::uint32_t>(InterfaceSlotOffsetOf(list))) * 43u;
    return h;
}

std::uint32_t OrdinalVersion(TypeRecord* t) {
    std::uint32_t base = t->ord.baseType == t || !t->ord.baseType ? 0 : TypeVersion(t->ord.baseType);
    auto low = static_cast<std::uint32_t>(t->ord.low);
    auto high = static_cast<std::uint32_t>(t->ord.high);
    return base + 23u * (17u * low + high) + static_cast<std::uint32_t>(t->size);
}

std::uint32_t TypeParamVersion(TypeRecord* t) {
    TypeRecord* o = t->param.owner;
    std::uint32_t owner = 0;
    if (o) {
        bool localRoutine = o->form == kFormProcedure && !(o->proc.routineFlags & kProcOfObject) &&
                            (o->proc.routineFlags & kProcMethodBits) && (!o->typeSym || o->typeSym->kind != kSymType);
        if (!localRoutine && o->typeSym && o->typeSym->name[0] != '.') owner = TypeVersion(o);
    }
    return owner + 19u * (t->typeSym ? HighAddress(t->typeSym) : 0u);
}

std::uint32_t CalcTypeVersion(TypeRecord* t) {
    std::uint32_t v = 0;
    switch (t->form) {
        case kFormBoolean:
        case kFormAnsiChar:
        case kFormWideChar:
        case kFormInteger: v = OrdinalVersion(t); break;
        case kFormEnum:
            v = OrdinalVersion(t);
            if (t->ord.baseType == t) v += EnumVersion(t);
            break;
        case kFormPointer: v = TypeVersion(t->ptr.baseType) + 53u * GenericInfoVersion(t->gen); break;
        case kFormDynArray: v = TypeVersion(t->dyn.arrayType) + 53u * GenericInfoVersion(t->gen); break;
        case kFormClassRef: v = TypeVersion(t->ref.classType) + 53u * GenericInfoVersion(t->gen); break;
        case kFormFile: v = TypeVersion(t->file.elementType) + 53u * GenericInfoVersion(t->gen); break;
        case kFormClass:
            v = (t->st.interfaces ? InterfaceListVersion(t->st.interfaces) : 0u) + RecVersion(t) +
                79u * (t->st.cls.classFlags & 0x44u);
            break;
        case kFormProcedure: v = ProcVersion(t); break;
        case kFormReal:
            v = t->real.subtype + static_cast<std::uint32_t>(static_cast<std::int32_t>(t->real.scale));
            break;
        case kFormSet: v = t->set.elementType ? TypeVersion(t->set.elementType) : 0u; break;
        case kFormShortString: v = static_cast<std::uint32_t>(t->size); break;
        case kFormInterface:
        case kFormObject: v = RecVersion(t); break;
        case kFormArray:
            v = 41u * TypeVersion(t->arr.elementType) + TypeVersion(t->arr.indexType) +
                53u * GenericInfoVersion(t->gen);
            break;
        case kFormRecord:
            v = (t->st.interfaces ? InterfaceListVersion(t->st.interfaces) : 0u) + RecVersion(t) +
                83u * (t->align & kRecordFlagBits);
            break;
        case kFormHelper:
            v = RecVersion(t) + 79u * (t->st.cls.classFlags & 0x44u) + TypeVersion(t->st.cls.extendedType);
            break;
        case kFormTypeParam: v = TypeParamVersion(t); break;
        case kFormInstantiated:
            v = TypeVersion(t->gen.genericType) + GenericTypeListVersion(t->gen.typeArgs) +
                (t->gen.typeParams ? 11u * GenericParamListVersion(t->gen.typeParams) : 0u);
            break;
        default: break;
    }
    return v + (t->form < kFormCount ? versionOfForm[t->form] : 0u);
}

std::uint32_t NewNamedTypeVersion(TypeRecord* t, Symbol* s) {
    s->version = DeclNameVersion(s->name);
    s->flags = static_cast<std::uint8_t>((s->flags & ~kSymVersionDone) | kSymVersionInProgress);
    std::uint32_t savedRecLevel = recLevel;
    std::uint32_t savedSum = versionSum;
    versionSum = 0;
    std::uint32_t level = typeSymStack.empty() ? 0u : typeSymStack.back().level + 1u;
    recLevel = level;
    typeSymStack.push_back({s, t, level});
    std::uint32_t c = CalcTypeVersion(t);
    if (level > recLevel) {
        // Inside a cycle whose head is further down: its head adds the cycle's total.
        recLevel = recLevel < savedRecLevel ? recLevel : savedRecLevel;
        versionSum = versionSum + savedSum + c;
        return s->version;
    }
    std::uint32_t total = c + versionSum;
    versionSum = savedSum;
    recLevel = savedRecLevel;
    for (;;) {
        PendingType top = typeSymStack.back();
        typeSymStack.pop_back();
        top.sym->version += total;
        top.sym->flags = static_cast<std::uint8_t>((top.sym->flags & ~kSymVersionInProgress) | kSymVersionDone);
        if (top.sym == s) break;
    }
    return s->version;
}

std::uint32_t LevelOf(const TypeRecord* t, const Symbol* s) {
    for (auto it = typeSymStack.rbegin(); it != typeSymStack.rend(); ++it)
        if (it->type == t) return it->level;
    for (auto it = typeSymStack.rbegin(); it != typeSymStack.rend(); ++it)
        if (it->sym == s) return it->level;
    return recLevel;
}

void SetDone(Symbol* s) { s->flags = static_cast<std::uint8_t>((s->flags & ~kSymVersionInProgress) | kSymVersionDone); }

void RecordInlineVersion(Symbol* s) {
    if (!TestSymFlagsEx(s, kSymExInlineBody)) return;
    std::uint32_t v = symbolVersionServices.inlineBlobVersion ? symbolVersionServices.inlineBlobVersion(s) : 0u;
    SetInlineVersionAttr(s, v);
}

bool InHashChain(const UnitRecord* unit, const Symbol* s) {
    for (const Symbol* h = unit->symTab[s->hash]; h; h = h->hashNext)
        if (h == s) return true;
    return false;
}

Symbol* NextInSet(const Symbol* o) {
    return o->type && o->type->form == kFormProcedure ? o->type->proc.nextOverload : nullptr;
}

// Pass 1 gives each interface member its own value and sums them; pass 2 adds the sum and keeps
// the members' values apart.
void OverloadSetVersions(Symbol* s) {
    std::uint32_t sum = 0;
    for (Symbol* o = s; o; o = NextInSet(o)) {
        if (!(o->flags & kSymFlagInterface)) continue;
        std::uint32_t saved = o->type->proc.routineFlags;
        if (TestSymFlagsEx(o, kSymExOverloadVersionTested)) o->type->proc.routineFlags &= ~kProcOverload;
        o->version = ProcVersion(o->type) + versionOfKind[o->kind];
        o->type->proc.routineFlags = saved;
        sum += o->version;
    }
    for (Symbol* o = s; o; o = NextInSet(o)) {
        if (!(o->flags & kSymFlagInterface)) continue;
        if (!TestSymFlagsEx(o, kSymExOverloadVersionTested)) {
            o->version += sum;
            for (Symbol* p = s; p && p != o;) {
                if ((p->flags & kSymFlagInterface) && p->version == o->version) {
                    ++o->version;
                    p = NextInSet(s);
                } else {
                    p = NextInSet(p);
                }
            }
        }
        RecordInlineVersion(o);
    }
}

TypeRecord* MethodOwner(const TypeRecord* t) {
    TypeRecord* r = t->outerType;
    if (r && r->form == kFormClassRef) r = r->ref.classType;
    return r;
}

void SymbolVersion(UnitRecord* unit, Symbol* s) {
    std::uint32_t v = 0;
    switch (s->kind) {
        case kSymVar:
        case kSymThreadVar:
        case kSymClassVarStorage:
        case kSymClassVmt:
        case kSymTypedConst: v = TypeVersion(s->type); break;
        case kSymAbsolute:
            v = TypeVersion(s->type);
            if (s->flags & kSymFlagNumericAddr) {
                v += 3u * static_cast<std::uint32_t>(s->value);
            } else {
                const Symbol* over = reinterpret_cast<const Symbol*>(static_cast<std::uintptr_t>(s->value));
                v += 5u * (over ? NameVersion(over->name) : 0u);
            }
            break;
        case kSymConst: v = TypeVersion(s->type) + 3u * ConstValueVersion(s->type, s->value); break;
        case kSymProc:
        case kSymForwardProc:
        case kSymExternalProc: {
            TypeRecord* t = s->type;
            if (!t || t->form != kFormProcedure) {
                v = ProcVersion(t);
            } else if (t->proc.routineFlags & kProcMethodBits) {
                TypeRecord* r = MethodOwner(t);
                v = s->version + (r && r->typeSym ? r->typeSym->version : 0u);
            } else if (t->proc.routineFlags & kProcOverload) {
                if (InHashChain(unit, s)) OverloadSetVersions(s);
                return;
            } else {
                v = ProcVersion(t);
            }
            RecordInlineVersion(s);
            break;
        }
        case kSymStdProc: s->version = 0; return;
        case kSymType:
            if (!(s->flags & kSymVersionDone)) {
                v = TypeVersion(s->type);
            } else {
                if (s->type && IsTypeCopy(s->type)) return;
                v = s->version;
            }
            break;
        case kSymResString:
        case kSymNamespace: v = 0; break;
        default: InternalError("U", kUVersionSymbolKind);
    }
    s->version = v + versionOfKind[s->kind];
}

void CalcSymbolVersionsHook(UnitRecord* unit, UnitRoutine* routines) { CalcSymbolVersions(unit, routines); }

}  // namespace

void InitVersionCalcGlobals() {
    randomSeed = 1;
    for (std::uint32_t& k : versionOfKind) k = Random();
    for (int f = 0; f <= 6; ++f) versionOfForm[f] = Random();
    for (int f = 8; f <= 16; ++f) versionOfForm[f] = Random();
    for (int f = 18; f <= 27; ++f) versionOfForm[f] = Random();
    versionOfForm[7] = Random();
    versionOfForm[17] = Random();
    versionOfKind[kSymType] = 0;
    versionOfKind[kSymForwardProc] = versionOfKind[kSymProc];
    versionOfKind[kSymExternalProc] = versionOfKind[kSymForwardProc];
}

std::uint32_t SymKindVersion(std::uint8_t kind) { return kind < kSymKindCount ? versionOfKind[kind] : 0u; }
std::uint32_t FormVersion(std::uint8_t form) { return form < kFormCount ? versionOfForm[form] : 0u; }

std::uint32_t DataVersion(const void* bytes, std::int32_t count) {
    std::uint32_t h = 0;
    const auto* p = static_cast<const unsigned char*>(bytes);
    for (std::int32_t i = 0; p && i < count; ++i) h = h * 17u + p[i];
    return h;
}

std::uint32_t ConstValueVersion(TypeRecord* type, std::uint64_t value) {
    if (!type) return static_cast<std::uint32_t>(value);
    std::uint8_t f = type->form;
    if (f == kFormInstantiated && type->gen.genericType) f = type->gen.genericType->form;
    const void* block = reinterpret_cast<const void*>(static_cast<std::uintptr_t>(value));
    if (f <= kFormProcedure || f == kFormInterface) {
        if (type->size > 4 && block) return DataVersion(block, type->size);
        return static_cast<std::uint32_t>(value);
    }
    if (!block) return 0;
    switch (f) {
        case kFormReal: return DataVersion(block, 10);
        case kFormAnsiString: {
            const auto* s = static_cast<const AnsiStringVal*>(block);
            return DataVersion(s->text, static_cast<std::int32_t>(s->length));
        }
        case kFormWideString: {
            const auto* s = static_cast<const WideStringVal*>(block);
            return DataVersion(s->text, static_cast<std::int32_t>(2 * s->length));
        }
        case kFormUnicodeString: {
            const auto* s = static_cast<const UnicodeStringVal*>(block);
            return DataVersion(s->text, static_cast<std::int32_t>(2 * s->length));
        }
        default: return DataVersion(block, type->size);
    }
}

std::uint32_t ProcVersion(TypeRecord* t) {
    if (!t || t->form == kFormUntyped) return 0;
    if (t->form != kFormProcedure) InternalError("U", kUVersionNotProcedure);
    std::uint32_t flags = t->proc.routineFlags;
    std::uint32_t v = TypeVersion(t->proc.resultType) + 59u * t->proc.callConv + 61u * (flags & 0x6000000u);
    for (Symbol* p = t->proc.params; p && (p->kind == kSymValParam || p->kind == kSymVarParam); p = p->next) {
        v += TypeVersion(p->type) + versionOfKind[p->kind];
        if (p->kind == kSymVarParam) v += p->flags & 0xC2u;
        v *= 5u;
    }
    v += 67u * (flags & 0x48831u);
    for (const DefaultParam* d = t->proc.defaultParams; d; d = d->next) v = (v + 71u * DefParamVersion(t, d)) * 73u;
    v += 53u * GenericInfoVersion(t->gen);
    return v;
}

std::uint32_t TypeVersion(TypeRecord* t) {
    if (!t) return 0;
    Symbol* s = t->typeSym;
    if (!s || s->name[0] == '.' || t->form == kFormTypeParam || t->form == kFormInstantiated) return CalcTypeVersion(t);
    if (s->flags & kSymVersionDone) return s->version;
    if (s->flags & kSymVersionInProgress) {
        std::uint32_t level = LevelOf(t, s);
        if (level < recLevel) recLevel = level;
        return s->version;
    }
    return NewNamedTypeVersion(t, s);
}

void CalcSymbolVersions(UnitRecord* unit, UnitRoutine* routines) {
    if (errStatus != 0 || !unit) return;
    unit->optionsFingerprint = compOptions.optionsVersion;
    Symbol* list = unit->unitScope ? unit->unitScope->symList : nullptr;
    for (Symbol* s = list; s; s = s->next)
        if (s->kind == kSymType && !(s->type && IsTypeCopy(s->type)))
            s->flags = static_cast<std::uint8_t>(s->flags & ~(kSymVersionDone | kSymVersionInProgress));
    for (Symbol* e = symtabState.typeCopies; e; e = e->hashNext) {
        if (!e->type || !e->type->typeSym) continue;
        e->type->typeSym->version = e->version;
        SetDone(e->type->typeSym);
    }
    typeSymStack.clear();
    recLevel = 0;
    versionSum = 0;
    std::unordered_set<Symbol*> seen;
    auto visit = [&](Symbol* s) {
        if (s == unit->unitSym || !(s->flags & kSymFlagInterface) || !seen.insert(s).second) return;
        SymbolVersion(unit, s);
    };
    for (Symbol* s = list; s; s = s->next) visit(s);
    for (UnitRoutine* r = routines; r; r = r->next)
        if (r->symbol) visit(r->symbol);
    typeSymStack.clear();
    if (unit->unitSym) unit->unitSym->version = 0;
}

std::uint32_t CompOptionsVersion(const OptionsRecord& options) {
    const auto* b = reinterpret_cast<const unsigned char*>(&options);
    auto bounded = [b](std::size_t at, std::size_t room) {
        std::uint32_t h = 0;
        for (std::size_t i = 0; i < room && b[at + i]; ++i) h = h * 17u + b[at + i];
        return h;
    };
    std::uint32_t v = DataVersion(b + offsetof(OptionsRecord, switches), 26);
    v += DataVersion(b + offsetof(OptionsRecord, debugInfoFlags), 1);
    v += DataVersion(b + offsetof(OptionsRecord, minStackSize), 4);
    v += DataVersion(b + offsetof(OptionsRecord, maxStackSize), 4);
    v += DataVersion(b + offsetof(OptionsRecord, resourceReserve), 4);
    v += DataVersion(b + offsetof(OptionsRecord, imageBase), 4);
    v += DataVersion(b + offsetof(OptionsRecord, peFlags), 4);
    v += DataVersion(b + offsetof(OptionsRecord, peOptFlags), 4);
    v += bounded(offsetof(OptionsRecord, defines), sizeof options.defines);
    v += bounded(offsetof(OptionsRecord, unitAliases), sizeof options.unitAliases);
    v += bounded(offsetof(OptionsRecord, codePageText), sizeof options.codePageText);
    return v;
}

// The positions the fingerprint reads are those of the record the host passes in.
static_assert(offsetof(OptionsRecord, switches) == 4 && offsetof(OptionsRecord, debugInfoFlags) == 39 &&
              offsetof(OptionsRecord, minStackSize) == 44 && offsetof(OptionsRecord, maxStackSize) == 48 &&
              offsetof(OptionsRecord, resourceReserve) == 52 && offsetof(OptionsRecord, imageBase) == 56 &&
              offsetof(OptionsRecord, peFlags) == 64 && offsetof(OptionsRecord, peOptFlags) == 68 &&
              offsetof(OptionsRecord, defines) == 348);
static_assert(sizeof(void*) == 8
                  ? offsetof(OptionsRecord, unitAliases) == 6018 && offsetof(OptionsRecord, codePageText) == 10267
                  : offsetof(OptionsRecord, unitAliases) == 6010 && offsetof(OptionsRecord, codePageText) == 10251);

void InstallSymbolVersions() {
    InitVersionCalcGlobals();
    unitCompileServices.calcSymbolVersions = CalcSymbolVersionsHook;
    unitImageServices.symVersion = [](const Symbol* sym) { return sym->version; };
    unitImageServices.setSymVersion = [](Symbol* sym, std::uint32_t version) { sym->version = version; };
}
