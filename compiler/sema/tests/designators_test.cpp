// Identifiers in routine bodies of whole compiles: calls of function designators, I/O-checked
// System routines, absolute variables, type names with their members and casts, unit
// qualifiers and the postfix operations, each body's tree written out as the compile hands it
// over.

#include <gmock/gmock.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <map>
#include <sstream>
#include <string>

#include "block_services.h"
#include "attributes.h"
#include "compile_fixture.h"
#include "designators.h"
#include "expression_parser_fixture.h"
#include "field_access.h"
#include "routine_blocks.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "type_records.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// "(kind operand ...)" with symbols by name, constants as "#value" (or "#type"), offsets as
// "+offset"; a statement list is "{statement ...}"; a field's access bits follow its kind after
// "/", a conversion's type after ":".
std::string Dump(Node* n) {
    if (!n) return "-";
    if (IsSymbolLeaf(n)) return NodeSym(n)->name;
    std::ostringstream out;
    if (n->kind == kNodeStmtList) {
        out << "{";
        for (Node* s = n->op1; s; s = s->op4) out << (s == n->op1 ? "" : " ") << Dump(s);
        out << "}";
        return out.str();
    }
    if (n->kind == kNodeConst) {
        out << "#";
        if (n->type && (typeDesc[n->type->form] & kTdOrdinal))
            out << n->ivalue;
        else
            out << (n->type && n->type->typeSym ? n->type->typeSym->name : "const");
        return out.str();
    }
    out << "(" << int{n->kind};
    if (n->kind == kNodeConvert && n->type && n->type->typeSym) out << ":" << n->type->typeSym->name;
    if (n->kind == kNodeField && (n->nodeFlags & 0x07)) out << "/" << int{n->nodeFlags & 0x07};
    // Operands are written for the kinds these tests look into.
    static const std::uint8_t kOpened[] = {
        kNodeField, kNodeIndir, kNodeElement, kNodeAddressOf, kNodeArg,     35,  36,  37,      38, 39,
        40,         41,         172,          kNodeCall,      kNodeConvert, 175, 176, kNodeSeq};
    if (std::find(std::begin(kOpened), std::end(kOpened), n->kind) == std::end(kOpened)) return out.str() + ")";
    // Field, indirection and element nodes hold their offset where other nodes hold an operand.
    bool offset = n->kind == kNodeField || n->kind == kNodeIndir || n->kind == kNodeElement;
    if (offset)
        out << " +" << n->ivalue;
    else
        out << " " << Dump(n->op1);
    if (n->op2 || n->kind == kNodeCall) out << " " << Dump(n->op2);
    out << ")";
    return out.str();
}

std::map<std::string, std::string>* bodies = nullptr;

class DesignatorsTest : public CompileTest {
protected:
    void SetUp() override {
        CompileTest::SetUp();
        bodies = &trees;
        blockServices.flushProcBlockTree = [](ProcBlock* root) {
            if (root && root->routine) (*bodies)[root->routine->name] = Dump(root->tree);
        };
        Source("SysInit", "unit SysInit; interface implementation end.");
    }
    void TearDown() override {
        bodies = nullptr;
        CompileTest::TearDown();
    }
    // Compiles unit Main of the text with a System of the given interface declarations.
    void CompileUnit(const std::string& text, const std::string& system = "", const std::string& systemBodies = "") {
        ReleaseCompiledUnits();
        host.messages.clear();
        Source("System", "unit System; interface type TObject = class end; IInterface = interface end; " + system +
                             " implementation " + systemBodies + " end.");
        Source("Main", "unit Main; interface implementation " + text + " end.");
        trees.clear();
        CompileMain("Main");
    }
    // The codes of the messages ("E2003", ...).
    std::vector<std::string> Codes() const {
        std::vector<std::string> out;
        for (const std::string& m : Messages()) {
            std::size_t at = m.find_first_of("EWHFx");
            while (at != std::string::npos &&
                   !(at + 4 < m.size() && std::isdigit(static_cast<unsigned char>(m[at + 1]))))
                at = m.find_first_of("EWHFx", at + 1);
            out.push_back(at == std::string::npos ? m : m.substr(at, 5));
        }
        return out;
    }
    std::map<std::string, std::string> trees;
};

