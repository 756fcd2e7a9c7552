// Which symbols a package exports, which references are package data imports, and the exported
// names of symbols.

#include <gtest/gtest.h>

#include <string>

#include "link_names.h"
#include "lookup_services.h"
#include "name_hash.h"
#include "options.h"
#include "package_exports.h"
#include "string_buffers.h"
#include "symbol.h"
#include "type_records.h"
#include "unit.h"
#include "unit_aliases.h"
#include "unit_fixture.h"

namespace {

// Checks three questions about hand-made symbols: whether a package exports one, whether a
// reference to one is a package data import, and what name it is exported under. Sym builds each
// symbol from just the fields the tests vary, and the tables pair those fields with the expected
// answer. The answers also depend on global state, namely the code flags, the SysInit unit, the
// unit aliases and the mangler hook, which the tests set and TearDown puts back.
class PackageExportsTest : public UnitsTest {
protected:
    // These globals outlive a test, and sysinitUnit would still point at a unit made for the
    // finished one, so they are reset before the base fixture is torn down.
    void TearDown() override {
        packageExportServices = {};
        sysinitUnit = nullptr;
        compOptions.codeFlags = defOptions.codeFlags;
        ClrUnitAliases();
        UnitsTest::TearDown();
    }
    // The hash is set from the name here because a test uses it as the index when entering the
    // symbol in a unit's table.
    static Symbol* Sym(std::uint8_t kind, std::int8_t level, std::uint8_t flags, std::uint8_t memberFlags,
                       const char* name = "S") {
        Symbol* s = NewSymbol(kind, nullptr, name);
        s->hash = HashName(name);
        s->level = level;
        s->flags = flags;
        s->memberFlags = memberFlags;
        return s;
    }
    // The text is copied out by its length before the buffer is freed, so the result does not
    // depend on a terminator.
    static std::string Exported(UnitRecord* unit, Symbol* sym) {
        StrBuf sb;
        StrBufInit(&sb, &MemAllocator);
        VersionNameSB(&sb, unit, sym);
        std::string out(sb.data, static_cast<std::size_t>(StrBufLength(&sb)));
        StrBufFree(&sb);
        return out;
    }
};

// A nested symbol (level 1) counts with no flags at all. At level 0 the listed data kinds need
// kMemberValueIsSymRef, which does not help a threadvar or a plain constant, while a routine
// counts only when its interface flag is clear.
TEST_F(PackageExportsTest, PackageExportsAreNestedSymbolsPackageDataAndRoutinesOutsideTheInterface) {
    MakeUnit("U", kSymUnit);
    struct Case {
        std::uint8_t kind;
        std::int8_t level;
        std::uint8_t flags;
        std::uint8_t memberFlags;
        int expected;
    } cases[] = {
        {kSymConst, 1, 0, 0, 1},
        {kSymVar, 0, 0, kMemberValueIsSymRef, 1},
        {kSymAbsolute, 0, kSymFlagInterface, kMemberValueIsSymRef, 1},
        {kSymClassVmt, 0, 0, kMemberValueIsSymRef, 1},
        {kSymType, 0, 0, kMemberValueIsSymRef, 1},
        {kSymResString, 0, 0, kMemberValueIsSymRef, 1},
        {kSymThreadVar, 0, kSymFlagInterface, kMemberValueIsSymRef, 0},
        {kSymVar, 0, 0, 0, 0},
        {kSymProc, 0, 0, 0, 1},
        {kSymConstructor, 0, 0, 0, 1},
        {kSymProc, 0, kSymFlagInterface, 0, 0},
        {kSymConst, 0, 0, kMemberValueIsSymRef, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.kind) << " level " << int(c.level) << " flags " << int(c.flags)
                                        << " member " << int(c.memberFlags));
        EXPECT_EQ(IsPackageExport(Sym(c.kind, c.level, c.flags, c.memberFlags)), c.expected);
    }
}

