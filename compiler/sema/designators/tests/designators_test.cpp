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
#include <vector>

#include "block_services.h"
#include "call_hooks.h"
#include "code_insight.h"
#include "expression_insight.h"
#include "options.h"
#include "attributes.h"
#include "compile_fixture.h"
#include "designators.h"
#include "expression_parser_fixture.h"
#include "overload_fixture.h"
#include "routine_flags.h"
#include "field_access.h"
#include "member_selection.h"
#include "routine_blocks.h"
#include "symbol.h"
#include "symbol_table.h"
#include "tree_nodes.h"
#include "type_records.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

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
        if (n->type && n->type->form == kFormInt64)
            out << *static_cast<const std::int64_t*>(n->value);  // kept in a cell of its own
        else if (n->type && (typeDesc[n->type->form] & kTdOrdinal))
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
// The methods named after a dot or through a with scope, as "method:instance"; method calls are
// built elsewhere, so the stand-in only calls the method.
std::vector<std::string>* dotMethods = nullptr;
Node* DotMethodStandIn(Node* instance, Symbol* method, std::uint8_t) {
    dotMethods->push_back(std::string(method->name) + ":" + Dump(instance));
    return CallDesignator(SymNode(method));
}

class DesignatorsTest : public CompileTest {
protected:
    void SetUp() override {
        CompileTest::SetUp();
        bodies = &trees;
        dotMethods = &methods;
        memberSelectionHooks.parseDotMethod = DotMethodStandIn;
        blockServices.flushProcBlockTree = [](ProcBlock* root) {
            if (root && root->routine) (*bodies)[root->routine->name] = Dump(root->tree);
        };
        Source("SysInit", "unit SysInit; interface implementation end.");
    }
    void TearDown() override {
        bodies = nullptr;
        dotMethods = nullptr;
        memberSelectionHooks = {};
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
        methods.clear();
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
    std::vector<std::string> methods;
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
         "(41 a (203 (203 (41 \x1 #TArr) (172 SetLength (34 (33 \x1) (34 #2)))) (203 (35 (30 +0 \x1) #1) (203 (35 "
         "(30 +4 \x1) #2) \x1))))"},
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

// A generic method's explicit type arguments are read after its name, whichever way it is named;
// their names are looked up as identifiers. The reader stands in for the type-argument parser and
// gives no arguments, so the plain calls the stand-ins build still ask for them (E2531); nothing
// else is reported: the angle brackets are not read as comparisons.
std::vector<std::string>* typeArgNames = nullptr;
TypeList* TypeArgsStandIn(Symbol* (*lookup)(void* data, std::uint8_t hash, const char* name), std::uint8_t,
                          void* data) {
    Scan();
    Symbol* s = lookup(data, token.hash, token.text);
    typeArgNames->push_back(s ? s->name : "-");
    while (token.code != tGreater && token.code != tEndOfFile) Scan();
    Scan();
    return nullptr;
}

TEST_F(DesignatorsTest, GenericMethodsReadTheirTypeArguments) {
    std::vector<std::string> names;
    typeArgNames = &names;
    CallHooks saved = callHooks;
    callHooks.readTypeArgs = TypeArgsStandIn;
    CompileUnit(
        "type TFoo = class procedure M<T>; class procedure CM<T>; procedure N; end;\n"
        "procedure TFoo.M<T>; begin end;\nclass procedure TFoo.CM<T>; begin end;\n"
        "procedure TFoo.N; begin M<Integer>; end;\n"
        "procedure P; var O: TFoo; begin O.M<Byte>; TFoo.CM<Char>; end;\n");
    callHooks = saved;
    typeArgNames = nullptr;
    EXPECT_THAT(Codes(), ElementsAre("E2531", "E2531", "E2531"));
    EXPECT_THAT(names, ElementsAre("Integer", "Byte", "Char"));
    EXPECT_THAT(methods, ElementsAre("M:Self", "M:O"));
}

// Members named without a dot (through Self and through with scopes) and after one.
TEST_F(DesignatorsTest, MembersThroughSelfDotsAndWithScopes) {
    struct Case {
        const char* text;     // the unit's implementation
        const char* routine;  // whose tree is checked
        const char* tree;
    };
    const Case cases[] = {
        // F inside a method is Self.F.
        {"type TK = class F: Integer; procedure M; end;\nprocedure TK.M; begin F := 1; end;", "TK.M",
         "(35 (30 +0 Self) #1)"},
        // A property over a field, written and read through the instance.
        {"type TK = class FP: Integer; property P: Integer read FP write FP; end;\n"
         "procedure Q; var O: TK; i: Integer; begin O.P := 1; i := O.P; end;",
         "Q", "{(35 (30 +0 O) #1) (35 i (30 +0 O))}"},
        // A property over accessors: the writer gets the instance, then the value.
        {"type TK = class function GetP: Integer; procedure SetP(V: Integer); property P: Integer read GetP "
         "write SetP; end;\n"
         "function TK.GetP: Integer; begin Result := 0; end;\nprocedure TK.SetP(V: Integer); begin end;\n"
         "procedure Q; var O: TK; i: Integer; begin O.P := 1; i := O.P; end;",
         "Q", "{(173 SetP (34 O (34 #1))) (35 i (173 GetP (34 O)))}"},
        // F inside with R is R.F.
        {"type TR = record E, F: Integer; end;\nprocedure P; var R: TR; begin with R do F := 1; end;", "P",
         "(35 (29 +4 R) #1)"},
        // A class method through a with over the class name.
        {"type TFoo = class class procedure CM; end;\nclass procedure TFoo.CM; begin end;\n"
         "procedure P; begin with TFoo do CM; end;",
         "P", "(173 CM -)"},
    };
    for (const Case& c : cases) {
        CompileUnit(c.text);
        EXPECT_THAT(Messages(), IsEmpty()) << c.text;
        EXPECT_EQ(trees[c.routine], c.tree) << c.text;
    }
}

// Members of an Integer through its helper: a method gets the value as its instance, a property's
// reader the value's address.
TEST_F(DesignatorsTest, HelperMembersOfAnInteger) {
    CompileUnit(
        "type TH = record helper for Integer function ToString: string; function GetTwice: Integer;\n"
        "property Twice: Integer read GetTwice; end;\n"
        "function TH.ToString: string; begin Result := ''; end;\n"
        "function TH.GetTwice: Integer; begin Result := 2; end;\n"
        "procedure P; var i, j: Integer; s: string; begin s := i.ToString; j := i.Twice; end;\n",
        "TClassHelperBase = class end;");
    EXPECT_THAT(Messages(), IsEmpty());
    EXPECT_THAT(methods, ElementsAre("ToString:i"));
    EXPECT_EQ(trees["P"], "{(39 s (173 ToString -)) (35 j (173 GetTwice (34 (33 i))))}");
}

// Methods after a dot and through with scopes get the instance they are named through.
TEST_F(DesignatorsTest, MethodsGetTheirInstance) {
    CompileUnit(
        "type TFoo = class class procedure CM; procedure M; end;\n"
        "class procedure TFoo.CM; begin end;\nprocedure TFoo.M; begin end;\n"
        "procedure P; var O: TFoo; begin with TFoo do CM; O.M; end;\n");
    EXPECT_THAT(Messages(), IsEmpty());
    EXPECT_THAT(methods, ElementsAre("CM:.TFoo", "M:O"));
}

TEST_F(DesignatorsTest, ReportsAtMembers) {
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"type TK = class F: Integer; end; TKC = class of TK;\n"
         "procedure P; var C: TKC; i: Integer; begin i := C.F; end;",
         "E2124 Instance member 'F' inaccessible here"},
        {"type TK = class type TN = Integer; end;\nprocedure P; var O: TK; i: Integer; begin i := O.TN; end;",
         "E2168 Field or method identifier expected"},
        // The class method is accepted; the instance field is reported.
        {"type TFoo = class F: Integer; class procedure CM; end;\nclass procedure TFoo.CM; begin end;\n"
         "procedure P; begin with TFoo do begin CM; F := 1; end; end;",
         "E2124 Instance member 'F' inaccessible here"},
        {"type TR = record F: Integer; end;\nfunction GetR: TR; begin end;\n"
         "procedure P; begin with GetR do F := 1; end;",
         "E2064 Left side cannot be assigned to"},
    };
    for (const Case& c : cases) {
        CompileUnit(c.text);
        EXPECT_THAT(Messages(), ElementsAre(HasSubstr(c.message))) << c.text;
    }
}