// A function named where a value is wanted is called; its address, a procedural variable's
// assignment and the function's own name before ":=" are not calls.
TEST_F(DesignatorsTest, FunctionDesignatorsAreCalledWhereAValueIsWanted) {
    CompileUnit(
        "type TFunc = function: Integer;\n"
        "function F: Integer; begin F := 1; end;\n"
        "procedure P; var v: TFunc; p: Pointer; i: Integer;\n"
        "begin i := F; v := F; p := @F; i := v; v; end;\n");
    EXPECT_THAT(Messages(), IsEmpty());
    EXPECT_EQ(trees["F"], "(35 Result #1)");
    EXPECT_EQ(trees["P"], "{(35 i (173 F -)) (35 v (33 F)) (35 p (33 F)) (35 i (173 v -)) (175 (173 v -))}");
}

TEST_F(DesignatorsTest, SystemDirectoryRoutinesAreCheckedUnderIOChecking) {
    CompileUnit("procedure P; begin {$I+} ChDir('a'); Flush(T); Other('b'); {$I-} ChDir('c'); end;\n",
                "var T: Text; procedure ChDir(const S: string); procedure Flush(var F: Text); "
                "procedure Other(const S: string);",
                "procedure ChDir(const S: string); begin end; procedure Flush(var F: Text); begin end; "
                "procedure Other(const S: string); begin end;");
    EXPECT_THAT(Messages(), IsEmpty());
    EXPECT_EQ(trees["P"],
              "{(176 (173 ChDir (34 #string))) (175 (176 (173 Flush (34 (33 T))))) (175 (173 Other (34 #string))) "
              "(175 (173 ChDir (34 #string)))}");
}

// A routine of the same name outside System is a plain call.
TEST_F(DesignatorsTest, OnlySystemsDirectoryRoutinesAreChecked) {
    CompileUnit("procedure ChDir(const S: string); begin end;\nprocedure P; begin {$I+} ChDir('a'); end;\n");
    EXPECT_THAT(Messages(), IsEmpty());
    EXPECT_EQ(trees["P"], "(173 ChDir (34 #string))");
}

TEST_F(DesignatorsTest, TypeNamesAsValuesAndQualifiers) {
    struct Case {
        const char* declarations;
        const char* statements;
        const char* tree;
    };
    const Case cases[] = {
        // A scoped literal through its type.
        {"{$SCOPEDENUMS ON} type TColor = (Red, Green); var c: TColor;", "c := TColor.Green", "(35 c #1)"},
        // T.Create(...) builds a dynamic array of its elements.
        {"type TArr = array of Integer; var a: TArr;", "a := TArr.Create(1, 2)",
         "(41 a (203 (203 (41 \x1 #TArr) (172 - (34 \x1 (34 #2)))) (203 (35 (30 +0 \x1) #1) (203 (35 (30 +4 \x1) #2) "
         "\x1))))"},
        // An interface with a GUID is its TGUID constant.
        {"type IFoo = interface ['{00000001-0002-0003-0405-060708090A0B}'] end; var g: TGUID;", "g := IFoo",
         "(38 g #TGUID)"},
        // A class name is its class reference.
        {"type TK = class end; TKClass = class of TK; var k: TKClass;", "k := TK", "(35 k .TK)"},
        // Real under the compatibility switch is System's Real48.
        {"{$REALCOMPATIBILITY ON} var r: Real; i: Integer;", "r := Real(i)",
         "(36 r (174:Real48 (174 (174:Real48 (174 i)))))"},
        // Unit qualifiers: System's variable, the unit's own.
        {"var Q: Integer;", "System.X := 2; Main.Q := 1", "{(35 X #2) (35 Q #1)}"},
        // A pointer to a record is dereferenced by the dot.
        {"type PR = ^TR; TR = record A, B: Integer; end; var i: Integer; q: PR;", "i := q.B; i := q^.B",
         "{(35 i (30 +4 q)) (35 i (30 +4 q))}"},
    };
    for (const Case& c : cases) {
        CompileUnit(std::string(c.declarations) + "\nprocedure P; begin " + c.statements + "; end;\n",
                    "var X: Integer;");
        EXPECT_THAT(Messages(), IsEmpty()) << c.statements;
        EXPECT_EQ(trees["P"], c.tree) << c.statements;
    }
}

