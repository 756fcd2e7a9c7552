// The evaluator's expression entry: the context each mode parses in, the refusal of statements,
// the parser state it starts from and gives back, and the zones it makes for a parse, which stay
// while the returned tree is in use.

#include <gmock/gmock.h>

#include <cstring>

#include "compiler_state.h"
#include "debugger_expressions.h"
#include "diagnostics.h"
#include "exception_blocks.h"
#include "expression_parser_fixture.h"
#include "expression_state.h"
#include "include_files.h"
#include "memory.h"
#include "scanner.h"
#include "source_reader.h"
#include "symbol_table.h"
#include "tree_nodes.h"
#include "type_records.h"
#include "with_scopes.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class DebuggerExpressionsTest : public ExprParserTest {
protected:
    void SetUp() override {
        ExprParserTest::SetUp();
        for (const char* name : {"x", "y"}) Var(name, Std(kStdInteger));
    }
    void TearDown() override {
        DbugExprRelease();
        dbugSymLookupProc = nullptr;
        if (savedUnit) unitZone = savedUnit;
        if (savedUtmp) utmpZone = savedUtmp;
        ExprParserTest::TearDown();
    }
    // The evaluator prepares the text; the entry reads its first token itself.
    Node* Evaluate(const std::string& text, std::uint8_t mode) {
        ScannerCleanup();
        ClearMultipleMessageSupressionCache();
        source = text;
        OpenString(source.data());
        return DbugExprEx(mode);
    }
    // As the evaluator runs outside a compile: no unit zone and no temporary zone.
    void WithoutZones() {
        savedUnit = unitZone;
        savedUtmp = utmpZone;
        unitZone = nullptr;
        utmpZone = nullptr;
    }
    static bool Live(const void* p) { return HZFindPtr(p) != nullptr; }
    static int ZoneCount() {
        int n = 0;
        for (HZDesc* z = hzList; z; z = z->next) ++n;
        return n;
    }
    // The first message of the parse: the evaluator captures it, and drops the later ones.
    static std::string Captured() { return errStatus == 255 ? "" : errMsg; }

    HZDesc* savedUnit = nullptr;
    HZDesc* savedUtmp = nullptr;
};

TEST_F(DebuggerExpressionsTest, ModesChooseExpressionOrStatement) {
    struct Case {
        std::uint8_t mode;
        const char* text;
        const char* tree;
        const char* error;  // the first message, "" for none
    };
    const Case cases[] = {
        {2, "x := 5", "(35 x 5)", ""},
        {0, "x = 5", "(114 x 5)", ""},
        {1, "x = 5", "(114 x 5)", ""},
        // A statement wanted: "=" is taken for ":=".
        {2, "x = 5", "(35 x 5)", "E2029 ':=' expected but '=' found"},
        {3, "y := x + 1", "(35 y (42 x 1))", ""},
    };
    for (const Case& c : cases) {
        host.messages.clear();
        Node* n = Evaluate(c.text, c.mode);
        ASSERT_NE(n, nullptr) << c.text;
        EXPECT_EQ(Dump(n), c.tree) << int(c.mode) << " " << c.text;
        EXPECT_EQ(Captured(), c.error) << int(c.mode) << " " << c.text;
        EXPECT_EQ(dbugExprFlag, 0);
    }
}

TEST_F(DebuggerExpressionsTest, ModeByteGivesTheDesignatorItsContext) {
    static std::vector<int> contexts;
    contexts.clear();
    exprParserHooks.designator = [](Symbol* s, std::uint8_t context) {
        contexts.push_back(context);
        return SymNode(s);
    };
    for (std::uint8_t mode : {0, 1, 2, 3}) Evaluate("x", mode);
    EXPECT_THAT(contexts, ElementsAre(ctxExpr, ctxProcValue, ctxStmt, ctxStmt));
}

TEST_F(DebuggerExpressionsTest, StatementWordIsFatalAndLeavesNothingBehind) {
    WithoutZones();
    int zonesBefore = ZoneCount();
    Scope* scope = symtabState.curScope;
    dbugExprFlag = 0;
    Node* n = Evaluate("if x = 1 then y := 2", 2);
    EXPECT_EQ(n, nullptr);
    EXPECT_EQ(Captured(), "E2156 Expression too complicated");
    EXPECT_EQ(dbugExprFlag, 0);
    EXPECT_EQ(symtabState.curScope, scope);
    // The zones made for the parse are gone, and no global designates them.
    EXPECT_EQ(unitZone, nullptr);
    EXPECT_EQ(utmpZone, nullptr);
    EXPECT_EQ(ZoneCount(), zonesBefore);
    // The next expression parses normally.
    EXPECT_EQ(Dump(Evaluate("x + 1", 0)), "(42 x 1)");
    EXPECT_EQ(Captured(), "");
}

// The debugger's lookup: names it knows become symbols in the current unit zone, as the
// evaluator's symbol reader builds them.
Symbol* DebuggerMadeSymbol(std::uint8_t hash, const char* name) {
    if (std::strcmp(name, "Watched") != 0) return nullptr;
    std::size_t length = std::strlen(name);
    auto* s = static_cast<Symbol*>(UnitAllocZ(static_cast<std::int32_t>(sizeof(Symbol) + length)));
    s->kind = kSymVar;
    s->hash = hash;
    std::memcpy(s->name, name, length + 1);
    s->type = StdType(kStdInteger);
    return s;
}

