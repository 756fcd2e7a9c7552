// Initialization parts, main blocks, the unit's finalization routine and the run-time
// initialisation tables, with a recording data emitter.

#include <gmock/gmock.h>

#include <cstdint>
#include <string>
#include <vector>

#include "block_fixture.h"
#include "block_services.h"
#include "initialization_parts.h"
#include "options.h"
#include "routine_blocks.h"
#include "routine_flags.h"
#include "runtime_init_tables.h"
#include "scanner.h"
#include "section_services.h"
#include "symbol_table.h"
#include "tree_nodes.h"
#include "type_records.h"
#include "type_sections.h"
#include "unit.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

#ifdef QX_TARGET_X86
// Fixup kinds expected in the recorded events. Every table addresses the variable to fill with
// kAbsolute. The two import tables address the source symbol with kImportCell, while the other two
// use kAbsolute there as well.
constexpr int kAbsolute = 4;
constexpr int kImportCell = 6;
#else
constexpr int kAbsolute = 14;
constexpr int kImportCell = 17;
#endif
// Handed to the section services by InstallRecorder and expected back in every "start" event, so
// both sides must use this constant.
constexpr std::int32_t kReadOnlySection = 4;

// Taken from the compiler's own pointer type rather than from sizeof(void*), so expected sizes and
// offsets follow the target and not the machine that runs the tests.
std::int32_t PointerSize() { return StdType(kStdPointer)->size; }

// What the data emitter and the code generator were given.
struct Recorder {
    // Its length also serves as the emitter's current position, so the bytes of all tables in one
    // case run on without a gap.
    std::vector<std::uint8_t> bytes;
    std::vector<std::string> events;
    // Names in order of arrival. One test also makes genBody append here, which puts tables and
    // generated code into a single sequence.
    std::vector<std::string> routineList;
    std::vector<std::int32_t> lineNumbers;
    int packagePrepared = 0;
    // The routine blocks as handed to the anonymous-method conversion.
    struct Block {
        Symbol* routine;
        int kind;
        int flags;
        int level;
        bool hasTree;
        std::int32_t savedLine;
        std::int32_t savedDecLevel;
        std::int32_t savedScopeKind;
        std::vector<Block> children;
    };
    // One entry for each flush that has a root block, in flush order.
    std::vector<Block> trees;
};
// The service hooks are lambdas without captures, so they reach the recorder of the running test
// through this pointer. It must be set before any hook runs.
Recorder* rec = nullptr;

// Copies the block and, recursively, everything below it by value, so the checks made after
// parsing do not depend on the blocks still existing. A block without a saved scope gets scope
// kind -1.
Recorder::Block Snapshot(const ProcBlock* b) {
    // The values are matched to the fields of Recorder::Block by position, so a field added or
    // moved there must be added or moved here too.
    Recorder::Block s{b->routine,
                      b->kind,
                      b->flags,
                      b->level,
                      b->tree != nullptr,
                      b->saved.source.line,
                      b->saved.decLevel,
                      b->saved.scope ? b->saved.scope->scopeKind : -1,
                      {}};
    for (const ProcBlock* c = b->firstChild; c; c = c->next) s.children.push_back(Snapshot(c));
    return s;
}

// Statements up to the END or FINALIZATION that closes them (nested blocks counted), as the
// statement parser stops; each body's first line is recorded.
Node* Statements() {
    // The first token of the body is already current on entry, so this is the line of that token
    // and not of the keyword before it.
    BlockTest::active->bodyLines.push_back(scannerState.line);
    int depth = 0;
    for (;; Scan()) {
        if (::token.code == tEndOfFile) break;
        // Tested before the depth changes, so the closing token stays current for the caller. In
        // "begin X; end; end" the first END only lowers the depth from 1 to 0, and the second one
        // stops the loop. An empty body stops at once.
        if (depth == 0 && (::token.code == tEnd || ::token.code == tFinalization)) break;
        if (::token.code == tBegin || ::token.code == tCase || ::token.code == tTry) ++depth;
        if (::token.code == tEnd) --depth;
    }
    // Non-null even when the body has no statements, which is why the tests can expect hasTree to
    // be true for a parsed block.
    return EmptyStatement();
}

