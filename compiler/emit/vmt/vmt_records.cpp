// Virtual method tables of classes, class helpers and objects.

#include "vmt_records.h"

#include <algorithm>

#include "attribute_blocks.h"
#include "code_emitters.h"
#include "diagnostics.h"
#include "emission_buffer.h"
#include "fixups.h"
#include "generic_instances.h"
#include "interface_tables.h"
#include "instantiation_entry_points.h"
#include "link_symbols.h"
#include "method_entries.h"
#include "method_binding_kinds.h"
#include "object_sections.h"
#include "options.h"
#include "record_type_records.h"
#include "routine_flags.h"
#include "scanner_state.h"
#include "section_services.h"
#include "symbol.h"
#include "system_imports.h"
#include "type_info_codes.h"
#include "type_info_errors.h"
#include "type_info_output.h"
#include "type_info_predicates.h"
#include "type_method_lists.h"
#include "type_records.h"
#include "vmt_members.h"
#include "unit_symbols.h"
#include "vmt_errors.h"
#include "vmt_requests.h"

namespace {

constexpr std::int32_t kPtr = kTargetPointerBytes;
constexpr std::uint32_t kClassHasInitTable = 0x02;
constexpr std::uint32_t kClassHasAutomation = 0x08;
constexpr std::uint32_t kClassMethodInfo = 0x20;
// The field bits of a visibility mask: one in three, from bit 0.
constexpr std::uint32_t kRttiFieldBits = 0x09249249;

std::uint8_t Visibility(const Symbol* m) { return m->memberFlags & 0x0F; }

Symbol* MethodCode(Symbol* m) {
    if (IsAbstractMethod(m)) return HelperFunction("@AbstractError");
    return ImportSymbolIfExternal(CodeSymbolOf(m));
}

// The VMT symbol's record as it is written: its symbol, the running size and the offsets at
// which its tables begin.
struct VmtWriter {
    Symbol* vmt;
    std::int32_t running;
    std::int32_t start;

    std::int32_t Written() const { return CodeOffset() - start; }
    // A pointer to the next table, whose size the running size then takes.
    void TablePointer(std::int32_t size) {
        GenPointer(AbsPointerFixup(), vmt, running);
        running += size;
    }
};

std::vector<Symbol*> PublishedFields(TypeRecord* type) {
    std::vector<Symbol*> fields;
    for (Symbol* f : MembersInDeclarationOrder(type))
        if (f->kind == kSymField && Visibility(f) == kVisPublished && f->type && f->type->form == kFormClass)
            fields.push_back(f);
    return fields;
}

std::vector<Symbol*> ExtendedFields(TypeRecord* type) {
    std::vector<Symbol*> fields;
    for (Symbol* f : MembersInDeclarationOrder(type))
        if (f->kind == kSymField && IsRttiCandidate(type->st.rttiVisibility & kRttiFieldBits, f)) fields.push_back(f);
    return fields;
}

std::vector<Symbol*> PublishedMethods(TypeRecord* type) {
    bool methodInfo = (type->st.cls.classFlags & kClassMethodInfo) != 0;
    std::vector<Symbol*> methods;
    for (Symbol* m : MembersInDeclarationOrder(type)) {
        if (m->kind != kSymMethod || IsGenericMethod(m) || !HasRegularName(m)) continue;
        std::uint8_t vis = Visibility(m);
        if (vis == kVisPublished || (methodInfo && vis == kVisPublic)) methods.push_back(m);
    }
    return methods;
}

std::vector<Symbol*> DynamicMethods(TypeRecord* type) {
    std::vector<Symbol*> methods;
    for (Symbol* m : MembersInDeclarationOrder(type))
        if (IsVmtMethodMember(m) && (m->flags & kBindDynamic) && !IsGenericMethod(m)) methods.push_back(m);
    return methods;
}

std::int32_t FieldExEntrySize(const Symbol* f) { return kPtr + 5 + ShortStringSize(f->name) + CalcSymAttrSize(f); }

void GenObjectVMT(TypeRecord* type, VmtWriter& w, const std::vector<Symbol*>& slots) {
    GenPointer(AbsPointerFixup(), w.vmt, 3 * kPtr);
    GenIntPtr(type->size);
    GenIntPtr(type->st.cls.vmtOffset);
    for (Symbol* s : slots)
        if (s)
            GenPointer(AbsPointerFixup(), s, 0);
        else
            GenNilPointer();
}

std::int32_t AutomationEntriesSize(const AutomationInfo& info) { return 4 + info.entryCount * (3 * kPtr + 8); }

// The automated members: count, entries, then the parser's names and parameter descriptors, which
// the entries point into.
void GenAutomationEntries(const AutomationInfo& info, VmtWriter& w, std::int32_t tableStart) {
    std::int32_t data = tableStart + AutomationEntriesSize(info);
    GenLong(static_cast<std::uint32_t>(info.entryCount));
    std::int32_t written = 0;
    for (AutomationEntry* e = info.entries; e && written < info.entryCount; e = e->next, ++written) {
        GenLong(static_cast<std::uint32_t>(e->dispId));
        GenPointer(AbsPointerFixup(), w.vmt, data + e->namePos);
        GenLong(e->flags);
        GenPointer(AbsPointerFixup(), w.vmt, data + e->typePos);
        if (e->flags & kAutoEntryVirtual)
            GenIntPtr(static_cast<std::int64_t>(kPtr) * e->member->slot);
        else
            GenPointer(AbsPointerFixup(), ImportSymbolIfExternal(CodeSymbolOf(e->member)), 0);
    }
    if (info.length > 0) GenBlock(info.buffer, info.length);
}

}  // namespace