TEST_F(DebuggerExpressionsTest, ZonesMadeForTheParseLiveAsLongAsTheTree) {
    WithoutZones();
    int zonesBefore = ZoneCount();
    dbugSymLookupProc = DebuggerMadeSymbol;
    Node* n = Evaluate("Watched + 1", 0);
    ASSERT_NE(n, nullptr);
    ASSERT_FALSE(IsSymbolLeaf(n));
    Symbol* watched = NodeSym(n->op1);
    // The globals are as before the call; the zone that holds the symbol is still there.
    EXPECT_EQ(unitZone, nullptr);
    EXPECT_EQ(utmpZone, nullptr);
    EXPECT_TRUE(Live(watched));
    EXPECT_TRUE(Live(watched->name));
    // Other zones made meanwhile do not take its memory.
    HZDesc* other = HZNew();
    std::memset(HZAlloc(other, 4096), 0xAB, 4096);
    EXPECT_STREQ(watched->name, "Watched");
    EXPECT_EQ(watched->type, StdType(kStdInteger));
    HZDispose(other);
    EXPECT_EQ(ZoneCount(), zonesBefore + 2);
    // Released with the tree: explicitly, or by the next expression.
    DbugExprRelease();
    EXPECT_FALSE(Live(watched));
    EXPECT_EQ(ZoneCount(), zonesBefore);
    Evaluate("Watched", 0);
    Evaluate("x", 0);
    EXPECT_EQ(ZoneCount(), zonesBefore + 2);
    DbugExprRelease();
    EXPECT_EQ(ZoneCount(), zonesBefore);
    EXPECT_EQ(Captured(), "");
}

// The library brought back to its fresh state (its shutdown, a host's restart) frees every zone: the
// zones kept for the last tree go with them, and the next expression does not dispose them again.
TEST_F(DebuggerExpressionsTest, TheLibrarysResetTakesTheKeptZonesWithIt) {
    WithoutZones();
    dbugSymLookupProc = DebuggerMadeSymbol;
    ASSERT_NE(Evaluate("Watched + 1", 0), nullptr);
    ResetCompilerState();
    // What the fixture kept from before went too.
    savedUnit = savedUtmp = nullptr;
    EXPECT_EQ(Protected([] { DbugExprRelease(); }), 0) << "no internal error M1262 for a zone already gone";
}

TEST_F(DebuggerExpressionsTest, ZonesThatExistedRemain) {
    HZDesc* unit = unitZone;
    HZDesc* utmp = utmpZone;
    ASSERT_NE(unit, nullptr);
    ASSERT_NE(utmp, nullptr);
    dbugSymLookupProc = DebuggerMadeSymbol;
    int zonesBefore = ZoneCount();
    Node* n = Evaluate("Watched", 0);
    EXPECT_EQ(HZFindPtr(NodeSym(n)), unit);
    EXPECT_EQ(ZoneCount(), zonesBefore);
    Evaluate("x", 0);
    DbugExprRelease();
    EXPECT_EQ(unitZone, unit);
    EXPECT_EQ(utmpZone, utmp);
    EXPECT_TRUE(Live(NodeSym(n)));
}

TEST_F(DebuggerExpressionsTest, ParserStateStartsAfresh) {
    WithScope scope{nullptr, Std(kStdInteger), nullptr, nullptr, 0};
    withScopeList = &scope;
    excBlock = 3;
    excBlockNext = 7;
    inExcHandler = 1;
    static void* seenWith;
    static Scope* seenScope;
    static std::int32_t seenBlock, seenNext, seenHandler;
    exprParserHooks.designator = [](Symbol* s, std::uint8_t) {
        seenWith = withScopeList;
        seenScope = symtabState.curScope;
        seenBlock = excBlock;
        seenNext = excBlockNext;
        seenHandler = inExcHandler;
        return SymNode(s);
    };
    Scope* before = symtabState.curScope;
    ASSERT_NE(before, nullptr);
    Evaluate("x", 0);
    EXPECT_EQ(seenWith, nullptr);
    EXPECT_EQ(seenScope, nullptr);
    EXPECT_EQ(seenBlock, 0);
    EXPECT_EQ(seenNext, 1);
    EXPECT_EQ(seenHandler, 0);
    EXPECT_EQ(symtabState.curScope, before);
}

TEST_F(DebuggerExpressionsTest, WithScopesInnermostFirstUpToTheRoom) {
    Symbol* names[3];
    TypeRecord* types[3];
    WithScope scopes[3];
    const char* typeNames[3] = {"TOuter", "TMiddle", "TInner"};
    for (int i = 0; i < 3; ++i) {
        types[i] = NewRecordType(nullptr);
        names[i] = DeclareType(typeNames[i], types[i]);
        types[i]->typeSym = names[i];
        scopes[i] = WithScope{i ? &scopes[i - 1] : nullptr, types[i], nullptr, nullptr, i};
    }
    withScopeList = &scopes[2];
    Symbol* out[20] = {};
    EXPECT_EQ(TamblorGetWithScopes(out, 2), 2);
    EXPECT_EQ(out[0], names[2]);
    EXPECT_EQ(out[1], names[1]);
    EXPECT_EQ(out[2], nullptr);
    EXPECT_EQ(TamblorGetWithScopes(out, 20), 3);
    EXPECT_EQ(out[2], names[0]);
    withScopeList = nullptr;
    EXPECT_EQ(TamblorGetWithScopes(out, 20), 0);
}

}  // namespace
