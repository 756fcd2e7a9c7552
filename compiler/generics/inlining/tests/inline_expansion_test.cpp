// Whole compiles through the library's start: the trees handed to code generation show each
// expanded call.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "attributes.h"
#include "block_services.h"
#include "compile_fixture.h"
#include "decoding_fixture.h"
#include "import_links.h"
#include "inline_expansion.h"
#include "symbol.h"
#include "symbol_table.h"
#include "unit_symbols.h"
#include "tree_nodes.h"
#include "unit.h"

namespace {

// The decoding tests' System with the string routines the binding cases call.
std::string IeSystemSource() {
    std::string text = BdSystemSource();
    const char* const more[] = {"_UStrLen", "_UStrAsg", "_UStrLAsg", "_UStrCat", "_UStrCat3", "_UStrAddRef"};
    std::string declarations, bodies;
    for (const char* r : more) {
        declarations += std::string("procedure ") + r + "; ";
        bodies += std::string("procedure ") + r + "; begin end; ";
    }
    text.insert(text.find("implementation ") + 15, bodies);
    text.insert(text.find("interface ") + 10, declarations);
    return text;
}

std::map<std::string, std::string>* ieTrees = nullptr;
void (*ieGenBody)(Node*, Symbol*, std::uint8_t) = nullptr;

class InlineExpansionTest : public CompileTest {
protected:
    void SetUp() override {
        CompileTest::SetUp();
        ieTrees = &trees;
        ieGenBody = blockServices.genBody;
        // The tree each block hands to code generation, by its routine (the main block as "main").
        blockServices.genBody = [](Node* tree, Symbol* routine, std::uint8_t kind) {
            // Blocks of one name in several units (finalizations) one after the other.
            std::string& text = (*ieTrees)[routine ? routine->name : "main"];
            text += (text.empty() ? "" : " | ") + BdDump(tree);
            if (ieGenBody) ieGenBody(tree, routine, kind);
        };
    }
    void TearDown() override {
        ieTrees = nullptr;
        CompileTest::TearDown();
    }
    UnitRecord* CompileSource(const char* name, const std::string& text) {
        AddRuntimeUnits();
        Source("System", IeSystemSource());
        Source(name, text);
        return Compile(name);
    }
    std::string Tree(const char* routine) const {
        auto it = trees.find(routine);
        return it == trees.end() ? std::string("none") : it->second;
    }
    std::map<std::string, std::string> trees;
};

const char kCallers[] =
    "unit U; interface implementation\n"
    "function Next(A: Integer): Integer; inline;\nbegin\n  Result := A + 1;\nend;\n"
    "procedure Bump(var V: Integer; A: Integer); inline;\nbegin\n  V := A;\nend;\n"
    "procedure Caller;\nvar X, Y: Integer;\nbegin\n  Y := Next(X);\n  Bump(Y, X);\nend;\nend.";

// The modes: "on" and "auto" replace both calls by the bodies, "off" keeps the calls.
TEST_F(InlineExpansionTest, CallsOfInlineRoutinesBecomeTheirBodiesUnlessInliningIsOff) {
    struct Case {
        const char* directive;
        const char* tree;
    };
    const Case cases[] = {
        // Next's result, assigned once at its end, is the value X + 1 (retyped to Integer): no result
        // temporary is left; Bump's V is Y itself and A is X.
        {"", "(177 (35 Y (29 +0 (42 X (28 #1)))) (35 Y X))"},
        {"{$INLINE AUTO}", "(177 (35 Y (29 +0 (42 X (28 #1)))) (35 Y X))"},
        {"{$INLINE OFF}", "(177 (35 Y (173 Next X)) (173 Bump (33 Y) X))"},
    };
    for (const Case& c : cases) {
        ReleaseCompiledUnits();
        host.messages.clear();
        trees.clear();
        ASSERT_NE(CompileSource("U", std::string(c.directive) + kCallers), nullptr) << c.directive;
        for (const std::string& m : Messages()) ADD_FAILURE() << m;
        EXPECT_EQ(Tree("Caller"), c.tree) << c.directive;
    }
}

}  // namespace