std::vector<ManagedFieldEntry> ClassDestructibleFields(TypeRecord* type) {
    if (!type || type->form != kFormClass) InternalError(kTiTag, kVmtManagedCountOfNonClass);
    return CollectManagedFields(type);
}

void GenClassDestructibleFields(TypeRecord* type, const std::vector<ManagedFieldEntry>& fields) {
    if (!type || type->form != kFormClass) InternalError(kTiTag, kVmtManagedTableOfNonClass);
    GenByte(kTkRecord);
    GenByte(0);
    GenLong(0);
    GenLong(static_cast<std::uint32_t>(fields.size()));
    for (const ManagedFieldEntry& f : fields) {
        if (f.type)
            GenTypeRef(f.type);
        else
            GenNilPointer();
        GenIntPtr(f.offset);
    }
}

namespace {

void GenClassVMT(TypeRecord* type, Symbol* typeSym, VmtWriter& w, const std::vector<Symbol*>& slots,
                 const AutomationInfo& automation, Symbol* interfaceTable, std::int32_t interfaceTableOffset) {
    bool helper = type->form == kFormHelper;
    std::vector<ManagedFieldEntry> managed;
    if (!helper) managed = ClassDestructibleFields(type);

    std::vector<Symbol*> published = PublishedFields(type);
    std::vector<Symbol*> extended = ExtendedFields(type);
    std::vector<TypeRecord*> fieldClasses;
    std::vector<std::uint16_t> fieldClassIndex;
    for (Symbol* f : published) {
        auto at = std::find(fieldClasses.begin(), fieldClasses.end(), f->type);
        if (at == fieldClasses.end()) at = fieldClasses.insert(fieldClasses.end(), f->type);
        fieldClassIndex.push_back(static_cast<std::uint16_t>(at - fieldClasses.begin()));
    }
    std::int32_t fieldTableSize = 0;
    if (!published.empty() || !extended.empty()) {
        fieldTableSize = kPtr + 4;
        for (Symbol* f : published) fieldTableSize += 6 + ShortStringSize(f->name);
        for (Symbol* f : extended) fieldTableSize += FieldExEntrySize(f);
    }

    std::vector<Symbol*> methods = PublishedMethods(type);
    MethodEntryMode publishedMode =
        (type->st.cls.classFlags & kClassMethodInfo) ? MethodEntryMode::Published : MethodEntryMode::Plain;
    TypeMethodList* list = BuildTypeMethodList(typeSym);
    std::int32_t methodTableSize = 6 + (kPtr + 4) * static_cast<std::int32_t>(list->methods.size());
    for (Symbol* m : methods) methodTableSize += CalcMethodTableEntrySize(m, publishedMode);

    std::vector<Symbol*> dynamic = DynamicMethods(type);
    std::int32_t nameSize = 1 + TypeNameLength(typeSym->name);

    // Header slots.
    GenPointer(AbsPointerFixup(), w.vmt, (11 + kStandardVirtualSlots) * kPtr);
    if (interfaceTable)
        GenPointer(AbsPointerFixup(), interfaceTable, interfaceTableOffset);
    else
        GenNilPointer();
    std::int32_t automationStart = w.running;
    bool automated = automation.entryCount > 0;
    if (automated) {
        type->st.cls.classFlags |= kClassHasAutomation;
        w.TablePointer(AutomationEntriesSize(automation) + automation.length);
    } else {
        GenNilPointer();
    }
    if (!managed.empty()) {
        type->st.cls.classFlags |= kClassHasInitTable;
        w.TablePointer(10 + 2 * kPtr * static_cast<std::int32_t>(managed.size()));
    } else {
        GenNilPointer();
    }
    if (HasTypeInfoRecord(type) || HasRTTI(type))
        GenPointer(AbsPointerFixup(), ImportSymbolIfExternal(typeSym), kPtr);
    else
        GenNilPointer();
    if (fieldTableSize)
        w.TablePointer(fieldTableSize);
    else
        GenNilPointer();
    std::int32_t methodTableStart = w.running;
    w.TablePointer(methodTableSize);
    if (!dynamic.empty())
        w.TablePointer(2 + (kPtr + 2) * static_cast<std::int32_t>(dynamic.size()));
    else
        GenNilPointer();
    w.TablePointer(nameSize);
    GenIntPtr(static_cast<std::int64_t>(type->st.cls.instanceSize) + kPtr);
    if (TypeRecord* parent = AncestorLevel(type->st.ancestor); parent && parent->st.cls.vmtSym)
        GenPointer(AbsPointerFixup(), ImportSymbolIfExternal(parent->st.cls.vmtSym), 0);
    else
        GenNilPointer();

    for (Symbol* s : slots)
        if (s)
            GenPointer(AbsPointerFixup(), s, 0);
        else
            GenNilPointer();

    if (automated) GenAutomationEntries(automation, w, automationStart);
    // Initialisation table.
    if (!managed.empty()) GenClassDestructibleFields(type, managed);
    // Field table.
    if (fieldTableSize) {
        GenWord(static_cast<std::uint16_t>(published.size()));
        if (!fieldClasses.empty())
            w.TablePointer(2 + kPtr * static_cast<std::int32_t>(fieldClasses.size()));
        else
            GenNilPointer();
        for (std::size_t i = 0; i < published.size(); ++i) {
            GenLong(static_cast<std::uint32_t>(published[i]->value));
            GenWord(fieldClassIndex[i]);
            GenShortString(published[i]->name);
        }
        GenWord(static_cast<std::uint16_t>(extended.size()));
        for (Symbol* f : extended) {
            GenByte(SymVisToVisClass(f->memberFlags));
            GenTypeRef(f->type);
            GenLong(static_cast<std::uint32_t>(f->value));
            GenShortString(f->name);
            GenSymAttr(f);
        }
    }
    // Method table: the published entries, then the extended ones pointing at them or at full
    // entries appended after everything else.
    GenWord(static_cast<std::uint16_t>(methods.size()));
    // The entries written with their tails describe their methods fully, so the extended entries
    // can share them.
    struct Remembered {
        Symbol* method;
        std::int32_t at;
    };
    std::vector<Remembered> described;
    std::int32_t entryAt = methodTableStart + 2;
    for (Symbol* m : methods) {
        std::int32_t len = GenMethodTableEntry(m, publishedMode);
        if (len > 0) described.push_back({m, entryAt});
        entryAt += len > 0 ? len : -len;
    }
    GenWord(static_cast<std::uint16_t>(list->methods.size()));
    std::vector<Symbol*> appended;
    std::size_t next = 0;
    // The full entries follow everything else, the field-class table included.
    for (Symbol* m : list->methods) {
        if (next < described.size() && described[next].method == m) {
            GenPointer(AbsPointerFixup(), w.vmt, described[next++].at);
        } else {
            GenPointer(AbsPointerFixup(), w.vmt, w.running);
            w.running += CalcMethodTableEntrySize(m, MethodEntryMode::Appended);
            appended.push_back(m);
        }
        GenWord(CalcMethodFlags(m));
        GenWord(static_cast<std::uint16_t>(m->slot));
    }
    GenWord(static_cast<std::uint16_t>(VirtualMethodCount(type)));
    // Dynamic-method table.
    if (!dynamic.empty()) {
        GenWord(static_cast<std::uint16_t>(dynamic.size()));
        for (Symbol* m : dynamic) GenWord(static_cast<std::uint16_t>(m->slot));
        for (Symbol* m : dynamic) GenPointer(AbsPointerFixup(), MethodCode(m), 0);
    }
    GenTypeNameString(typeSym->name);
    if (fieldTableSize && !fieldClasses.empty()) {
        GenWord(static_cast<std::uint16_t>(fieldClasses.size()));
        for (TypeRecord* c : fieldClasses)
            if (c->st.cls.vmtSym)
                GenPointer(AbsPointerFixup(), ImportSymbolIfExternal(c->st.cls.vmtSym), 0);
            else
                GenNilPointer();
    }
    for (Symbol* m : appended) GenMethodTableEntry(m, MethodEntryMode::Appended);
}

}  // namespace

