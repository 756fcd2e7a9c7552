// Overloads chosen in whole compiles: the calls each routine body makes, written as the chosen
// routine's owner, name and parameter types, and the reports when none or several fit.

#include <gmock/gmock.h>

#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "block_services.h"
#include "compile_fixture.h"
#include "overload_sets.h"
#include "routine_blocks.h"
#include "symbol.h"
#include "symbol_names.h"
#include "tree_nodes.h"
#include "type_records.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Compiles small units whole and checks which overloads the body of P calls, or what is reported
// when the choice fails. CompileUnit wraps a text as unit Main and runs the compiler; a hook set
// in SetUp receives each finished routine's tree, and OsCollect turns the calls in it into text
// through OsRoutine and OsTypeName. The hook files them under the routine's name for the tests to
// compare. Each CompileUnit clears the earlier results, so they must be read before the next one.
std::string OsTypeName(TypeRecord* t) {
    if (!t) return "untyped";
    if (t->typeSym) return t->typeSym->name;
    if (t->form == kFormArray && t->size < 0) return "array of " + OsTypeName(t->arr.elementType);
    return "form" + std::to_string(t->form);
}

// "Owner.Name(ParamType, ...)" of a routine.
std::string OsRoutine(Symbol* r) {
    std::ostringstream out;
    TypeRecord* t = r->type;
    // An implementing routine is named with its owner already.
    if (t && t->form == kFormProcedure && t->outerType && t->outerType->typeSym && !std::strchr(r->name, '.'))
        out << t->outerType->typeSym->name << ".";
    out << r->name << "(";
    // The list shows the declared parameters, not the arguments passed: F(1) choosing F(X:
    // Integer; Y: Integer = 0) is written F(Integer, Integer).
    if (t && t->form == kFormProcedure)
        for (Symbol* p = FirstFormalArg(t); p; p = NextFormalArg(p))
            out << (p == FirstFormalArg(t) ? "" : ", ") << OsTypeName(p->type);
    out << ")";
    return out.str();
}

// Every call of the tree, outermost first.
void OsCollect(Node* n, std::vector<std::string>* calls, int depth = 0) {
    // Past depth 64 the walk stops silently, so a call nested deeper would be absent from the
    // list.
    if (!n || IsSymbolLeaf(n) || depth > 64 || n->kind == kNodeConst) return;
    // Only a call whose callee is a symbol leaf has a routine to name; another call is not
    // recorded, though its operands are still walked. The call is recorded before its operands, so
    // F(G(1)) lists F and then G.
    if (n->kind == kNodeCall && n->op1 && IsSymbolLeaf(n->op1)) calls->push_back(OsRoutine(NodeSym(n->op1)));
    if (n->kind == kNodeStmtList) {
        // Statements are chained through op4 and all get the same depth, so a long body does not
        // use up the depth limit.
        for (Node* s = n->op1; s; s = s->op4) OsCollect(s, calls, depth + 1);
        return;
    }
    OsCollect(n->op1, calls, depth + 1);
    OsCollect(n->op2, calls, depth + 1);
}

// The flush hook is a lambda without captures, so it reaches the running fixture through these
// pointers, which are set only between SetUp and TearDown.
std::map<std::string, std::vector<std::string>>* osCalls = nullptr;
std::map<std::string, Node*>* osTrees = nullptr;

