// Line translation over a unit's correspondence table: indices inside the main file, inside an
// include stretch and after it, and indices no stretch covers.

#include <cstring>

#include "compile_context.h"
#include "dependency_files.h"
#include "line_translation.h"
#include "memory.h"
#include "unit.h"
#include "unit_code_tables.h"
#include "unit_fixture.h"

namespace {

class LineTranslationTest : public UnitsTest {
protected:
    void SetUp() override {
        UnitsTest::SetUp();
        unit = MakeUnit("U");
        ASSERT_EQ(AttachDepFile(kDepSource, 1, "U.pas"), 0);
        ASSERT_EQ(AttachDepFile(kDepInclude, 1, "defs.inc"), 1);
        // Three lines of U.pas, the four lines of defs.inc included there, then U.pas again from
        // its fourth line: each stretch names its first line, as the scanner writes it.
        static constexpr CorrespondenceRecord kStretches[] = {{1, 3, 0}, {1, 4, 1}, {4, 5, 0}};
        auto* table = static_cast<CorrespondenceRecord*>(HZAllocAlignedZ(unit->zone, sizeof kStretches));
        std::memcpy(table, kStretches, sizeof kStretches);
        unit->emitted[kEmitCorrespondence] = EmittedTable{table, static_cast<std::int32_t>(sizeof kStretches)};
    }
    UnitRecord* unit = nullptr;
};

TEST_F(LineTranslationTest, IndicesMapToTheirFileAndLine) {
    struct Case {
        std::int32_t index;
        std::int32_t line;
        const char* file;
    };
    static constexpr Case kCases[] = {
        {1, 1, "U.pas"},  {3, 3, "U.pas"}, {4, 1, "defs.inc"}, {7, 4, "defs.inc"}, {8, 4, "U.pas"},
        {12, 8, "U.pas"}, {13, -1, "???"}, {1000, -1, "???"},  {0, -1, "???"},     {-5, -1, "???"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.index);
        const char* file = nullptr;
        EXPECT_EQ(TranslateLine(unit, c.index, &file), c.line);
        ASSERT_NE(file, nullptr);
        EXPECT_STREQ(file, c.file);
    }
}

TEST_F(LineTranslationTest, TheFileIndexIsLeftAloneForAnIndexPastTheTable) {
    std::int32_t fileIndex = 77;
    EXPECT_EQ(TranslateLineWithIndex(unit, 5, &fileIndex), 2);
    EXPECT_EQ(fileIndex, 1);
    fileIndex = 77;
    EXPECT_EQ(TranslateLineWithIndex(unit, 13, &fileIndex), -1);
    EXPECT_EQ(fileIndex, 77);
}

TEST_F(LineTranslationTest, AUnitWithoutATableHasNoLines) {
    unit->emitted[kEmitCorrespondence] = EmittedTable{};
    const char* file = nullptr;
    EXPECT_EQ(TranslateLine(unit, 1, &file), -1);
    EXPECT_STREQ(file, "???");
}

// While the unit is compiled its table is the one its emission fills: the copy saved in its
// context while another unit is current, the live one while its own context is.
TEST_F(LineTranslationTest, AUnitBeingCompiledTranslatesThroughItsEmissionState) {
    EmittedTable stored = unit->emitted[kEmitCorrespondence];
    unit->emitted[kEmitCorrespondence] = EmittedTable{};
    InitializeCompileEngine();
    CompileContext* own = NewCompileContext(nullptr, false);
    SetCompileContextUnit(own, unit);
    CompileContext* other = NewCompileContext(nullptr, false);
    own->hasOwnState = other->hasOwnState = 1;
    OutTab& live = own->saved.objOut.tabs[kTabStretches];
    StartTab(&live, 256);
    std::memcpy(TabAlloc(&live, stored.length), stored.data, static_cast<std::size_t>(stored.length));
    SwitchCompileContext(other);
    const char* file = nullptr;
    EXPECT_EQ(TranslateLine(unit, 5, &file), 2);
    EXPECT_STREQ(file, "defs.inc");
    SwitchCompileContext(own);
    EXPECT_EQ(TranslateLine(unit, 5, &file), 2) << "the live state once its context is current";
    EXPECT_STREQ(file, "defs.inc");
    SwitchCompileContext(nullptr);
    DisposeCompileEngine();
}

}  // namespace
