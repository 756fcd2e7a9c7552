// The interface-table pieces the method resolution supplies, at the end of a compiled unit whose
// class implements an interface and the interface that one inherits from: the table's symbol, and
// the adjustors, each at its method's slot, reaching the implementing methods.

#include <gmock/gmock.h>

#include <cstdint>
#include <string>
#include <vector>

#include "code_emitters.h"
#include "diagnostics.h"
#include "emission_buffer.h"
#include "interface_entries.h"
#include "interface_tables.h"
#include "symbol.h"
#include "target_pointer.h"
#include "type_info_fixture.h"
#include "type_records.h"

namespace {

class InterfaceTables : public TypeInfoCompileTest {
protected:
    void TearDown() override {
        interfaceTableServices = saved;
        TypeInfoCompileTest::TearDown();
    }
    InterfaceTableServices saved = interfaceTableServices;
};

// What the adjustor writer was asked for, one line per adjustor.
std::vector<std::string> adjustors;

std::int32_t NoteAdjustor(const AdjustorStream*, TypeRecord* classType, TypeRecord* interfaceType,
                          std::int32_t instanceOffset, Symbol* method, Symbol* property) {
    adjustors.push_back(std::string(interfaceType->typeSym->name) + "." + method->name + " in " +
                        classType->typeSym->name + " at " + std::to_string(instanceOffset) +
                        (property ? std::string(" through ") + property->name : ""));
    for (int i = 0; i < 5; ++i) GenByte(0x90);
    return 0;
}

const char kTypes[] =
    "IFoo = interface\n  procedure Bar(A: Integer);\nend;\n"
    "IFoo2 = interface(IFoo)\n  procedure Qux;\nend;\n"
    "TC = class(TObject, IFoo2)\n  procedure Bar(A: Integer);\n  procedure Qux;\nend;";
const char kBodies[] = "procedure TC.Bar(A: Integer); begin end;\nprocedure TC.Qux; begin end;";

TEST_F(InterfaceTables, EachMethodOfTheInterfaceAndItsAncestorsGetsOneAdjustorAtItsSlot) {
    adjustors.clear();
    interfaceTableServices.genIntfAdjustor = NoteAdjustor;
    static std::vector<std::int32_t> offsets;
    static std::vector<std::int32_t> slots;
    static std::int32_t instanceOffset = -1;
    static std::string raised;
    offsets.assign(4, 0);
    slots.clear();
    raised.clear();
    AtEndOfU([](UnitRecord* unit) {
        TypeRecord* cls = Own(unit, "TC")->type;
        InterfaceEntry* entry = cls->st.interfaces;
        instanceOffset = InterfaceSlotOffsetOf(entry);
        // The adjustors are written and taken back: the unit keeps no block of this table.
        std::int32_t start = CodeOffset();
        AdjustorStream stream{NewInterfaceTableSym(), start};
        GenByte(0xCC);
        MakeAdjustors(stream, entry, cls, offsets.data(), static_cast<std::int32_t>(offsets.size()));
        for (Symbol* m = Own(unit, "IFoo2")->type->st.members; m; m = m->next)
            if (m->kind == kSymMethod) slots.push_back(m->slot);
        for (Symbol* m = Own(unit, "IFoo")->type->st.members; m; m = m->next)
            if (m->kind == kSymMethod) slots.push_back(m->slot);
        OutTab& code = objOutState.tabs[kTabCode];
        code.fill = code.base + start;
    });
    UnitRecord* unit = CompileTypes(kTypes, kBodies);
    ASSERT_NE(unit, nullptr) << testing::PrintToString(Messages());
    // A second round finds the first slot it comes to taken.
    void (*savedTrap)(const char*, int) = internalErrorTrap;
    internalErrorTrap = [](const char* tag, int number) { raised = tag + std::to_string(number); };
    int trapped = Protected([&] {
        TypeRecord* cls = Own(unit, "TC")->type;
        MakeAdjustors(AdjustorStream{nullptr, 0}, cls->st.interfaces, cls, offsets.data(),
                      static_cast<std::int32_t>(offsets.size()));
    });
    internalErrorTrap = savedTrap;
    EXPECT_NE(trapped, 0);
    std::string at = " in TC at " + std::to_string(instanceOffset);
    EXPECT_THAT(adjustors, testing::ElementsAre("IFoo2.Qux" + at, "IFoo.Bar" + at))
        << "the interface first, then its ancestors";
    ASSERT_EQ(slots.size(), 2u);
    EXPECT_NE(slots[0], slots[1]);
    // Each adjustor starts where the one before ended, after the leading byte of the block.
    EXPECT_EQ(offsets[static_cast<std::size_t>(slots[0])], 1);
    EXPECT_EQ(offsets[static_cast<std::size_t>(slots[1])], 6);
    EXPECT_EQ(raised, "V480");
}

TEST_F(InterfaceTables, TheTableSymbolIsNamelessOutsideEveryScopeWithPointerAlignment) {
    static Symbol* table = nullptr;
    AtEndOfU([](UnitRecord*) { table = NewInterfaceTableSym(); });
    ASSERT_NE(CompileTypes("TC = class end;"), nullptr) << testing::PrintToString(Messages());
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->kind, 26);
    EXPECT_STREQ(table->name, "");
    ASSERT_NE(table->type, nullptr);
    EXPECT_EQ(table->type->size, 0);
    EXPECT_EQ(table->type->align & 0x0F, EncodeAlignCode_Func(kTargetPointerBytes));
}

}  // namespace