std::vector<Symbol*> MakeVMT(TypeRecord* type) {
    bool object = type->form == kFormObject;
    std::int32_t base = object ? 0 : kStandardVirtualSlots;
    std::vector<Symbol*> slots(static_cast<std::size_t>(base + VirtualMethodCount(type)));
    for (TypeRecord* t = type; t; t = AncestorLevel(t->st.ancestor)) {
        for (Symbol* m = t->st.members; m; m = m->next) {
            if (!IsVmtMethodMember(m) || (m->flags & kBindKinds) != kBindVirtual || !HasRegularName(m) ||
                IsGenericMethod(m))
                continue;
            std::int32_t at = m->slot + base;
            if (at < 0 || at >= static_cast<std::int32_t>(slots.size()) || slots[static_cast<std::size_t>(at)])
                continue;
            slots[static_cast<std::size_t>(at)] = MethodCode(m);
        }
    }
    return slots;
}

std::uint16_t CalcMethodFlags(const Symbol* method) {
    std::uint32_t routineFlags = method->type ? method->type->proc.routineFlags : 0;
    std::uint16_t flags;
    if (method->kind == kSymConstructor)
        flags = 0 | 4;
    else if (method->kind == kSymDestructor)
        flags = 1 | 4;
    else if (routineFlags & kProcFlagOperator)
        flags = 2 | 4;
    else
        flags = static_cast<std::uint16_t>(
            ((method->memberFlags & kMemberClass) || (routineFlags & kProcFlagClassMethod) ? 1 : 0) |
            ((routineFlags & kProcFlagHasSelf) ? 2 : 0));
    flags |= static_cast<std::uint16_t>((method->flags >> 6) << 3);
    flags |= static_cast<std::uint16_t>(SymVisToVisClass(method->memberFlags) << 5);
    if (routineFlags & kProcFlagAbstract) flags |= 0x80;
    return flags;
}

