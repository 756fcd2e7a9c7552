// Method calls in routine bodies of whole compiles: the hidden constructor and destructor flags
// and result types, static and dispatched callees, the E2076 forms, the side effects an instance
// keeps, the abstract-class warning, dispatch-interface descriptors and bare inherited calls,
// each body's tree written out as the compile hands it over.

#include <gmock/gmock.h>

#include <cctype>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "block_services.h"
#include "compile_fixture.h"
#include "custom_attributes.h"
#include "overload_sets.h"
#include "routine_blocks.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "type_records.h"

namespace {

using ::testing::Contains;
using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

// Calls as "callee(argument, ...)" with ":Type" after a call whose type has a name and "!" after
// a constructor's; constants as "#value:Type" ("#[hex bytes]" for a byte array); statement lists
// as "{statement ...}"; other nodes as "(kind operand ...)". The address of a constant stands as
// the constant: the x86 build passes the descriptor itself.
std::string McDump(Node* n) {
    if (!n) return "-";
    if (IsSymbolLeaf(n)) return NodeSym(n)->name;
    std::ostringstream out;
    switch (n->kind) {
        case kNodeStmtList:
            out << "{";
            for (Node* s = n->op1; s; s = s->op4) out << (s == n->op1 ? "" : " ") << McDump(s);
            out << "}";
            return out.str();
        case kNodeConst:
            if (n->type && n->type->form == kFormArray) {
                out << "#[";
                auto* bytes = static_cast<const std::uint8_t*>(n->value);
                for (std::int32_t i = 0; i < n->type->size; ++i) {
                    char hex[4];
                    std::snprintf(hex, sizeof hex, "%02X", bytes[i]);
                    out << (i ? " " : "") << hex;
                }
                out << "]";
                return out.str();
            }
            out << "#";
            if (n->type && (typeDesc[n->type->form] & kTdOrdinal)) out << n->ivalue;
            if (n->type && n->type->typeSym) {
                out << ":" << n->type->typeSym->name;
            } else {
                static const std::pair<int, const char*> kStandard[] = {
                    {kStdBoolean, "Boolean"}, {kStdShortInt, "ShortInt"}, {kStdInteger, "Integer"}};
                for (const auto& [slot, name] : kStandard)
                    if (n->type == StdType(slot)) out << ":" << name;
            }
            return out.str();
        case kNodeCall:
            out << McDump(n->op1) << "(";
            for (Node* a = n->op2; a; a = a->op2) out << (a == n->op2 ? "" : ", ") << McDump(a->op1);
            out << ")";
            if (n->type && n->type->typeSym && n->type->form != kFormUntyped) out << ":" << n->type->typeSym->name;
            if (n->nodeFlags & 0x10) out << "!";
            return out.str();
        case kNodeAddressOf:
            if (!IsSymbolLeaf(n->op1) && n->op1->kind == kNodeConst) return McDump(n->op1);
            break;
        default: break;
    }
    out << "(" << int{n->kind};
    if (n->kind == kNodeField || n->kind == kNodeIndir)
        out << " +" << n->ivalue << " " << McDump(n->op2);
    else if (n->kind != kNodeEmpty)
        out << " " << McDump(n->op1) << (n->op2 ? " " + McDump(n->op2) : "");
    out << ")";
    return out.str();
}

std::map<std::string, std::string>* mcBodies = nullptr;

// A System whose TObject has what constructors, destructors and message handlers call.
constexpr char kMcSystem[] =
    "type TObject = class constructor Create; destructor Destroy; virtual; "
    "procedure DefaultHandler(var Message); virtual; end; "
    "IInterface = interface end; IDispatch = interface(IInterface) end; ";
constexpr char kMcSystemBodies[] =
    "constructor TObject.Create; begin end; destructor TObject.Destroy; begin end; "
    "procedure TObject.DefaultHandler(var Message); begin end; ";

class MethodCallsTest : public CompileTest {
protected:
    void SetUp() override {
        CompileTest::SetUp();
        mcBodies = &trees;
        blockServices.flushProcBlockTree = [](ProcBlock* root) {
            if (root && root->routine) (*mcBodies)[root->routine->name] = McDump(root->tree);
        };
        Source("SysInit", "unit SysInit; interface implementation end.");
    }
    void TearDown() override {
        mcBodies = nullptr;
        CompileTest::TearDown();
    }
    void CompileUnit(const std::string& text, const std::string& system = "", const std::string& systemBodies = "") {
        ReleaseCompiledUnits();
        host.messages.clear();
        Source("System", std::string("unit System; interface ") + kMcSystem + system + " implementation " +
                             kMcSystemBodies + systemBodies + " end.");
        Source("Main", "unit Main; interface implementation " + text + " end.");
        trees.clear();
        CompileMain("Main");
    }
    // The codes of the messages ("E2003", "W1020", ...).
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
    std::map<std::string, std::string> trees;
};

constexpr char kMcFoo[] =
    "type TFoo = class constructor Create; destructor Destroy; override; procedure Run; virtual; "
    "procedure Stat; class procedure CM; class function SF: Integer; static; end;\n"
    "TFooClass = class of TFoo;\n"
    "constructor TFoo.Create; begin end; destructor TFoo.Destroy; begin end; procedure TFoo.Run; begin end;\n"
    "procedure TFoo.Stat; begin end; class procedure TFoo.CM; begin end; class function TFoo.SF: Integer; "
    "begin SF := 0; end;\n";

// A routine's body tree.
struct McCase {
    const char* statements;
    const char* tree;
};

TEST_F(MethodCallsTest, ConstructorsAndDestructorsPassTheirFlagsAndTypes) {
    CompileUnit(std::string(kMcFoo) +
                "type TBar = class(TFoo) constructor Create; destructor Destroy; override; end;\n"
                "constructor TBar.Create; begin Self.Create; end;\n"
                "destructor TBar.Destroy; begin inherited Destroy; end;\n"
                "procedure P; var F: TFoo; C: TFooClass; B: TBar;\n"
                "begin F := TFoo.Create; F.Create; F := C.Create; B := TBar.Create; end;\n");
    EXPECT_THAT(Messages(), IsEmpty());
    // Through the class name 1, an instance variable -1, a class-reference variable 1 with the
    // reference's class as the type; every constructor call carries the implicit mark.
    EXPECT_EQ(trees["P"],
              "{(35 F TFoo.Create(.TFoo, #1:Boolean):TFoo!) (175 TFoo.Create(F, #-1:Boolean):TFoo!) "
              "(35 F TFoo.Create(C, #1:Boolean):TFoo!) (35 B TBar.Create(.TBar, #1:Boolean):TBar!)}");
    EXPECT_EQ(trees["TBar.Create"], "(175 TBar.Create(Self, #0:Boolean):TBar!)");
    // The destructor's own outermost flag, its two low bits cleared.
    EXPECT_EQ(trees["TBar.Destroy"], "TFoo.Destroy(Self, (47 . #-4:ShortInt))");
}

TEST_F(MethodCallsTest, CalleesAreDispatchedOrStaticBySymbolAndInstance) {
    CompileUnit(std::string(kMcFoo) +
                "type TObj = object procedure V; virtual; procedure S; constructor Init; end; PObj = ^TObj;\n"
                "TObj2 = object(TObj) procedure S; end;\n"
                "procedure TObj.V; begin end; procedure TObj.S; begin end; constructor TObj.Init; begin end;\n"
                "procedure TObj2.S; begin TObj.S; end;\n"
                "procedure ObjectConstructor; var O: TObj; begin O.Init; end;\n"
                "function GetFoo: TFoo; begin GetFoo := nil; end;\n"
                "procedure Virt; var F: TFoo; begin F.Run; end;\n"
                "procedure Stat; var F: TFoo; begin F.Stat; end;\n"
                "procedure ClassThroughInstance; var F: TFoo; begin F.CM; end;\n"
                "procedure ClassThroughType; begin TFoo.CM; end;\n"
                "procedure ObjectVariable; var O: TObj; begin O.V; O.S; end;\n"
                "procedure ObjectPointer; var Q: PObj; begin Q.V; end;\n"
                "procedure StaticThroughCall; var i: Integer; begin i := GetFoo.SF; end;\n"
                "procedure StaticThroughVariable; var F: TFoo; i: Integer; begin i := F.SF; end;\n"
                "procedure ThroughWith; var F: TFoo; begin with F do begin Run; Stat; end; end;\n");
    EXPECT_THAT(Messages(), IsEmpty());
    const McCase cases[] = {
        // A virtual method keeps the method symbol, a static one becomes its implementation.
        {"Virt", "Run(F)"},
        {"Stat", "TFoo.Stat(F)"},
        // A class method through an instance takes the instance's class reference.
        {"ClassThroughInstance", "TFoo.CM((30 +0 F))"},
        {"ClassThroughType", "TFoo.CM(.TFoo)"},
        // An object in a variable is called statically by address; through a pointer dispatched.
        {"ObjectVariable", "{TObj.V((33 O)) TObj.S((33 O))}"},
        {"ObjectPointer", "V((174 Q))"},
        // An object constructor takes the VMT where a class's takes its flag.
        {"ObjectConstructor", "(175 TObj.Init((33 O), .TObj)!)"},
        // An ancestor object's method named through its type is called statically on Self.
        {"TObj2.S", "TObj.S((33 Self))"},
        // A static class method drops the instance but not the call that gives it.
        {"StaticThroughCall", "(35 i (203 GetFoo():TFoo TFoo.SF():Integer))"},
        {"StaticThroughVariable", "(35 i TFoo.SF():Integer)"},
        // Methods found through a with scope are called through its instance.
        {"ThroughWith", "{Run(F) TFoo.Stat(F)}"},
    };
    for (const McCase& c : cases) EXPECT_EQ(trees[c.statements], c.tree) << c.statements;
}

TEST_F(MethodCallsTest, MethodFormsThatCannotBeCalledAreReported) {
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        // Instance methods through a type or a class reference.
        {"procedure P; begin TFoo.Stat; end;",
         "E2076 This form of method call only allowed for class methods or constructor"},
        {"procedure P; var C: TFooClass; begin C.Run; end;",
         "E2076 This form of method call only allowed for class methods or constructor"},
        // An object type's method named through a type that is no ancestor.
        {"type TO1 = object procedure S; end; TO2 = object procedure S; end;\n"
         "procedure TO1.S; begin end; procedure TO2.S; begin TO1.S; end;",
         "E2075 This form of method call only allowed in methods of derived types"},
        // A constructor through Self outside a constructor.
        {"type TK = class(TFoo) procedure M; end;\nprocedure TK.M; begin Self.Create; end;",
         "E2382 Cannot call constructors using instance variables"},
    };
    for (const Case& c : cases) {
        CompileUnit(std::string(kMcFoo) + c.text + "\n");
        EXPECT_THAT(Messages(), ElementsAre(HasSubstr(c.message))) << c.text;
    }
}

