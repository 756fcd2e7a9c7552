// Generic types named inside expressions of whole compiles: Name< read ahead as type arguments or
// left as a comparison, dotted paths through namespaces, units and nested generic types, the
// arguments' constraints checked once, explicit type arguments of routine calls, and the generic
// types compared by their descriptors.

#include <gmock/gmock.h>

#include <cctype>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "block_services.h"
#include "compile_fixture.h"
#include "generic_type_descriptors.h"
#include "code_insight.h"
#include "designators.h"
#include "expression_insight.h"
#include "generic_identity.h"
#include "memory.h"
#include "options.h"
#include "overload_fixture.h"
#include "routine_blocks.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "type_records.h"
#include "type_insight.h"
#include "type_replace_maps.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// A type as "Name", an instance or instantiated type as "Generic<Arg,...>" (arity suffixes left
// out), an anonymous dynamic array as "array of Element", another type without a name by its form.
std::string TypeText(TypeRecord* t) {
    if (!t) return "-";
    if (t->form == kFormDynArray && (!t->typeSym || t->typeSym->name[0] == ':') && t->dyn.arrayType)
        return "array of " + TypeText(t->dyn.arrayType->arr.elementType);
    std::string name;
    TypeRecord* generic = possibleGenericType[t->form] ? t->gen.genericType : nullptr;
    TypeRecord* named = generic ? generic : t;
    if (named->typeSym) {
        for (const char* c = named->typeSym->name; *c; ++c) {
            if (*c != '`') {
                name += *c;
                continue;
            }
            while (std::isdigit(static_cast<unsigned char>(c[1]))) ++c;
        }
    } else {
        name = "#" + std::to_string(int{t->form});
    }
    if (possibleGenericType[t->form] && t->gen.typeArgs) {
        name += "<";
        for (TypeList* a = t->gen.typeArgs; a; a = a->next)
            name += (a == t->gen.typeArgs ? "" : ",") + TypeText(a->type);
        name += ">";
    }
    return name;
}

// Calls as "[parameter types;]callee(argument, ...):Type"; other nodes as "(kind operand operand)".
std::string GtDump(Node* n) {
    if (!n) return "-";
    if (IsSymbolLeaf(n)) return NodeSym(n)->name;
    std::ostringstream out;
    switch (n->kind) {
        case kNodeStmtList:
            out << "{";
            for (Node* s = n->op1; s; s = s->op4) out << (s == n->op1 ? "" : " ") << GtDump(s);
            out << "}";
            return out.str();
        case kNodeConst: out << "#" << n->ivalue; return out.str();
        case kNodeCall:
            if (IsSymbolLeaf(n->op1) && NodeSym(n->op1)->type && NodeSym(n->op1)->type->form == kFormProcedure) {
                out << "[";
                for (Symbol* p = NodeSym(n->op1)->type->proc.params; p; p = p->next) out << TypeText(p->type) << ";";
                out << "]";
            }
            out << GtDump(n->op1) << "(";
            for (Node* a = n->op2; a; a = a->op2) out << (a == n->op2 ? "" : ", ") << GtDump(a->op1);
            out << "):" << TypeText(n->type);
            return out.str();
        default: break;
    }
    out << "(" << int{n->kind} << " " << GtDump(n->op1);
    if (n->op2) out << " " << GtDump(n->op2);
    out << ")";
    return out.str();
}

std::map<std::string, std::string>* gtBodies = nullptr;
std::map<std::string, TypeRecord*>* gtCallTypes = nullptr;

// The type of the call an assignment, a conversion or an expression statement holds, the first
// one of a statement list.
TypeRecord* FirstCallType(Node* n) {
    if (!n || IsSymbolLeaf(n)) return nullptr;
    switch (n->kind) {
        case kNodeCall: return n->type;
        case kNodeStmtList:
            for (Node* s = n->op1; s; s = s->op4)
                if (TypeRecord* t = FirstCallType(s)) return t;
            return nullptr;
        case 35:
        case 36:
        case 37:
        case 38:
        case 39:
        case 40:
        case 41: return FirstCallType(n->op2);
        case kNodeConvert:
        case 175: return FirstCallType(n->op1);
        default: return nullptr;
    }
}

constexpr char kGtSystem[] =
    "unit System; interface type TObject = class constructor Create; end; IInterface = interface end; "
    "implementation constructor TObject.Create; begin end; end.";

