// Late-bound calls on Variants and late-bound interfaces, and Variant array elements, in whole
// compiles: the dispatcher's arguments as each body's tree holds them, with the descriptor's
// bytes written out, and the reports.

#include <gmock/gmock.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "block_services.h"
#include "compile_fixture.h"
#include "expression_hooks.h"
#include "member_selection.h"
#include "designators.h"
#include "options.h"
#include "routine_blocks.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "type_records.h"
#include "variant_call_descriptor.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// "(kind operand ...)" with symbols by name; an AnsiChar array constant is its bytes in hex
// ("#01 00 ..."), another constant "#value" or "#type"; a statement list is "{statement ...}"; a
// conversion's type follows its kind after ":".
std::string VdDump(Node* n) {
    if (!n) return "-";
    if (IsSymbolLeaf(n)) return NodeSym(n)->name;
    std::ostringstream out;
    if (n->kind == kNodeStmtList) {
        out << "{";
        for (Node* s = n->op1; s; s = s->op4) out << (s == n->op1 ? "" : " ") << VdDump(s);
        out << "}";
        return out.str();
    }
    if (n->kind == kNodeConst) {
        TypeRecord* t = n->type;
        if (t && t->form == kFormArray && t->arr.elementType && t->arr.elementType->form == kFormAnsiChar) {
            auto* bytes = static_cast<const std::uint8_t*>(n->value);
            out << "#";
            for (std::int32_t i = 0; i < t->size; ++i) {
                char hex[4];
                std::snprintf(hex, sizeof hex, "%s%02X", i ? " " : "", bytes[i]);
                out << hex;
            }
        } else if (t && t->form == kFormPointer && n->ivalue == 0) {
            out << "#nil";
        } else if (t && (typeDesc[t->form] & kTdOrdinal)) {
            out << "#" << n->ivalue;
        } else {
            out << "#" << (t && t->typeSym ? t->typeSym->name : "const");
        }
        return out.str();
    }
    out << "(" << int{n->kind};
    if (n->kind == kNodeConvert && n->type && n->type->typeSym) out << ":" << n->type->typeSym->name;
    // Operands are written for the kinds these tests look into.
    static const std::uint8_t kOpened[] = {
        kNodeAddressOf,   kNodeArg, 35, 36, 37, 38, 39, 40, 41, kNodeAdd, kNodeCall, kNodeConvert, 175,
        kNodeListLiteral, kNodeSeq};
    if (std::find(std::begin(kOpened), std::end(kOpened), n->kind) == std::end(kOpened)) return out.str() + ")";
    out << " " << VdDump(n->op1);
    if (n->op2 || n->kind == kNodeCall) out << " " << VdDump(n->op2);
    out << ")";
    return out.str();
}

std::map<std::string, std::string>* vdBodies = nullptr;
std::vector<std::string>* vdMethods = nullptr;
constexpr std::uint8_t kVariantsUnitSpecial = 0x04;

// Interfaces named ILate... stand for interfaces that allow late binding.
constexpr std::uint8_t kLateBound = 0x04;

Node* VdPostfix(Node* value, std::uint8_t context) {
    TypeRecord* t = NodeTypeOf(value);
    if (t && t->form == kFormInterface && t->typeSym && std::strncmp(t->typeSym->name, "ILate", 5) == 0)
        t->st.intf.intfFlags |= kLateBound;
    return PostfixOperation(value, context);
}

// Method calls are built elsewhere: the stand-in records the method and calls it.
Node* VdDotMethod(Node* instance, Symbol* method, std::uint8_t) {
    vdMethods->push_back(std::string(method->name) + ":" + VdDump(instance));
    return CallDesignator(SymNode(method));
}

// The run-time units: System with IDispatch and the interface helper, System.Variants with the
// Variant dispatcher and the array element routines; their compiles turn "_" into "@".
constexpr char kVdSystem[] =
    "type IDispatch = interface(IInterface) end; ILate = interface(IInterface) end; "
    "TRec = record A: Integer; end; TClassHelperBase = class end; "
    "procedure _IntfVarCall;";