class OverloadSelectionTest : public CompileTest {
protected:
    void SetUp() override {
        CompileTest::SetUp();
        osCalls = &calls;
        osTrees = &trees;
        blockServices.flushProcBlockTree = [](ProcBlock* root) {
            if (!root || !root->routine) return;
            // The key is the routine's name alone, so overloads of F append to one list. The
            // lookup also creates an empty list for a body that makes no calls.
            std::vector<std::string>& out = (*osCalls)[root->routine->name];
            OsCollect(root->tree, &out);
            (*osTrees)[root->routine->name] = root->tree;
        };
    }
    void TearDown() override {
        // NoneOrSeveralFit installs a position callback; clearing it here keeps it out of the
        // tests that follow.
        nameServices.declPosition = nullptr;
        osCalls = nullptr;
        osTrees = nullptr;
        CompileTest::TearDown();
    }
    // Compiles the text as the implementation of unit Main, behind the interface text of unit
    // Other when one is given (Main then uses it).
    void CompileUnit(const std::string& text, const std::string& other = "") {
        // Units of the previous case are released first, since Main is compiled again under the
        // same name with another text.
        ReleaseCompiledUnits();
        host.messages.clear();
        calls.clear();
        trees.clear();
        Source("SysInit", "unit SysInit; interface implementation end.");
        Source("System",
               "unit System; interface type TObject = class end; TClassHelperBase = class end; implementation end.");
        std::string uses;
        if (!other.empty()) {
            // The text is placed after "interface" alone, so a caller passing other must write
            // "implementation" in it as well.
            Source("Other", "unit Other; interface " + other + " end.");
            uses = "uses Other; ";
        }
        Source("Main", "unit Main; interface implementation " + uses + text + " end.");
        CompileMain("Main");
    }
    // The messages as "code text" with the line, continuation lines marked "+".
    std::vector<std::string> Reports() const {
        std::vector<std::string> out;
        for (const HostMessage& m : host.messages)
            out.push_back((m.parent ? "+" : "") + m.text + " @" + std::to_string(m.line));
        return out;
    }
    std::vector<std::string> Codes() const {
        std::vector<std::string> out;
        // The code is the text up to the first space, or the whole text when it has none; a
        // continuation line "Related method: ..." would yield "Related".
        for (const HostMessage& m : host.messages) out.push_back(m.text.substr(0, m.text.find(' ')));
        return out;
    }
    std::map<std::string, std::vector<std::string>> calls;
    std::map<std::string, Node*> trees;
};

// One program and the calls its P must make. The list is compared whole and in tree order, so an
// extra call fails the case as well as a wrong one.
struct OsCase {
    const char* what;
    const char* declarations;  // before procedure P
    const char* body;          // P's variables and statements
    std::vector<std::string> calls;
};

TEST_F(OverloadSelectionTest, TheMostSpecificCandidateIsCalled) {
    // The first two cases differ only in the order of the declarations, so together they show that
    // the choice does not rest on it.
    const OsCase cases[] = {
        {"a Byte widens to both; the narrower Integer wins",
         "procedure F(X: Integer); overload; begin end; procedure F(X: Int64); overload; begin end;",
         "var B: Byte; begin F(B); end;",
         {"F(Integer)"}},
        {"the same, declared the other way round",
         "procedure F(X: Int64); overload; begin end; procedure F(X: Integer); overload; begin end;",
         "var B: Byte; begin F(B); end;",
         {"F(Integer)"}},
        {"an Int64 only narrows to Integer", "procedure F(X: Integer); overload; begin end; procedure F(X: Int64); overload; begin end;",
         "var L: Int64; begin F(L); end;",
         {"F(Int64)"}},
        {"defaults make a shorter call fit",
         "procedure F(X: string); overload; begin end; procedure F(X: Integer; Y: Integer = 0); overload; begin end;",
         "begin F(1); end;",
         {"F(Integer, Integer)"}},
        {"a var parameter takes its own type only",
         "procedure F(var X: Integer); overload; begin end; procedure F(var X: Byte); overload; begin end;",
         "var B: Byte; begin F(B); end;",
         {"F(Byte)"}},
        {"the parameter of the UTF-8 code page suits its own strings",
         "type U8 = type AnsiString(65001); A1 = type AnsiString(1252);\n"
         "procedure F(X: A1); overload; begin end; procedure F(X: U8); overload; begin end;",
         "var S: U8; begin F(S); end;",
         {"F(U8)"}},
        {"a method the helper declares beats the class's own",
         "type TC = class procedure M(X: Integer); overload; end; TH = class helper for TC procedure M(X: Integer); "
         "overload; end;\nprocedure TC.M(X: Integer); begin end; procedure TH.M(X: Integer); begin end;",
         "var C: TC; begin C.M(1); end;",
         {"TH.M(Integer)"}},
    };
    for (const OsCase& c : cases) {
        CompileUnit(std::string(c.declarations) + "\nprocedure P; " + c.body + "\n");
        EXPECT_THAT(Reports(), IsEmpty()) << c.what;
        // If P's body never reached the hook, calls["P"] is an empty list and the comparison
        // fails, as every case expects a call.
        EXPECT_EQ(calls["P"], c.calls) << c.what;
    }
}