class GenericTypeLookAheadTest : public CompileTest {
protected:
    void SetUp() override {
        CompileTest::SetUp();
        gtBodies = &trees;
        gtCallTypes = &callTypes;
        blockServices.flushProcBlockTree = [](ProcBlock* root) {
            if (!root || !root->routine) return;
            (*gtBodies)[root->routine->name] = GtDump(root->tree);
            (*gtCallTypes)[root->routine->name] = FirstCallType(root->tree);
        };
        Source("SysInit", "unit SysInit; interface implementation end.");
        Source("System", kGtSystem);
        // Checked without output: the unit images cannot hold generic routines yet.
        savedMode = defOptions.compileMode;
        defOptions.compileMode = 1;
    }
    void TearDown() override {
        defOptions.compileMode = savedMode;
        gtBodies = nullptr;
        gtCallTypes = nullptr;
        CompileTest::TearDown();
    }
    // Compiles program Main of the uses clause and the declarations; a program writes no unit
    // file.
    void CompileUnit(const std::string& uses, const std::string& declarations) {
        ReleaseCompiledUnits();
        host.messages.clear();
        Source("Main", "program Main; " + uses + " " + declarations + " begin end.");
        trees.clear();
        callTypes.clear();
        CompileMain("Main");
    }
    // The codes of the messages ("E2010", ...).
    std::vector<std::string> Codes() const {
        std::vector<std::string> out;
        for (const std::string& m : Messages()) {
            std::size_t at = m.find_first_of("EWHF");
            while (at != std::string::npos &&
                   !(at + 4 < m.size() && std::isdigit(static_cast<unsigned char>(m[at + 1]))))
                at = m.find_first_of("EWHF", at + 1);
            out.push_back(at == std::string::npos ? m : m.substr(at, 5));
        }
        return out;
    }
    TypeRecord* MainType(const char* name) {
        Symbol* s = Own(FindCompiledUnit("Main"), name);
        return s ? s->type : nullptr;
    }
    std::map<std::string, std::string> trees;
    std::map<std::string, TypeRecord*> callTypes;
    std::uint8_t savedMode = 0;
};

constexpr char kGtTypes[] =
    "type TList<T> = class constructor Create; end;\n"
    "TDict<K, V> = class constructor Create; end;\n"
    "TOuter<T> = class type TInner = class constructor Create; end; TPair<U> = class end; end;\n"
    "TC<T: class> = class constructor Create; end;\n"
    "A<T> = record end;\n";
constexpr char kGtBodies[] =
    "constructor TList<T>.Create; begin end; constructor TDict<K, V>.Create; begin end;\n"
    "constructor TOuter<T>.TInner.Create; begin end; constructor TC<T>.Create; begin end;\n";

// Each statement is compiled in P over the types above; the tree P gets, and no message.
TEST_F(GenericTypeLookAheadTest, TypeArgumentsOrComparisons) {
    struct Case {
        const char* statements;
        const char* tree;
    };
    const Case cases[] = {
        // A is a variable here as well as the name of a generic record: B is no type, so the
        // angle bracket is a comparison and nothing was read ahead.
        {"Flag := A < B", "(35 Flag (116 A B))"},
        {"Flag := (A < B) = (B > A)", "(35 Flag (114 (116 A B) (118 B A)))"},
        // The instance's constructor through its type.
        {"O := TList<Integer>.Create",
         "(35 O [TList<Integer>;Boolean;]Create(.{Main}TList<System.Integer>, #1):TList<Integer>)"},
        {"O := TOuter<Integer>.TInner.Create",
         "(35 O [TOuter.TInner<Integer>;Boolean;]Create(.{Main}TOuter<System.Integer>.TInner, #1):"
         "TOuter.TInner<Integer>)"},
    };
    for (const Case& c : cases) {
        CompileUnit("", std::string(kGtTypes) + kGtBodies +
                            "procedure P; var A, B: Integer; Flag: Boolean; O: TObject;\nbegin " + c.statements +
                            "; end;\n");
        EXPECT_THAT(Messages(), IsEmpty()) << c.statements;
        EXPECT_EQ(trees["P"], c.tree) << c.statements;
    }
}

