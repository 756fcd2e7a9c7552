// The names of an object module: externals in the order their indexes are given, communals with
// their companions, publics by segment and the list of public debug types.

#include <cstdio>
#include <cstring>

#include "classic_link_names.h"
#include "cpp_unit_names.h"
#include "diagnostics.h"
#include "export_sections.h"
#include "omf_data.h"
#include "omf_module_state.h"
#include "omf_records.h"
#include "options.h"
#include "symbol.h"
#include "type_records.h"
#include "unit.h"

namespace omf {

namespace {

constexpr std::int32_t kExternalsFlushAt = 765;
constexpr std::int32_t kPublicTypesFlushAt = 763;
constexpr std::uint8_t kExportAll = 0x10;
constexpr std::uint8_t kSecondFlagsPublicBase = 0x04;

bool IsSysInit(const UnitRecord* unit) { return unit->unitSym && std::strcmp(unit->unitSym->name, "SysInit") == 0; }

// The name buffer as one EXTDEF (or a 0xFB list of the subtype) when it holds anything.
std::int32_t FlushNames(std::FILE* stream, int subtype = -1) {
    if (nameBufferLength == 0) return 0;
    RecordBody body;
    body.Raw(nameBuffer, static_cast<std::size_t>(nameBufferLength));
    nameBufferLength = 0;
    if (subtype < 0) return WriteRecord(stream, kEXTDEF, body);
    return WriteOwnComment(stream, static_cast<std::uint8_t>(subtype), body);
}

std::int32_t AddName(std::FILE* stream, const char* name, std::int32_t flushAt, int subtype, const void* tail,
                     std::int32_t tailLength) {
    std::int32_t size = 0;
    if (nameBufferLength >= flushAt) size += FlushNames(stream, subtype);
    std::size_t n = std::strlen(name);
    if (n > 255) n = 255;
    nameBuffer[nameBufferLength++] = static_cast<std::uint8_t>(n);
    std::memcpy(nameBuffer + nameBufferLength, name, n);
    nameBufferLength += static_cast<std::int32_t>(n);
    if (tailLength > 0) std::memcpy(nameBuffer + nameBufferLength, tail, static_cast<std::size_t>(tailLength));
    nameBufferLength += tailLength;
    return size;
}

std::int32_t AddExternal(std::FILE* stream, Symbol* s, const char* name) {
    static const std::uint8_t typeIndex = 0;
    std::int32_t size = AddName(stream, name, kExternalsFlushAt, -1, &typeIndex, 1);
    SetObjAddress(s, ++moduleState.externalCount);
    return size;
}

bool IsTypeOwnSymbol(const Symbol* s) { return s->type && s->type->typeSym == s; }

// The symbol's local name, or null when it goes by its link name.
const char* LocalName(Symbol* s, std::uint32_t n) {
    static char text[600];
    bool isPublic = (s->flags & kPublic) != 0;
    if (isPublic && !(s->name[0] >= '0' && s->name[0] <= '9')) return nullptr;
    if (!isPublic && (s->extraFlags & kSecondFlagsPublicBase)) return nullptr;
    const char* ns = NamespaceWithDelim(moduleState.unit, "@");
    if (isPublic)
        std::snprintf(text, sizeof text, "@%s@_%s", ns, s->name);
    else
        std::snprintf(text, sizeof text, "@%s@_%ld", ns, static_cast<long>(kVirtualSegment + n));
    return text;
}

std::int32_t WriteObjCommunal(std::FILE* stream, const ModuleBlock& block, std::uint32_t n) {
    Symbol* s = block.symbol;
    const char* exported = ExportNameOf(s);
    const char* local = exported ? nullptr : LocalName(s, n);
    char name[600];
    std::snprintf(name, sizeof name, "%s", local ? local : LinkName(s, static_cast<std::int8_t>(s->kind)));
    std::uint8_t dataType = s->kind == kSymTypedConst ? 2 : 1;
    std::int32_t size = WriteComDef(stream, name, dataType, CommunalLength(block));
    UnitRecord* unit = moduleState.unit;
    bool tableOrType = s->kind == kSymClassVmt || s->kind == kSymType;
    if (exported)
        size += WriteExpDef(stream, exported, name, tableOrType, s->kind == kSymClassVmt ? 88 : 4);
    else if (!local && (compOptions.objOutput & kExportAll) && !IsSysInit(unit))
        size += WriteExpDef(stream, name, "", tableOrType, s->kind == kSymClassVmt ? 88 : 4);
    if (!local && tableOrType && (s->flags & kPublic)) size += WriteOwnValue(stream, n, 4);
    if (s->kind == kSymResString) {
        // The text has a communal of its own after the string's.
        char textName[600];
        std::snprintf(textName, sizeof textName, "@%s@_%d", NamespaceWithDelim(moduleState.unit, "@"),
                      static_cast<int>(kVirtualSegment + n + 1));
        size += WriteComDef(stream, textName, 1, static_cast<std::uint32_t>(ResourceStringText(s).size() + 1));
        size += WriteOwnTextCommunal(stream, kVirtualSegment + n + 1);
    }
    return size;
}

// An imported symbol's index, and for data of another package the comment that says how it is
// reached: 4 for class tables and type information, 1 for the rest.
std::int32_t AddImported(std::FILE* stream, Symbol* s) {
    std::int32_t size = AddExternal(stream, s, LinkName(s, static_cast<std::int8_t>(s->kind)));
    bool data = s->kind == kSymVar || s->kind == kSymClassVarStorage || s->kind == kSymClassVmt ||
                s->kind == kSymTypedConst || s->kind == kSymType || s->kind == kSymResString;
    if (data && (s->flags & kPackageData)) {
        size += FlushNames(stream);
        bool table = s->kind == kSymClassVmt || s->kind == kSymType;
        size += WriteOwnValue(stream, static_cast<std::uint32_t>(ObjAddress(s)), table ? 4 : 1);
    }
    return size;
}

}  // namespace

const char* ExportNameOf(const Symbol* symbol) {
    for (const ExportEntry* e = moduleState.unit->exports; e; e = e->next)
        if (e->symbol == symbol) return e->name;
    return nullptr;
}

// A resource string holds its module's instance and its text's address.
std::uint32_t CommunalLength(const ModuleBlock& block) { return block.symbol->kind == kSymResString ? 8 : block.size; }

std::int32_t WriteObjExternals(std::FILE* stream) {
    ModuleState& m = moduleState;
    UnitRecord* unit = m.unit;
    std::int32_t size = 0;
    nameBufferLength = 0;
    if (m.debug) size += WriteExternalDebugTypes(stream, m.debugInfo);
    // Communals.
    for (const ModuleBlock& block : m.list) {
        Symbol* s = block.symbol;
        if (!block.hasBytes || IsObjExternal(s) || ObjAddress(s) >= 0) continue;
        std::uint32_t n = ++m.externalCount;
        SetObjAddress(s, -static_cast<std::int64_t>(kVirtualSegment + n));
        if (s->kind == kSymResString) ++m.externalCount;
        size += WriteObjCommunal(stream, block, n);
    }
    // What the used units give this one.
    for (Symbol* imp = unit->unitSyms; imp; imp = imp->next) {
        for (Symbol* s = imp->symLink; s; s = s->next) {
            if (!IsNeeded(s) || ObjAddress(s) > 0) continue;
            size += AddImported(stream, s);
        }
    }
    size += FlushNames(stream);
    // The DLL imports, by their names; a delayed import is said so, except the last of its
    // library, which stands for the library's own descriptor.
    for (Symbol* lib = unit->libraries; lib; lib = lib->next)
        for (Symbol* e = lib->symLink; e; e = e->next)
            if (IsNeeded(e)) size += AddExternal(stream, e, e->name);
    size += FlushNames(stream);
    for (Symbol* lib = unit->delayedLibraries; lib; lib = lib->next)
        for (Symbol* e = lib->symLink; e && e->next; e = e->next) {
            if (!IsNeeded(e)) continue;
            size += AddExternal(stream, e, e->name);
            size += FlushNames(stream);
            size += WriteOwnValue(stream, static_cast<std::uint32_t>(ObjAddress(e)), 8);
        }
    // External routines of the unit itself.
    for (int bucket = 0; bucket < 256; ++bucket)
        for (Symbol* s = unit->symTab[bucket]; s; s = s->hashNext)
            if (s->kind == kSymExternalProc && ObjAddress(s) <= 0)
                size += AddExternal(stream, s, LinkName(s, static_cast<std::int8_t>(s->kind)));
    // Whatever else a fixup reaches outside the module gets its index too.
    for (Symbol* s : moduleState.fixupTargets)
        if (IsObjExternal(s) && IsNeeded(s) && ObjAddress(s) <= 0)
            size += AddExternal(stream, s, LinkName(s, static_cast<std::int8_t>(s->kind)));
    size += FlushNames(stream);
    return size;
}

std::int32_t WriteObjPublics(std::FILE* stream) {
    ModuleState& m = moduleState;
    UnitRecord* unit = m.unit;
    std::int32_t size = 0;
    for (const ModuleBlock& block : m.list) {
        Symbol* s = block.symbol;
        if (s->level != 0 || ObjAddress(s) < 0 || (s->flags & (kNeeded | kPublic)) != (kNeeded | kPublic)) continue;
        if (s->kind == kSymExternalProc) continue;
        if (s->kind == kSymType && !IsTypeOwnSymbol(s)) continue;
        std::uint32_t group, segment;
        switch (s->kind) {
            case kSymVar:
            case kSymClassVarStorage:
                group = kGroupDGroup;
                segment = kSegBss;
                break;
            case kSymTypedConst:
                group = kGroupDGroup;
                segment = kSegData;
                break;
            case kSymThreadVar:
                group = 0;
                segment = kSegTls;
                break;
            case kSymClassVmt:
            case kSymProc:
            case kSymType:
            case kSymStringPool:
            // A resource string lands in _TEXT only after E2241; the module is still written whole.
            case kSymResString:
                group = 0;
                segment = kSegText;
                break;
            default: InternalError("W", kWPublicKind);
        }
        const char* name = LinkName(s, static_cast<std::int8_t>(s->kind));
        char copy[classic::kLinkNameBufferSize];
        std::snprintf(copy, sizeof copy, "%s", name);
        size += WritePubDef(stream, group, segment, copy, static_cast<std::uint32_t>(ObjAddress(s)));
        if (libraryMode && stream && libraryPublicSink) libraryPublicSink(copy);
        bool tableOrType = s->kind == kSymClassVmt || s->kind == kSymType;
        std::uint32_t value = s->kind == kSymClassVmt ? 88 : 4;
        if (const char* exported = ExportNameOf(s))
            size += WriteExpDef(stream, exported, copy, tableOrType, value);
        else if ((compOptions.objOutput & kExportAll) && !IsSysInit(unit))
            size += WriteExpDef(stream, copy, "", tableOrType, value);
    }
    if (m.debug) size += WritePublicDebugTypes(stream, m.debugInfo);
    return size;
}

// The link names of other units' debug types.
std::int32_t WriteExternalDebugTypes(std::FILE* stream, const DebugObjectInfo& info) {
    std::int32_t size = 0;
    nameBufferLength = 0;
    // A class or an interface stands in the table twice, for its reference and for itself.
    const std::vector<TypeRecord*>& types = info.externalTypes;
    for (std::size_t i = 0; i < types.size(); ++i) {
        TypeRecord* type = types[i];
        bool twoSlots = type && (type->form == kFormClass || type->form == kFormInterface);
        if (twoSlots && i + 1 < types.size() && types[i + 1] == type) ++i;
        if (!type || !type->typeSym) continue;
        const std::int8_t kinds[3] = {classic::kTypeDescriptorName, classic::kTypeDescriptorPointer,
                                      classic::kTypeDescriptorReference};
        for (int k = 0; k < 3; ++k) {
            if (k == 1 && !twoSlots) continue;
            size += AddName(stream, LinkName(type->typeSym, kinds[k]), kExternalsFlushAt, kOwnExternalDebugTypes,
                            nullptr, 0);
        }
    }
    return size + FlushNames(stream, kOwnExternalDebugTypes);
}

// The unit's own debug types under their link names.
std::int32_t WritePublicDebugTypes(std::FILE* stream, const DebugObjectInfo& info) {
    std::int32_t size = 0;
    nameBufferLength = 0;
    for (std::size_t i = 0; i < info.publicTypes.size(); ++i) {
        TypeRecord* type = info.publicTypes[i];
        if (!type || !type->typeSym) continue;
        std::uint32_t index = type->debugIndex;
        std::uint32_t values[3] = {index, index, index - 1};
        bool twoSlots = type->form == kFormClass || type->form == kFormInterface;
        if (twoSlots) values[0] = index + 1;
        size += AddName(stream, LinkName(type->typeSym, classic::kTypeDescriptorName), kPublicTypesFlushAt,
                        kOwnPublicDebugTypes, &values[0], 4);
        if (twoSlots)
            size += AddName(stream, LinkName(type->typeSym, classic::kTypeDescriptorPointer), kPublicTypesFlushAt,
                            kOwnPublicDebugTypes, &values[1], 4);
        size += AddName(stream, LinkName(type->typeSym, classic::kTypeDescriptorReference), kPublicTypesFlushAt,
                        kOwnPublicDebugTypes, &values[2], 4);
    }
    return size + FlushNames(stream, kOwnPublicDebugTypes);
}

}  // namespace omf