TEST_F(MethodCallsTest, ConstructingAnAbstractClassByNameWarnsOncePerAbstractMethod) {
    CompileUnit(
        "type TAbs = class abstract procedure Run; virtual; abstract; procedure Go; virtual; abstract; end;\n"
        "TAbsClass = class of TAbs; TPart = class abstract(TAbs) procedure Go; override; end;\n"
        "procedure TPart.Go; begin end;\n"
        "procedure P; var A: TAbs; C: TAbsClass; begin A := TAbs.Create; A := C.Create; A := TPart.Create; end;\n");
    EXPECT_THAT(Messages(),
                ElementsAre(HasSubstr("1020 Constructing instance of 'TAbs' containing abstract method 'TAbs.Run'"),
                            HasSubstr("1020 Constructing instance of 'TAbs' containing abstract method 'TAbs.Go'"),
                            HasSubstr("1020 Constructing instance of 'TPart' containing abstract method 'TAbs.Run'")));
}

TEST_F(MethodCallsTest, AFunctionsNameInsideItStandsForItsResult) {
    CompileUnit(
        "type TRec = record X: Integer; end;\n"
        "function F: Integer; begin F := 1; end;\n"
        "function G: TRec; begin G.X := 2; end;\n"
        "function H(i: Integer): Integer; overload; begin H := i; end;\n"
        "function H(s: string): Integer; overload; begin H := 3; end;\n");
    EXPECT_THAT(Messages(), IsEmpty());
    EXPECT_EQ(trees["F"], "(35 Result #1:Integer)");
    EXPECT_EQ(trees["G"], "(35 (29 +0 Result) #2:Integer)");
    EXPECT_EQ(trees["H"], "(35 Result #3:Integer)");
}

