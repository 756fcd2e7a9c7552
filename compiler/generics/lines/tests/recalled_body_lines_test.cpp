// A body recorded in one unit and decoded with its own lines in another: its statements get lines of
// the recalling unit, one correspondence entry per source file maps them onto the files' lines, and
// the files join the recalling unit's file list once.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "attributes.h"
#include "block_services.h"
#include "body_decoder.h"
#include "compile_fixture.h"
#include "decoding_fixture.h"
#include "dependency_files.h"
#include "dir_search.h"
#include "inline_expansion.h"
#include "line_correspondence.h"
#include "portable_bodies.h"
#include "recalled_body_lines.h"
#include "scanner_services.h"
#include "scanner_state.h"
#include "symbol.h"
#include "symbol_table.h"
#include "tree_nodes.h"
#include "unit.h"

namespace {

struct CorrEntry {
    std::int32_t fileLine;
    std::int32_t count;
    std::int32_t fileIndex;
    bool operator==(const CorrEntry&) const = default;
};

struct Recall {
    std::string unit;  // the unit that recalled the body
    std::string callee;
    std::vector<CorrEntry> entries;
    std::int32_t firstNewLine = 0;    // the scanner line the entries start at
    std::vector<std::int32_t> lines;  // every statement's line, in tree order
    std::int32_t first = 0;
    std::int32_t last = 0;
    std::int32_t recordedFirst = 0;  // the body's first and last line in the declaring unit
    std::int32_t recordedLast = 0;
};

std::vector<Recall>* rblRecalls = nullptr;
std::vector<CorrEntry>* rblRecording = nullptr;
void (*rblGenCorrEntry)(std::int32_t, std::int32_t, std::int32_t) = nullptr;
bool rblWithoutLines = false;

void CollectLines(Node* n, std::vector<std::int32_t>* lines) {
    IterateNode(
        n,
        [](IterateNodeContext*, Node* node, void* data) {
            if ((gNodeInfo[node->kind].flags & kKindStatement) && node->kind != kNodeStmtList)
                static_cast<std::vector<std::int32_t>*>(data)->push_back(node->line);
            return 1;
        },
        lines);
}

// The body decoded as a recall does it: parameters bound, its own lines kept, then renumbered.
int RecallCall(IterateNodeContext*, Node* node, void*) {
    if (node->kind != kNodeCall || !node->op1 || !IsSymbolLeaf(node->op1)) return 1;
    Symbol* callee = NodeSym(node->op1);
    auto* attr = static_cast<SymbolAttr*>(GetAttr(callee, kAttrSymbol));
    auto* body = attr ? static_cast<PortableBody*>(attr->inlineBody) : nullptr;
    if (!body) return 1;
    std::uint32_t lineCount = body->lineCount;
    if (rblWithoutLines) body->lineCount = 0;
    Recall r;
    r.unit = symtabState.curUnit->name;
    r.callee = callee->name;
    DecodeContext* ctx = NewDecodeContext(body, 0);
    ctx->flags = kDecodeRecall;
    Node* setup = nullptr;
    Node* resultInit = nullptr;
    EXPECT_TRUE(DecodeCheckUnitUsed(ctx));
    DecodeTypes(ctx);
    EXPECT_TRUE(DecodeBuildLocalSym(ctx, node->op2, &setup, &resultInit));
    if (PBGetDeclUnit(body) == symtabState.curUnit) {
        for (std::uint32_t i = body->localSymCount; i < body->symCount; ++i)
            ctx->symbolSlots[i] = SymNode(body->symRefEntries[i].symbol);
    } else {
        EXPECT_TRUE(DecodeImportedSymbols(ctx, 0));
    }
    DecodeAllNodes(ctx, 1);
    DecodeGenLineStretch();
    r.firstNewLine = scannerState.line;
    r.first = r.recordedFirst = body->baseLine;
    r.last = r.recordedLast = body->lastLine;
    rblRecording = &r.entries;
    DecodeResolveLineNumberInfo(ctx, PBGetDeclUnit(body), &r.first, &r.last);
    rblRecording = nullptr;
    CollectLines(DecodeGetNode(ctx, static_cast<std::uint32_t>(body->rootRef)), &r.lines);
    FreeDecodeContext(ctx);
    body->lineCount = lineCount;
    rblRecalls->push_back(r);
    return 1;
}

class RecalledBodyLinesTest : public CompileTest {
protected:
    void SetUp() override {
        CompileTest::SetUp();
        saved = blockServices;
        rblRecalls = &recalls;
        rblWithoutLines = false;
        rblGenCorrEntry = scannerServices.genCorrEntry;
        scannerServices.genCorrEntry = [](std::int32_t fileLine, std::int32_t count, std::int32_t fileIndex) {
            if (rblRecording) rblRecording->push_back({fileLine, count, fileIndex});
            if (rblGenCorrEntry) rblGenCorrEntry(fileLine, count, fileIndex);
        };
        // Each call of a routine with a recorded body is recalled where the caller is compiled; the
        // calls themselves stay.
        blockServices.expandInline = [](Node* tree) {
            IterateNode(tree, RecallCall, nullptr);
            return tree;
        };
    }
    void TearDown() override {
        blockServices = saved;
        scannerServices.genCorrEntry = rblGenCorrEntry;
        rblRecalls = nullptr;
        CompileTest::TearDown();
    }
    // A's inline routine P lies in two include files, its begin and two statements in the first, a
    // statement and its end in the second; Q and R take one statement each from a third.
    void Sources(const std::string& caller) {
        AddRuntimeUnits();
        Source("System", BdSystemSource());
        NewDir(3, "");  // include files are searched in the current directory
        host.Add("one.inc", "procedure P(var X: Integer);\nbegin\n  X := 1;\n  X := X + 2;\n");
        host.Add("two.inc", "\n  X := X * 3;\nend;\n");
        host.Add("stmt.inc", "\n  X := 7;\n");
        Source("A",
               "unit A; interface\nprocedure P(var X: Integer); inline;\nprocedure Q(var X: Integer); inline;\n"
               "procedure R(var X: Integer); inline;\nprocedure Own(var X: Integer);\nimplementation\n"
               "{$I one.inc}\n{$I two.inc}\n"
               "procedure Q(var X: Integer);\nbegin\n{$I stmt.inc}\nend;\n"
               "procedure R(var X: Integer);\nbegin\n{$I stmt.inc}\nend;\n"
               "procedure Own(var X: Integer);\nbegin\n  P(X);\nend;\nend.");
        Source("B", caller);
    }
    // The file and file line a running line of the recalling unit stands for, through the entries.
    static std::string Place(const Recall& r, std::int32_t line, const UnitRecord* unit) {
        std::int32_t start = r.firstNewLine;
        for (const CorrEntry& e : r.entries) {
            if (line >= start && line < start + e.count)
                return std::string(FileNameOfIndex(unit, e.fileIndex)) + ":" +
                       std::to_string(e.fileLine + line - start);
            start += e.count;
        }
        return "outside";
    }
    const Recall* Of(const char* unit, const char* callee) const {
        for (const Recall& r : recalls)
            if (r.unit == unit && r.callee == callee) return &r;
        return nullptr;
    }
    BlockServices saved{};
    std::vector<Recall> recalls;
};

const char kCaller[] =
    "unit B; interface implementation uses A;\nprocedure Caller;\nvar Y: Integer;\nbegin\n  P(Y);\n  Q(Y);\n  "
    "R(Y);\nend;\n"
    "end.";

TEST_F(RecalledBodyLinesTest, ABodyFromTwoIncludeFilesGetsOneEntryPerFileCoveringTheLinesItUses) {
    Sources(kCaller);
    ASSERT_NE(Compile("B"), nullptr) << (Messages().empty() ? "" : Messages()[0]);
    for (const std::string& m : Messages()) ADD_FAILURE() << m;
    UnitRecord* b = FindCompiledUnit("B");
    ASSERT_NE(b, nullptr);
    const Recall* p = Of("B", "P");
    ASSERT_NE(p, nullptr);
    // one.inc's lines 1 and 2, two.inc's line 3 only.
    // one.inc's lines 2 to 4 (begin and two statements), two.inc's lines 2 and 3 (a statement, end).
    ASSERT_EQ(p->entries.size(), 2u);
    EXPECT_EQ(p->entries[0].fileLine, 2);
    EXPECT_EQ(p->entries[0].count, 3);
    EXPECT_EQ(p->entries[1].fileLine, 2);
    EXPECT_EQ(p->entries[1].count, 2);
    EXPECT_STREQ(FileNameOfIndex(b, p->entries[0].fileIndex), "one.inc");
    EXPECT_STREQ(FileNameOfIndex(b, p->entries[1].fileIndex), "two.inc");
    // Every statement points into its own file, and so do the body's first and last lines.
    std::vector<std::string> places;
    for (std::int32_t line : p->lines) places.push_back(Place(*p, line, b));
    EXPECT_EQ(places, (std::vector<std::string>{"one.inc:3", "one.inc:4", "two.inc:2"}));
    EXPECT_EQ(Place(*p, p->first, b), "one.inc:2");
    EXPECT_EQ(Place(*p, p->last, b), "two.inc:3");
    // Q and R both use stmt.inc: the file is listed once, as a source of an expanded body.
    const Recall* q = Of("B", "Q");
    const Recall* r = Of("B", "R");
    ASSERT_NE(q, nullptr);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(q->entries.size(), 2u);
    ASSERT_EQ(r->entries.size(), 2u);
    EXPECT_EQ(q->entries[1].fileIndex, r->entries[1].fileIndex);
    EXPECT_STREQ(FileNameOfIndex(b, r->entries[1].fileIndex), "stmt.inc");
    EXPECT_EQ(Place(*r, r->lines[0], b), "stmt.inc:2");
    int listed = 0;
    for (const DepFile* d = b->depFiles; d; d = d->next) {
        if (std::strcmp(d->name, "stmt.inc") != 0) continue;
        ++listed;
        EXPECT_EQ(d->kind, kDepSourceOnDemand);
    }
    EXPECT_EQ(listed, 1);
}
// In its own unit a body keeps the lines it was recorded with; without a line table nothing changes.
TEST_F(RecalledBodyLinesTest, LinesStayInTheDeclaringUnitAndWithoutALineTable) {
    Sources(kCaller);
    ASSERT_NE(Compile("B"), nullptr) << (Messages().empty() ? "" : Messages()[0]);
    const Recall* own = Of("A", "P");
    const Recall* other = Of("B", "P");
    ASSERT_NE(own, nullptr);
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(own->entries.empty());
    EXPECT_EQ(own->first, own->recordedFirst);
    EXPECT_EQ(own->last, own->recordedLast);
    ASSERT_EQ(own->lines.size(), 3u);
    // The recorded lines: A's running lines of the three statements, the include files' lines in turn.
    EXPECT_LT(own->lines[0], own->lines[1]);
    EXPECT_LT(own->lines[1], own->lines[2]);
    EXPECT_NE(own->lines, other->lines);

    ReleaseCompiledUnits();
    recalls.clear();
    rblWithoutLines = true;
    ASSERT_NE(Compile("B"), nullptr) << (Messages().empty() ? "" : Messages()[0]);
    const Recall* bare = Of("B", "P");
    ASSERT_NE(bare, nullptr);
    EXPECT_TRUE(bare->entries.empty());
    EXPECT_EQ(bare->first, bare->recordedFirst);
    EXPECT_EQ(bare->last, bare->recordedLast);
    for (std::int32_t line : bare->lines) EXPECT_EQ(line, 0);
}

}  // namespace