// The instance a constructor call makes carries the arguments written, the string word and
// dynamic arrays among them, and a nested type the full list of its containers' arguments.
TEST_F(GenericTypeLookAheadTest, InstancesCarryTheArgumentsWritten) {
    struct Case {
        const char* expression;
        const char* type;
    };
    const Case cases[] = {
        {"TList<Integer>.Create", "TList<Integer>"},
        {"TDict<string, array of Integer>.Create", "TDict<string,array of Integer>"},
        {"TDict<TList<Byte>, array of array of Char>.Create", "TDict<TList<Byte>,array of array of Char>"},
        {"TList<TList<Byte>>.Create", "TList<TList<Byte>>"},
        {"TOuter<Integer>.TInner.Create", "TOuter.TInner<Integer>"},
        {"Main.TList<Word>.Create", "TList<Word>"},
    };
    for (const Case& c : cases) {
        CompileUnit("", std::string(kGtTypes) + kGtBodies + "procedure P; var O: TObject; begin O := " + c.expression +
                            "; end;\n");
        EXPECT_THAT(Messages(), IsEmpty()) << c.expression;
        EXPECT_EQ(TypeText(callTypes["P"]), c.type) << c.expression;
    }
}

// The string word as a type argument follows the string mode: UnicodeString, or in the Ansi mode
// AnsiString with long strings and ShortString without.
TEST_F(GenericTypeLookAheadTest, TheStringWordFollowsTheStringMode) {
    struct Case {
        std::uint32_t features;
        const char* longStrings;
        std::uint8_t form;
    };
    const Case cases[] = {
        {0, "{$H+}", kFormUnicodeString},
        {kFeatureAnsiMode, "{$H+}", kFormAnsiString},
        {kFeatureAnsiMode, "{$H-}", kFormShortString},
    };
    std::uint32_t saved = defOptions.featureFlags;
    for (const Case& c : cases) {
        defOptions.featureFlags = saved | c.features;
        CompileUnit("", std::string(c.longStrings) + kGtTypes + kGtBodies +
                            "procedure P; var O: TObject; begin O := TList<string>.Create; end;\n");
        defOptions.featureFlags = saved;
        EXPECT_THAT(Messages(), IsEmpty()) << c.longStrings;
        TypeRecord* t = callTypes["P"];
        ASSERT_TRUE(t && t->gen.typeArgs) << c.longStrings;
        EXPECT_EQ(t->gen.typeArgs->type->form, c.form) << c.features << c.longStrings;
    }
}

// A generic type of a unit with a dotted name, named through the namespace, the unit and the type.
TEST_F(GenericTypeLookAheadTest, NamespaceUnitAndTypeResolveInOnePath) {
    Source("Sys.Coll", "unit Sys.Coll; interface type TList<T> = class end; implementation end.");
    CompileUnit("uses Sys.Coll;", "procedure P; var O: TObject; begin O := Sys.Coll.TList<Integer>.Create; end;\n");
    EXPECT_THAT(Messages(), IsEmpty());
    EXPECT_EQ(TypeText(callTypes["P"]), "TList<Integer>");
}

// The constraints of the arguments read ahead are checked once the tokens are kept, and once.
TEST_F(GenericTypeLookAheadTest, ConstraintsAreCheckedOnceAfterTheTypeIsKept) {
    // Arguments of arguments, and a generic method's type arguments, are checked as well.
    const char* statements[] = {"O := TC<Integer>.Create", "O := TList<TC<Integer>>.Create", "TK.F<TC<Integer>>(1)"};
    for (const char* statement : statements) {
        CompileUnit("", std::string(kGtTypes) + kGtBodies +
                            "type TK = class class procedure F<T>(X: Integer); end;\n"
                            "class procedure TK.F<T>(X: Integer); begin end;\n"
                            "procedure P; var O: TObject; begin O := TC<TObject>.Create; " +
                            statement + "; end;\n");
        EXPECT_THAT(Messages(), ElementsAre(HasSubstr("E2511 Type parameter 'T' must be a class type"))) << statement;
    }
}

// An instance of a generic class derives from the instance of its generic ancestor over the same
// arguments, and from no other.
TEST_F(GenericTypeLookAheadTest, InstancesDeriveFromTheAncestorOverTheirArguments) {
    CompileUnit("",
                "type TBase<T> = class end; TDerived<T> = class(TBase<T>) end;\n"
                "procedure P; var B: TBase<Integer>; S: TBase<string>; D: TDerived<Integer>;\n"
                "begin B := D; S := D; end;\n");
    EXPECT_THAT(Codes(), ElementsAre("E2010"));
}

