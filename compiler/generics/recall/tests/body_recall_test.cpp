// Whole compiles through the library's start: instances of generic methods and generic constants
// get their code and values from their generics' recorded bodies, copied for each instance and
// recalled into it.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "attributes.h"
#include "block_services.h"
#include "body_recall.h"
#include "compile_fixture.h"
#include "decoding_fixture.h"
#include "import_links.h"
#include "generic_body_clones.h"
#include "instantiated_code.h"
#include "portable_bodies.h"
#include "scanner_services.h"
#include "symbol.h"
#include "symbol_table.h"
#include "tree_nodes.h"
#include "type_records.h"
#include "unit.h"

namespace {

struct Generated {
    std::string tree;
    // The routine's named variables, parameters and result with their types' sizes: "A:1 L:1".
    std::string locals;
    std::vector<std::int32_t> lines;
    // Line-correspondence entries made while the body was recalled: file line, count, file index.
    std::vector<std::vector<std::int32_t>> entries;
};
std::map<std::string, Generated>* brGenerated = nullptr;
std::vector<std::vector<std::int32_t>>* brEntries = nullptr;
void (*brGenCorrEntry)(std::int32_t, std::int32_t, std::int32_t) = nullptr;
std::vector<std::int32_t>* brLines = nullptr;
void (*brGenBody)(Node*, Symbol*, std::uint8_t) = nullptr;

class BodyRecallTest : public CompileTest {
protected:
    void SetUp() override {
        CompileTest::SetUp();
        brGenerated = &generated;
        brLines = &lines;
        brGenBody = blockServices.genBody;
        savedGenLineNum = blockServices.genLineNum;
        blockServices.genLineNum = [](std::int32_t line) { brLines->push_back(line); };
        brEntries = &entries;
        brGenCorrEntry = scannerServices.genCorrEntry;
        scannerServices.genCorrEntry = [](std::int32_t fileLine, std::int32_t count, std::int32_t fileIndex) {
            brEntries->push_back({fileLine, count, fileIndex});
            if (brGenCorrEntry) brGenCorrEntry(fileLine, count, fileIndex);
        };
        blockServices.genBody = [](Node* tree, Symbol* routine, std::uint8_t kind) {
            Generated& g = (*brGenerated)[routine ? routine->name : "main"];
            g.tree = BdDump(tree);
            for (Symbol* s = symtabState.curScope ? symtabState.curScope->symList : nullptr; s; s = s->next) {
                bool named = static_cast<unsigned char>(s->name[0]) > ' ' && s->name[0] != '.';
                if (named && s->type && s->kind <= kSymResult && std::string(s->name) != "Self")
                    g.locals +=
                        (g.locals.empty() ? "" : " ") + std::string(s->name) + ":" + std::to_string(s->type->size);
            }
            g.lines = *brLines;
            brLines->clear();
            g.entries = *brEntries;
            brEntries->clear();
            if (brGenBody) brGenBody(tree, routine, kind);
        };
    }
    void TearDown() override {
        blockServices.genLineNum = savedGenLineNum;
        scannerServices.genCorrEntry = brGenCorrEntry;
        brEntries = nullptr;
        brGenerated = nullptr;
        brLines = nullptr;
        CompileTest::TearDown();
    }
    UnitRecord* CompileWithG(const std::string& g, const std::string& u) {
        ReleaseCompiledUnits();
        host.messages.clear();
        generated.clear();
        lines.clear();
        entries.clear();
        AddRuntimeUnits();
        Source("System", BdSystemSource());
        Source("G", g);
        Source("U", u);
        return Compile("U");
    }
    const Generated& Of(const char* routine) {
        static const Generated none{"none", "", {}, {}};
        auto it = generated.find(routine);
        return it == generated.end() ? none : it->second;
    }
    std::map<std::string, Generated> generated;
    std::vector<std::int32_t> lines;
    std::vector<std::vector<std::int32_t>> entries;
    void (*savedGenLineNum)(std::int32_t) = nullptr;
};

const char kGenerics[] =
    "unit G; interface\n"
    "type\n"
    "  TC<T> = class\n"
    "    const K = SizeOf(T);\n"
    "    function Find<V>(A: V): Integer;\n"
    "  end;\n"
    "  TF = class\n"
    "    procedure F<T>(X: T);\n"
    "  end;\n"
    "implementation\n"
    "function TC<T>.Find<V>(A: V): Integer;\n"
    "var L: V;\n"
    "begin\n"
    "  L := A;\n"
    "  Result := SizeOf(L) + K;\n"
    "end;\n"
    "procedure TF.F<T>(X: T);\n"
    "var Y: T;\n"
    "begin\n"
    "  Y := X;\n"
    "end;\n"
    "end.";

const char kUsers[] =
    "unit U; interface uses G; procedure P; implementation\n"
    "type TQ = class procedure Q<T>(X: T); end;\n"
    "procedure TQ.Q<T>(X: T);\nvar Y: T;\nbegin\n  Y := X;\nend;\n"
    "procedure P;\nvar C: TC<Integer>; I: Integer; D: TF; E: TQ; W: Word;\n"
    "begin\n  D.F(5);\n  D.F(W);\n  E.Q(Int64(6));\n  I := C.Find<Byte>(3);\n  I := TC<Byte>.K + "
    "TC<Int64>.K;\nend;\nend.";

// P's calls, each naming its instance with its type arguments' units.
const char kUsersTree[] =
    "(177 (173 TF.F`1<System.Integer> D (28 #5)) (173 TF.F`1<System.Word> D W) (173 TQ.Q`1<System.Int64> E (28 #6)) "
    "(35 I (173 {G}TC<System.Integer>.Find`1<System.Byte> C (28 #3))) (35 I (28 #9)))";

// SizeOf(L) is Byte's size, K Integer's: folded to one constant.
const char kFindTree[] = "(177 (35 L A) (35 Result (28 #5)))";

// Each call names an instance whose code is its generic's body under the instance's arguments: F's
// T inferred as Integer from F(5), a generic method of the compiling unit itself, a generic method of
// an instantiated class whose body reads both the method's and the class's type parameter, and a
// class constant that depends on T, one value per instance. A body recalled from G gets fresh lines
// of U (U has 17) and one correspondence entry mapping them onto G's file, the second in U's list;
// a body of U keeps its lines.
TEST_F(BodyRecallTest, InstancesGetTheirGenericsBodyUnderTheirArguments) {
    ASSERT_NE(CompileWithG(kGenerics, kUsers), nullptr) << ::testing::PrintToString(Messages());
    for (const std::string& m : Messages()) ADD_FAILURE() << m;
    EXPECT_EQ(Of("P").tree, kUsersTree);
    using Entries = std::vector<std::vector<std::int32_t>>;
    struct Case {
        const char* instance;
        const char* tree;
        const char* locals;
        std::vector<std::int32_t> lines;  // the line of the body's statement
        Entries entries;                  // file line, count, file index; entries for U's own file aside
    };
    const Case cases[] = {
        // G's lines 19-21 (begin, Y := X, end) become U's 18-20, and for the second instance 21-23.
        {"TF.F`1<System.Integer>", "(35 Y X)", "X:4 Y:4", {18}, {{19, 3, 1}}},
        {"TF.F`1<System.Word>", "(35 Y X)", "X:2 Y:2", {21}, {{19, 3, 1}}},
        // Int64's assignment.
        {"TQ.Q`1<System.Int64>", "(69 Y X)", "X:8 Y:8", {5}, {}},
        // A method of an instantiated class: its lines are those of the generic class's unit too.
        {"{G}TC<System.Integer>.Find`1<System.Byte>", kFindTree, "A:1 Result:4 L:1", {24}, {{13, 4, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.instance);
        EXPECT_EQ(Of(c.instance).tree, c.tree);
        EXPECT_EQ(Of(c.instance).locals, c.locals);
        EXPECT_EQ(Of(c.instance).lines, c.lines);
        Entries recalled;
        for (const auto& e : Of(c.instance).entries)
            if (e[2] != 0) recalled.push_back(e);
        EXPECT_EQ(recalled, c.entries);
    }
}

// An integer constant of no type the program named (a literal, a constant declared with one, a
// negated literal) makes T Integer when Integer holds its value, and its instance's parameter and
// local are Integer-sized; a constant typed by a cast keeps its type, and one beyond Integer's range
// its Cardinal or Int64. Literals of different ranges share the one Integer instance.
TEST_F(BodyRecallTest, AnIntegerConstantOfNoNamedTypeInfersInteger) {
    const char users[] =
        "unit U; interface uses G; procedure P; implementation\n"
        "const K = 7;\n"
        "procedure P;\nvar D: TF;\n"
        "begin\n  D.F(5);\n  D.F(200);\n  D.F(100000);\n  D.F(-5);\n  D.F(K);\n  D.F(Byte(7));\n"
        "  D.F(3000000000);\n  D.F(5000000000);\nend;\nend.";
    ASSERT_NE(CompileWithG(kGenerics, users), nullptr) << ::testing::PrintToString(Messages());
    for (const std::string& m : Messages()) ADD_FAILURE() << m;
    EXPECT_EQ(Of("P").tree,
              "(177 (173 TF.F`1<System.Integer> D (28 #5)) (173 TF.F`1<System.Integer> D (28 #200)) "
              "(173 TF.F`1<System.Integer> D (28 #100000)) (173 TF.F`1<System.Integer> D (28 #-5)) "
              "(173 TF.F`1<System.Integer> D (28 #7)) (173 TF.F`1<System.Byte> D (28 #7)) "
              "(173 TF.F`1<System.Cardinal> D (28 #-1294967296)) (173 TF.F`1<System.Int64> D (28 #5000000000)))");
    // One generated body per instance name: the locals of a second body of one name would follow.
    std::map<std::string, std::string> instances;
    for (const auto& [name, g] : generated)
        if (name.rfind("TF.F", 0) == 0) instances[name] = g.locals;
    const std::map<std::string, std::string> expected = {
        {"TF.F`1<System.Integer>", "X:4 Y:4"},
        {"TF.F`1<System.Byte>", "X:1 Y:1"},
        {"TF.F`1<System.Cardinal>", "X:4 Y:4"},
        {"TF.F`1<System.Int64>", "X:8 Y:8"},
    };
    EXPECT_EQ(instances, expected);
}

// With System read from its unit file rather than compiled in the same run, and with G read from its
// file too, the instances are named for the units of their types just the same, and their bodies are
// their generics' under their arguments.
TEST_F(BodyRecallTest, InstanceNamesKeepTheUnitOfATypeReadFromItsUnitFile) {
    // A unit read from its file is linked to the units it uses, as the library links it.
    InstallImportLinking();
    const std::vector<std::vector<const char*>> readFromFile = {{"System"}, {"System", "SysInit", "G"}};
    for (const auto& units : readFromFile) {
        std::string read;
        for (const char* unit : units) read += std::string(read.empty() ? "" : ", ") + unit;
        SCOPED_TRACE("read from their files: " + read);
        ASSERT_NE(CompileWithG(kGenerics, kUsers), nullptr) << ::testing::PrintToString(Messages());
        ReleaseCompiledUnits();
        host.messages.clear();
        generated.clear();
        for (const char* unit : units) {
            ASSERT_EQ(host.files.count(std::string(unit) + ".xqu"), 1u);
            host.files.erase(std::string(unit) + ".pas");
        }
        Source("U", kUsers);
        ASSERT_NE(Compile("U"), nullptr) << ::testing::PrintToString(Messages());
        for (const std::string& m : Messages()) ADD_FAILURE() << m;
        EXPECT_EQ(Of("P").tree, kUsersTree);
        EXPECT_EQ(Of("TF.F`1<System.Word>").locals, "X:2 Y:2");
        EXPECT_EQ(Of("{G}TC<System.Integer>.Find`1<System.Byte>").tree, kFindTree);
    }
}

// Each instance's copy of the body, changed before it is recalled.
void (*brChangeCopy)(PortableBody* copy) = nullptr;

// The first line of a recalled body is handed to code generation only when the body carries lines
// and its first and last lines are both positive.
TEST_F(BodyRecallTest, ARecalledBodyGivesItsFirstLineOnlyWhenItHasLines) {
    struct Case {
        const char* what;
        void (*change)(PortableBody* copy);
        std::vector<std::int32_t> lines;
    };
    const Case cases[] = {
        {"as recorded", [](PortableBody*) {}, {21}},
        {"no line table", [](PortableBody* copy) { copy->lineCount = 0; }, {}},
        {"first line 0", [](PortableBody* copy) { copy->baseLine = 0; }, {}},
        {"last line 0", [](PortableBody* copy) { copy->lineSpan = -copy->baseLine; }, {}},
    };
    GenericBodyDecoder saved = genericBodyDecoder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        brChangeCopy = c.change;
        genericBodyDecoder.inlineReplaceGenericTypes =
            [](Symbol* owner, PortableBody* body, TRMap* map, void (*replaceType)(TypeRecord**, CloneTypeContext*),
               void (*replaceSymbol)(Symbol**, CloneTypeContext*), CloneTypeContext* data) {
                InlineReplaceGenericTypes(owner, body, map, replaceType, replaceSymbol, data);
                brChangeCopy(static_cast<PortableBody*>(FetchSymAttr(owner)->inlineBody));
            };
        UnitRecord* u = CompileWithG(kGenerics, kUsers);
        genericBodyDecoder = saved;
        ASSERT_NE(u, nullptr) << ::testing::PrintToString(Messages());
        EXPECT_EQ(Of("TF.F`1<System.Word>").tree, "(35 Y X)");
        EXPECT_EQ(Of("TF.F`1<System.Word>").lines, c.lines);
    }
}

// A body recalled with no unit to resolve it against (no routine and no unit being compiled) stops
// with an internal error; the outs are cleared first.
TEST_F(BodyRecallTest, ABodyRecalledOutsideAnyUnitIsAnInternalError) {
    std::int32_t first = 7;
    std::int32_t last = 7;
    UnitRecord* saved = symtabState.curUnit;
    symtabState.curUnit = nullptr;
    int rc = Protected([&] { RecallBody(nullptr, nullptr, &first, &last); });
    symtabState.curUnit = saved;
    EXPECT_NE(rc, 0);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 0);
    EXPECT_EQ(Messages(), std::vector<std::string>{"F2084 Internal Error: I3702"});
}

// A body copy that asks for an absolute variable without the body's symbol for it stops with an
// internal error instead of following the missing symbol.
TEST_F(BodyRecallTest, AnAbsoluteVariableWithoutItsBodySymbolIsAnInternalError) {
    void (*saved)(Node*, Symbol*, std::uint8_t) = blockServices.genBody;
    blockServices.genBody = [](Node*, Symbol* routine, std::uint8_t) {
        if (routine && std::string(routine->name) == "P") IRGTNewAbsVarSym(nullptr, routine->type, nullptr);
    };
    EXPECT_EQ(CompileWithG(kGenerics, kUsers), nullptr);
    blockServices.genBody = saved;
    std::vector<std::string> messages = Messages();
    EXPECT_NE(std::find(messages.begin(), messages.end(), "F2084 Internal Error: I3701"), messages.end())
        << ::testing::PrintToString(messages);
}

}  // namespace