void IntPtr(std::int64_t value) {
    // Writes the low byte first. For example 1252 * 65536 is 0x04E40000 and gives the bytes 00 00
    // E4 04, followed by zeros up to the pointer size.
    for (std::int32_t i = 0; i < PointerSize(); ++i) rec->bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void InstallRecorder(Recorder* r) {
    rec = r;
    // Clears every section hook first, so none set by an earlier case stays active beside those
    // assigned below.
    sectionServices = {};
    sectionServices.readOnlySection = kReadOnlySection;
    sectionServices.genSegmentStart = [](Symbol* sym, std::int32_t section, std::uint8_t alignCode) {
        rec->events.push_back("start " + std::string(sym->name) + " section " + std::to_string(section) + " align " +
                              std::to_string(alignCode));
    };
    sectionServices.genSegmentEnd = [] { rec->events.push_back("end"); };
    sectionServices.bufferPosition = [] { return static_cast<std::int32_t>(rec->bytes.size()); };
    sectionServices.genIntPtr = IntPtr;
    // Only notes the fixup and adds no bytes. The field itself arrives through genIntPtr and holds
    // just the offset to be added to the target's address.
    sectionServices.genFixupAt = [](std::uint8_t kind, Symbol* target, std::int32_t at) {
        rec->events.push_back("fixup " + std::to_string(kind) + " " + target->name + " at " + std::to_string(at));
    };
    blockServices.appendUnitRoutine = [](Symbol* routine) { rec->routineList.push_back(routine->name); };
}

// The bytes of pointer-sized fields.
std::vector<std::uint8_t> Fields(std::initializer_list<std::int64_t> values) {
    std::vector<std::uint8_t> bytes;
    // Encodes as IntPtr does but into a separate vector, so expected bytes never mix with recorded
    // ones.
    for (std::int64_t v : values)
        for (std::int32_t i = 0; i < PointerSize(); ++i) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    return bytes;
}

// Masks out the other routine flags, so the tests compare just the two bits that concern the
// finalization.
std::uint32_t FinalizationBits(const Symbol* routine) {
    return routine->type->proc.routineFlags & (kProcFlagUnitFinalization | kProcFlagEmptyFinalization);
}

// Builds the same text as the genFixupAt hook, so the two formats must change together. The field
// is an index: with 8-byte pointers, field 2 becomes "at 16".
std::string Fixup(int kind, const char* target, std::int32_t field) {
    return "fixup " + std::to_string(kind) + " " + target + " at " + std::to_string(field * PointerSize());
}

class InitializationTest : public BlockTest {
protected:
    void SetUp() override {
        // Comes first because the steps below write to the hooks, the main unit and the unit scope
        // that the base fixture provides.
        BlockTest::SetUp();
        InstallRecorder(&recorder);
        InstallOwnServices();
    }
    // The hooks go before the pointer they use, and both go before the recorder, a member of this
    // fixture, is destroyed.
    void TearDown() override {
        sectionServices = {};
        rec = nullptr;
        BlockTest::TearDown();
    }
    // Connects the routines under test to the block parser and puts recording hooks where code
    // would be generated. It must run again after each NextCase, since the scope owner has to be
    // set on the current unit scope.
    void InstallOwnServices() {
        blockServices.parseProgramMain = ParseProgramMain;
        blockServices.parseInitialization = ParseInitialization;
        blockServices.makeFinalization = MakeFinalization;
        blockServices.makeRuntimeInitTables = MakeRuntimeInitTables;
        blockServices.genLineNum = [](std::int32_t line) { rec->lineNumbers.push_back(line); };
        blockServices.prepareToFinalizePackage = [] { ++rec->packagePrepared; };
        blockServices.flushProcBlockTree = [](ProcBlock* root) {
            // Snapshot dereferences its argument, so a flush without a root block must be filtered
            // out here.
            if (root) rec->trees.push_back(Snapshot(root));
        };
        blockServices.body = Statements;
        // The driver makes the unit symbol the owner of the unit scope.
        symtabState.unitScope->owner = main->unitSym;
    }
    // A unit (symbol visible to other units) or a program compiled as the main unit.
    void AsUnit() {
        scannerState.unitKind = tUnit;
        main->unitSym->flags = kSymFlagInterface;
    }
    // AsUnit does not clear the bit added to main->flags, so a test that goes from a program to a
    // unit calls Reset in between.
    void AsProgram() {
        scannerState.unitKind = tProgram;
        main->unitSym->flags = 0;
        main->flags |= 0x01;
    }
    // Starts a fresh case inside one test. Hooks or unit kinds a case needs must be set after this
    // call, and the recorder is emptied so that positions start from 0 again.
    void Reset() {
        NextCase();
        recorder = {};
        InstallRecorder(&recorder);
        InstallOwnServices();
    }
    Symbol* Var(const char* name, TypeRecord* type) { return Declare(kSymTypedConst, name, type); }

    Recorder recorder;
};

// The main block is not generated directly: it is flushed as a tree whose only child is the
// finalization block made for it, although the source has no FINALIZATION.
TEST_F(InitializationTest, AnInitializationPartWithoutFinalizationGetsAnEmptyFinalizationRoutine) {
    AsUnit();
    Unit(
        "procedure P; begin end;\n"
        "initialization\n"
        "  P;\n"
        "end.");
    EXPECT_THAT(Errors(), IsEmpty());
    EXPECT_EQ(::token.code, tDot);
    Symbol* fin = symtabState.finalizationSym;
    // Stops the test here if there is no symbol, because the following checks dereference it.
    ASSERT_NE(fin, nullptr);
    EXPECT_STREQ(fin->name, "Finalization");
    EXPECT_EQ(fin->kind, kSymProc);
    EXPECT_EQ(fin->flags, 0x40);
    EXPECT_EQ(FinalizationBits(fin), kProcFlagUnitFinalization | kProcFlagEmptyFinalization);
    ASSERT_EQ(recorder.trees.size(), 2u);  // P's, then the main block's
    const Recorder::Block& top = recorder.trees[1];
    EXPECT_EQ(top.routine, main->unitSym);
    EXPECT_EQ(top.kind, kSymUnit);
    EXPECT_EQ(top.flags, kBlockMain);
    EXPECT_EQ(top.level, 0);
    EXPECT_TRUE(top.hasTree);
    // The main block's state is saved at the line that ends its statements.
    EXPECT_EQ(top.savedLine, 4);
    ASSERT_EQ(top.children.size(), 1u);
    const Recorder::Block& child = top.children[0];
    EXPECT_EQ(child.routine, fin);
    EXPECT_EQ(child.kind, kSymProc);
    EXPECT_EQ(child.flags, kBlockFinalization);
    EXPECT_EQ(child.level, 1);
    EXPECT_TRUE(child.hasTree);
    // The level was 1 while the finalization block was open. The checks at the end show that the
    // global level is back to 0.
    EXPECT_EQ(child.savedDecLevel, 1);
    EXPECT_EQ(child.savedScopeKind, kGeneratedBodyScopeKind);
    EXPECT_THAT(recorder.lineNumbers, ElementsAre(2));
    EXPECT_EQ(decLevel, 0);
    EXPECT_EQ(rootBlock, nullptr);
    EXPECT_EQ(currBlock, nullptr);
}

TEST_F(InitializationTest, AFinalizationPartIsParsedIntoTheFinalizationRoutine) {
    AsUnit();
    Unit(
        "initialization\n"
        "  A;\n"
        "finalization\n"
        "  B;\n"
        "end.");
    EXPECT_THAT(Errors(), IsEmpty());
    EXPECT_EQ(::token.code, tDot);
    EXPECT_THAT(bodyLines, ElementsAre(2, 4));
    Symbol* fin = symtabState.finalizationSym;
    ASSERT_NE(fin, nullptr);
    // The empty-finalization bit must be absent, since the source supplies the routine's body.
    EXPECT_EQ(FinalizationBits(fin), kProcFlagUnitFinalization);
    ASSERT_EQ(recorder.trees.size(), 1u);
    ASSERT_EQ(recorder.trees[0].children.size(), 1u);
    EXPECT_EQ(recorder.trees[0].children[0].routine, fin);
    EXPECT_EQ(recorder.trees[0].children[0].savedScopeKind, kGeneratedBodyScopeKind);
    // Nothing is generated before the anonymous-method conversion has the whole tree.
    EXPECT_THAT(generated, IsEmpty());
}

TEST_F(InitializationTest, TheFinalizationBlockPassesTheConversionMarkToTheMainBlock) {
    AsUnit();
    // A finalization whose statements were converted marks its block.
    blockServices.body = [] {
        // While the initialization statements are parsed, the current block is the main one, which
        // lacks kBlockFinalization. The hook therefore never marks it directly, and the mark
        // checked below can only have come from the child.
        if (currBlock && (currBlock->flags & kBlockFinalization)) currBlock->flags |= kBlockAnonConverted;
        return Statements();
    };
    Unit("initialization finalization X; end.");
    EXPECT_THAT(Errors(), IsEmpty());
    ASSERT_EQ(recorder.trees.size(), 1u);
    EXPECT_EQ(recorder.trees[0].flags, kBlockMain | kBlockAnonConverted);
}

TEST_F(InitializationTest, InitializationWhereABeginBlockBelongsIsReported) {
    struct Case {
        const char* text;
        bool program;
        bool inInterface;
        const char* error;
    };
    // The three cases are a program's main block, a unit still in its interface part, and the body
    // of a procedure inside a unit.
    for (Case c : {Case{"initialization X; end.", true, false, "E2029 'BEGIN' expected but 'INITIALIZATION' found"},
                   {"initialization X; end.", false, true, "E2050 Statements not allowed in interface part"},
                   {"procedure P; initialization end; end.", false, false,
                    "E2029 'BEGIN' expected but 'INITIALIZATION' found"}}) {
        Reset();
        if (c.program)
            AsProgram();
        else
            AsUnit();
        Unit(c.text, c.inInterface);
        ASSERT_FALSE(Errors().empty()) << c.text;
        // Only the first message is compared, since parsing may go on and report more after it.
        EXPECT_EQ(Errors()[0], c.error) << c.text;
        // After the error nothing may be flushed, and the block pointers and declaration level
        // must be back at their starting values.
        EXPECT_THAT(recorder.trees, IsEmpty()) << c.text;
        EXPECT_EQ(rootBlock, nullptr) << c.text;
        EXPECT_EQ(currBlock, nullptr) << c.text;
        EXPECT_EQ(decLevel, 0) << c.text;
    }
}

TEST_F(InitializationTest, AUnitWithoutStatementPartGeneratesAnEmptyInitializationAndFinalization) {
    AsUnit();
    Unit("procedure P; begin end;\nend.");
    EXPECT_THAT(Errors(), IsEmpty());
    Symbol* fin = symtabState.finalizationSym;
    ASSERT_NE(fin, nullptr);
    EXPECT_EQ(FinalizationBits(fin), kProcFlagUnitFinalization | kProcFlagEmptyFinalization);
    // Entered as a declaration of the unit scope.
    EXPECT_EQ(Find("Finalization"), fin);
    // Without a statement part both routines go straight to the code generator, the finalization
    // first. The main routine has a null tree, whereas the finalization has a real one.
    ASSERT_EQ(generated.size(), 2u);
    EXPECT_EQ(generated[0].routine, "Finalization");
    EXPECT_EQ(generated[0].kind, 1);
    EXPECT_NE(generated[0].tree, nullptr);
    EXPECT_EQ(generated[1].routine, "Main");
    EXPECT_EQ(generated[1].kind, kSymUnit);
    EXPECT_EQ(generated[1].tree, nullptr);
    EXPECT_THAT(recorder.lineNumbers, ElementsAre(2));
    EXPECT_EQ(recorder.packagePrepared, 0);
    EXPECT_EQ(decLevel, 0);
}

TEST_F(InitializationTest, AProgramsMainBlockPreparesItsPackageTableAndEndsWithTheFinalization) {
    AsProgram();
    Unit("begin\n  X;\nend.");
    EXPECT_THAT(Errors(), IsEmpty());
    // Counted once for a program; the test of a unit without a statement part expects 0.
    EXPECT_EQ(recorder.packagePrepared, 1);
    ASSERT_EQ(recorder.trees.size(), 1u);
    EXPECT_EQ(recorder.trees[0].flags, kBlockMain);
    ASSERT_EQ(recorder.trees[0].children.size(), 1u);
    EXPECT_EQ(recorder.trees[0].children[0].routine, symtabState.finalizationSym);
    EXPECT_EQ(recorder.trees[0].children[0].flags, kBlockFinalization);
    EXPECT_EQ(FinalizationBits(symtabState.finalizationSym), kProcFlagUnitFinalization | kProcFlagEmptyFinalization);

    // An assembler main block has no routine block: its finalization is generated at once.
    Reset();
    AsProgram();
    Unit("asm end.");
    EXPECT_THAT(Errors(), IsEmpty());
    ASSERT_EQ(generated.size(), 2u);
    EXPECT_EQ(generated[0].routine, "Finalization");
    EXPECT_EQ(generated[1].routine, "Main");
    EXPECT_EQ(rootBlock, nullptr);
}

TEST_F(InitializationTest, ObjectFilesAreLoadedBeforeTheMainCode) {
    // Static so that the captureless hooks can name it. It is pointed at the local vector again on
    // each run of the test.
    static std::vector<std::string>* order;
    std::vector<std::string> seen;
    order = &seen;
    // "end." loads the objects and then generates Finalization and Main. "initialization end."
    // adds only the load, because its blocks go to the tree flush and genBody is not called, hence
    // four entries in total.
    for (const char* text : {"end.", "initialization end."}) {
        Reset();
        blockServices.objectLoaderPending = [] { return 1; };
        blockServices.loadObjects = [] { order->push_back("load objects"); };
        blockServices.genBody = [](Node*, Symbol* routine, std::uint8_t) { order->push_back(routine->name); };
        AsUnit();
        Unit(text);
        EXPECT_THAT(Errors(), IsEmpty()) << text;
    }
    EXPECT_THAT(seen, ElementsAre("load objects", "Finalization", "Main", "load objects"));
}

TEST_F(InitializationTest, TablesLayOutTheQueuesNewestFirst) {
    TypeRecord* ansi = NewAnsiStringType();
    ansi->arr.arrayFlags = 1252;  // type AnsiString(1252)
    // The expected bytes below contain this code page shifted left by 16, so a wrong value here
    // would make them meaningless.
    ASSERT_EQ(AnsiStringCodePage(ansi), 1252);
    Symbol* c1 = Var("C1", NewUnicodeStringType());
    Symbol* c2 = Var("C2", ansi);
    Symbol* c3 = Var("C3", NewWideStringType());
    Symbol* r1 = Declare(kSymResString, "R1", NewUnicodeStringType());
    Symbol* r2 = Declare(kSymResString, "R2", ansi);
    Symbol* pool = Declare(kSymStringPool, "Pool", NewVoidType(0));
    // Resource strings: the first queued comes last.
    AddRuntimeInitEx(kInitResStrings, c1, 0, r1, 0, NewUnicodeStringType());
    AddRuntimeInitEx(kInitResStrings, c2, 8, r2, 0, ansi);
    AddRuntimeInitEx(kInitResStrings, c3, 16, r1, 0, NewWideStringType());
    AddRuntimeInitEx(kInitResStringImports, c1, 4, r2, 0, ansi);
    // The plain form passes no string type. Its last argument, 200 here, is written as the value
    // of the entry's last field.
    AddRuntimeInit(kInitImports, c2, 24, r1, 200);
    AddRuntimeInit(kInitWideStrings, c3, 0, pool, 36);

    MakeRuntimeInitTables();
    EXPECT_THAT(Errors(), IsEmpty());
    EXPECT_THAT(recorder.routineList, ElementsAre("<resstring>", "<resstringimport>", "<imports>", "<widestring>"));
    std::int32_t align = StdType(kStdPointer)->align & 0x0F;
    std::string start = " section " + std::to_string(kReadOnlySection) + " align " + std::to_string(align);

    // The count 3 comes first, then three fields per entry: offset in the variable, offset in the
    // resource string, string kind. C3 was queued last and leads with 16, 0, 1; C2 follows with 8,
    // 0 and its code page in the upper half; C1 ends with 0, 0, 2.
    std::vector<std::uint8_t> expected = Fields({3, 16, 0, 1, 8, 0, 1252 * 65536, 0, 0, 2});
    std::vector<std::uint8_t> next = Fields({1, 4, 0, 1252 << 16});
    expected.insert(expected.end(), next.begin(), next.end());
    next = Fields({1, 24, 0, 200});
    expected.insert(expected.end(), next.begin(), next.end());
    // Entries of this table have just two fields: offset 0 in C3 and offset 36 in Pool.
    next = Fields({1, 0, 36});
    expected.insert(expected.end(), next.begin(), next.end());
    EXPECT_EQ(recorder.bytes, expected);

    // Field positions are absolute in the recorded buffer: tables follow one another.
    std::vector<std::string> events = {"start <resstring>" + start,       Fixup(kAbsolute, "C3", 1),
                                       Fixup(kAbsolute, "R1", 2),         Fixup(kAbsolute, "C2", 4),
                                       Fixup(kAbsolute, "R2", 5),         Fixup(kAbsolute, "C1", 7),
                                       Fixup(kAbsolute, "R1", 8),         "end",
                                       "start <resstringimport>" + start, Fixup(kAbsolute, "C1", 11),
                                       Fixup(kImportCell, "R2", 12),      "end",
                                       "start <imports>" + start,         Fixup(kAbsolute, "C2", 15),
                                       Fixup(kImportCell, "R1", 16),      "end",
                                       "start <widestring>" + start,      Fixup(kAbsolute, "C3", 19),
                                       Fixup(kAbsolute, "Pool", 20),      "end"};
    EXPECT_EQ(recorder.events, events);

    struct Table {
        RuntimeInitQueue queue;
        const char* name;
        std::int32_t fields;
    };
    for (Table t : {Table{kInitResStrings, "<resstring>", 10},
                    {kInitResStringImports, "<resstringimport>", 4},
                    {kInitImports, "<imports>", 4},
                    {kInitWideStrings, "<widestring>", 3}}) {
        Symbol* table = RuntimeInitTable(t.queue);
        ASSERT_NE(table, nullptr) << t.name;
        EXPECT_STREQ(table->name, t.name);
        EXPECT_EQ(table->kind, kSymStringPool) << t.name;
        EXPECT_EQ(table->type->size, t.fields * PointerSize()) << t.name;
        // Making a table empties its queue, so the same values are not emitted a second time.
        EXPECT_EQ(RuntimeInitQueueHead(t.queue), nullptr) << t.name;
    }
}

TEST_F(InitializationTest, AUnitWithoutQueuedValuesEmitsNoTable) {
    // A table of an earlier unit is not taken for this one's.
    AddRuntimeInit(kInitImports, Var("C", StdType(kStdPointer)), 0, Var("D", StdType(kStdPointer)), 0);
    MakeRuntimeInitTables();
    // Proves that a table really existed before Reset; otherwise the null checks at the end would
    // show nothing.
    ASSERT_NE(RuntimeInitTable(kInitImports), nullptr);
    Reset();
    AsUnit();
    Unit("initialization end.");
    EXPECT_THAT(Errors(), IsEmpty());
    EXPECT_THAT(recorder.bytes, IsEmpty());
    EXPECT_THAT(recorder.events, IsEmpty());
    EXPECT_THAT(recorder.routineList, IsEmpty());
    for (RuntimeInitQueue q : {kInitResStrings, kInitResStringImports, kInitImports, kInitWideStrings})
        EXPECT_EQ(RuntimeInitTable(q), nullptr) << q;
}

TEST_F(InitializationTest, TablesAreMadeBeforeTheMainCode) {
    Symbol* c = Var("C", NewWideStringType());
    AddRuntimeInit(kInitWideStrings, c, 0, c, 0);
    // Generated routines are added to the list that already receives the table names, so one
    // comparison covers the order of both.
    blockServices.genBody = [](Node*, Symbol* routine, std::uint8_t) { rec->routineList.push_back(routine->name); };
    AsUnit();
    Unit("end.");
    EXPECT_THAT(Errors(), IsEmpty());
    EXPECT_THAT(recorder.routineList, ElementsAre("<widestring>", "Finalization", "Main"));
}

TEST_F(InitializationTest, CodeInsightQueuesNothing) {
    compOptions.compileMode = 3;
    Symbol* c = Var("C", NewWideStringType());
    AddRuntimeInit(kInitWideStrings, c, 0, c, 0);
    // Restored before the checks, so that the null table below results from the empty queue and
    // not from the mode.
    compOptions.compileMode = 0;
    EXPECT_EQ(RuntimeInitQueueHead(kInitWideStrings), nullptr);
    EXPECT_EQ(MakeRuntimeInitTable(kInitWideStrings, 0, "<widestring>"), nullptr);
}

TEST_F(InitializationTest, AStringKindOfAnotherTypeIsAnInternalError) {
    Symbol* c = Var("C", StdType(kStdInteger));
    // Queuing accepts an integer type without complaint. The error is raised only when the table
    // is made and the type has to be turned into a string kind.
    AddRuntimeInitEx(kInitResStrings, c, 0, c, 0, StdType(kStdInteger));
    // A nonzero result means that the call was cut short by the error; the message is then checked
    // separately.
    EXPECT_NE(Protected([] { MakeRuntimeInitTables(); }), 0);
    EXPECT_THAT(Errors(), ElementsAre("F2084 Internal Error: D4460"));
}

}  // namespace