namespace {

const char kTwice[] =
    "unit A; interface\nfunction Twice(X: Integer): Integer; inline;\nimplementation\n"
    "function Twice(X: Integer): Integer;\nbegin\n  Result := X * 2;\nend;\nend.";

// A unit named only in the implementation's uses: its routines are not expanded inside an inline
// routine (with the hint), nor in mode "auto" (silently), but are in an ordinary routine in mode "on".
// The hint names the unit also when it was read from its unit file.
TEST_F(InlineExpansionTest, ARoutineOfAUnitUsedOnlyInTheImplementationIsNotExpandedInsideAnInlineRoutine) {
    struct Case {
        const char* directive;
        bool aFromFile;
        bool ordinaryExpanded;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {"",
         false,
         true,
         {"H2445 Inline function 'Twice' has not been expanded because its unit 'A' is specified in USES statement of "
          "IMPLEMENTATION section and current function is inline function or being inline function"}},
        {"",
         true,
         true,
         {"H2445 Inline function 'Twice' has not been expanded because its unit 'A' is specified in USES statement of "
          "IMPLEMENTATION section and current function is inline function or being inline function"}},
        {"{$INLINE AUTO}",
         false,
         false,
         {"H2445 Inline function 'Twice' has not been expanded because its unit 'A' is specified in USES statement of "
          "IMPLEMENTATION section and current function is inline function or being inline function"}},
    };
    // A unit read from its file is linked to the units it uses, as the library links it.
    InstallImportLinking();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.aFromFile ? "A read from its file" : "A compiled");
        ReleaseCompiledUnits();
        host.messages.clear();
        trees.clear();
        Source("A", kTwice);
        // U is compiled as a unit the program uses (the main file counts as a program).
        const std::string user = std::string("unit U; interface ") + c.directive +
                                 "\nfunction G(X: Integer): Integer; inline;\nprocedure H(var Y: Integer);\n"
                                 "implementation uses A;\n"
                                 "function G(X: Integer): Integer;\nbegin\n  Result := Twice(X);\nend;\n"
                                 "procedure H(var Y: Integer);\nbegin\n  Y := Twice(Y);\nend;\nend.";
        Source("U", user);
        if (c.aFromFile) {
            ASSERT_NE(CompileSource("P", "program P; uses U; begin end."), nullptr);
            ASSERT_EQ(host.files.count("A.xqu"), 1u);
            ReleaseCompiledUnits();
            host.messages.clear();
            trees.clear();
            // A is read with the System and SysInit it was compiled against.
            for (const char* file : {"System.pas", "SysInit.pas", "A.pas"}) host.files.erase(file);
            Source("U", user);
            ASSERT_NE(Compile("P"), nullptr) << ::testing::PrintToString(Messages());
        } else {
            ASSERT_NE(CompileSource("P", "program P; uses U; begin end."), nullptr) << c.directive;
        }
        EXPECT_EQ(Messages(), c.messages) << c.directive;
        EXPECT_NE(Tree("G").find("(173 Twice"), std::string::npos) << Tree("G");
        EXPECT_EQ(Tree("H").find("(173 Twice") == std::string::npos, c.ordinaryExpanded) << Tree("H");
    }
}

// A program's main block is expanded like a routine.
TEST_F(InlineExpansionTest, CallsInAProgramsMainBlockAreExpanded) {
    ASSERT_NE(CompileSource("P",
                            "program P;\nfunction Next(A: Integer): Integer; inline;\nbegin\n  Result := A + 1;\n"
                            "end;\nvar X: Integer;\nbegin\n  X := Next(X);\nend."),
              nullptr);
    for (const std::string& m : Messages()) ADD_FAILURE() << m;
    // The main block's tree goes to code generation under the program's name.
    EXPECT_EQ(Tree("P"), "(35 X (29 +0 (42 X (28 #1))))");
}

}  // namespace