constexpr char kVdSystemBodies[] = "procedure _IntfVarCall; begin end;";
constexpr char kVdVariants[] =
    "unit System.Variants; interface procedure _DispInvoke; procedure _VarArrayGet; procedure _VarArrayPut; "
    "implementation procedure _DispInvoke; begin end; procedure _VarArrayGet; begin end; "
    "procedure _VarArrayPut; begin end; end.";

class VariantDispatchTest : public CompileTest {
protected:
    void SetUp() override {
        CompileTest::SetUp();
        vdBodies = &trees;
        vdMethods = &methods;
        exprParserHooks.postfix = VdPostfix;
        memberSelectionHooks.parseDotMethod = VdDotMethod;
        blockServices.flushProcBlockTree = [](ProcBlock* root) {
            if (root && root->routine) (*vdBodies)[root->routine->name] = VdDump(root->tree);
        };
        Source("SysInit", "unit SysInit; interface implementation end.");
        Source("System.Variants", kVdVariants);
    }
    void TearDown() override {
        vdBodies = nullptr;
        vdMethods = nullptr;
        memberSelectionHooks = {};
        exprParserHooks.postfix = PostfixOperation;
        CompileTest::TearDown();
    }
    // Compiles unit Main, which uses System.Variants, with the declarations and procedure P of the
    // statements; P's tree is returned.
    std::string Body(const std::string& declarations, const std::string& statements) {
        ReleaseCompiledUnits();
        host.messages.clear();
        Source("System", std::string("unit System; interface type TObject = class end; IInterface = interface end; ") +
                             kVdSystem + " implementation " + kVdSystemBodies + " end.");
        Source("Main", "unit Main; interface implementation uses System.Variants; " + declarations +
                           "\nprocedure P; begin " + statements + "; end;\n end.");
        trees.clear();
        methods.clear();
        std::uint8_t special = specialUnits;
        if (variantsUnitSpecial) specialUnits = kVariantsUnitSpecial;
        CompileMain("Main");
        specialUnits = special;
        return trees["P"];
    }
    std::map<std::string, std::string> trees;
    std::vector<std::string> methods;
    // System.Variants as a special unit (imported on demand) rather than through the scopes.
    bool variantsUnitSpecial = false;
};

#ifdef QX_TARGET_X86
// The x86 dispatcher takes an 8-byte descriptor as it is; these two are 8 bytes before padding.
constexpr const char* kAbcd = "#01 00 00 41 62 63 64 00";
constexpr const char* kOmitted = "#01 03 00 03 0A 83 4D 00";
#else
constexpr const char* kAbcd = "#01 00 00 41 62 63 64 00 00";
constexpr const char* kOmitted = "#01 03 00 03 0A 83 4D 00 00";
#endif

// A method call with no arguments: in a statement no result is wanted (nil first), as a value the
// call is the Variant result; the four-letter name makes the descriptor 8 bytes.
TEST_F(VariantDispatchTest, CallWithoutArgumentsPassesTheVariantsAddressAndTheDescriptor) {
    EXPECT_EQ(Body("var V: Variant;", "V.Abcd"),
              std::string("(173 @DispInvoke (34 #nil (34 (33 V) (34 (33 ") + kAbcd + ")))))");
    EXPECT_THAT(Messages(), IsEmpty());
    EXPECT_EQ(Body("var V, W: Variant;", "W := V.Abcd"),
              std::string("(38 W (173 @DispInvoke (34 (33 V) (34 (33 ") + kAbcd + ")))))");
    EXPECT_THAT(Messages(), IsEmpty());
}

// The omitted argument is counted and coded but not passed; a variable goes by address.
TEST_F(VariantDispatchTest, OmittedArgumentIsCodedButNotPassed) {
    EXPECT_EQ(Body("var V: Variant; X: Integer;", "V.M(1, , X)"),
              std::string("(173 @DispInvoke (34 #nil (34 (33 V) (34 (33 ") + kOmitted + ") (34 #1 (34 (33 X)))))))");
    EXPECT_THAT(Messages(), IsEmpty());
}

