// Import linking over whole compiles: compiled units loaded and linked by version, recompiled when
// an interface they use changed, linked without compiling, unlinked when a used unit goes, and
// imported versions read again.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "compile_context.h"
#include "import_links.h"
#include "link_fixture.h"
#include "name_hash.h"
#include "options.h"
#include "symbol.h"
#include "unit.h"
#include "unit_freeing.h"
#include "unit_list.h"
#include "unit_symbols.h"
#include "unit_use.h"

namespace {

constexpr std::uint32_t kStamp = 0x5A5A5A5A;
constexpr std::uint32_t kLinkTestCompleted = 0x80000000u;

class ImportLinkTest : public LinkTest {
protected:
    // P uses B, whose implementation calls A's F: all compiled, unit files written, units freed.
    void CompileChainOnce() {
        // B's interface uses A, but F is called only in B's implementation; the unit file of B
        // therefore holds an import of A.F with the version F had at this first compile, which is
        // 1.
        UnitSources();
        UnitSource("A", "unit A; interface function F: Integer; implementation "
                        "function F: Integer; begin Result := 1; end; end.");
        UnitSource("B", "unit B; interface uses A; function G: Integer; implementation "
                        "function G: Integer; begin Result := F + 1; end; end.");
        Source("P", "program P; uses B; var I: Integer; begin I := G; end.");
        ASSERT_EQ(CompileMain("P"), 0) << ::testing::PrintToString(Messages());
        ASSERT_TRUE(Messages().empty()) << ::testing::PrintToString(Messages());
        // Both unit files must exist, or the next compile would build A and B for lack of them and
        // prove nothing about versions.
        ASSERT_EQ(host.files.count(InUnitDir("A.xqu")), 1u);
        ASSERT_EQ(host.files.count(InUnitDir("B.xqu")), 1u);
    }
    // Drops the compiled units from memory but leaves host.files alone, so the next CompileMain
    // has to load the unit files. The progress is cleared so that WasCompiled speaks of the second
    // compile only.
    void Forget() {
        ReleaseCompiledUnits();
        host.progress.clear();
        host.calls.clear();
        host.messages.clear();
    }
};

TEST_F(ImportLinkTest, AUserOfAChangedInterfaceIsCompiledAgainAndAChangedImplementationIsNot) {
    struct Case {
        const char* what;
        // The version A.F gets in the second compile. B recorded 1, so 1 still matches and B is
        // just loaded, while 2 differs and B must be compiled again.
        std::uint32_t newVersionOfF;
        bool bCompiled;
    } cases[] = {
        {"A's implementation changed", 1, false},
        {"A's interface changed", 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NextCase(false);
        CompileChainOnce();
        Forget();
        // Has to come after the first compile: set earlier, the new version would already be in
        // B's unit file and there would be no mismatch.
        versions["A.F"] = c.newVersionOfF;
        // A is compiled again in both cases because its source is newer than its unit file; the
        // cases differ only in the version its F then has.
        host.stamps[InUnitDir("A.pas")] = kStamp + 10;  // newer than A.xqu
        ASSERT_EQ(CompileMain("P"), 0) << ::testing::PrintToString(Messages());
        EXPECT_TRUE(Messages().empty()) << ::testing::PrintToString(Messages());
        EXPECT_TRUE(WasCompiled("A.pas"));
        EXPECT_FALSE(WasCompiled("System.pas"));
        EXPECT_EQ(WasCompiled("B.pas"), c.bCompiled);
        UnitRecord* a = Listed("A");
        UnitRecord* b = Listed("B");
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->state, 8);
        // State 8 is reached by loading and linking as well as by compiling, so the flag is what
        // tells the two apart.
        EXPECT_EQ((b->flags & kLinkTestCompleted) != 0, c.bCompiled);
        // B's import of F stands for the F of the A in memory, with its version.
        Symbol* f = Imported(ImportEntry(b, "A"), "F");
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->version, c.newVersionOfF);
        EXPECT_EQ(UnitOfUnitSym(ImportEntry(b, "A")), a);
    }
}

TEST_F(ImportLinkTest, AMismatchIsFatalWhenTheLinkFlagsSaySoAndElseLeavesTheEntryToRelink) {
    CompileChainOnce();
    UnitRecord* a = Listed("A");
    UnitRecord* b = Listed("B");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Any version other than the recorded 1 would do; it is changed in memory only, and B's import
    // still asks for 1.
    Own(a, "F")->version = 7;
    for (int flags : {0, static_cast<int>(kLinkMismatchIsFatal)}) {
        SCOPED_TRACE(flags);
        host.messages.clear();
        // Each round begins by taking B back to the loaded state, since the link under test needs
        // imports that are not bound yet.
        UnlinkImportsFromUnit(b, a);
        ASSERT_EQ(b->state, kUnitStateLoaded);
        bool linked = true;
        int rc = Protected([&] { linked = LinkImports(b, flags); });
        if (flags) {
            EXPECT_EQ(rc, 1);
            EXPECT_EQ(Messages(),
                      std::vector<std::string>{"F2051 Unit B was compiled with a different version of A.F"});
            // The fatal error left LinkImports midway, so the engine's stack and the compile
            // records are emptied by hand before the last link below.
            ClearCXStack();
            CleanupCompStack();
        } else {
            // Without the flag a mismatch is no failure: the call returns true and prints nothing.
            // It shows only in the entry, which has no unit and carries the relink flag, and in B,
            // which stays loaded instead of reaching 8.
            EXPECT_EQ(rc, 0);
            EXPECT_TRUE(linked);
            EXPECT_TRUE(Messages().empty()) << ::testing::PrintToString(Messages());
            Symbol* entry = ImportEntry(b, "A");
            EXPECT_EQ(UnitOfUnitSym(entry), nullptr);
            EXPECT_TRUE(entry->flags & kUnitImportRelink);
            EXPECT_EQ(b->state, kUnitStateLoaded);
        }
    }
    // With the version the import recorded, the same link binds.
    Own(a, "F")->version = 1;
    // The flag is given again to show that it does no harm when versions agree: B binds to A and
    // reaches state 8.
    EXPECT_EQ(Protected([&] { EXPECT_TRUE(LinkImports(b, kLinkMismatchIsFatal)); }), 0);
    EXPECT_EQ(UnitOfUnitSym(ImportEntry(b, "A")), a);
    EXPECT_EQ(b->state, 8);
}

}  // namespace