class DesignatorExprTest : public OverloadTest {
protected:
    void SetUp() override {
        OverloadTest::SetUp();
        InstallDesignators();
    }
    void TearDown() override {
        dbugExprFlag = 0;
        designatorHooks = {};
        OverloadTest::TearDown();
    }
};

// Inside a generic body a member stands for the self-instance's member; outside it stays.
TEST_F(DesignatorExprTest, GenericBodiesUseTheSelfInstancesMembers) {
    Symbol* generic = NodeSym(Var("K", Std(kStdInteger), kSymConst));
    static Symbol* instance = nullptr;
    instance = NewSymbol(kSymConst, Std(kStdInteger), "K");
    designatorHooks.getInstantiatedMember = [](TypeRecord*, Symbol*) { return instance; };
    EXPECT_EQ(Parse("K"), SymNode(generic));
    std::int32_t saved = symtabState.curScope->inGeneric;
    symtabState.curScope->inGeneric = 1;
    EXPECT_EQ(Parse("K"), SymNode(instance));
    symtabState.curScope->inGeneric = saved;
}

// Every designator resolved is offered for capture by an enclosing anonymous method.
TEST_F(DesignatorExprTest, DesignatorsAreOfferedForCapture) {
    Var("x", Std(kStdInteger));
    Var("y", Std(kStdInteger));
    static std::vector<std::string> offered;
    offered.clear();
    designatorHooks.anonMethShouldCapture = [](Node* n) {
        offered.push_back(IsSymbolLeaf(n) ? NodeSym(n)->name : "node");
    };
    Parse("x + y");
    EXPECT_THAT(offered, ElementsAre("x", "y"));
}

