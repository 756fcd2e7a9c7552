#pragma once
// Whole compiles through the code generator's start with each class's interface table kept by
// the class's name as the table builder leaves it in the unit's code: its bytes from the block's
// start, its fixups and the offset the virtual method table points at. A test may write further
// adjustors of its own choosing into a block of their own while the unit's code is open.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "compile_fixture.h"
#include "compiled_bodies_fixture.h"
#include "emission_buffer.h"
#include "fixups.h"
#include "interface_tables.h"
#include "interfaces.h"
#include "link_symbols.h"
#include "section_services.h"
#include "symbol.h"
#include "type_records.h"

namespace interface_tables {

using compiled_bodies::BodyFix;
using compiled_bodies::Bytes;

struct Table {
    Symbol* symbol = nullptr;
    std::int32_t offset = -1;  // of the entry count
    Bytes code;
    std::vector<BodyFix> fixes;  // offsets from the block's start
};

inline std::map<std::string, Table> tables;
// Called after the table of the named class: writes adjustors into the block that becomes
// tables["<class>+"].
inline std::map<std::string, std::function<void(TypeRecord*, const AdjustorStream&)>> extraBlocks;
// Called before the table of every class is built.
inline std::function<void(TypeRecord*)> beforeTable;
inline Symbol* (*libraryMakeInterfaceTable)(TypeRecord*, std::int32_t*) = nullptr;

inline void Capture(Table& t, std::int32_t start, std::int32_t firstFix) {
    const std::uint8_t* base = objOutState.tabs[kTabCode].base;
    t.code = Bytes(base + start, base + CodeOffset());
    t.fixes.clear();
    std::vector<std::int32_t> at = compiled_bodies::FixupOffsets();
    for (std::int32_t i = firstFix; i < FixupCount(); ++i)
        if (FixupKindOf(Fixups()[i].deltaAndKind) > fixReserved)
            t.fixes.push_back(
                {at[static_cast<std::size_t>(i)] - start, FixupKindOf(Fixups()[i].deltaAndKind), Fixups()[i].target});
}

inline Symbol* CapturingMakeInterfaceTable(TypeRecord* cls, std::int32_t* offset) {
    if (beforeTable) beforeTable(cls);
    std::int32_t start = CodeOffset();
    std::int32_t firstFix = FixupCount();
    Symbol* sym = libraryMakeInterfaceTable(cls, offset);
    std::string name = cls->typeSym ? cls->typeSym->name : "";
    Table& t = tables[name];
    t.symbol = sym;
    t.offset = *offset;
    Capture(t, start, firstFix);
    auto extra = extraBlocks.find(name);
    if (extra != extraBlocks.end()) {
        Symbol* block = NewInterfaceTableSym();
        GenSegmentStart(block, objOutState.sectionIndex[kStdSectionText], 0, 0);
        GenFixStart(block);
        std::int32_t blockStart = CodeOffset();
        std::int32_t blockFix = FixupCount();
        AdjustorStream holder = x86::GenIntfAdjustorStart(block, blockStart);
        extra->second(cls, holder);
        Table& e = tables[name + "+"];
        e.symbol = block;
        Capture(e, blockStart, blockFix);
        GenFixEnd();
        SetTypeSize(block->type, GenSegmentEnd());
        if (sectionServices.appendUnitRoutine) sectionServices.appendUnitRoutine(block);
    }
    return sym;
}

// The run-time helpers the adjustors call, beside the bodies' ones.
#define QX_TEST_ADJUSTOR_HELPERS(part) part(_FindDynaInst) part(_CallDynaInst)

class InterfaceTablesTest : public compiled_bodies::CompiledBodiesTest {
protected:
    void SetUp() override {
        CompiledBodiesTest::SetUp();
        Source("System",
               "unit System; interface type TObject = class end; IInterface = interface end; "
               "HRESULT = Integer; var IsConsole: Boolean; " QX_TEST_HELPER_DECLARATIONS QX_TEST_ADJUSTOR_HELPERS(
                   QX_TEST_HELPER_DECLARATION) "implementation " QX_TEST_HELPER_BODIES
                   QX_TEST_ADJUSTOR_HELPERS(QX_TEST_HELPER_BODY) "end.");
        tables.clear();
        extraBlocks.clear();
        libraryMakeInterfaceTable = interfaceTableServices.makeInterfaceTable;
        if (libraryMakeInterfaceTable) interfaceTableServices.makeInterfaceTable = CapturingMakeInterfaceTable;
    }
    void TearDown() override {
        interfaceTableServices.makeInterfaceTable = libraryMakeInterfaceTable;
        extraBlocks.clear();
        beforeTable = nullptr;
        CompiledBodiesTest::TearDown();
    }
};

inline std::uint32_t Dword(const Bytes& b, std::int32_t at) {
    if (at < 0 || static_cast<std::size_t>(at) + 4 > b.size()) return 0xDEADBEEF;
    auto i = static_cast<std::size_t>(at);
    return static_cast<std::uint32_t>(b[i] | (b[i + 1] << 8) | (b[i + 2] << 16)) |
           (static_cast<std::uint32_t>(b[i + 3]) << 24);
}

// The fixup at the offset, or null.
inline const BodyFix* FixAt(const Table& t, std::int32_t offset) {
    for (const BodyFix& f : t.fixes)
        if (f.offset == offset) return &f;
    return nullptr;
}

// The interface's methods by name: their slots.
inline std::map<std::string, int> SlotsOf(TypeRecord* intf) {
    std::map<std::string, int> slots;
    for (TypeRecord* t = intf; t && t->form == kFormInterface; t = t->st.ancestor)
        for (Symbol* m = t->st.members; m; m = m->next)
            if (m->kind == kSymMethod) slots[m->name] = m->slot;
    return slots;
}

}  // namespace interface_tables