namespace {

std::int32_t ieRoutineSize = 0;

// In mode "auto" a routine's body is kept when its procedure type's size is at most 32, else dropped.
TEST_F(InlineExpansionTest, AnAutomaticBodyAboveThirtyTwoIsDroppedAfterCodeGeneration) {
    struct Case {
        std::int32_t size;
        bool kept;
    };
    const Case cases[] = {{32, true}, {33, false}};
    for (const Case& c : cases) {
        ReleaseCompiledUnits();
        host.messages.clear();
        ieRoutineSize = c.size;
        // What code generation would leave there: the routine's size.
        blockServices.genBody = [](Node*, Symbol* routine, std::uint8_t) {
            if (routine && routine->type) routine->type->size = ieRoutineSize;
        };
        UnitRecord* unit =
            CompileSource("U",
                          "unit U; interface {$INLINE AUTO}\nfunction F(A: Integer): Integer;\nimplementation\n"
                          "function F(A: Integer): Integer;\nbegin\n  Result := A + 1;\nend;\nend.");
        ASSERT_NE(unit, nullptr);
        Symbol* f = Own(unit, "F");
        ASSERT_NE(f, nullptr);
        auto* attr = static_cast<SymbolAttr*>(GetAttr(f, kAttrSymbol));
        ASSERT_NE(attr, nullptr) << c.size;
        EXPECT_EQ(attr->inlineBody != nullptr, c.kept) << c.size;
        EXPECT_EQ((attr->flagsEx & kSymExInlineBody) != 0, c.kept) << c.size;
    }
}

}  // namespace

namespace {

// How each kind of argument is bound: the caller's tree after expansion.
TEST_F(InlineExpansionTest, ArgumentsAreSubstitutedOrBoundThroughTemporaries) {
    struct Case {
        const char* what;
        const char* statement;
        const char* tree;
    };
    const Case cases[] = {
        // Evaluated once for its effects, no temporary.
        {"unused", "Y := Unused(Side(X));", "(177 (173 Side X) (35 Y (28 #1)))"},
        {"read-only local", "Both(X, Y);", "(35 Y (42 X Y))"},
        {"read-only local also passed by reference", "Both(X, X);", "(177 (35 tmp X) (35 X (42 tmp X)))"},
        // The string's bits in a pointer-sized temporary (no reference counting), read back as a string.
        {"const string of a call", "Y := Len(GetS);",
         "(177 (35 tmp (29 +0 (173 GetS))) (35 Y (29 +0 (173 @UStrLen (29 +0 tmp)))))"},
        // The call hoisted into a temporary, the rest read in place.
        {"const record of a call", "Y := SumR(MakeR(X));",
         "(177 (38 tmp (173 MakeR X)) (35 Y (29 +0 (42 (29 +0 tmp) (29 +4 tmp)))))"},
        // The function result in a temporary, its field passed.
        {"by reference a field of a call", "Y := SumB(GetBig.Inner);",
         "(177 (38 tmp (173 GetBig)) (35 Y (29 +0 (42 (29 +4 tmp) (29 +16 tmp)))))"},
        // A string result keeps its temporary, cleared after the statement.
        {"string result", "S := Greet(S);", "(197 (177 (39 tmp (149 S (28 #v))) (39 S tmp)) (39/80 tmp (28 #0)))"},
    };
    const std::string routines =
        "type TR = record A, B: Integer; end; TB = record A, B, C, D: Integer; end;\n"
        "  TBig = record Q: Integer; Inner: TB; end;\n"
        "function Side(A: Integer): Integer; begin Result := A; end;\n"
        "function GetS: string; begin Result := 'a'; end;\n"
        "function MakeR(A: Integer): TR; begin Result.A := A; Result.B := A; end;\n"
        "function GetBig: TBig; begin Result.Q := 1; end;\n"
        "function Unused(A: Integer): Integer; inline; begin Result := 1; end;\n"
        "procedure Both(A: Integer; var V: Integer); inline; begin V := A + V; end;\n"
        "function Len(const S: string): Integer; inline; begin Result := Length(S); end;\n"
        "function SumR(const R: TR): Integer; inline; begin Result := R.A + R.B; end;\n"
        "function SumB(const R: TB): Integer; inline; begin Result := R.A + R.D; end;\n"
        "function Greet(const S: string): string; inline; begin Result := S + '!'; end;\n";
    for (const Case& c : cases) {
        ReleaseCompiledUnits();
        host.messages.clear();
        trees.clear();
        ASSERT_NE(CompileSource("U", "unit U; interface implementation\n" + routines +
                                         "procedure Caller;\nvar X, Y: Integer; S: string;\nbegin\n  " + c.statement +
                                         "\nend;\nend."),
                  nullptr)
            << c.what;
        for (const std::string& m : Messages()) ADD_FAILURE() << c.what << ": " << m;
        EXPECT_EQ(Tree("Caller"), c.tree) << c.what;
    }
}

}  // namespace