void EmitVMTCore(VmtRequest* request) {
    if (errStatus != 0 || compOptions.compileMode == kVmtCodeInsightMode || !EmissionOpen()) return;
    TypeRecord* type = request->type;
    Symbol* vmt = type->st.cls.vmtSym;
    if (!vmt) return;
    std::int32_t savedLine = scannerState.line;
    scannerState.line = request->line;
    // The table is one of the symbols the unit generates, in the order it asked for them.
    Symbol* interfaceTable = nullptr;
    std::int32_t interfaceTableOffset = 0;
    if (type->st.interfaces && interfaceTableServices.makeInterfaceTable)
        interfaceTable = interfaceTableServices.makeInterfaceTable(type, &interfaceTableOffset);
    bool generic = request->headerSize == 0;
    if (type->form != kFormObject && !generic) PrepareToAllocParms(type);
    if (sectionServices.appendUnitRoutine) sectionServices.appendUnitRoutine(vmt);
    auto alignCode = static_cast<std::uint8_t>(vmt->type ? vmt->type->align & 0x0F : 0);
    GenSegmentStart(vmt, ReadOnlySectionIndex(), alignCode, 0);
    GenFixStart(vmt);
    VmtWriter w{vmt, request->headerSize, CodeOffset()};
    if (!generic) {
        std::vector<Symbol*> slots = MakeVMT(type);
        if (type->form == kFormObject)
            GenObjectVMT(type, w, slots);
        else
            GenClassVMT(type, type->typeSym, w, slots, request->automation, interfaceTable, interfaceTableOffset);
        if (w.Written() != w.running) InternalError(kVmtTag, kVmtRecordSize);
    }
    GenFixEnd();
    GenSegmentEnd();
    scannerState.line = savedLine;
}
