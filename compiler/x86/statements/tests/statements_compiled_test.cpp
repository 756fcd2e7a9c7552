// Through a whole compile: the front end's while loops reach the code generator with the shapes it
// reads (the condition's wrapper, the ordinal comparison, the assignments just before the loop
// linked as the statements before it), so that the entry test is proved away exactly after an
// assignment that makes the condition true.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "block_services.h"
#include "code_gen_hooks.h"
#include "compile_fixture.h"
#include "conditions.h"
#include "statements.h"
#include "symbol.h"
#include "tree_nodes.h"

namespace {

class StatementsCompiledTest : public CompileTest {};

void (*libraryGenBody)(Node*, Symbol*, std::uint8_t) = nullptr;
struct LoopSeen {
    std::string routine;
    bool simple;
    bool trueAtEntry;
};
std::vector<LoopSeen> loopsSeen;

int RecordWhile(IterateNodeContext*, Node* n, void* routine) {
    if (!IsSymbolLeaf(n) && n->kind == kNodeWhile) {
        Node* cond = n->op1;
        bool simple = x86::IsSimpleOrdTest(cond);
        loopsSeen.push_back(
            {static_cast<Symbol*>(routine)->name, simple, simple && x86::TestTrueAtEntry(cond->op1, n)});
    }
    return 1;
}

TEST_F(StatementsCompiledTest, TheFrontEndsWhileLoopsCarryWhatTheEntryProofReads) {
    InitCodeGen();
    AddRuntimeUnits();
    libraryGenBody = blockServices.genBody;
    ASSERT_NE(libraryGenBody, nullptr);
    loopsSeen.clear();
    blockServices.genBody = [](Node* body, Symbol* routine, std::uint8_t kind) {
        libraryGenBody(body, routine, kind);
        IterateNode(body, RecordWhile, routine);
    };
    Source("W",
           "unit W; interface implementation\n"
           "procedure Started; var i, j: Integer; begin i := 0; j := 5; while i < 10 do ; end;\n"
           "procedure TooFar; var i: Integer; begin i := 20; while i < 10 do ; end;\n"
           "procedure Overwritten; var i: Integer; begin i := 0; i := 20; while i < 10 do ; end;\n"
           "procedure Unknown(i: Integer); begin while i < 10 do ; end;\n"
           "procedure NotSimple(b: Boolean); begin while b do ; end;\n"
           "end.");
    UnitRecord* unit = Compile("W");
    blockServices.genBody = libraryGenBody;
    ASSERT_NE(unit, nullptr);
    const struct {
        const char* routine;
        bool simple;
        bool trueAtEntry;
    } rows[] = {
        {"Started", true, true},  {"TooFar", true, false},     {"Overwritten", true, false},
        {"Unknown", true, false}, {"NotSimple", false, false},
    };
    ASSERT_EQ(loopsSeen.size(), std::size(rows));
    for (std::size_t k = 0; k < std::size(rows); ++k) {
        EXPECT_EQ(loopsSeen[k].routine, rows[k].routine);
        EXPECT_EQ(loopsSeen[k].simple, rows[k].simple) << rows[k].routine;
        EXPECT_EQ(loopsSeen[k].trueAtEntry, rows[k].trueAtEntry) << rows[k].routine;
    }
}

}  // namespace