constexpr char kMcDisp[] =
    "type IDisp = dispinterface ['{00000001-0002-0003-0405-060708090A0B}'] "
    "procedure Foo(a: Integer; var b: WideString); dispid 7; function Bar: Integer; dispid 5; "
    "property P: Integer dispid 8; property R: Integer readonly dispid 9; end;\n";

TEST_F(MethodCallsTest, DispatchInterfaceCallsPassTheirDescriptors) {
    CompileUnit(std::string(kMcDisp) +
                    "procedure T; var D: IDisp; i: Integer; w: WideString;\n"
                    "begin D.Foo(i, w); i := D.Bar; i := D.P; D.P := i; i := D.R; end;\n",
                "procedure _IntfDispCall;", "procedure _IntfDispCall; begin end;");
    EXPECT_THAT(Codes(), Each(Not(StartsWith("E"))));
    EXPECT_EQ(trees["T"],
              "{@IntfDispCall(#0:Integer, D, #[07 00 00 00 00 01 02 00 03 88], i, (33 w)) "
              "(35 i @IntfDispCall(#0:Integer, D, #[05 00 00 00 03 01 00 00]):Integer) "
              "(35 i @IntfDispCall(#0:Integer, D, #[08 00 00 00 03 02 00 00]):Integer) "
              "@IntfDispCall(#0:Integer, D, #[08 00 00 00 00 04 01 00 03], i) "
              "(35 i @IntfDispCall(#0:Integer, D, #[09 00 00 00 03 02 00 00]):Integer)}");
}

