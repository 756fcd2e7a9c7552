// Routine bodies: code generation after a body by inlining mode, routine-block records and their
// saved parse state, main blocks with their finalization, class destructors that clean up class
// variables, bodies skipped in code-insight mode, and the declarations of anonymous methods.

#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "attributes.h"
#include "block_fixture.h"
#include "block_services.h"
#include "code_insight.h"
#include "declaration_blocks.h"
#include "diagnostics.h"
#include "host_callbacks.h"
#include "members.h"
#include "name_hash.h"
#include "options.h"
#include "parse_fixture.h"
#include "routine_blocks.h"
#include "routine_bodies.h"
#include "routine_flags.h"
#include "scanner.h"
#include "self_and_result.h"
#include "source_reader.h"
#include "symbol_table.h"
#include "tree_nodes.h"
#include "type_records.h"
#include "unit.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Runs body parsing and the hand-over to code generation with the service hooks replaced by
// recorders, so that a test can check which steps ran and in what order. Some tests call the block
// and post-block functions directly, while others parse a short unit text and look at the block
// trees that were flushed. The current block, root block, error count, compile mode and token are
// globals, so a test that changes one part way through sets it back before it relies on it again.
// The derived fixture near the end turns on code-insight mode and reads its source through the
// host, because the insight point is tied to a file name and line.
class RoutineBodyTest : public BlockTest {
protected:
    void SetUp() override {
        BlockTest::SetUp();
        // The hooks capture nothing and reach the running fixture through `active`. This one hands
        // back the tree it was given, so later steps go on with an unchanged body.
        blockServices.expandInline = [](Node* tree) {
            active->calls.push_back("expand");
            return tree;
        };
        blockServices.genLineNum = [](std::int32_t) { active->calls.push_back("line"); };
        blockServices.recordInlineBody = [](Symbol*, Node*, std::int32_t) { active->calls.push_back("record inline"); };
        blockServices.setProcAlign = [](Symbol*, std::uint32_t) { active->calls.push_back("align"); };
        blockServices.genBody = [](Node*, Symbol*, std::uint8_t) { active->calls.push_back("generate"); };
        blockServices.finalizeAutoInline = [](Symbol*) { active->calls.push_back("finalize auto"); };
        blockServices.recordGenericMethodBody = [](Symbol*, Node*, std::int32_t) {
            active->calls.push_back("record generic");
        };
        blockServices.genEmptyCodeRange = [](Symbol*) { active->calls.push_back("empty range"); };
    }

    // The size starts at a nonzero value so that the generic-body test can see it being cleared to
    // 0.
    Symbol* Routine(std::uint32_t flags = 0) {
        Symbol* r = NewSymbol(kSymProc, NewProcedureType(), "R");
        r->type->proc.routineFlags = flags;
        r->type->size = 8;
        return r;
    }
};

// Mode 0 records an inline body only for a routine with the directive. Mode 1 skips the expansion
// and gives the same steps with or without the directive. Mode 2 records the body either way, and
// adds the final automatic step only when the directive is absent.
TEST_F(RoutineBodyTest, CodeGenerationFollowsTheInliningMode) {
    struct Case {
        std::uint8_t inlineMode;
        bool inlineDirective;
        std::vector<std::string> calls;
    };
    for (const Case& c : {
             Case{0, false, {"expand", "line", "generate"}},
             {0, true, {"expand", "line", "record inline", "align", "generate"}},
             {1, true, {"line", "generate"}},
             {1, false, {"line", "generate"}},
             {2, false, {"expand", "line", "record inline", "align", "generate", "finalize auto"}},
             {2, true, {"expand", "line", "record inline", "align", "generate"}},
         }) {
        // The list grows across calls, so each case has to start from an empty one.
        calls.clear();
        compOptions.inlineMode = c.inlineMode;
        Symbol* r = Routine();
        if (c.inlineDirective) SetSymFlagsEx(r, kSymExInline);
        DoPostBlockCodeGen(r, kSymProc, EmptyStatement(), 0, 3);
        EXPECT_EQ(calls, c.calls) << int(c.inlineMode) << c.inlineDirective;
    }
    // The inline bit of a routine kept for other units counts as the directive.
    calls.clear();
    // The steps match the mode 0 case with the directive except for "line": the last argument is 0
    // here instead of 3, and no line step is expected.
    compOptions.inlineMode = 0;
    DoPostBlockCodeGen(Routine(kProcFlagInlineKept), kSymProc, EmptyStatement(), 0, 0);
    EXPECT_THAT(calls, ElementsAre("expand", "record inline", "align", "generate"));
}

