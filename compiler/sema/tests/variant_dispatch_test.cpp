// Late-bound calls on Variants and late-bound interfaces, and Variant array elements, in whole
// compiles: the dispatcher's arguments as each body's tree holds them, with the descriptor's
// bytes written out, and the reports.

#include <gmock/gmock.h>

#include <algorithm>
#include <cctype>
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
#include "lookup_services.h"
#include "member_selection.h"
#include "designators.h"
#include "name_hash.h"
#include "options.h"
#include "routine_blocks.h"
#include "symbol.h"
#include "symbol_table.h"
#include "tree_nodes.h"
#include "type_records.h"
#include "unit.h"
#include "variant_call_descriptor.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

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
    static const std::uint8_t kOpened[] = {kNodeAddressOf, kNodeArg, 35, 36, 37, 38, 39, 40, 41, kNodeCall,
                                           kNodeConvert, 175, kNodeListLiteral, kNodeSeq};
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
    "TRec = record A: Integer; end; "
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
        // System.Variants is the unit of the Variant helpers, under the names its compile gives them.
        specialUnits = kVariantsUnitSpecial;
        CompileMain("Main");
        specialUnits = 0;
        return trees["P"];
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

#ifdef QX_TARGET_X86
// The x86 dispatcher takes an 8-byte descriptor as it is.
constexpr const char* kAbcd = "#01 00 00 41 62 63 64 00";
#else
constexpr const char* kAbcd = "#01 00 00 41 62 63 64 00 00";
#endif

// A method call with no arguments in a statement: no result (nil first), the Variant's address
// and the descriptor's; the four-letter name makes the descriptor 8 bytes.
TEST_F(VariantDispatchTest, CallWithoutArgumentsPassesTheVariantsAddressAndTheDescriptor) {
    EXPECT_EQ(Body("var V: Variant;", "V.Abcd"),
              std::string("(173 @DispInvoke (34 #nil (34 (33 V) (34 (33 ") + kAbcd + ")))))");
    EXPECT_THAT(Messages(), IsEmpty());
}

TEST_F(VariantDispatchTest, Probe2) {
    const char* cases[][2] = {
        {"var V: Variant; X: Integer;", "V.M(1, , X)"},
        {"var V, W: Variant;", "W := V.Abcd"},
        {"var V, W: Variant;", "V.P := 1"},
        {"var V, W: Variant;", "V.P[1] := 2"},
        {"var V, W: Variant;", "W := V.P[1]"},
        {"var V, W: Variant;", "V.M.N"},
        {"var V, W: Variant;", "V.M(1, N := 2)"},
        {"var V, W: Variant; X: Integer;", "W := V[1, 2]; V[1] := X"},
        {"var V: ILate; W: Variant;", "V.M(1)"},
        {"function F: Variant; begin end; var W: Variant;", "F.M(1)"},
        {"var V: Variant; R: 0..255; B: Byte; T: 0..100;", "V.M(R, B, T)"},
        {"var V: Variant; R: TRec;", "V.M(R)"},
        {"var V: OleVariant; R: TRec;", "V.M(R)"},
        {"var V: Variant; ", "V.M(A := 1, 2)"},
        {"var V: Variant; ", "V.;"},
        {"var V: Variant; ", "V.M()"},
    };
    for (auto& c : cases) {
        std::string t = Body(c[0], c[1]);
        ADD_FAILURE() << c[1] << "\n" << t << "\n" << ::testing::PrintToString(Messages());
    }
}
}  // namespace