TEST_F(MethodCallsTest, DispatchInterfaceCallsReportWhatNoDescriptorCanHold) {
    std::string many = "procedure Many(";
    std::string arguments;
    for (int i = 0; i < 256; ++i) {
        many += (i ? ", a" : "a") + std::to_string(i);
        arguments += i ? ", 0" : "0";
    }
    many += ": Integer); dispid 10;";
    std::string disp = kMcDisp;
    disp.insert(disp.find("end;"), many + " ");
    struct Case {
        const char* statement;
        const char* message;
    };
    const std::string manyCall = "D.Many(" + arguments + ")";
    const Case cases[] = {
        {"D.R := 1", "E2129 Cannot assign to a read-only property"},
        {manyCall.c_str(), "E2034 Too many actual parameters"},
    };
    for (const Case& c : cases) {
        CompileUnit(disp + "procedure T; var D: IDisp; begin " + c.statement + "; end;\n", "procedure _IntfDispCall;",
                    "procedure _IntfDispCall; begin end;");
        EXPECT_THAT(Codes(), Contains(std::string(c.message).substr(0, 5))) << c.message;
        EXPECT_THAT(Messages(), Contains(HasSubstr(c.message)));
    }
}

constexpr char kMcInherited[] =
    "type TFoo = class constructor Create; procedure Run(a: Integer; var b: Integer); virtual;\n"
    "procedure Abs; virtual; abstract; function F: Integer; virtual; end;\n"
    "TBar = class(TFoo) constructor Create; procedure Run(a: Integer; var b: Integer); override;\n"
    "procedure Abs; override; procedure WM(var Msg: Integer); message 5; end;\n"
    "constructor TFoo.Create; begin end;\n"
    "procedure TFoo.Run(a: Integer; var b: Integer); begin end; function TFoo.F: Integer; begin F := 0; end;\n";

TEST_F(MethodCallsTest, BareInheritedPassesTheMethodsOwnParameters) {
    CompileUnit(std::string(kMcInherited) +
                "constructor TBar.Create; begin inherited; end;\n"
                "procedure TBar.Run(a: Integer; var b: Integer); begin inherited; end;\n"
                "procedure TBar.Abs; begin inherited; end;\n"
                "procedure TBar.WM(var Msg: Integer); begin inherited; end;\n");
    EXPECT_THAT(Messages(), IsEmpty());
    const McCase cases[] = {
        // The ancestor's implementation, static; the allocation flag cleared.
        {"TBar.Create", "TFoo.Create(Self, #0:Boolean)"},
        // A var parameter is passed on by address.
        {"TBar.Run", "TFoo.Run(Self, a, (33 b))"},
        // Nothing to call above an abstract method.
        {"TBar.Abs", "(27)"},
        // No ancestor handler for the message: the root's DefaultHandler with the message's address.
        {"TBar.WM", "DefaultHandler(Self, (33 Msg))"},
    };
    for (const McCase& c : cases) EXPECT_EQ(trees[c.statements], c.tree) << c.statements;
}

TEST_F(MethodCallsTest, BareInheritedRefusesAnAncestorOfAnotherResult) {
    CompileUnit(
        "type TFoo = class function F: Integer; virtual; end; TBar = class(TFoo) function F: string; reintroduce; "
        "end;\n"
        "function TFoo.F: Integer; begin F := 0; end;\nfunction TBar.F: string; begin inherited; end;\n"
        "procedure P; begin inherited; end;\n");
    EXPECT_THAT(Messages(),
                ElementsAre(HasSubstr("E2008 Incompatible types"),
                            HasSubstr("E2075 This form of method call only allowed in methods of derived")));
}

