// Bodies reach the temporaries pass through the hook the library's start fills.

#include <gtest/gtest.h>

#include "body_preparation.h"
#include "name_hash.h"
#include "need_words.h"
#include "symbol.h"
#include "temp_fields.h"
#include "temps_fixture.h"
#include "tree_nodes.h"

namespace {

#ifdef QX_TARGET_X86
// Wraps the body hook that the library's start installed and records the need words it leaves on
// nodes of kind 45. The wrapper captures nothing, so the library's hook and the results are kept
// in file-level variables. On X86 the hook must give those nodes their needs; in the other build
// it must leave them at 0.
void (*libraryGenBody)(Node*, Symbol*, std::uint8_t) = nullptr;
std::vector<NeedWord> divisions;

TEST_F(TempsTest, TheLibrarysBodyHookPreparesEveryRoutine) {
    // savedBlocks was copied before the fixture put in its own hook, so it still holds the
    // library's.
    libraryGenBody = savedBlocks.genBody;
    ASSERT_EQ(libraryGenBody, &PrepareRoutineBody);
    divisions.clear();
    blockServices.genBody = [](Node* body, Symbol* routine, std::uint8_t kind) {
        libraryGenBody(body, routine, kind);
        for (Node* n : All(body, 45)) divisions.push_back(NodeTemps(n));
    };
    Source("T",
           "unit T; interface implementation procedure P; var x, y: Integer; begin x := y div 8; end; "
           "procedure Q; var x, y: Integer; begin x := y div 10; end; end.");
    ASSERT_NE(Compile("T"), nullptr);
    ASSERT_EQ(divisions.size(), 2u);
    // The first entry is P's division by 8, a power of two, which must claim neither register; the
    // second is Q's division by 10, which must claim both.
    EXPECT_EQ(divisions[0] & (kNeedEAX | kNeedEDX), 0);
    EXPECT_EQ(divisions[1] & (kNeedEAX | kNeedEDX), kNeedEAX | kNeedEDX);
}
#else
void (*libraryGenBody)(Node*, Symbol*, std::uint8_t) = nullptr;
std::vector<NeedWord> divisions;

TEST_F(TempsTest, TheWin64LibraryLeavesBodiesUnprepared) {
    libraryGenBody = savedBlocks.genBody;
    ASSERT_NE(libraryGenBody, nullptr);
    divisions.clear();
    blockServices.genBody = [](Node* body, Symbol* routine, std::uint8_t kind) {
        libraryGenBody(body, routine, kind);
        for (Node* n : All(body, 45)) divisions.push_back(NodeTemps(n));
    };
    Source("T", "unit T; interface implementation procedure Q; var x, y: Integer; begin x := y div 10; end; end.");
    ASSERT_NE(Compile("T"), nullptr);
    ASSERT_EQ(divisions.size(), 1u);
    // The same division by 10 has no need stored here.
    EXPECT_EQ(divisions[0], 0);
}
#endif

}  // namespace