// The call kind by the brackets and by ":=" in a statement, the written value last; named
// arguments after the positional ones, their names after the member's.
TEST_F(VariantDispatchTest, CallKindsAndNamedArguments) {
    struct Case {
        const char* statements;
        const char* tree;
    };
    const Case cases[] = {
        {"V.P := 1", "(173 @DispInvoke (34 #nil (34 (33 V) (34 (33 #04 01 00 03 50 00) (34 #1)))))"},
        {"V.P[1] := 2", "(173 @DispInvoke (34 #nil (34 (33 V) (34 (33 #04 02 00 03 03 50 00) (34 #1 (34 #2))))))"},
        {"W := V.P[1]", "(38 W (173 @DispInvoke (34 (33 V) (34 (33 #02 01 00 03 50 00) (34 #1)))))"},
        {"W := V.P(1)", "(38 W (173 @DispInvoke (34 (33 V) (34 (33 #01 01 00 03 50 00) (34 #1)))))"},
        // An empty pair of parentheses passes nothing.
        {"V.M()", "(173 @DispInvoke (34 #nil (34 (33 V) (34 (33 #01 00 00 4D 00)))))"},
        // Followed by a dot the call's Variant result is dispatched on; the last call wants none.
        {"V.M.N",
         "(173 @DispInvoke (34 #nil (34 (33 (173 @DispInvoke (34 (33 V) (34 (33 #01 00 00 4D 00))))) "
         "(34 (33 #01 00 00 4E 00)))))"},
        {"V.M(1, N := 2, Long := X)",
         "(173 @DispInvoke (34 #nil (34 (33 V) (34 (33 #01 03 02 03 03 83 4D 00 4E 00 4C 6F 6E 67 00) "
         "(34 #1 (34 #2 (34 (33 X))))))))"},
        // A reserved word after the dot is a name.
        {"V.Begin", "(173 @DispInvoke (34 #nil (34 (33 V) (34 (33 #01 00 00 42 65 67 69 6E 00)))))"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Body("var V, W: Variant; X: Integer;", c.statements), c.tree) << c.statements;
        EXPECT_THAT(Messages(), IsEmpty()) << c.statements;
    }
}

// Every argument type's code (0x80 for a variable passed by address) and the argument as passed.
TEST_F(VariantDispatchTest, ArgumentCodesAndConversions) {
    struct Case {
        const char* declaration;
        const char* argument;
        const char* code;
        const char* passed;
    };
    const Case cases[] = {
        {"A: Boolean;", "A", "0B", "(174:WordBool A)"},
        {"A: WordBool;", "A", "8B", "(33 A)"},
        {"A: AnsiChar;", "A", "48", "(174:AnsiString A)"},
        {"A: ShortString;", "A", "48", "(174:AnsiString A)"},
        {"A: AnsiString;", "A", "C8", "(33 A)"},
        {"A: WideChar;", "A", "4A", "(174:string A)"},
        {"A: UnicodeString;", "A", "CA", "(33 A)"},
        {"A: (Red, Green);", "A", "03", "(174 A)"},
        {"A: SmallInt;", "A", "82", "(33 A)"},
        {"A: Byte;", "A", "91", "(33 A)"},
        {"A: ShortInt;", "A", "90", "(33 A)"},
        {"A: Word;", "A", "92", "(33 A)"},
        {"A: Cardinal;", "A", "93", "(33 A)"},
        {"A: Integer;", "A", "83", "(33 A)"},
        {"A: Integer;", "A + 1", "03", "(42 A #1)"},
        {"A: Int64;", "A", "94", "(33 A)"},
        {"A: UInt64;", "A", "95", "(33 A)"},
        {"A: Single;", "A", "84", "(33 A)"},
        {"A: Double;", "A", "85", "(33 A)"},
        {"A: Real48;", "A", "05", "(174:Double (174 A))"},
        {"A: TDateTime;", "A", "87", "(33 A)"},
        {"A: Currency;", "A", "86", "(33 A)"},
        // Comp is scaled into Currency (how depends on the target).
        {"A: Comp;", "A", "06", ""},
        {"A: WideString;", "A", "88", "(33 A)"},
        {"A: IDispatch;", "A", "89", "(33 A)"},
        {"A: IInterface;", "A", "8D", "(33 A)"},
        {"A: Variant;", "A", "8C", "(33 A)"},
        // A byte range keeps its code only under a type name.
        {"A: 0..255;", "A", "03", "(174 A)"},
        {"A: 0..100;", "A", "03", "(174 A)"},
        {"A: TByteRange;", "A", "91", "(33 A)"},
    };
    for (const Case& c : cases) {
        std::string tree = Body(std::string("type TByteRange = 0..255; var V: Variant; ") + c.declaration,
                                std::string("V.M(") + c.argument + ")");
        EXPECT_THAT(Messages(), IsEmpty()) << c.declaration;
        EXPECT_THAT(tree, StartsWith(std::string("(173 @DispInvoke (34 #nil (34 (33 V) (34 (33 #01 01 00 ") + c.code +
                                     " 4D 00) (34 " + c.passed))
            << c.declaration;
    }
}