namespace {

const char kUsesTwice[] =
    "unit U; interface uses A;\nvar Z: Integer;\nprocedure H(var Y: Integer);\nimplementation\n"
    "procedure H(var Y: Integer);\nbegin\n  Y := Twice(Y);\nend;\n"
    "initialization\nfinalization\n  Z := Twice(Z);\nend.";

// Expanding a routine of another unit records its body's version among the caller's imports, which
// import linking compares with the body it meets.
TEST_F(InlineExpansionTest, AnExpandedBodyOfAnotherUnitIsAVersionTheCallerDependsOn) {
    Source("A", kTwice);
    Source("U", kUsesTwice);
    ASSERT_NE(CompileSource("P", "program P; uses U; begin end."), nullptr);
    for (const std::string& m : Messages()) ADD_FAILURE() << m;
    // The finalization part is expanded too.
    EXPECT_EQ(Tree("H"), "(35 Y (29 +0 (44 Y (28 #2))))");
    EXPECT_NE(Tree("Finalization").find("(35 Z (29 +0 (44 Z (28 #2))))"), std::string::npos) << Tree("Finalization");
    UnitRecord* a = FindCompiledUnit("A");
    UnitRecord* u = FindCompiledUnit("U");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(u, nullptr);
    Symbol* twice = Own(a, "Twice");
    ASSERT_NE(twice, nullptr);
    Symbol* entry = nullptr;
    for (Symbol* unitSym = u->unitSyms; unitSym; unitSym = unitSym->next)
        for (Symbol* e = ImportListOf(unitSym); e; e = e->next)
            if (std::string(e->name) == "Twice") entry = e;
    ASSERT_NE(entry, nullptr);
    EXPECT_NE(GetInlineVersionAttr(twice), 0u);
    EXPECT_EQ(GetImportInlineVersionAttr(u, entry), GetInlineVersionAttr(twice));
}

}  // namespace

namespace {

// The expansion context refuses a statement made current while statements are pending, and the
// insertion of a statement still linked into a list.
TEST_F(InlineExpansionTest, MisusedExpansionContextsStopWithAnInternalError) {
    struct Case {
        const char* what;
        void (*misuse)(Node* tree);
        const char* message;
    };
    const Case cases[] = {
        {"pending",
         [](Node* tree) {
             ExpandContext* ctx = NewExpandContext(nullptr);
             ECSetStmt(ctx, tree);
             ECInsertStmtBefore(ctx, EmptyStatement());
             ECSetStmt(ctx, tree);
         },
         "F2084 Internal Error: I3604"},
        {"linked",
         [](Node* tree) {
             ExpandContext* ctx = NewExpandContext(nullptr);
             ECSetStmt(ctx, tree);
             ECInsertStmtBefore(ctx, tree->op1);
         },
         "F2084 Internal Error: I3606"},
    };
    for (const Case& c : cases) {
        ReleaseCompiledUnits();
        host.messages.clear();
        static void (*misuse)(Node*) = nullptr;
        misuse = c.misuse;
        blockServices.expandInline = [](Node* tree) {
            if (tree && tree->kind == kNodeStmtList) misuse(tree);
            return tree;
        };
        EXPECT_EQ(CompileSource("U",
                                "unit U; interface implementation\nprocedure Caller;\nvar X: Integer;\n"
                                "begin\n  X := 1;\n  X := 2;\nend;\nend."),
                  nullptr)
            << c.what;
        std::vector<std::string> messages = Messages();
        EXPECT_NE(std::find(messages.begin(), messages.end(), c.message), messages.end())
            << c.what << " " << ::testing::PrintToString(messages);
    }
}

}  // namespace