TEST_F(DesignatorsTest, ReportsAtDesignators) {
    struct Case {
        const char* declarations;
        const char* statements;
        const char* message;
    };
    const Case cases[] = {
        {"type TArr = array of Integer; var a: TArr;", "a := TArr.Make", "E2412 CREATE expected"},
        {"var i: Integer; s: string;", "s := i.ToString", "E2018 Record, object or class type required"},
        {"type IBar = interface end; var g: TGUID;", "g := IBar",
         "E2232 Interface 'IBar' has no interface identification"},
        // The argument list after a value that cannot be called is skipped.
        {"var X: Integer;", "X(1, 2)", "E2066 Missing operator or semicolon"},
        {"type TK = class end; var O: TK; i: Integer;", "i := O[1]", "E2149 Class does not have a default property"},
        {"var i: Integer;", "i := i^", "E2017 Pointer type required"},
        {"var i: Integer;", "i := Integer", "E2029 '(' expected but ';' found"},
        {"var i: Integer;", "i := System.Missing", "E2003 Undeclared identifier: 'Missing'"},
        {"var i: Integer;", "i := Nope.Z", "E2003 Undeclared identifier: 'Nope'"},
        {"var i: Integer;", "i := i.Z", "E2018 Record, object or class type required"},
        {"type TR = record A: Integer; end; var r: TR; i: Integer;", "i := r.Z", "E2003 Undeclared identifier: 'Z'"},
        {"type TR = record A: Integer; end; var r: TR; i: Integer;", "i := r.",
         "E2029 Identifier expected but ';' found"},
    };
    for (const Case& c : cases) {
        CompileUnit(std::string(c.declarations) + "\nprocedure P; begin " + c.statements + "; end;\n");
        EXPECT_THAT(Messages(), ElementsAre(HasSubstr(c.message))) << c.statements;
    }
}

class DesignatorExprTest : public ExprParserTest {
protected:
    void SetUp() override {
        ExprParserTest::SetUp();
        InstallDesignators();
    }
};

// An absolute variable reads the variable it overlays, cast to its own type, with the access marks
// of its attributes; the declaration parser's side of absolute variables is not in whole compiles
// yet, so the symbols are made here.
TEST_F(DesignatorExprTest, AbsoluteVariablesAreFieldCastsWithTheirAccessMarks) {
    struct Case {
        std::uint32_t marks;
        std::uint8_t access;
    };
    const Case cases[] = {
        {0, 0},
        {kSymExWeak, kAccessWeak},
        {kSymExUnsafe, kAccessUnsafe},
        {kSymExVolatile | kSymExWeak, kAccessVolatile | kAccessWeak},
    };
    Node* target = Var("B", Std(kStdInteger));
    int n = 0;
    for (const Case& c : cases) {
        std::string name = "A" + std::to_string(n++);
        Symbol* a = NodeSym(Var(name.c_str(), Std(kStdCardinal), kSymAbsolute));
        a->value = reinterpret_cast<std::uintptr_t>(NodeSym(target));
        if (c.marks) SetSymFlagsEx(a, c.marks);
        Node* tree = Parse(name);
        ASSERT_FALSE(IsSymbolLeaf(tree)) << name;
        EXPECT_EQ(tree->kind, kNodeField) << name;
        EXPECT_EQ(tree->type, Std(kStdCardinal)) << name;
        EXPECT_EQ(tree->op2, target) << name;
        EXPECT_EQ(tree->nodeFlags & 0x07, c.access) << name;
    }
    EXPECT_THAT(Errors(), IsEmpty());
}

}  // namespace