// The value written is not checked against Variant: an object and nil have codes of their own.
TEST_F(VariantDispatchTest, WrittenObjectAndNil) {
    EXPECT_EQ(Body("var V: Variant; O: TObject;", "V.P := O; V.P := nil"),
              "{(173 @DispInvoke (34 #nil (34 (33 V) (34 (33 #04 01 00 C9 50 00) (34 (33 O)))))) "
              "(173 @DispInvoke (34 #nil (34 (33 V) (34 (33 #04 01 00 01 50 00) (34 #nil)))))}");
    EXPECT_THAT(Messages(), IsEmpty());
}

// Each report once, the call built all the same.
TEST_F(VariantDispatchTest, Reports) {
    struct Case {
        const char* declarations;
        const char* statements;
        const char* message;
    };
    const Case cases[] = {
        {"var V: Variant; R: TRec;", "V.M(R)", "E2281 Type not allowed in Variant Dispatch call"},
        {"var V: OleVariant; R: TRec;", "V.M(R)", "E2160 Type not allowed in OLE Automation call"},
        {"var V: ILate; R: TRec;", "V.M(R)", "E2281 Type not allowed in Variant Dispatch call"},
        // Only a written value may be an object.
        {"var V: Variant; O: TObject;", "V.M(O)", "E2281 Type not allowed in Variant Dispatch call"},
        // A dynamic array becomes a Variant but has no code of its own.
        {"type TArr = array of Integer; var V: Variant; A: TArr;", "V.M(A)",
         "E2281 Type not allowed in Variant Dispatch call"},
        {"var V: Variant;", "V.M(A := 1, 2)",
         "E2166 Unnamed arguments must precede named arguments in OLE Automation call"},
        {"var V: Variant;", "V.M(1]", "E2029 ')' expected but ']' found"},
        {"var V: Variant;", "V.M(1 := 2)", "E2029 ',', ')' or ']' expected but ':=' found"},
        {"var V: Variant;", "V.", "E2029 Identifier expected but ';' found"},
        {"function F: Variant; begin end; var X: Integer;", "F[1] := X", "E2064 Left side cannot be assigned to"},
    };
    for (const Case& c : cases) {
        Body(c.declarations, c.statements);
        EXPECT_THAT(Messages(), ElementsAre(c.message)) << c.statements;
    }
}

// 255 arguments fit the one-byte count; the 256th is reported. Names stay below 1024
// bytes: the one that would reach them is reported.
TEST_F(VariantDispatchTest, CountAndNameLimits) {
    auto arguments = [](int n) {
        std::string list;
        for (int i = 0; i < n; ++i) list += i ? ", 1" : "1";
        return list;
    };
    std::string tree = Body("var V: Variant;", "V.M(" + arguments(255) + ")");
    EXPECT_THAT(Messages(), IsEmpty());
    EXPECT_THAT(tree, HasSubstr("(33 #01 FF 00 03 03"));
    Body("var V: Variant;", "V.M(" + arguments(256) + ")");
    EXPECT_THAT(Messages(), ElementsAre("E2034 Too many actual parameters"));

    // "M" and three names of 255 letters take 770 bytes; a fourth would reach 1026.
    std::string name(254, 'a');
    std::string named;
    for (char last : {'b', 'c', 'd', 'e'}) named += (named.empty() ? "" : ", ") + name + last + " := 1";
    Body("var V: Variant;", "V.M(" + named + ")");
    EXPECT_THAT(Messages(), ElementsAre("E2034 Too many actual parameters"));
}