// After a dot code insight is told whose members are wanted, or which member the point follows.
TEST_F(DesignatorExprTest, InsightAfterADotNamesTheTypeOrTheMember) {
    TypeRecord* pair = Type("record Missing, Other: Integer; end");
    DeclareType("TPair", pair);
    Var("p", pair);
    struct Case {
        const char* text;
        std::uint32_t which;
        const char* symbol;
    };
    const Case cases[] = {
        {"p.|", kTamblorAtField, pair->typeSym->name},
        {"TPair.|", kTamblorAtRecordTypeField, pair->typeSym->name},
        {"p.Other |", kTamblorAtFieldSymbol, "Other"},
    };
    compOptions.compileMode = 3;
    tamblorFlag = 1;
    for (const Case& c : cases) {
        EXPECT_TRUE(ParseAtInsightPoint(c.text, ctxExpr)) << c.text;
        EXPECT_EQ(lastTamblorRequest.value, c.which) << c.text;
        EXPECT_STREQ(lastTamblorRequest.symbol ? lastTamblorRequest.symbol->name : "-", c.symbol) << c.text;
        ResetCodeInsight();
    }
    tamblorFlag = 0;
    compOptions.compileMode = 0;
}

// In the evaluator a routine's name qualifies its locals; a name that is none of them leaves the
// dot to be read again, on the routine's result.
TEST_F(DesignatorExprTest, EvaluatorNamesLocalsThroughTheirRoutine) {
    DeclareType("TPair", Type("record First, Other: Integer; end"));
    Symbol* routine = Declare(kSymProc, "Outer", Heading(": TPair", kProcFlagFunction));
    Symbol* local = NewSymbol(kSymVar, Std(kStdInteger), "Count");
    Symbol** tail = &routine->type->proc.params;
    while (*tail) tail = &(*tail)->next;
    *tail = local;
    dbugExprFlag = 1;
    EXPECT_EQ(Parse("Outer.Count"), SymNode(local));
    Node* other = Parse("Outer.Other");
    ASSERT_EQ(other->kind, kNodeField);
    EXPECT_EQ(other->ivalue, 4);
    EXPECT_EQ(Dump(other->op2), "(173 Outer)");
    EXPECT_THAT(Errors(), IsEmpty());
}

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