namespace {

const char kGenericInlines[] =
    "type TF = class\n  function Id<T>(X: T): T; inline;\n  function Size<T>: Integer; inline;\nend;\n";
const char kGenericInlineBodies[] =
    "function TF.Id<T>(X: T): T;\nbegin\n  Result := X;\nend;\n"
    "function TF.Size<T>: Integer;\nbegin\n  Result := SizeOf(T);\nend;\n";
const char kGenericCaller[] =
    "procedure Caller;\nvar D: TF; I: Integer; C: Char;\n"
    "begin\n  I := D.Id<Integer>(I);\n  C := D.Id(C);\n  I := D.Size<Int64>;\nend;\n";

// Calls of instances of inline generic methods, of the compiling unit or of another, are replaced by
// the generic's body under the instance's type arguments: Id's result is its argument (Self, unused,
// still evaluated once), Size's is SizeOf(Int64). The instances themselves still get their code.
TEST_F(InlineExpansionTest, CallsOfInstancesOfInlineGenericMethodsBecomeTheGenericsBodyForTheirArguments) {
#ifdef QX_TARGET_X86
    const char kExpanded[] = "(177 (177 (187 D) (35 I I)) (177 (187 D) (35 C C)) (177 (187 D) (35 I (29 +0 (28 #8)))))";
    const char kSizeInstance[] = "(35 Result (28 #8))";
#else
    const char kExpanded[] = "(177 (177 (187 D) (35 I I)) (177 (187 D) (35 C C)) (177 (187 D) (35 I (28 #8))))";
    const char kSizeInstance[] = "(35 Result (28 #8))";
#endif
    for (bool otherUnit : {false, true}) {
        SCOPED_TRACE(otherUnit ? "generic of another unit" : "generic of the compiling unit");
        ReleaseCompiledUnits();
        host.messages.clear();
        trees.clear();
        UnitRecord* u = nullptr;
        if (otherUnit) {
            Source("G", std::string("unit G; interface\n") + kGenericInlines + "implementation\n" +
                            kGenericInlineBodies + "end.");
            u = CompileSource("U", std::string("unit U; interface uses G; implementation\n") + kGenericCaller + "end.");
        } else {
            u = CompileSource("U", std::string("unit U; interface\n") + kGenericInlines + "implementation\n" +
                                       kGenericInlineBodies + kGenericCaller + "end.");
        }
        ASSERT_NE(u, nullptr) << ::testing::PrintToString(Messages());
        for (const std::string& m : Messages()) ADD_FAILURE() << m;
        EXPECT_EQ(Tree("Caller"), kExpanded);
        EXPECT_EQ(Tree("TF.Size`1<System.Int64>"), kSizeInstance);
        // The generic's body version stands among U's imports when the body came from G.
        EXPECT_EQ(u->inlineVersions != nullptr, otherUnit);
    }
}

std::vector<Symbol*>* volatileTemps = nullptr;

// A local's attributes go with it to the temporary that stands for it in the caller: a volatile
// local stays volatile there.
TEST_F(InlineExpansionTest, AnExpandedLocalsTemporaryKeepsTheLocalsAttributes) {
    std::vector<Symbol*> temps;
    volatileTemps = &temps;
    void (*saved)(Node*, Symbol*, std::uint8_t) = blockServices.genBody;
    static void (*next)(Node*, Symbol*, std::uint8_t) = nullptr;
    next = saved;
    blockServices.genBody = [](Node* tree, Symbol* routine, std::uint8_t kind) {
        if (routine && std::string(routine->name) == "Caller")
            for (Symbol* s = symtabState.curScope ? symtabState.curScope->symList : nullptr; s; s = s->next)
                if (s->kind == kSymVar && static_cast<unsigned char>(s->name[0]) < ' ') volatileTemps->push_back(s);
        next(tree, routine, kind);
    };
    AddRuntimeUnits();
    std::string system = IeSystemSource();
    system.insert(system.find("implementation ") + 15, "constructor TCustomAttribute.Create; begin end; ");
    system.insert(system.find("interface ") + 10,
                  "type TCustomAttribute = class constructor Create; end; "
                  "VolatileAttribute = class(TCustomAttribute) end; ");
    Source("System", system);
    Source("U",
           "unit U; interface implementation\n"
           "function Next(A: Integer): Integer; inline;\nvar [Volatile] L: Integer;\nbegin\n  L := A;\n"
           "  Result := L + 1;\nend;\n"
           "procedure Caller;\nvar X, Y: Integer;\nbegin\n  Y := Next(X);\nend;\nend.");
    UnitRecord* u = Compile("U");
    blockServices.genBody = saved;
    ASSERT_NE(u, nullptr) << ::testing::PrintToString(Messages());
    for (const std::string& m : Messages()) ADD_FAILURE() << m;
    EXPECT_EQ(Tree("Caller"), "(177 (35 tmp X) (35 Y (29 +0 (42 tmp (28 #1)))))");
    ASSERT_EQ(temps.size(), 1u);
    EXPECT_TRUE(TestSymFlagsEx(temps[0], kSymExVolatile));
    volatileTemps = nullptr;
}

}  // namespace