TEST_F(VariantDispatchTest, DescriptorNamesStayBelowTheLimit) {
    VariantCallDescriptor d;
    EXPECT_TRUE(d.AddName(std::string(1022, 'a').c_str()));
    EXPECT_FALSE(d.AddName(""));
    EXPECT_EQ(d.names.size(), 1023u);
    d.codes.assign(2, kVtInteger);
    d.callKind = kVariantCallPut;
    std::vector<std::uint8_t> bytes = d.Bytes();
    ASSERT_EQ(bytes.size(), 3u + 2u + 1023u);
    EXPECT_THAT(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 5), ElementsAre(4, 2, 0, 3, 3));
}

// Array elements: a read of the count of Integer indexes, a write with the value made a Variant;
// the helpers are found with System.Variants special or not.
TEST_F(VariantDispatchTest, ArrayElements) {
    for (bool special : {false, true}) {
        variantsUnitSpecial = special;
        EXPECT_EQ(Body("var V, W: Variant; X: Integer; B: Byte;", "W := V[1, B]; V[1] := X"),
                  "{(38 W (173 @VarArrayGet (34 (33 V) (34 #2 (34 (33 (201 (34 #1 (34 (174 B)))))))))) "
                  "(173 @VarArrayPut (34 (33 V) (34 (33 (174:Variant X)) (34 #1 (34 (33 (201 (34 #1))))))))}")
            << special;
        EXPECT_THAT(Messages(), IsEmpty()) << special;
    }
}

// A late-bound interface is passed itself to the System unit's dispatcher.
TEST_F(VariantDispatchTest, LateBoundInterface) {
    EXPECT_EQ(Body("var V: ILate; W: Variant;", "V.M(1); W := V.P"),
              "{(173 @IntfVarCall (34 #nil (34 V (34 (33 #01 01 00 03 4D 00) (34 #1))))) "
              "(38 W (173 @IntfVarCall (34 V (34 (33 #01 00 00 50 00)))))}");
    EXPECT_THAT(Messages(), IsEmpty());
}

// A member of a Variant helper is an ordinary member; other names are dispatched.
TEST_F(VariantDispatchTest, HelperMembersComeFirst) {
    std::string tree = Body(
        "type TVarHelper = record helper for Variant function Count: Integer; end;\n"
        "function TVarHelper.Count: Integer; begin Result := 0; end;\n"
        "var V: Variant; I: Integer;",
        "I := V.Count; V.Other");
    EXPECT_THAT(Messages(), IsEmpty());
    EXPECT_THAT(methods, ElementsAre("Count:V"));
    EXPECT_EQ(tree,
              "{(35 I (173 Count -)) (173 @DispInvoke (34 #nil (34 (33 V) (34 (33 #01 00 00 4F 74 68 65 72 00)))))}");
}

// A Variant that a function returns is dispatched on without a variable of its own.
TEST_F(VariantDispatchTest, FunctionResultIsAddressedWhereTheCallKeepsIt) {
    EXPECT_EQ(Body("function F: Variant; begin end; var W: Variant;", "F.M(1); W := F[2]"),
              "{(173 @DispInvoke (34 #nil (34 (33 (173 F -)) (34 (33 #01 01 00 03 4D 00) (34 #1))))) "
              "(38 W (173 @VarArrayGet (34 (33 (173 F -)) (34 #1 (34 (33 (201 (34 #2))))))))}");
    EXPECT_THAT(Messages(), IsEmpty());
}

}  // namespace
