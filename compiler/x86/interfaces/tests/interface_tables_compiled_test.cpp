// Through whole compiles: a class implementing interfaces gets its interface table in the code
// section, laid out as the run time reads it: a 0xCC byte, the adjustors, padding, the method
// tables, the entry count the virtual method table points at, the 28-byte entries and the type
// references; delegated entries get a getter and no adjustors, sharing entries one method table,
// and a generic class an empty table.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "attributes.h"
#include "interface_entries.h"
#include "interface_tables_fixture.h"

namespace {

using namespace interface_tables;

std::string Hex(const Bytes& b, std::size_t from, std::size_t to) {
    std::string s;
    char buf[4];
    for (std::size_t i = from; i < to && i < b.size(); ++i) {
        std::snprintf(buf, sizeof buf, s.empty() ? "%02X" : " %02X", b[i]);
        s += buf;
    }
    return s;
}

constexpr std::int32_t kEntryBytes = 28;

const char kSixMethods[] =
    "unit U; interface\n"
    "type\n"
    "  IBase = interface ['{00112233-4455-6677-8899-AABBCCDDEEFF}'] procedure A; procedure B; procedure C; end;\n"
    "  IFoo = interface(IBase) ['{10203040-5060-7080-90A0-B0C0D0E0F001}'] procedure D; procedure E; procedure F; "
    "end;\n"
    "  TC = class(TObject, IFoo)\n    FX: Integer;\n"
    "    procedure A; procedure B; procedure C; procedure D; procedure E; procedure F;\n"
    "  end;\n"
    "implementation\n"
    "procedure TC.A; begin end; procedure TC.B; begin end; procedure TC.C; begin end;\n"
    "procedure TC.D; begin end; procedure TC.E; begin end; procedure TC.F; begin end;\n"
    "end.";

TEST_F(InterfaceTablesTest, OneSixMethodInterfaceGetsThunksPaddingOneMethodTableAndOneEntry) {
    Source("U", kSixMethods);
    UnitRecord* unit = Compile("U");
    ASSERT_NE(unit, nullptr) << ::testing::PrintToString(Messages());
    ASSERT_TRUE(tables.count("TC"));
    const Table& t = tables["TC"];
    TypeRecord* cls = Own(unit, "TC")->type;
    std::int32_t a = InterfaceSlotOffsetOf(cls->st.interfaces);
    ASSERT_GT(a, 0);
    ASSERT_LT(a, 128);
    ASSERT_FALSE(t.code.empty());
    EXPECT_EQ(t.code[0], 0xCC);
    // Six register-convention static thunks of 8 bytes: ADD EAX, -a; JMP method. The interface's own
    // methods first, then its ancestor's.
    const char* const order[] = {"D", "E", "F", "A", "B", "C"};
    char add[32];
    std::snprintf(add, sizeof add, "83 C0 %02X E9", static_cast<unsigned>(static_cast<std::uint8_t>(-a)));
    for (int i = 0; i < 6; ++i) {
        std::int32_t at = 1 + 8 * i;
        EXPECT_EQ(Hex(t.code, static_cast<std::size_t>(at), static_cast<std::size_t>(at + 4)), add) << order[i];
        const BodyFix* f = FixAt(t, at + 4);
        ASSERT_NE(f, nullptr) << order[i];
        EXPECT_EQ(f->kind, 5);
        EXPECT_STREQ(f->target->name, order[i]);
    }
    // Padding to 52, then one pointer per method slot, each against the table at its thunk.
    EXPECT_EQ(Hex(t.code, 49, 52), "CC CC CC");
    std::map<std::string, int> slots = SlotsOf(Own(unit, "IFoo")->type);
    ASSERT_EQ(slots.size(), 6u);
    for (int i = 0; i < 6; ++i) {
        std::int32_t at = 52 + 4 * slots[order[i]];
        const BodyFix* f = FixAt(t, at);
        ASSERT_NE(f, nullptr) << order[i];
        EXPECT_EQ(f->kind, 4);
        EXPECT_EQ(f->target, t.symbol);
        EXPECT_EQ(Dword(t.code, at), static_cast<std::uint32_t>(1 + 8 * i)) << order[i];
    }
    // The entry count where the returned offset points, one entry, one type reference.
    ASSERT_EQ(t.offset, 76);
    EXPECT_EQ(Dword(t.code, 76), 1u);
    EXPECT_EQ(Hex(t.code, 80, 96), "40 30 20 10 60 50 80 70 90 A0 B0 C0 D0 E0 F0 01");
    const BodyFix* vtable = FixAt(t, 96);
    ASSERT_NE(vtable, nullptr);
    EXPECT_EQ(vtable->target, t.symbol);
    EXPECT_EQ(Dword(t.code, 96), 52u);
    EXPECT_EQ(Dword(t.code, 100), static_cast<std::uint32_t>(a));
    EXPECT_EQ(Dword(t.code, 104), 0u) << "no getter";
    EXPECT_EQ(t.code.size(), 112u);
    EXPECT_EQ(t.symbol->type->size, 112);
}

TEST_F(InterfaceTablesTest, DelegatedEntriesGetAGetterAndNoMethodTableClassDelegatesGetThunks) {
    Source("U",
           "unit U; interface\n"
           "type\n"
           "  IBar = interface procedure G(X: Integer); end;\n"
           "  TImpl = class(TObject) procedure G(X: Integer); end;\n"
           "  TD = class(TObject, IBar)\n"
           "    FBar: IBar;\n"
           "    property Bar: IBar read FBar implements IBar;\n"
           "  end;\n"
           "  TE = class(TObject, IBar)\n"
           "    FImpl: TImpl;\n"
           "    property Impl: TImpl read FImpl implements IBar;\n"
           "  end;\n"
           "  TF = class(TObject, IBar)\n"
           "    FPad: Integer;\n"
           "    function GetImpl: TImpl;\n"
           "    property Impl: TImpl read GetImpl implements IBar;\n"
           "  end;\n"
           "implementation\n"
           "procedure TImpl.G(X: Integer); begin end;\n"
           "function TF.GetImpl: TImpl; begin Result := nil; end;\n"
           "end.");
    UnitRecord* unit = Compile("U");
    ASSERT_NE(unit, nullptr) << ::testing::PrintToString(Messages());
    ASSERT_TRUE(tables.count("TD") && tables.count("TE") && tables.count("TF"));

    // Interface-typed: CC and padding only, then the entry with a nil method table and the
    // field's getter slot.
    const Table& d = tables["TD"];
    ASSERT_EQ(d.offset, 4);
    EXPECT_EQ(Hex(d.code, 0, 4), "CC CC CC CC");
    EXPECT_EQ(Dword(d.code, 4), 1u);
    EXPECT_EQ(FixAt(d, 4 + 4 + 16), nullptr);
    EXPECT_EQ(Dword(d.code, 4 + 4 + 16), 0u);
    Symbol* field = Own(unit, "TD")->type->st.members;
    while (field && std::strcmp(field->name, "FBar") != 0) field = field->next;
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(Dword(d.code, 4 + 4 + 24), 0xFF000000u | static_cast<std::uint32_t>(field->value));
    EXPECT_EQ(d.code.size(), static_cast<std::size_t>(4 + 4 + kEntryBytes + 4));

    // Class-typed through a field: one MOV turns the interface into the delegate.
    const Table& e = tables["TE"];
    TypeRecord* te = Own(unit, "TE")->type;
    std::int32_t a = InterfaceSlotOffsetOf(te->st.interfaces);
    Symbol* implField = te->st.members;
    while (implField && std::strcmp(implField->name, "FImpl") != 0) implField = implField->next;
    ASSERT_NE(implField, nullptr);
    char mov[32];
    std::snprintf(mov, sizeof mov, "8B 40 %02X E9",
                  static_cast<unsigned>(static_cast<std::uint8_t>(static_cast<std::int32_t>(implField->value) - a)));
    EXPECT_EQ(Hex(e.code, 1, 5), mov);
    ASSERT_NE(FixAt(e, 5), nullptr);
    EXPECT_STREQ(FixAt(e, 5)->target->name, "G");

    // Class-typed through a getter: Self adjusted, the argument registers kept around its call.
    const Table& f = tables["TF"];
    std::int32_t af = InterfaceSlotOffsetOf(Own(unit, "TF")->type->st.interfaces);
    char start[32];
    std::snprintf(start, sizeof start, "83 C0 %02X 51 52 E8", static_cast<unsigned>(static_cast<std::uint8_t>(-af)));
    EXPECT_EQ(Hex(f.code, 1, 7), start);
    ASSERT_NE(FixAt(f, 7), nullptr);
    EXPECT_STREQ(FixAt(f, 7)->target->name, "GetImpl");
    EXPECT_EQ(Hex(f.code, 11, 14), "5A 59 E9");
    ASSERT_NE(FixAt(f, 14), nullptr);
    EXPECT_STREQ(FixAt(f, 14)->target->name, "G");
}

TEST_F(InterfaceTablesTest, EntriesSharingAMethodTablePointAtTheSameOne) {
    static bool shared = false;
    shared = false;
    Source("U",
           "unit U; interface\n"
           "type\n"
           "  IOne = interface procedure P; end;\n"
           "  ITwo = interface procedure P; end;\n"
           "  TS = class(TObject, IOne, ITwo) FX: Integer; procedure P; end;\n"
           "implementation\n"
           "procedure TS.P; begin end;\n"
           "end.");
    // The second entry takes the first one's method table, as a unit image may record it.
    beforeTable = [](TypeRecord* cls) {
        InterfaceEntry* first = cls->st.interfaces;
        if (first && first->next) {
            first->next->resolvedThrough = first;
            shared = true;
        }
    };
    UnitRecord* unit = Compile("U");
    beforeTable = nullptr;
    ASSERT_NE(unit, nullptr) << ::testing::PrintToString(Messages());
    ASSERT_TRUE(shared);
    const Table& t = tables["TS"];
    // CC, one thunk of 8 bytes, padding to 12, one one-slot table, count at 16.
    ASSERT_EQ(t.offset, 16);
    EXPECT_EQ(Dword(t.code, 16), 2u);
    std::int32_t first = 16 + 4 + 16;
    std::int32_t second = first + kEntryBytes;
    ASSERT_NE(FixAt(t, first), nullptr);
    ASSERT_NE(FixAt(t, second), nullptr);
    EXPECT_EQ(Dword(t.code, first), 12u);
    EXPECT_EQ(Dword(t.code, second), 12u);
    EXPECT_NE(Dword(t.code, first + 4), Dword(t.code, second + 4)) << "each keeps its own instance offset";
    EXPECT_EQ(t.code.size(), static_cast<std::size_t>(16 + 4 + 2 * kEntryBytes + 2 * 4));
}

TEST_F(InterfaceTablesTest, AGenericClassGetsAnEmptyTableSymbol) {
    Source("U",
           "unit U; interface\n"
           "type\n"
           "  IBar = interface procedure G; end;\n"
           "  TG<T> = class(TObject, IBar) procedure G; end;\n"
           "implementation\n"
           "procedure TG<T>.G; begin end;\n"
           "end.");
    UnitRecord* unit = Compile("U");
    ASSERT_NE(unit, nullptr) << ::testing::PrintToString(Messages());
    const Table* generic = nullptr;
    for (const auto& [name, t] : tables)
        if (name.rfind("TG", 0) == 0) generic = &t;
    ASSERT_NE(generic, nullptr);
    ASSERT_NE(generic->symbol, nullptr);
    EXPECT_TRUE(generic->code.empty());
    EXPECT_EQ(generic->symbol->type->size, 0);
    EXPECT_NE(GetContainerType(generic->symbol), nullptr);
}

}  // namespace