namespace {

// A generic body that calls a routine of a unit named only in its own unit's implementation uses:
// the instance made in U calls it, that unit made known to U through the body.
TEST_F(BodyRecallTest, AnInstanceCallsARoutineOfAUnitOnlyItsGenericsUnitUses) {
    Source("H",
           "unit H; interface function Twice(X: Integer): Integer; implementation\n"
           "function Twice(X: Integer): Integer; begin Result := X * 2; end; end.");
    ASSERT_NE(CompileWithG("unit G; interface type TF = class function F<T>(X: T): Integer; end;\n"
                           "implementation uses H;\n"
                           "function TF.F<T>(X: T): Integer;\nbegin\n  Result := Twice(SizeOf(X));\nend;\nend.",
                           "unit U; interface uses G; procedure P; implementation\n"
                           "procedure P;\nvar D: TF; I: Integer;\nbegin\n  I := D.F<Byte>(1);\nend;\nend."),
              nullptr)
        << ::testing::PrintToString(Messages());
    for (const std::string& m : Messages()) ADD_FAILURE() << m;
    EXPECT_EQ(Of("TF.F`1<System.Byte>").tree, "(35 Result (173 Twice (28 #1)))");
    // H is a unit of U now, one its source does not name.
    UnitRecord* u = FindCompiledUnit("U");
    ASSERT_NE(u, nullptr);
    Symbol* h = nullptr;
    for (Symbol* s = u->unitSyms; s; s = s->next)
        if (std::string(s->name) == "H") h = s;
    ASSERT_NE(h, nullptr);
    EXPECT_NE(h->flags & kSymFlagHidden, 0);
}

}  // namespace

namespace {

// An instance of a generic class method is called with its class, whether the call names the type
// arguments or they are inferred.
TEST_F(BodyRecallTest, AnInstanceOfAGenericClassMethodIsCalledWithItsClass) {
    ASSERT_NE(CompileWithG("unit G; interface type TK = class class procedure F<T>(X: T); end;\nimplementation\n"
                           "class procedure TK.F<T>(X: T);\nvar Y: T;\nbegin\n  Y := X;\nend;\nend.",
                           "unit U; interface uses G; procedure P; implementation\n"
                           "procedure P;\nvar I: Integer;\nbegin\n  TK.F<Integer>(I);\n  TK.F(I);\nend;\nend."),
              nullptr)
        << ::testing::PrintToString(Messages());
    for (const std::string& m : Messages()) ADD_FAILURE() << m;
    EXPECT_EQ(Of("P").tree, "(177 (173 TK.F`1<System.Integer> .TK I) (173 TK.F`1<System.Integer> .TK I))");
    EXPECT_EQ(Of("TK.F`1<System.Integer>").tree, "(35 Y X)");
}

}  // namespace