// The fourth argument, 1 here and 0 in the other calls, selects the generic path: the body is
// still expanded, but it is recorded instead of generated, and the routine ends with an empty code
// range and size 0.
TEST_F(RoutineBodyTest, GenericBodiesAreRecordedAndSyntaxChecksGenerateNothing) {
    Symbol* r = Routine();
    DoPostBlockCodeGen(r, kSymProc, EmptyStatement(), 1, 3);
    EXPECT_THAT(calls, ElementsAre("expand", "record generic", "empty range", "align"));
    EXPECT_EQ(r->type->size, 0);
    // In both of these compile modes even the inline expansion is left out, so the list stays
    // empty.
    for (std::uint8_t mode : {1, 3}) {
        calls.clear();
        compOptions.compileMode = mode;
        DoPostBlockCodeGen(Routine(), kSymProc, EmptyStatement(), 0, 3);
        EXPECT_THAT(calls, IsEmpty());
    }
    // Errors stop only the code itself.
    compOptions.compileMode = 0;
    calls.clear();
    // The error count is raised after the mode is back at 0, so the missing "generate" can only
    // come from the error.
    errCnt = 1;
    DoPostBlockCodeGen(Routine(), kSymProc, EmptyStatement(), 0, 3);
    EXPECT_THAT(calls, ElementsAre("expand", "line"));
}

// Sequence numbers follow the order in which blocks are entered, not their depth. If the root has
// n, the first child gets n+1, the second n+2 and the grandchild n+3.
TEST_F(RoutineBodyTest, BlocksFormATreeInSequence) {
    ProcBlock* root = EnterProcBlock(1, 10);
    // Nested bodies are left inside their enclosing routine's scope.
    EnterScope();
    ProcBlock* first = EnterProcBlock(2, 11);
    ASSERT_NE(first, nullptr);
    // Leaving returns the block that was left and makes its parent current, which is why the next
    // block entered becomes a sibling of this one.
    EXPECT_EQ(LeaveProcBlock(), first);
    ProcBlock* second = EnterProcBlock(2, 12);
    ProcBlock* grandchild = EnterProcBlock(3, 13);
    EXPECT_EQ(LeaveProcBlock(), grandchild);
    EXPECT_EQ(LeaveProcBlock(), second);
    ExitScope();
    EXPECT_EQ(currBlock, root);
    EXPECT_EQ(rootBlock, root);
    EXPECT_EQ(root->firstChild, first);
    EXPECT_EQ(first->next, second);
    EXPECT_EQ(second->firstChild, grandchild);
    EXPECT_EQ(grandchild->parent, second);
    // `childTail` is the address of the link where the next child will be stored: the last child's
    // `next`, or the block's own `firstChild` while it has no children. Appending therefore needs
    // no walk and no special case for the first child.
    EXPECT_EQ(root->childTail, &second->next);
    EXPECT_EQ(first->childTail, &first->firstChild);
    EXPECT_EQ(first->sequence, root->sequence + 1);
    EXPECT_EQ(grandchild->sequence, root->sequence + 3);
    EXPECT_EQ(grandchild->level, 3);
    EXPECT_EQ(grandchild->line, 13);
    // Leaving the root at unit level forgets it.
    EXPECT_EQ(LeaveProcBlock(), root);
    EXPECT_EQ(rootBlock, nullptr);
    EXPECT_EQ(currBlock, nullptr);
}

// Round 0 switches to code-insight mode and round 1 raises the error count, each after a root
// already exists. Entering a block then returns null and also drops that root, so a tree begun
// before the change is not kept.
TEST_F(RoutineBodyTest, NoBlocksInCodeInsightOrWithErrors) {
    for (int which : {0, 1}) {
        // Each round starts without blocks, whatever the round before left in these globals.
        rootBlock = currBlock = nullptr;
        ProcBlock* root = EnterProcBlock(1, 1);
        ASSERT_NE(root, nullptr);
        if (which == 0)
            compOptions.compileMode = 3;
        else
            errCnt = 1;
        EXPECT_EQ(EnterProcBlock(2, 2), nullptr);
        EXPECT_EQ(rootBlock, nullptr);
        EXPECT_EQ(LeaveProcBlock(), nullptr);
        // Both causes are undone here, since the next round needs its own root to be created
        // normally.
        compOptions.compileMode = 0;
        errCnt = 0;
    }
}

// No scope is entered between the two blocks, so the inner one is left at unit level while it
// still has a parent. The nonzero value from Protected shows that the parse was broken off.
TEST_F(RoutineBodyTest, LeavingANestedBlockAtUnitLevelOutsideAMainBlockIsAnInternalError) {
    EnterProcBlock(1, 1);
    EnterProcBlock(2, 2);
    EXPECT_NE(Protected([] { LeaveProcBlock(); }), 0);
    EXPECT_THAT(Errors(), ElementsAre("F2084 Internal Error: D4450"));
}

