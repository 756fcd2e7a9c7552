// A class's interface table in the code section: a 0xCC byte, the adjustors of the entries with
// method tables of their own, padding to the pointer alignment, those method tables, then the
// entry count the virtual method table points at, the 28-byte entries the run time searches by
// GUID, and one type reference per entry.

#include <cstring>
#include <vector>

#include "attributes.h"
#include "class_type_records.h"
#include "code_emitters.h"
#include "emission_buffer.h"
#include "fixups.h"
#include "generic_instances.h"
#include "member_correspondence.h"
#include "helper_types.h"
#include "interface_entries.h"
#include "interface_method_checks.h"
#include "interfaces.h"
#include "line_numbers.h"
#include "link_symbols.h"
#include "managed_types.h"
#include "object_sections.h"
#include "property_descriptor.h"
#include "scanner_state.h"
#include "section_services.h"
#include "symbol.h"
#include "type_info_output.h"
#include "type_records.h"
#include "vmt_members.h"

namespace x86 {

namespace {

constexpr std::uint8_t kTableFixAbs = 4;
constexpr std::int32_t kPointerBytes = 4;
constexpr std::int32_t kNoTable = -1;

TypeRecord* InterfaceLevel(TypeRecord* t) {
    if (t && t->form == kFormInstantiated && t->gen.genericType) return t->gen.genericType;
    return t;
}

// Delegated to an interface-typed property: no adjustors, no method table, a getter.
bool IsDelegated(const InterfaceEntry* e) {
    if (!ImplementsPropertyOf(e)) return false;
    TypeRecord* t = InterfaceLevel(ImplementsPropertyTypeOf(e));
    return t && t->form == kFormInterface;
}

bool IsShared(const InterfaceEntry* e) { return e->resolvedThrough && e->resolvedThrough != e; }

// The last entry of a share chain.
const InterfaceEntry* ChainEnd(const InterfaceEntry* e) {
    for (int guard = 0; IsShared(e) && guard < 1000; ++guard) e = e->resolvedThrough;
    return e;
}

bool HasOwnTable(const InterfaceEntry* e) { return !IsDelegated(e) && !IsShared(e); }

std::int32_t MethodCount(const InterfaceEntry* e) {
    TypeRecord* t = InterfaceLevel(e->interfaceType);
    return t && t->form == kFormInterface ? t->st.virtualCount : 0;
}

void GenGuid(TypeRecord* intf) {
    TypeRecord* concrete = intf;
    if (intf && intf->form == kFormInstantiated) concrete = intf->inst.resolved;
    if (!concrete || concrete->form != kFormInterface) {
        for (int i = 0; i < 4; ++i) GenLong(0);
        return;
    }
    GenBlock(concrete->st.intf.guid, 16);
}

bool IsGenericOrOpenClass(const TypeRecord* type) {
    return (possibleGenericType[type->form] && type->gen.typeParams) || IsOpenInstantiatedType(type);
}

void AppendToScope(Symbol* sym) {
    if (sectionServices.appendUnitRoutine) sectionServices.appendUnitRoutine(sym);
}

}  // namespace

Symbol* MakeInterfaceTable(TypeRecord* classType, std::int32_t* offset) {
    ConsolidateImplementsPropType(classType);
    std::vector<InterfaceEntry*> entries;
    std::int32_t thunkCount = 0;
    for (InterfaceEntry* e = classType->st.interfaces; e; e = e->next) {
        entries.push_back(e);
        if (!IsDelegated(e)) thunkCount += MethodCount(e);
    }
    std::vector<std::int32_t> thunks(static_cast<std::size_t>(thunkCount), 0);
    Symbol* table = NewInterfaceTableSym();
    if (IsGenericOrOpenClass(classType)) {
        SetContainerType(table, classType);
        GenFixStart(table);
        GenFixEnd();
        AppendToScope(table);
        return table;
    }
    GenSegmentStart(table, objOutState.sectionIndex[kStdSectionText],
                    static_cast<std::uint8_t>(table->type->align & 0x0F), 0);
    GenFixStart(table);
    const std::int32_t start = CodeOffset();
    AdjustorStream holder = GenIntfAdjustorStart(table, start);
    GenLineNum(scannerState.line);
    GenByte(0xCC);

    std::size_t next = 0;
    for (InterfaceEntry* e : entries) {
        if (!HasOwnTable(e)) continue;
        std::int32_t count = MethodCount(e);
        MakeAdjustors(holder, e, classType, thunks.data() + next, count);
        next += static_cast<std::size_t>(count);
    }
    while ((CodeOffset() - start) % kPointerBytes) GenByte(0xCC);

    std::vector<std::int32_t> tableAt(entries.size(), kNoTable);
    next = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (!HasOwnTable(entries[i])) continue;
        tableAt[i] = CodeOffset() - start;
        for (std::int32_t m = 0; m < MethodCount(entries[i]); ++m) {
            GenFixup(kTableFixAbs, table);
            GenLong(static_cast<std::uint32_t>(thunks[next++]));
        }
    }

    *offset = CodeOffset() - start;
    GenLong(static_cast<std::uint32_t>(entries.size()));
    for (InterfaceEntry* e : entries) {
        GenGuid(e->interfaceType);
        std::int32_t at = kNoTable;
        if (!IsDelegated(e)) {
            const InterfaceEntry* owner = ChainEnd(e);
            for (std::size_t i = 0; i < entries.size(); ++i)
                if (entries[i] == owner) at = tableAt[i];
        }
        if (at == kNoTable) {
            GenLong(0);
        } else {
            GenFixup(kTableFixAbs, table);
            GenLong(static_cast<std::uint32_t>(at));
        }
        GenLong(static_cast<std::uint32_t>(InterfaceSlotOffsetOf(e)));
        if (Symbol* property = ImplementsPropertyOf(e))
            GenPropSlot(ImplementsReaderOf(classType, property), 0);
        else
            GenLong(0);
    }
    for (InterfaceEntry* e : entries) {
        TypeRecord* intf = e->interfaceType;
        if (intf && intf->typeSym && IsHelperIntfSym(intf->typeSym))
            GenLong(0);
        else
            GenTypeRef(intf);
    }
    GenFixEnd();
    std::int32_t size = GenSegmentEnd();
    GenIntfAdjustorEnd(holder);
    SetTypeSize(table->type, size);
    AppendToScope(table);
    return table;
}

void InstallInterfaceTables() {
    interfaceTableServices.genIntfAdjustor = GenIntfAdjustor;
    interfaceTableServices.makeInterfaceTable = MakeInterfaceTable;
}

}  // namespace x86