// Implementations that repeat a parameter list match their declarations, the hidden flag included.
TEST_F(MethodCallsTest, ConstructorsAndDestructorsWithParametersMatchTheirImplementations) {
    CompileUnit(
        "type TFoo = class constructor Create(a: Integer); overload; constructor Create(const s: string); overload;\n"
        "destructor Done(b: Boolean); end;\n"
        "TBar = class(TFoo) constructor Create(a: Integer); destructor Done(b: Boolean); end;\n"
        "TObj = object constructor Init(a: Integer); end;\n"
        "constructor TFoo.Create(a: Integer); begin end; constructor TFoo.Create(const s: string); begin end;\n"
        "destructor TFoo.Done(b: Boolean); begin end;\n"
        "constructor TBar.Create(a: Integer); begin inherited; end;\n"
        "destructor TBar.Done(b: Boolean); begin inherited Done(b); end;\n"
        "constructor TObj.Init(a: Integer); begin end;\n"
        "procedure P; var F: TFoo; O: TObj; begin F := TFoo.Create(3); F := TFoo.Create('x'); F.Done(True); "
        "O.Init(4); end;\n");
    EXPECT_THAT(Messages(), IsEmpty());
    const McCase cases[] = {
        {"P",
         "{(35 F TFoo.Create(.TFoo, #1:Boolean, #3:Integer):TFoo!) (35 F TFoo.Create(.TFoo, #1:Boolean, "
         "#:string):TFoo!) "
         "TFoo.Done(F, #1:Boolean, True) (175 TObj.Init((33 O), .TObj, #4:Integer)!)}"},
        // The body has its own flag: the ancestor's call takes it, and no allocation.
        {"TBar.Create", "TFoo.Create(Self, #0:Boolean, a)"},
        {"TBar.Done", "TFoo.Done(Self, (47 . #-4:ShortInt), b)"},
    };
    for (const McCase& c : cases) EXPECT_EQ(trees[c.statements], c.tree) << c.statements;
}

// An attribute's arguments are a call of its class's constructor: of overloads, the one they fit.
TEST_F(MethodCallsTest, AnAttributeTakesTheConstructorOverloadItsArgumentsFit) {
    const std::string two =
        "type TTwo = class(TCustomAttribute) constructor Create(i: Integer); overload;\n"
        "constructor Create(const s: string); overload; end;\n"
        "constructor TTwo.Create(i: Integer); begin end; constructor TTwo.Create(const s: string); begin end;\n";
    // Arguments that fit no overload.
    CompileUnit(two + "var [TTwo(1.5)] C: Integer;\n", "TCustomAttribute = class end;");
    EXPECT_THAT(Codes(), ElementsAre("E2250"));

    CompileUnit(two + "var [TTwo('x')] A: Integer; [TTwo(5)] B: Integer;\n", "TCustomAttribute = class end;");
    EXPECT_THAT(Messages(), IsEmpty());
    UnitRecord* unit = FindCompiledUnit("Main");
    ASSERT_NE(unit, nullptr);
    struct Case {
        const char* variable;
        std::uint8_t form;
    };
    for (const Case& c : {Case{"A", kFormUnicodeString}, Case{"B", kFormInteger}}) {
        CustomAttribute* a = GetAttributeOfDeclSym(Own(unit, c.variable));
        ASSERT_NE(a, nullptr) << c.variable;
        ASSERT_NE(a->ctor, nullptr) << c.variable;
        ASSERT_EQ(a->ctor->kind, kSymConstructor) << c.variable;
        Symbol* formal = FirstFormalArg(a->ctor->type);
        ASSERT_NE(formal, nullptr) << c.variable;
        EXPECT_EQ(formal->type->form, c.form) << c.variable;
        ASSERT_NE(a->args, nullptr) << c.variable;
        EXPECT_EQ(a->args->type->form, c.form) << c.variable;
        EXPECT_EQ(a->args->next, nullptr) << c.variable;
    }
}

// A helper's virtual method is called through the interface the run time gives for the instance;
// a static one through its implementation. (The tree is what is checked: writing the unit of a
// helper with virtual methods fails on its own.)
TEST_F(MethodCallsTest, VirtualHelperMethodsGoThroughTheHelperInterface) {
    CompileUnit(
        "type TFoo = class end; TFooHelper = class helper for TFoo procedure Hv; virtual; procedure Hs; end;\n"
        "procedure TFooHelper.Hv; begin end; procedure TFooHelper.Hs; begin end;\n"
        "procedure P; var F: TFoo; begin F.Hv; F.Hs; end;\n",
        "TClass = class of TObject; TClassHelperBase = class end;\n"
        "function _GetHelperIntf(Instance: TObject; HelperClass: TClass): IInterface;",
        "function _GetHelperIntf(Instance: TObject; HelperClass: TClass): IInterface; begin end;");
    EXPECT_EQ(trees["P"], "{Hv((174 @GetHelperIntf(F, #):IInterface)) TFooHelper.Hs(F)}");
}

}  // namespace
