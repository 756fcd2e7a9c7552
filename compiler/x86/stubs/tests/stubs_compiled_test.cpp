// Through whole compiles from the library's start: a unit's import, delay-load and abstract stubs
// and a package's body, information getter and entries in their x86 forms as the unit's tables
// hold them; the tail's delay-load helper as SysInit
// offers it, or the compile's end without one; and a unit written into a package, whose stubs
// the package writer chooses by code size, getting each x86 form through its hooks.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "code_gen_hooks.h"
#include "compile_fixture.h"
#include "fixups.h"
#include "memory.h"
#include "options.h"
#include "package_import_stubs.h"
#include "symbol.h"
#include "symbol_table.h"
#include "type_records.h"
#include "unit.h"
#include "unit_blocks.h"
#include "unit_emission.h"

namespace x86_stubs_compiled {

const char kSystem[] = "unit System; interface type TObject = class end; implementation end.";
const char kSysInit[] = "unit SysInit; interface implementation end.";
const char kStubbed[] =
    "unit U;\n"
    "interface\n"
    "type TA = class procedure Run; virtual; abstract; end;\n"
    "procedure Ext; external 'lib.dll';\n"
    "procedure Late; external 'lib.dll' delayed;\n"
    "procedure Own;\n"
    "implementation\n"
    "procedure Own; begin end;\n"
    "end.\n";

// A fixup inside a block: its offset from the block's start, its kind and its target's name.
struct InBlock {
    std::int32_t offset;
    int kind;
    std::string target;
    bool operator==(const InBlock&) const = default;
};
void PrintTo(const InBlock& f, std::ostream* os) { *os << f.offset << " k" << f.kind << " " << f.target; }

class X86StubsCompiledTest : public CompileTest {
protected:
    void SetUp() override {
        CompileTest::SetUp();
        InitCodeGen();
        Source("System", kSystem);
        Source("SysInit", kSysInit);
    }
    // The fixups of a block but its own start.
    static std::vector<InBlock> FixupsOf(const UnitRecord* unit, const Block& b) {
        std::vector<InBlock> in;
        for (const UnitFix& f : Fixups(unit))
            if (f.kind > fixReserved && f.offset >= b.offset && f.offset < b.offset + b.size)
                in.push_back({f.offset - b.offset, f.kind, f.target ? f.target->name : "-"});
        return in;
    }
    // The symbol a block starts.
    static Symbol* SymbolOf(const UnitRecord* unit, const Block& b) {
        for (const UnitFix& f : Fixups(unit))
            if (f.kind == fixBlockStart && f.offset == b.offset && f.target && b.name == f.target->name)
                return const_cast<Symbol*>(f.target);
        return nullptr;
    }
    struct Row {
        const char* block;
        Bytes code;
        std::vector<InBlock> fixups;
    };
    static void Expect(const UnitRecord* unit, const std::vector<Row>& rows) {
        std::vector<Block> blocks = Blocks(unit);
        std::string all;
        for (const Block& b : blocks) all += b.name + " ";
        for (const Row& row : rows) {
            const Block* b = Named(blocks, row.block);
            ASSERT_NE(b, nullptr) << row.block << " among " << all;
            EXPECT_EQ(b->section, ".text") << row.block;
            EXPECT_EQ(CodeOf(unit, *b), row.code) << row.block;
            EXPECT_EQ(FixupsOf(unit, *b), row.fixups) << row.block;
            Symbol* s = SymbolOf(unit, *b);
            ASSERT_NE(s, nullptr) << row.block;
            ASSERT_NE(s->type, nullptr) << row.block;
            EXPECT_EQ(s->type->size, static_cast<std::int32_t>(row.code.size())) << row.block << ": its type's size";
        }
    }
};

const Bytes kTail = {0x68, 0, 0, 0, 0, 0xE8, 0, 0, 0, 0, 0x59, 0x5A, 0x87, 0x04, 0x24, 0xC3};

TEST_F(X86StubsCompiledTest, AUnitsImportDelayLoadAndAbstractStubs) {
    Source("U", kStubbed);
    UnitRecord* unit = Compile("U");
    ASSERT_NE(unit, nullptr) << ::testing::PrintToString(Messages());
    Expect(unit, {
                     {"Ext", {0xFF, 0x25, 0, 0, 0, 0}, {{2, fixAbs32, "Ext"}}},
                     {"Late", {0xFF, 0x25, 0, 0, 0, 0, 0x90, 0x90}, {{2, fixAbs32, "Late"}}},
                     // The entry pushes the routine's slot and goes to its library's tail.
                     {"$thunk_Late",
                      {0x50, 0x52, 0x51, 0x68, 0, 0, 0, 0, 0xE9, 0, 0, 0, 0},
                      {{4, fixAbs32, "Late"}, {9, fixRel32, "lib.dll"}}},
                     {"lib.dll", kTail, {{1, fixAbs32, "lib.dll"}, {6, fixRel32, "@DelayLoadHelper2"}}},
                     {"TA.Run", {0xE9, 0, 0, 0, 0}, {{1, fixRel32, "@AbstractError"}}},
                 });
}

// Without "@DelayLoadHelper2" the tail calls "@DelayLoadHelper"; with neither the compile ends.
TEST_F(X86StubsCompiledTest, TheTailCallsTheDelayLoadHelperSysInitHas) {
    host.Add("SysInit.pas", "unit SysInit; interface var _DelayLoadHelper: Byte; implementation end.");
    Source("U", kStubbed);
    UnitRecord* unit = Compile("U");
    ASSERT_NE(unit, nullptr) << ::testing::PrintToString(Messages());
    Expect(unit, {{"lib.dll", kTail, {{1, fixAbs32, "lib.dll"}, {6, fixRel32, "@DelayLoadHelper"}}}});
}

TEST_F(X86StubsCompiledTest, WithoutADelayLoadHelperTheCompileEnds) {
    host.Add("SysInit.pas", "unit SysInit; interface implementation end.");
    Source("U", kStubbed);
    EXPECT_EQ(Compile("U"), nullptr);
    std::vector<std::string> messages = Messages();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back(), "E2158 SysInit unit out of date or corrupted: missing '_DelayLoadHelper2'");
}