// The first argument of the swap receives the current state and the second supplies the state to
// install; either may be null. The test saves into the block, changes everything, then loads from
// the block.
TEST_F(RoutineBodyTest, ABlockKeepsTheParseStateItsBodyIsGeneratedIn) {
    ProcBlock* block = EnterProcBlock(1, 1);
    Symbol* method = NewSymbol(kSymMethod, nullptr, "M");
    symtabState.curMethod = method;
    tempVarCounter = 7;
    EnterScope();
    Scope* inner = symtabState.curScope;
    SwapProcBlockState(block, nullptr);
    // The scope, method and counter are all changed before the reload, so the checks below cannot
    // pass on values that were simply left in place.
    ExitScope();
    symtabState.curMethod = nullptr;
    tempVarCounter = 0;
    SwapProcBlockState(nullptr, block);
    EXPECT_EQ(symtabState.curScope, inner);
    EXPECT_EQ(decLevel, 1);
    EXPECT_EQ(symtabState.curMethod, method);
    EXPECT_EQ(tempVarCounter, 7);
    // The reload made the inner scope current again, so it has to be left a second time.
    ExitScope();
}

TEST_F(RoutineBodyTest, AMainBlockIsTheRootAndTheFinalizationItsLastChild) {
    // The hook enters a real block while the main block is current, which links it in as a child.
    // It takes the unit's own symbol as its routine, so the child and the root name the same
    // symbol.
    blockServices.makeFinalization = [](int, int) {
        ProcBlock* b = EnterProcBlock(0, 9);
        b->routine = symtabState.curUnit->unitSym;
        b->flags = kBlockFinalization | kBlockAnonConverted;
        LeaveProcBlock();
        return b;
    };
    scannerState.unitKind = tProgram;
    Unit(
        "procedure P; begin end;\n"
        "begin\n"
        "  P;\n"
        "end.");
    EXPECT_THAT(Errors(), IsEmpty());
    // P is flushed as a tree of its own before the main block, so index 1 is the main block, and P
    // does not appear among its children.
    ASSERT_EQ(flushedTrees.size(), 2u);
    const FlushedTree& tree = flushedTrees[1];
    EXPECT_EQ(tree.routine, main->unitSym);
    EXPECT_EQ(tree.kind, kSymUnit);
    EXPECT_EQ(tree.flags, kBlockMain | kBlockAnonConverted);
    EXPECT_THAT(tree.children, ElementsAre(main->unitSym));
    EXPECT_EQ(rootBlock, nullptr);
    EXPECT_EQ(currBlock, nullptr);
    EXPECT_EQ(::token.code, tDot);
}

// The two destructors differ in the class-method flag. Done cleans up the string variable and gets
// a try-finally as its root node, while the instance destructor Free keeps its plain empty body.
TEST_F(RoutineBodyTest, AClassDestructorCleansUpClassVariablesInAFinallyPart) {
    TypeRecord* cls = Class("TC");
    Symbol* name = MakeFieldOrMethodEx(HashName("Name"), "Name", 0);
    name->kind = kSymClassVar;
    name->flags = 0x02;
    name->memberFlags = kVisPublic | kMemberClass;
    name->type = Type("UnicodeString");
    EnterField(cls, name, 1, 0);
    DeclareMethod(cls, "Done@", "", kSymMethod, kProcFlagClassMethod | kProcFlagDestructor);
    DeclareMethod(cls, "Free", "", kSymDestructor, kProcFlagDestructor);
    std::vector<int> kinds;
    // The hook below cannot capture the local vector, so it goes through this static pointer,
    // which is set again on each run.
    static std::vector<int>* seen;
    seen = &kinds;
    blockServices.flushProcBlockTree = [](ProcBlock* root) { seen->push_back(root->tree ? root->tree->kind : -1); };
    // The clean-up statement is the parser's own here, whether or not an earlier test started the
    // library (whose code emission builds the run-time call).
    struct KeepInitializers {
        // The destructor of this guard puts the services back when the test ends, so the null hook
        // set below does not reach later tests.
        TypeInitializerServices saved = typeInitializerServices;
        ~KeepInitializers() { typeInitializerServices = saved; }
    } keep;
    typeInitializerServices.makeInitializeValueNode = nullptr;
    Unit(
        "class destructor TC.Done; begin end;\n"
        "destructor TC.Free; begin end;\n"
        "end.");
    EXPECT_THAT(Errors(), IsEmpty());
    EXPECT_THAT(kinds, ElementsAre(kNodeTryFinally, kNodeEmpty));
}