// Among negative levels the expected answer follows the low bit: -1 and -3 have it set and give 1,
// -2 has it clear and gives 0. At level 0 a variable with kMemberValueIsSymRef counts without
// position-independent code, whereas interface data counts only with it.
TEST_F(PackageExportsTest, PackageDataImportsAreImportEntriesFlaggedDataAndInterfaceDataUnderPic) {
    UnitRecord* sysinit = MakeUnit("SysInit", kSymUnit);
    Symbol* fromSysInit = Sym(kSymVar, 0, kSymFlagInterface, 0, "TlsIndex");
    // Entered under its hash so a lookup in SysInit can find it. It is interface data tested with
    // position-independent code, yet the expected answer is 0 because it belongs to SysInit.
    sysinit->symTab[fromSysInit->hash] = fromSysInit;
    sysinitUnit = sysinit;
    MakeUnit("U", kSymUnit);
    struct Case {
        Symbol* sym;
        bool pic;
        int expected;
    } cases[] = {
        {Sym(kSymVar, -1, 0, 0), false, 1},
        {Sym(kSymProc, -3, 0, 0), false, 1},
        {Sym(kSymVar, -2, 0, 0), false, 0},
        {Sym(kSymVar, 0, 0, kMemberValueIsSymRef), false, 1},
        {Sym(kSymProc, 0, 0, kMemberValueIsSymRef), false, 0},
        {Sym(kSymVar, 1, 0, kMemberValueIsSymRef), false, 0},
        {Sym(kSymTypedConst, 0, kSymFlagInterface, 0), false, 0},
        {Sym(kSymTypedConst, 0, kSymFlagInterface, 0), true, 1},
        {Sym(kSymVar, 0, 0, 0), true, 0},
        {Sym(kSymProc, 0, kSymFlagInterface, 0), true, 0},
        {fromSysInit, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sym->name << " kind " << int(c.sym->kind) << " level " << int(c.sym->level)
                                        << " pic " << c.pic);
        // Replaces the whole flag word, so no case inherits a setting from the one before.
        compOptions.codeFlags = c.pic ? kCodePositionIndependent : 0;
        EXPECT_EQ(PackageDataImportTest(c.sym), c.expected);
    }
    // A null symbol must stop with an error, which Protected reports as nonzero, instead of
    // yielding an answer.
    EXPECT_NE(Protected([] { PackageDataImportTest(nullptr); }), 0);
}

TEST_F(PackageExportsTest, ExportedNamesAreMangledUnderTheUnitAliasWhateverTheirLength) {
    packageExportServices.mangleName = MangleExportName;
    UnitRecord* unit = MakeUnit("Old", kSymUnit);
    std::string longName(600, 'n');
    struct Case {
        const char* name;
        std::uint32_t version;
        const char* spelled;  // the symbol's name afterwards
    } cases[] = {
        {"REGISTER", kRegisterProcVersion, "Register"},
        {"register", kRegisterProcVersion, "Register"},
        {"REGISTER", 0x1234, "REGISTER"},
        {"Registers", kRegisterProcVersion, "Registers"},
        {longName.c_str(), 0, longName.c_str()},
    };
    // The unit is named Old, so a mangled name containing New shows that the alias was applied.
    ASSERT_EQ(EnterUnitAliases("Old=New"), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Symbol* sym = Sym(kSymProc, 0, kSymFlagInterface, 0, c.name);
        // A procedure type without parameters gives the Ev ending expected below.
        sym->type = NewProcedureType();
        sym->version = c.version;
        std::string spelled = c.spelled;
        // For REGISTER with the matching version the result is _ZN3New8RegisterEv: 3 is the length
        // of New and 8 that of Register. The 600-character name must come through whole, with 600
        // as its length.
        EXPECT_EQ(Exported(unit, sym), "_ZN3New" + std::to_string(spelled.size()) + spelled + "Ev");
        // Exporting respells the symbol itself, but only when both the whole name and the version
        // match: REGISTER with version 0x1234 and Registers with the matching version stay as they
        // were.
        EXPECT_STREQ(sym->name, c.spelled);
    }
    // Clearing the services leaves no mangler, and the name then comes out bare, with neither unit
    // nor alias, although the alias is still entered.
    packageExportServices = {};
    EXPECT_EQ(Exported(unit, Sym(kSymVar, 0, 0, 0, "Plain")), "Plain") << "without a mangler: the symbol's name";
}

}  // namespace