// The body jumps to "@initpkg"; the getter answers the table in EAX, each entry hands it to the
// SysInit routine of its own name.
TEST_F(X86StubsCompiledTest, APackagesBodyInformationGetterAndEntries) {
    Source("U", kStubbed);
    Source("Pk", "package Pk; contains U; end.");
    UnitRecord* pk = Compile("Pk");
    ASSERT_NE(pk, nullptr) << ::testing::PrintToString(Messages());
    std::vector<Block> blocks = Blocks(pk);
    const Block* body = Named(blocks, pk->unitSym->name);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(CodeOf(pk, *body), (Bytes{0xE9, 0, 0, 0, 0}));
    EXPECT_EQ(FixupsOf(pk, *body), (std::vector<InBlock>{{1, fixRel32, "@InitPkg"}}));
    const Block* getter = Named(blocks, "@GetPackageInfoTable");
    ASSERT_NE(getter, nullptr);
    EXPECT_EQ(CodeOf(pk, *getter), (Bytes{0xB8, 0, 0, 0, 0, 0xC3}));
    std::vector<InBlock> fixups = FixupsOf(pk, *getter);
    ASSERT_EQ(fixups.size(), 1u);
    EXPECT_EQ(fixups[0].offset, 1);
    EXPECT_EQ(fixups[0].kind, fixAbs32);
    std::string table = fixups[0].target;
    for (const char* name : {"@PackageLoad", "@PackageUnload"}) {
        const Block* b = Named(blocks, name);
        ASSERT_NE(b, nullptr) << name;
        EXPECT_EQ(CodeOf(pk, *b), (Bytes{0xB8, 0, 0, 0, 0, 0xE8, 0, 0, 0, 0, 0xC3})) << name;
        EXPECT_EQ(FixupsOf(pk, *b), (std::vector<InBlock>{{1, fixAbs32, table}, {6, fixRel32, name}})) << name;
    }
}

// The package writer lays out the stubs of a unit it writes into a package, each by the code size
// of the routine: every form comes out as the x86 build makes it.
TEST_F(X86StubsCompiledTest, AUnitWrittenIntoAPackageGetsEachStubForm) {
    Source("U", kStubbed);
    UnitRecord* unit = Compile("U");
    ASSERT_NE(unit, nullptr) << ::testing::PrintToString(Messages());
    auto pk = std::make_unique<UnitRecord>();
    HZDesc* savedZone = unitZone;
    UnitRecord* savedUnit = symtabState.curUnit;
    unitZone = unit->zone;
    symtabState.curUnit = unit;
    pk->unitSym = NewSymbol(kSymUnit, nullptr, ".Pk");
    StartPackageUnit();
    int rc = Protected([&] { MakeImportStubs(pk.get(), unit); });
    PreparePackageUnit(unit);
    unitZone = savedZone;
    symtabState.curUnit = savedUnit;
    ASSERT_EQ(rc, 0) << ::testing::PrintToString(Messages());
    Expect(unit, {
                     {"Ext", {0xFF, 0x25, 0, 0, 0, 0}, {{2, fixAbs32, "Ext"}}},
                     {"Late", {0xFF, 0x25, 0, 0, 0, 0, 0x90, 0x90}, {{2, fixAbs32, "Late"}}},
                     {"$thunk_Late",
                      {0x50, 0x52, 0x51, 0x68, 0, 0, 0, 0, 0xE9, 0, 0, 0, 0},
                      {{4, fixAbs32, "Late"}, {9, fixRel32, "lib.dll"}}},
                     {"lib.dll", kTail, {{1, fixAbs32, "lib.dll"}, {6, fixRel32, "@DelayLoadHelper2"}}},
                 });
    // The unit's own routine is reached through the package's library.
    std::vector<Block> blocks = Blocks(unit);
    const Block* own = Named(blocks, "Own");
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(CodeOf(unit, *own), (Bytes{0xFF, 0x25, 0, 0, 0, 0}));
    std::vector<InBlock> fixups = FixupsOf(unit, *own);
    ASSERT_EQ(fixups.size(), 1u);
    EXPECT_EQ(fixups[0].offset, 2);
    EXPECT_EQ(fixups[0].kind, fixAbs32);
}

}  // namespace x86_stubs_compiled