// The word "end" comes twice after an @ before the real end of the body. Stopping at either would
// leave assembler text to be parsed as Pascal; the empty error list and Q as the second tree show
// that it did not happen.
TEST_F(RoutineBodyTest, AssemblerBodiesEndAtAnEndThatIsNoLabel) {
    blockServices.allocateAsmLocals = [] { active->calls.push_back("asm locals"); };
    Unit(
        "procedure P;\n"
        "asm\n"
        "  jmp @end\n"
        "@end:\n"
        "  ret\n"
        "end;\n"
        "procedure Q; begin end;\n"
        "end.");
    EXPECT_THAT(Errors(), IsEmpty());
    EXPECT_THAT(calls, ElementsAre("asm locals"));
    ASSERT_EQ(flushedTrees.size(), 2u);
    EXPECT_STREQ(flushedTrees[1].routine->name, "Q");
}

// The misplaced word is reported once and parsing goes on: the type section after it is still
// reached, and Protected returns 0.
TEST_F(RoutineBodyTest, AnAnonymousMethodsDeclarationsEndAtItsBegin) {
    EXPECT_EQ(Protected([&] {
                  Open("var X: Integer; const C = 1; implementation label L; type T = Byte; begin");
                  // The declarations get a scope of their own, which is dropped again after the
                  // block.
                  EnterScope();
                  ParseAnonMethBlock();
                  ExitScope();
              }),
              0);
    EXPECT_THAT(Errors(), ElementsAre("E2029 Declaration expected but 'IMPLEMENTATION' found"));
    EXPECT_THAT(calls, ElementsAre("const", "type"));
    EXPECT_EQ(::token.code, tBegin);
}

// Code insight reads sources from files: bodies without the insight point are skipped.
class InsightBodyTest : public RoutineBodyTest {
protected:
    void SetUp() override {
        RoutineBodyTest::SetUp();
        compOptions.compileMode = 3;
    }
    void TearDown() override {
        // The mode is global, so it is set back before the base fixture is torn down.
        compOptions.compileMode = 0;
        RoutineBodyTest::TearDown();
    }
    // The file is opened twice. The first opening gives the scanner's file name, which SetTamblor
    // needs; the second starts again from the top with the insight point already set. Scan then
    // supplies the first token before Block is called.
    void ParseFile(const std::string& text, std::int32_t insightLine) {
        host.Add("insight.pas", text);
        EXPECT_EQ(Protected([&] {
                      ScannerCleanup();
                      OpenSource("insight.pas");
                      SetTamblor(scannerState.fileName, insightLine, 3);
                      ScannerCleanup();
                      OpenSource("insight.pas");
                      Scan();
                      Block(main->unitSym, main, kSymUnit, 0);
                  }),
                  0);
    }
};

TEST_F(InsightBodyTest, OnlyTheBodyHoldingTheInsightPointIsParsed) {
    ParseFile(
        "procedure A;\n"
        "begin\n"
        "  case X of 1: begin Y; end; end;\n"
        "  try Y; finally Z; end;\n"
        "  var R: record A: Integer; case Byte of 0: (B: Integer); end;\n"
        "  F(begin, end);\n"
        "  asm jmp @end; @end: end;\n"
        "end;\n"
        "procedure B;\n"
        "begin\n"
        "  Q;\n"
        "end;\n"
        "procedure C; begin end;\n"
        "end.",
        11);
    EXPECT_THAT(Errors(), IsEmpty());
    // B's body was read from its first token again.
    EXPECT_THAT(bodyLines, ElementsAre(11));
    EXPECT_EQ(::token.code, tDot);
    EXPECT_THAT(generated, IsEmpty());
    // Nothing is kept for code generation.
    ASSERT_EQ(flushedTrees.size(), 3u);
    for (const FlushedTree& t : flushedTrees) EXPECT_EQ(t.routine, nullptr);
}

// The insight point lies on the second line, in the heading of Bx. The parse is left by an
// exception that is caught inside the Protected call, so Protected still reports 0.
TEST_F(InsightBodyTest, TheInsightPointInAHeadingEndsTheParse) {
    host.Add("heading.pas", "procedure A; begin end;\nprocedure Bx;\n");
    // This global is set by hand for the parse and cleared again afterwards, so that it does not
    // stay on for later tests.
    tamblorFlag = 1;
    bool ended = false;
    EXPECT_EQ(Protected([&] {
                  OpenSource("heading.pas");
                  SetTamblor(scannerState.fileName, 2, 10);
                  ScannerCleanup();
                  OpenSource("heading.pas");
                  Scan();
                  try {
                      Block(main->unitSym, main, kSymUnit, 0);
                  } catch (const TamblorUnwind&) {
                      ended = true;
                  }
              }),
              0);
    tamblorFlag = 0;
    EXPECT_TRUE(ended);
    EXPECT_EQ(lastTamblorRequest.kind, 11);
    // The request carries the kind of the routine whose heading was being read.
    EXPECT_EQ(lastTamblorRequest.value, kSymProc);
}

}  // namespace