TEST_F(OverloadSelectionTest, NoneOrSeveralFit) {
    struct Case {
        const char* what;
        const char* declarations;
        const char* body;
        std::vector<std::string> reports;
    };
    const Case cases[] = {
        {"no candidate takes the argument's type",
         "procedure F(X: Integer); overload; begin end;\nprocedure F(X: string); overload; begin end;",
         "var D: Double; begin F(D); end;",
         {"E2250 There is no overloaded version of 'F' that can be called with these arguments @4"}},
        {"a var argument of another type",
         "procedure F(var X: Integer); overload; begin end;\nprocedure F(var X: string); overload; begin end;",
         "var B: Byte; begin F(B); end;",
         {"E2250 There is no overloaded version of 'F' that can be called with these arguments @4"}},
        {"two that fit equally, each named at its declaration",
         "procedure F(X: Integer; Y: Byte); overload; begin end;\nprocedure F(X: Byte; Y: Integer); overload; begin "
         "end;",
         "var B: Byte; begin F(B, B); end;",
         {"E2251 Ambiguous overloaded call to 'F' @4", "+Related method: procedure F(Integer; Byte); @2",
          "+Related method: procedure F(Byte; Integer); @3"}},
    };
    // Declarations are placed by the first parameter's type: Integer on line 2, Byte on line 3.
    nameServices.declPosition = [](Symbol* sym, const char** file, std::int32_t* line) {
        Symbol* p = sym->type && sym->type->form == kFormProcedure ? FirstFormalArg(sym->type) : nullptr;
        // Returning 0 gives no position, as for P, which has no parameters; 1 goes with the file
        // and line filled in.
        if (!p || !p->type || !p->type->typeSym) return 0;
        *file = "Main.pas";
        *line = std::strcmp(p->type->typeSym->name, "Integer") == 0 ? 2 : 3;
        return 1;
    };
    for (const Case& c : cases) {
        CompileUnit(std::string("\n") + c.declarations + "\nprocedure P; " + c.body + "\n");
        EXPECT_EQ(Reports(), c.reports) << c.what;
    }
}

TEST_F(OverloadSelectionTest, VarargsTakeTheArgumentsLeftOver) {
    // Three arguments rule out F(X: string), which takes one. The surplus 2 and 3 match no
    // declared parameter and so do not show in the recorded F(Integer).
    CompileUnit("procedure F(X: Integer); cdecl; varargs; overload; external 'x';\n"
                "procedure F(X: string); overload; begin end;\nprocedure P; begin F(1, 2, 3); end;\n");
    EXPECT_THAT(Codes(), IsEmpty());
    EXPECT_THAT(calls["P"], ElementsAre("F(Integer)"));
}

// The lookup finds the public overload; the one the argument fits is protected in another unit.
TEST_F(OverloadSelectionTest, AProtectedCandidateOfAnotherUnitIsReportedAsInaccessible) {
    CompileUnit("procedure P; var C: TC; begin C.M(1); end;\n",
                "type TC = class public procedure M(X: string); overload; protected procedure M(X: Integer); overload; "
                "end; implementation procedure TC.M(X: Integer); begin end; procedure TC.M(X: string); begin end;");
    EXPECT_THAT(Codes(), ElementsAre("E2389"));
    EXPECT_THAT(Reports(), ElementsAre("E2389 Protected member 'M' is inaccessible here @1"));
}

}  // namespace