// Explicit type arguments after a generic routine's name pick among the candidates with as many
// type parameters and call that candidate's instance, a class method's with its class; with none left
// E2551 is reported.
TEST_F(GenericTypeLookAheadTest, ExplicitTypeArgumentsOfRoutineCalls) {
    struct Case {
        const char* statement;
        const char* tree;
        std::vector<std::string> codes;
    };
    const Case cases[] = {
        {"F<Integer>(1)", "[#9;Integer;]TK.F`1<System.Integer>(.TK, #1):#0", {}},
        {"F<Integer, Byte>(1)", "[#9;Byte;]TK.F`2<System.Integer,System.Byte>(.TK, #1):#0", {}},
        {"F('c')", "[#9;Char;]TK.F(.TK, #99):#0", {}},
        {"F<Integer, Byte, Char>(1)", "", {"E2551"}},
    };
    for (const Case& c : cases) {
        CompileUnit("",
                    "type TK = class class procedure F<T>(X: Integer); overload; class procedure F<T, U>(X: Byte); "
                    "overload;\nclass procedure F(X: Char); overload; end;\n"
                    "class procedure TK.F<T>(X: Integer); begin end; class procedure TK.F<T, U>(X: Byte); begin end;\n"
                    "class procedure TK.F(X: Char); begin end;\n"
                    "procedure P; begin TK." +
                        std::string(c.statement) + "; end;\n");
        EXPECT_EQ(Codes(), c.codes) << c.statement;
        EXPECT_EQ(trees["P"], c.tree) << c.statement;
    }
}

class GenericTypeDescriptorTest : public GenericTypeLookAheadTest {
protected:
    void SetUp() override {
        GenericTypeLookAheadTest::SetUp();
        CompileUnit("", std::string(kGtTypes) + kGtBodies +
                            "procedure P; var O: TObject; begin O := TOuter<Integer>.TInner.Create; end;\n"
                            "procedure Q; var O: TObject; begin O := TOuter<Integer>.Create; end;\n"
                            "procedure R; var O: TObject; begin O := TOuter<Byte>.Create; end;\n");
        EXPECT_THAT(Messages(), IsEmpty());
        innerOfInteger = callTypes["P"];
        outerOfInteger = callTypes["Q"];
        outerOfByte = callTypes["R"];
        outer = MainType("TOuter`1");
        inner = Member(outer, "TInner");
        pair = Member(outer, "TPair`1");
        ASSERT_TRUE(innerOfInteger && outerOfInteger && outerOfByte && outer && inner && pair);
    }
    static TypeRecord* Member(TypeRecord* type, const char* name) {
        for (Symbol* m = type->st.members; m; m = m->next)
            if (m->kind == kSymType && std::string(m->name) == name) return m->type;
        return nullptr;
    }
    TypeRecord* innerOfInteger = nullptr;
    TypeRecord* outerOfInteger = nullptr;
    TypeRecord* outerOfByte = nullptr;
    TypeRecord* outer = nullptr;
    TypeRecord* inner = nullptr;
    TypeRecord* pair = nullptr;
};

TEST_F(GenericTypeDescriptorTest, DescriptorsNameTheGenericTypeAndItsArguments) {
    ExprTypeDesc d;
    EXPECT_EQ(SetExprTypeDesc(&d, nullptr), nullptr);
    TypeRecord* integer = StdType(kStdInteger);
    EXPECT_EQ(SetExprTypeDesc(&d, integer), nullptr);
    EXPECT_EQ(d.type, integer);
    // A generic definition: its own parameters as arguments.
    ASSERT_EQ(SetExprTypeDesc(&d, outer), &d);
    EXPECT_EQ(d.type, outer);
    ASSERT_NE(d.args, nullptr);
    EXPECT_EQ(d.args->type, outer->gen.typeParams->type);
    EXPECT_EQ(d.args->next, nullptr);
    // An instance: the generic type and the instance's arguments.
    ASSERT_EQ(SetExprTypeDesc(&d, outerOfByte), &d);
    EXPECT_EQ(d.type, outer);
    EXPECT_EQ(TypeText(d.args->type), "Byte");
}

TEST_F(GenericTypeDescriptorTest, SameGenericTypeComparesTheArguments) {
    struct Case {
        TypeRecord* a;
        TypeRecord* b;
        int same;
    };
    const Case cases[] = {
        {outerOfInteger, outerOfInteger, 1}, {outerOfInteger, outerOfByte, 0}, {outer, outer, 1},
        {innerOfInteger, outerOfInteger, 0}, {outerOfInteger, outer, 0},
    };
    for (const Case& c : cases) {
        ExprTypeDesc a;
        ExprTypeDesc b;
        SetExprTypeDesc(&a, c.a);
        SetExprTypeDesc(&b, c.b);
        EXPECT_EQ(ExprIsSameGenericType(&a, &b), c.same) << TypeText(c.a) << " " << TypeText(c.b);
        EXPECT_EQ(IsSameGenericType(c.a, c.b), c.same) << TypeText(c.a) << " " << TypeText(c.b);
    }
}

// A nested instance is contained by its container's instance over the leading arguments.
TEST_F(GenericTypeDescriptorTest, ContainmentWalksOutwardsWithTheLeadingArguments) {
    struct Case {
        TypeRecord* type;
        TypeRecord* container;
        int contained;
    };
    const Case cases[] = {
        {innerOfInteger, outerOfInteger, 1}, {innerOfInteger, outerOfByte, 0}, {innerOfInteger, innerOfInteger, 1},
        {outerOfInteger, innerOfInteger, 0}, {inner, outerOfInteger, 0},       {nullptr, outer, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExprIsContainedBy(c.type, c.container), c.contained)
            << TypeText(c.type) << " in " << TypeText(c.container);
}

// The containers' parameters take the leading arguments, the type's own the rest.
TEST_F(GenericTypeDescriptorTest, TypeArgumentsEnterTheMapFromTheStart) {
    TRMap map{};
    TRMapInitNoHash(&map, &ExprAllocator);
    TypeList* args = ExprNewTypeList(outerOfInteger->gen.typeArgs->type);
    args->next = ExprNewTypeList(outerOfByte->gen.typeArgs->type);
    ExprEnterTypeArgsToTypeReplaceList(&map, pair, args);
    std::vector<std::string> replaced;
    for (Symbol* p = pair->gen.typeParams; p; p = p->next)
        replaced.push_back(TypeText(TRMapReplaceType(&map, p->type)));
    EXPECT_THAT(replaced, ElementsAre("Integer", "Byte"));
    EXPECT_EQ(TypeText(TRMapReplaceType(&map, outer->gen.typeParams->type)), "Integer");
    TRMapFinalize(&map);
}

class GenericTypeInsightTest : public OverloadTest {
protected:
    void SetUp() override {
        OverloadTest::SetUp();
        InstallDesignators();
    }
    void TearDown() override {
        tamblorFlag = 0;
        compOptions.compileMode = 0;
        OverloadTest::TearDown();
    }
};

// Code insight met while a dotted path is read ahead is answered there, in the context of token
// parsing, which is gone again afterwards.
TEST_F(GenericTypeInsightTest, RequestsOnThePathAreMadeInTokenParsing) {
    TypeRecord* pair = Type("record Missing, Other: Integer; end");
    DeclareType("TPair", pair);
    struct Case {
        const char* text;
        std::uint32_t which;
        const char* symbol;
    };
    const Case cases[] = {
        {"TPair.|", kTamblorAtRecordTypeField, pair->typeSym->name},
        {"TPair.Other |", kTamblorAtFieldSymbol, "Other"},
    };
    compOptions.compileMode = 3;
    tamblorFlag = 1;
    for (const Case& c : cases) {
        EXPECT_TRUE(ParseAtInsightPoint(c.text, ctxExpr)) << c.text;
        EXPECT_EQ(lastTamblorRequest.value, c.which) << c.text;
        EXPECT_EQ(lastTamblorRequest.contextKind, 9) << c.text;
        EXPECT_EQ(lastTamblorRequest.contextMode, kTamblorModeQualifiedType) << c.text;
        EXPECT_STREQ(lastTamblorRequest.symbol ? lastTamblorRequest.symbol->name : "-", c.symbol) << c.text;
        EXPECT_EQ(tamblorContext, nullptr) << c.text;
        ResetCodeInsight();
    }
}

}  // namespace
