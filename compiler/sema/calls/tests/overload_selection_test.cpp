// Overloads chosen in whole compiles: the calls each routine body makes, written as the chosen
// routine's owner, name and parameter types, and the reports when none or several fit.

#include <gmock/gmock.h>

#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "argument_ranks.h"
#include "block_services.h"
#include "compile_fixture.h"
#include "conversion_operators.h"
#include "operator_overloads.h"
#include "options.h"
#include "overload_ranking.h"
#include "overload_resolution.h"
#include "parameter_passing.h"
#include "routine_flags.h"
#include "symbol_table.h"
#include "overload_sets.h"
#include "routine_blocks.h"
#include "symbol.h"
#include "symbol_names.h"
#include "tree_nodes.h"
#include "type_records.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// Spells a type for the expected strings. A missing type and an untyped one both give "untyped",
// and a type's own name wins over its structure. Only a nameless array with a negative size is
// spelled from its element, so an open-array parameter of Integer reads "array of Integer".
// Anything else falls back to its form number.
std::string OsTypeName(TypeRecord* t) {
    if (!t || t->form == kFormUntyped) return "untyped";
    if (t->typeSym) return t->typeSym->name;
    if (t->form == kFormArray && t->size < 0) return "array of " + OsTypeName(t->arr.elementType);
    return "form" + std::to_string(t->form);
}

// "Owner.Name(ParamType, ...)" of a routine.
std::string OsRoutine(Symbol* r) {
    // Builds the text the expectations compare with. Parameters come from the formal argument
    // chain, in which Self does not show up: a parameterless method reads "TR.ToString()". A
    // symbol whose type is not a procedure still gets its name and empty parentheses.
    std::ostringstream out;
    TypeRecord* t = r->type;
    // An implementing routine is named with its owner already.
    if (t && t->form == kFormProcedure && t->outerType && t->outerType->typeSym && !std::strchr(r->name, '.'))
        out << t->outerType->typeSym->name << ".";
    out << r->name << "(";
    if (t && t->form == kFormProcedure)
        for (Symbol* p = FirstFormalArg(t); p; p = NextFormalArg(p))
            out << (p == FirstFormalArg(t) ? "" : ", ") << OsTypeName(p->type);
    out << ")";
    return out.str();
}

// An argument: a name, "@" and the operand of an address, "#" and the value of a constant.
std::string OsArgument(Node* n) {
    // The order of these tests matters: null first, then symbol leaves, and only after that the
    // node's kind. An address recurses into its operand, so the address of R is written "@R",
    // while a node of no listed kind is shown by its kind number in parentheses.
    if (!n) return "-";
    if (IsSymbolLeaf(n)) return NodeSym(n)->name;
    if (n->kind == kNodeAddressOf) return "@" + OsArgument(n->op1);
    if (n->kind == kNodeConst) return "#" + std::to_string(n->ivalue);
    return "(" + std::to_string(n->kind) + ")";
}

// The hook that collects calls captures nothing, so it reaches the running test's containers
// through file-level pointers. SetUp aims them at the fixture's members and TearDown clears them.
// OsCollect tests this one before use and then skips only the argument texts.
std::vector<std::string>* osArguments = nullptr;

// Every call of the tree, outermost first; the arguments of each go to osArguments.
void OsCollect(Node* n, std::vector<std::string>* calls, int depth = 0) {
    // Recursion ends at null, at leaves, at constants and beyond 64 levels. Statements of one list
    // are visited in a loop at equal depth, so a long body does not use up the limit, while each
    // further argument of a call lies one level deeper.
    if (!n || IsSymbolLeaf(n) || depth > 64 || n->kind == kNodeConst) return;
    if (n->kind == kNodeCall && n->op1 && IsSymbolLeaf(n->op1)) {
        // Recorded before the operands are visited, which puts an outer call ahead of the calls in
        // its arguments and keeps calls and argument texts in step.
        calls->push_back(OsRoutine(NodeSym(n->op1)));
        std::string args;
        // Each argument node holds its value in op1 and the next argument in op2. Hidden arguments
        // appear as well, so a call of two declared parameters can give three entries, such as "A,
        // @R, #9".
        for (Node* a = n->op2; a; a = a->op2) args += (a == n->op2 ? "" : ", ") + OsArgument(a->op1);
        if (osArguments) osArguments->push_back(args);
    }
    // A statement list starts at op1 and continues through each statement's op4. It returns here
    // because the general walk below would follow op1 and op2 only and miss the later statements.
    if (n->kind == kNodeStmtList) {
        for (Node* s = n->op1; s; s = s->op4) OsCollect(s, calls, depth + 1);
        return;
    }
    OsCollect(n->op1, calls, depth + 1);
    OsCollect(n->op2, calls, depth + 1);
}

// Keyed by routine name, and null outside a running test. The hook dereferences it without a test,
// so it has to be set before anything is compiled.
std::map<std::string, std::vector<std::string>>* osCalls = nullptr;
std::map<std::string, Node*>* osTrees = nullptr;

// Compiles small units and records what their routines call. CompileUnit sets up the sources and
// runs the compiler, which hands each routine's finished tree to the hook from SetUp. The hook
// turns the calls into text at once, and the tests then compare calls, arguments and the host's
// messages. A test that needs the nodes themselves replaces the hook and does its checks inside
// it.
class OverloadSelectionTest : public CompileTest {
protected:
    void SetUp() override {
        // The base goes first so that nothing it prepares can replace the hook installed below.
        CompileTest::SetUp();
        osCalls = &calls;
        osTrees = &trees;
        osArguments = &arguments;
        blockServices.flushProcBlockTree = [](ProcBlock* root) {
            if (!root || !root->routine) return;
            // Overloads share a name and therefore one entry, to which every flushed body appends.
            // The tests read the entry of P, which each text declares once. The entry is made even
            // when the body calls nothing.
            std::vector<std::string>& out = (*osCalls)[root->routine->name];
            OsCollect(root->tree, &out);
            (*osTrees)[root->routine->name] = root->tree;
        };
    }
    void TearDown() override {
        // NoneOrSeveralFit installs this service. Clearing it here covers every way that test can
        // end, and the pointers below are cleared before the fixture's members go away.
        nameServices.declPosition = nullptr;
        osArguments = nullptr;
        osCalls = nullptr;
        osTrees = nullptr;
        CompileTest::TearDown();
    }
    // Compiles the text as the implementation of unit Main, behind the interface text of unit
    // Other when one is given (Main then uses it).
    void CompileUnit(const std::string& text, const std::string& other = "") {
        // Tests call this several times in a row, so the units, messages and records of the
        // previous compile are dropped first. Results of one compile must be checked before the
        // next call.
        ReleaseCompiledUnits();
        host.messages.clear();
        calls.clear();
        trees.clear();
        arguments.clear();
        Source("SysInit", "unit SysInit; interface implementation end.");
        Source("System",
               "unit System; interface type TObject = class end; TClassHelperBase = class end; implementation end.");
        std::string uses;
        if (!other.empty()) {
            // Only the interface keyword and the final end are supplied, so the text given for
            // Other has to bring its own implementation part.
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
    // Keeps the first word of each message and leaves continuation lines out: an ambiguity with
    // two related lines gives just "E2251". A message without a space is kept whole.
    std::vector<std::string> Codes() const {
        std::vector<std::string> out;
        for (const HostMessage& m : host.messages)
            if (!m.parent) out.push_back(m.text.substr(0, m.text.find(' ')));
        return out;
    }
    // Tests read this with calls["P"], which yields an empty list when P was never flushed, so a
    // body that was not compiled shows up as a mismatch with the expected calls.
    std::map<std::string, std::vector<std::string>> calls;
    std::map<std::string, Node*> trees;
    std::vector<std::string> arguments;  // of every call, in the order of calls
};

// The expected calls are the complete list for P, outermost first and in OsRoutine's spelling, so
// an unwanted extra call fails a case just as a wrong choice does.
struct OsCase {
    const char* what;
    const char* declarations;  // before procedure P
    const char* body;          // P's variables and statements
    std::vector<std::string> calls;
};

TEST_F(OverloadSelectionTest, TheMostSpecificCandidateIsCalled) {
    // The first two cases differ only in declaration order and expect the same routine, which
    // shows that the order does not decide. In the defaults case F(1) has one argument for two
    // parameters: string does not take it, and Y = 0 fills the gap in the other candidate.
    const OsCase cases[] = {
        {"a Byte widens to both; the narrower Integer wins",
         "procedure F(X: Integer); overload; begin end; procedure F(X: Int64); overload; begin end;",
         "var B: Byte; begin F(B); end;",
         {"F(Integer)"}},
        {"the same, declared the other way round",
         "procedure F(X: Int64); overload; begin end; procedure F(X: Integer); overload; begin end;",
         "var B: Byte; begin F(B); end;",
         {"F(Integer)"}},
        {"an Int64 only narrows to Integer",
         "procedure F(X: Integer); overload; begin end; procedure F(X: Int64); overload; begin end;",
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
    // The complete message list has to be empty, so a warning fails a case as surely as an error.
    // P starts on a line of its own after the declarations.
    for (const OsCase& c : cases) {
        CompileUnit(std::string(c.declarations) + "\nprocedure P; " + c.body + "\n");
        EXPECT_THAT(Reports(), IsEmpty()) << c.what;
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
    // In the last case both arguments are Byte. F(Integer; Byte) is exact on the second and
    // F(Byte; Integer) on the first, so each is better once and neither wins. The report then
    // names both candidates in continuation lines.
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
    // Three arguments meet one declared parameter: 1 goes to X, and 2 and 3 are left to varargs.
    // The string overload takes neither the type nor the number. The expected text shows declared
    // parameters only, hence "F(Integer)".
    CompileUnit(
        "procedure F(X: Integer); cdecl; varargs; overload; external 'x';\n"
        "procedure F(X: string); overload; begin end;\nprocedure P; begin F(1, 2, 3); end;\n");
    EXPECT_THAT(Codes(), IsEmpty());
    EXPECT_THAT(calls["P"], ElementsAre("F(Integer)"));
}

// The lookup finds the public overload; the one the argument fits is protected in another unit.
TEST_F(OverloadSelectionTest, AProtectedCandidateOfAnotherUnitIsReportedAsInaccessible) {
    // The argument 1 fits only the protected M(Integer). The choice is not redirected to the
    // public M(string), nor reported as a call nothing fits: the chosen candidate is what gets
    // refused, with E2389.
    CompileUnit("procedure P; var C: TC; begin C.M(1); end;\n",
                "type TC = class public procedure M(X: string); overload; protected procedure M(X: Integer); overload; "
                "end; implementation procedure TC.M(X: Integer); begin end; procedure TC.M(X: string); begin end;");
    EXPECT_THAT(Codes(), ElementsAre("E2389"));
    EXPECT_THAT(Reports(), ElementsAre("E2389 Protected member 'M' is inaccessible here @1"));
}

}  // namespace

namespace {

// Records with conversion and operator methods; TA's operators are listed first in each case.
TEST_F(OverloadSelectionTest, ConversionOperatorsAreFoundInTheTargetFirst) {
    // Operators appear under their internal names: Implicit is written "&op_Implicit", True
    // "&op_True" and Explicit "&op_Explicit". In the first case TB's operator has an untyped
    // parameter and TA's takes exactly TA, yet TB's is expected, because the target of B := A is
    // asked first and already has an answer.
    const OsCase cases[] = {
        {"the target's single operator ends the search, though the source's fits better",
         "type TB = record X: Integer; class operator Implicit(const A): TB; end;\n"
         "TA = record X: Integer; class operator Implicit(A: TA): TB; end;\n"
         "class operator TB.Implicit(const A): TB; begin end; class operator TA.Implicit(A: TA): TB; begin end;",
         "var A: TA; B: TB; begin B := A; end;",
         {"TB.&op_Implicit(untyped)"}},
        {"the source is asked when the target has none",
         "type TB = record X: Integer; end; TA = record X: Integer; class operator Implicit(A: TA): TB; end;\n"
         "class operator TA.Implicit(A: TA): TB; begin end;",
         "var A: TA; B: TB; begin B := A; end;",
         {"TA.&op_Implicit(TA)"}},
        {"a Boolean asks the source's True operator",
         "type TA = record X: Integer; class operator True(A: TA): Boolean; end;\n"
         "class operator TA.True(A: TA): Boolean; begin end;",
         "var A: TA; begin if A then ; end;",
         {"TA.&op_True(TA)"}},
        {"not when an implicit operator to Boolean decides",
         "type TA = record X: Integer; class operator True(A: TA): Boolean; class operator Implicit(A: TA): Boolean; "
         "end;\nclass operator TA.True(A: TA): Boolean; begin end; class operator TA.Implicit(A: TA): Boolean; begin "
         "end;",
         "var A: TA; begin if A then ; end;",
         {"TA.&op_Implicit(TA)"}},
        {"an explicit cast that ties prefers the explicit operator",
         "type TA = record X: Integer; end; TB = record X: Integer; class operator Implicit(A: TA): TB; "
         "class operator Explicit(A: TA): TB; end;\n"
         "class operator TB.Implicit(A: TA): TB; begin end; class operator TB.Explicit(A: TA): TB; begin end;",
         "var A: TA; B: TB; begin B := TB(A); end;",
         {"TB.&op_Explicit(TA)"}},
    };
    for (const OsCase& c : cases) {
        CompileUnit(std::string(c.declarations) + "\nprocedure P; " + c.body + "\n");
        EXPECT_THAT(Reports(), IsEmpty()) << c.what;
        EXPECT_EQ(calls["P"], c.calls) << c.what;
    }
}

TEST_F(OverloadSelectionTest, OperatorsOfTheOperandTypes) {
    // In the second case only TA declares Add. TB contributes a record helper without operators,
    // which must not disturb the search. The third case mirrors it with the operator on the right
    // operand's type.
    const OsCase cases[] = {
        {"identical operand types are searched once",
         "type TA = record X: Integer; class operator Add(A, B: TA): TA; end;\n"
         "class operator TA.Add(A, B: TA): TA; begin end;",
         "var A: TA; begin A := A + A; end;",
         {"TA.&op_Addition(TA, TA)"}},
        {"equally good operators of both types: the left one's",
         "type TB = record X: Integer; end; TA = record X: Integer; class operator Add(A: TA; B: TB): Integer; end;\n"
         "TC = record helper for TB end;\n"
         "class operator TA.Add(A: TA; B: TB): Integer; begin end;",
         "var A: TA; B: TB; I: Integer; begin I := A + B; end;",
         {"TA.&op_Addition(TA, TB)"}},
        {"the right type's when the left has none",
         "type TA = record X: Integer; end; TB = record X: Integer; class operator Add(A: TA; B: TB): Integer; end;\n"
         "class operator TB.Add(A: TA; B: TB): Integer; begin end;",
         "var A: TA; B: TB; I: Integer; begin I := A + B; end;",
         {"TB.&op_Addition(TA, TB)"}},
    };
    for (const OsCase& c : cases) {
        CompileUnit(std::string(c.declarations) + "\nprocedure P; " + c.body + "\n");
        EXPECT_THAT(Reports(), IsEmpty()) << c.what;
        EXPECT_EQ(calls["P"], c.calls) << c.what;
    }
}

TEST_F(OverloadSelectionTest, OperatorFailures) {
    struct Case {
        const char* what;
        const char* body;
        std::vector<std::string> codes;
    };
    // The types below declare Add and Implicit but nothing for subtraction, so A - A has no
    // operator at all. With an undeclared operand only E2003 is expected, without a second error
    // about the operator. For A + Z, TA offers Add with TX and Add with TY, and Z converts to
    // either equally well.
    const Case cases[] = {
        {"no operator for the operands", "var A: TA; begin A := A - A; end;", {"E2015"}},
        {"an operand already in error", "var A: TA; begin A := A - Undeclared; end;", {"E2003"}},
        {"two operators reached through equal conversions", "var A: TA; Z: TZ; begin A := A + Z; end;", {"E2251"}},
    };
    // TZ converts to TX and to TY alike, and TA and TZ add either.
    const std::string types =
        "type TX = record X: Integer; end; TY = record Y: Integer; end;\n"
        "TZ = record Z: Integer; class operator Implicit(A: TZ): TX; class operator Implicit(A: TZ): TY;\n"
        "class operator Add(A: TZ; B: TX): TZ; class operator Add(A: TZ; B: TY): TZ; end;\n"
        "TA = record X: Integer; class operator Add(A: TA; B: TX): TA; class operator Add(A: TA; B: TY): TA; end;\n"
        "class operator TZ.Implicit(A: TZ): TX; begin end; class operator TZ.Implicit(A: TZ): TY; begin end;\n"
        "class operator TZ.Add(A: TZ; B: TX): TZ; begin end; class operator TZ.Add(A: TZ; B: TY): TZ; begin end;\n"
        "class operator TA.Add(A: TA; B: TX): TA; begin end; class operator TA.Add(A: TA; B: TY): TA; begin end;\n";
    for (const Case& c : cases) {
        CompileUnit(types + "procedure P; " + c.body + "\n");
        EXPECT_EQ(Codes(), c.codes) << c.what;
    }
    // Reads the messages left by the last case of the table, since they are cleared only when the
    // next compile starts. The ambiguous case therefore has to stay last. The message uses the
    // source name Add, not the internal "&op_Addition".
    EXPECT_EQ(host.messages.empty() ? "" : host.messages[0].text, "E2251 Ambiguous overloaded call to 'operator Add'");
    // Operands of one type: its operators are listed once.
    CompileUnit(types + "procedure P; var Z: TZ; begin Z := Z + Z; end;\n");
    // Both Add operators of TZ take Z on the left and need one conversion on the right, so they
    // tie. Exactly two related lines are expected; searching TZ once for each operand would list
    // every candidate twice.
    EXPECT_THAT(Reports(),
                ElementsAre(StartsWith("E2251"), StartsWith("+Related method:"), StartsWith("+Related method:")));
}

// An array argument of an open-array operator parameter passes its address and its high bound.
TEST_F(OverloadSelectionTest, AnArrayPassedToAnOpenArrayOperatorParameter) {
    CompileUnit(
        "type TA = record X: Integer; class operator Add(A: TA; const B: array of Integer): TA; end;\n"
        "class operator TA.Add(A: TA; const B: array of Integer): TA; begin end;\n"
        "procedure P; var A: TA; R: array[0..9] of Integer; begin A := A + R; end;\n");
    EXPECT_THAT(Reports(), IsEmpty());
    ASSERT_THAT(calls["P"], ElementsAre("TA.&op_Addition(TA, array of Integer)"));
    // Three values for two declared parameters: A, then the address of R, then the high bound 9 of
    // array[0..9]. This is the only call in the unit, so the list has a single entry.
    EXPECT_THAT(arguments, ElementsAre("A, @R, #9"));
}

// Searches asked directly, over the types of a compiled unit.
TEST_F(OverloadSelectionTest, ConversionSearchesAskedDirectly) {
    // TZ converts to two sibling classes, which suit their ancestor equally.
    const char* types =
        "type TBase = class end; TC1 = class(TBase) end; TC2 = class(TBase) end;\n"
        "TZ = record Z: Integer; class operator Implicit(A: TZ): TC1; class operator Implicit(A: TZ): TC2; end;\n"
        "TB = record B: Integer; class operator Implicit(A: TZ): TB; end;\n"
        "class operator TZ.Implicit(A: TZ): TC1; begin end; class operator TZ.Implicit(A: TZ): TC2; begin end;\n"
        "class operator TB.Implicit(A: TZ): TB; begin end;\n";
    // Two equal operators make no conversion, and the assignment is refused.
    CompileUnit(std::string(types) + "procedure P; var Z: TZ; C: TBase; begin C := Z; end;\n");
    // TC1 and TC2 both descend from TBase, so the two operators of TZ suit the target equally. No
    // conversion is chosen, and what the user sees is E2010 for the assignment, not an ambiguity
    // report.
    EXPECT_THAT(Codes(), ElementsAre("E2010"));
    // Compiled again without the refused assignment, so that the searches below start from a unit
    // without messages.
    CompileUnit(types);
    EXPECT_THAT(Codes(), IsEmpty());
    UnitRecord* unit = FindCompiledUnit("Main");
    ASSERT_NE(unit, nullptr);
    TypeRecord* tz = Own(unit, "TZ")->type;
    TypeRecord* tb = Own(unit, "TB")->type;
    TypeRecord* base = Own(unit, "TBase")->type;
    UnitRecord* saved = symtabState.curUnit;
    // The searches are asked from outside a compile, so Main is made the current unit for their
    // duration and the former one is put back at the end.
    symtabState.curUnit = unit;
    // The two questions differ on a tie: some conversion to TBase exists, so the first answers
    // true, but no single operator can be named, so the second gives null.
    EXPECT_TRUE(HasImplicitConversion(base, tz));
    EXPECT_EQ(FindImplicitConvMethod(base, tz, nullptr), nullptr);
    Symbol* op = FindImplicitConvMethod(tb, tz, nullptr);
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(OsRoutine(op), "TB.&op_Implicit(TZ)");
    // A search started while another runs finds nothing, and leaves the count as it found it.
    recursionControl = 1;
    // With the count at 1 both questions come back empty, even though the same search found TB's
    // operator a moment ago. The count must still be 1 afterwards: a search that is turned away
    // neither raises nor lowers it.
    EXPECT_EQ(FindImplicitConvMethod(tb, tz, nullptr), nullptr);
    EXPECT_FALSE(HasImplicitConversion(tb, tz));
    EXPECT_EQ(recursionControl, 1);
    ResetOverload();
    // Once the count is reset the same symbol is found again, and a search that runs to its end
    // leaves the count at 0, ready for the next one.
    EXPECT_EQ(FindImplicitConvMethod(tb, tz, nullptr), op);
    EXPECT_EQ(recursionControl, 0);
    symtabState.curUnit = saved;
}

// ToString counts only as a parameterless method with Self returning a string type.
TEST_F(OverloadSelectionTest, TheToStringMethodOfAType) {
    struct Case {
        const char* declaration;
        bool found;
    };
    // Each rejected declaration misses one condition: it takes a parameter, returns Integer, is
    // static and so has no Self, or is not there at all.
    const Case cases[] = {
        {"TR = record X: Integer; function ToString: string; end; function TR.ToString: string; begin end;", true},
        {"TR = record X: Integer; function ToString(A: Integer): string; end; "
         "function TR.ToString(A: Integer): string; begin end;",
         false},
        {"TR = record X: Integer; function ToString: Integer; end; function TR.ToString: Integer; begin end;", false},
        {"TR = record X: Integer; class function ToString: string; static; end; "
         "class function TR.ToString: string; begin end;",
         false},
        {"TR = record X: Integer; end;", false},
    };
    for (const Case& c : cases) {
        CompileUnit(std::string("type ") + c.declaration + "\n");
        ASSERT_THAT(Codes(), IsEmpty()) << c.declaration;
        UnitRecord* unit = FindCompiledUnit("Main");
        ASSERT_NE(unit, nullptr);
        UnitRecord* saved = symtabState.curUnit;
        symtabState.curUnit = unit;
        Symbol* m = FindToStringMethod(Own(unit, "TR")->type);
        symtabState.curUnit = saved;
        EXPECT_EQ(m != nullptr, c.found) << c.declaration;
    }
    // A type without members gives null too, so callers can ask about any operand type without
    // sorting out records and classes first.
    EXPECT_EQ(FindToStringMethod(StdType(kStdInteger)), nullptr);
}

}  // namespace

namespace {

// A member of the type by its name, or null.
Symbol* OsMember(TypeRecord* type, const char* name) {
    // Walks the type's own member chain and returns the first match. The comparison is
    // case-sensitive, so names must be given as the source spells them. Ancestors are not
    // searched, so finding M in TB shows that TB holds it itself.
    for (Symbol* m = type->st.members; m; m = m->next)
        if (std::strcmp(m->name, name) == 0) return m;
    return nullptr;
}

// The first call in the tree of the routine written as OsRoutine writes it.
Node* OsFindCall(Node* n, const std::string& routine, int depth = 0) {
    // Has the same limits and visiting order as OsCollect: a node is tested before its operands,
    // so an outer call is found before one inside its arguments.
    if (!n || IsSymbolLeaf(n) || depth > 64 || n->kind == kNodeConst) return nullptr;
    if (n->kind == kNodeCall && n->op1 && IsSymbolLeaf(n->op1) && OsRoutine(NodeSym(n->op1)) == routine) return n;
    if (n->kind == kNodeStmtList) {
        for (Node* s = n->op1; s; s = s->op4)
            if (Node* c = OsFindCall(s, routine, depth + 1)) return c;
        return nullptr;
    }
    if (Node* c = OsFindCall(n->op1, routine, depth + 1)) return c;
    return OsFindCall(n->op2, routine, depth + 1);
}

// The innermost call under conversions of the value.
Node* OsCallIn(Node* n) {
    while (n && !IsSymbolLeaf(n) && n->kind != kNodeCall) n = n->op1;
    // The walk follows op1 and stops at the first call it meets, without entering that call's
    // arguments. Ending on a leaf means the value is a plain variable, which gives null.
    return n && !IsSymbolLeaf(n) ? n : nullptr;
}

// Two candidates whose arguments rank alike, compared directly over a compiled unit.
TEST_F(OverloadSelectionTest, TheMoreSpecificOfTwoCandidates) {
    // TB, declared after the helper of its ancestor, receives TH.M as a method of its own.
    CompileUnit(
        "type TA = class end; TH = class helper for TA procedure M(X: Integer); end; TB = class(TA) end;\n"
        "procedure TH.M(X: Integer); begin end;\n"
        "procedure M(X: Integer); begin end;\n"
        "procedure F(X: Integer); overload; begin end; procedure F(X: Int64); overload; begin end;\n"
        "var B: Byte; L: Int64;\n");
    ASSERT_THAT(Codes(), IsEmpty());
    UnitRecord* unit = FindCompiledUnit("Main");
    ASSERT_NE(unit, nullptr);
    UnitRecord* saved = symtabState.curUnit;
    symtabState.curUnit = unit;
    Symbol* copied = OsMember(Own(unit, "TB")->type, "M");
    ASSERT_NE(copied, nullptr);
    // Makes sure of the premise: M in TB really is the copy from the helper. Otherwise the first
    // two cases would compare two ordinary routines and prove nothing.
    ASSERT_TRUE(copied->type->proc.routineFlags & kProcFlagFromHelper);
    Symbol* plain = Own(unit, "M");
    Symbol* byInteger = Own(unit, "F");
    // The lookup gives the first declared F and NextOverload the one after it. The assertion on
    // "F(Int64)" below confirms that order, because the expected 1 and 2 depend on which is passed
    // first.
    Symbol* byInt64 = NextOverload(byInteger);
    ASSERT_NE(byInt64, nullptr);
    ASSERT_EQ(OsRoutine(byInt64), "F(Int64)");
    Node* one = MakeArgNode(MakeIntConst(StdType(kStdInteger), 1), nullptr);
    Node* byte = MakeArgNode(SymNode(Own(unit, "B")), nullptr);
    Node* int64 = MakeArgNode(SymNode(Own(unit, "L")), nullptr);
    struct Case {
        const char* what;
        Symbol* a;
        Symbol* b;
        Node* arguments;
        int preferred;
    };
    const Case cases[] = {
        {"a helper method copied into the class loses", copied, plain, one, 2},
        {"the same, asked the other way round", plain, copied, one, 1},
        {"a Byte suits Integer better than Int64", byInteger, byInt64, byte, 1},
        {"an Int64 suits only Int64 without narrowing", byInteger, byInt64, int64, 2},
    };
    // The answer is 1 for the first routine and 2 for the second. The helper pair is asked in both
    // orders and gives 2, then 1, which is the plain routine both times. For L the Integer
    // candidate would have to narrow, so the second one wins.
    for (const Case& c : cases) EXPECT_EQ(MoreSpecific(c.a, c.b, 1, c.arguments, nullptr), c.preferred) << c.what;
    symtabState.curUnit = saved;
}

// ToString called on a value: a record passes its address, through a temporary when the value
// has none; a class passes the instance.
TEST_F(OverloadSelectionTest, ToStringCalledOnAValue) {
    // Temporaries exist while a routine is compiled: the calls are made when P's tree is flushed,
    // each written as "routine on Self, result form", a temporary's store as "{store flags: value}".
    static std::vector<std::string> made;
    made.clear();
    // Replaces the fixture's hook, so calls and arguments stay empty in this test. The results go
    // to a static vector because the lambda captures nothing, and it is cleared first since it
    // outlives a single run.
    blockServices.flushProcBlockTree = [](ProcBlock* root) {
        if (!root || !root->routine || std::strcmp(root->routine->name, "P") != 0) return;
        UnitRecord* unit = symtabState.curUnit;
        auto describe = [](Node* n) -> std::string {
            Node* call = OsCallIn(n);
            // "none" means that TryCallToStringMethod returned null; "no call" means it built
            // something without a call or without arguments. Keeping them apart shows which of the
            // two went wrong.
            if (!n || !call || !call->op2) return n ? "no call" : "none";
            Node* self = call->op2->op1;
            std::string written = OsArgument(self);
            // Recognises the address of a sequence: its first part stores the value in a temporary
            // and its second part is that temporary. Only then are the store's operands read,
            // giving text such as "@{store 16: MakeR() into TR}".
            if (!IsSymbolLeaf(self) && self->kind == kNodeAddressOf && !IsSymbolLeaf(self->op1) &&
                self->op1->kind == kNodeSeq) {
                Node* store = self->op1->op1;
                Node* temp = self->op1->op2;
                Node* value = OsCallIn(store->op2);
                written = "@{store " + std::to_string(store->nodeFlags & 0x10) + ": " +
                          (value ? OsRoutine(NodeSym(value->op1)) : "?") + " into " +
                          (IsSymbolLeaf(temp) ? OsTypeName(NodeSym(temp)->type) : "?") + "}";
            }
            if (NodeTypeOf(self)->form == kFormPointer) written += " pointer";
            // " more" would reveal an argument beyond Self, and none is expected. The form at the
            // end is that of the whole result, outside any conversion OsCallIn passed through.
            return OsRoutine(NodeSym(call->op1)) + " on " + written + (call->op2->op2 ? " more" : "") + " form" +
                   std::to_string(NodeTypeOf(n)->form);
        };
        TypeRecord* tr = Own(unit, "TR")->type;
        // The four calls cover a record variable, whose own address is passed, a function result,
        // which needs a temporary, a class instance, passed as it is, and a record without
        // ToString, which gives "none". Their order is that of the expected list.
        made.push_back(describe(TryCallToStringMethod(tr, SymNode(Own(unit, "R")))));
        // A function's result has no address.
        made.push_back(
            describe(TryCallToStringMethod(tr, MakeOp(kNodeCall, tr, SymNode(Own(unit, "MakeR")), nullptr))));
        made.push_back(describe(TryCallToStringMethod(Own(unit, "TC")->type, SymNode(Own(unit, "C")))));
        made.push_back(describe(TryCallToStringMethod(Own(unit, "TN")->type, SymNode(Own(unit, "N")))));
    };
    // P is empty on purpose: it is there only so that its flush runs the hook while a routine is
    // being compiled.
    CompileUnit(
        "type TR = record X: Integer; function ToString: string; end; TC = class function ToString: string; end;\n"
        "TN = record X: Integer; end;\n"
        "function TR.ToString: string; begin end; function TC.ToString: string; begin end;\n"
        "function MakeR: TR; begin end;\n"
        "var R: TR; C: TC; N: TN;\nprocedure P; begin end;\n");
    ASSERT_THAT(Codes(), IsEmpty());
    const std::string wide = " form" + std::to_string(kFormWideString);
    EXPECT_THAT(made, ElementsAre("TR.ToString() on @R pointer" + wide,
                                  "TR.ToString() on @{store 16: MakeR() into TR} pointer" + wide,
                                  "TC.ToString() on C" + wide, "none"));
}

// A dynamic array passed to an open-array operator parameter: a variable is passed as it is with
// its High; a computed array is held in a temporary that the argument and its High both read.
TEST_F(OverloadSelectionTest, ADynamicArrayPassedToAnOpenArrayOperatorParameter) {
    static std::vector<Node*> highOf;
    highOf.clear();
    ParameterPassingServices savedPassing = parameterPassingServices;
    static std::vector<std::string> highNames;
    highNames.clear();
    // Stands in for the service that computes High. It notes which value it was asked about and
    // returns -7, a bound no real array has, so "#-7" in an argument list can only come from here.
    // The name is also kept as text, since the nodes are valid only during the flush.
    parameterPassingServices.callDynArrayHigh = [](Node* value) {
        highOf.push_back(value);
        highNames.push_back(OsArgument(value));
        return MakeIntConst(StdType(kStdInteger), -7);
    };
    const std::string types =
        "type TD = array of Integer; TA = record X: Integer; class operator Add(A: TA; const B: array of Integer): "
        "TA; end;\nclass operator TA.Add(A: TA; const B: array of Integer): TA; begin end;\n"
        "function GetD: TD; begin end;\n";
    CompileUnit(types + "procedure P; var A: TA; D: TD; begin A := A + D; end;\n");
    EXPECT_THAT(Reports(), IsEmpty());
    // Unlike the fixed array, which is passed as @R with a constant bound, the dynamic array
    // variable is passed as D itself, followed by whatever the High service returned.
    EXPECT_THAT(arguments, ElementsAre("A, D, #-7"));
    EXPECT_THAT(highNames, ElementsAre("D"));

    // Emptied because the hook below insists on exactly one request for High in the second
    // compile.
    highOf.clear();
    // The nodes live while the routine's tree is flushed: they are read there.
    struct Seen {
        // Every flag starts false and is set only when its check holds. A hook that returns early,
        // or never runs, therefore leaves failures behind instead of passing unnoticed.
        bool call = false, argumentShared = false, highShared = false, oneTemporary = false, oneValue = false,
             valueIsCall = false, highAfter = false;
    };
    static Seen seen;
    seen = Seen{};
    blockServices.flushProcBlockTree = [](ProcBlock* root) {
        if (!root || !root->routine || std::strcmp(root->routine->name, "P") != 0) return;
        Node* add = OsFindCall(root->tree, "TA.&op_Addition(TA, array of Integer)");
        if (!add || highOf.size() != 1) return;
        seen.call = true;
        // The expected node is a common subexpression of pointer type with a symbol, the
        // temporary, in op1 and the computed value in op2.
        auto isShared = [](Node* n) {
            return n && !IsSymbolLeaf(n) && n->kind == kNodeCommonSub && n->spare == 0xFF &&
                   NodeTypeOf(n) == StdType(kStdPointer) && IsSymbolLeaf(n->op1);
        };
        // The second argument node follows the first through op2, and its op1 is the value passed
        // for B. The argument after it should be High.
        Node* passed = add->op2->op2->op1;
        Node* high = highOf[0];
        seen.argumentShared = isShared(passed);
        // The argument and High must use two separate nodes that agree on the temporary and on the
        // value. That way GetD is written once in the source and stands for both uses, without one
        // node hanging in two places.
        seen.highShared = isShared(high) && high != passed;
        // Going on is possible only when both nodes have the expected shape, because the lines
        // below read their operands as a symbol and a value.
        if (!seen.argumentShared || !seen.highShared) return;
        seen.oneTemporary = NodeSym(passed->op1) == NodeSym(high->op1);
        seen.oneValue = passed->op2 == high->op2;
        Node* value = OsCallIn(passed->op2);
        seen.valueIsCall = value && OsRoutine(NodeSym(value->op1)) == "GetD()";
        seen.highAfter = OsArgument(add->op2->op2->op2->op1) == "#-7";
    };
    CompileUnit(types + "procedure P; var A: TA; begin A := A + GetD; end;\n");
    EXPECT_THAT(Reports(), IsEmpty());
    EXPECT_TRUE(seen.call);
    EXPECT_TRUE(seen.argumentShared);
    EXPECT_TRUE(seen.highShared);
    EXPECT_TRUE(seen.oneTemporary);
    EXPECT_TRUE(seen.oneValue);
    EXPECT_TRUE(seen.valueIsCall);
    EXPECT_TRUE(seen.highAfter);
    parameterPassingServices = savedPassing;
}

}  // namespace
namespace {

// The first call in the tree of a routine of that name.
Node* OsFindCallNamed(Node* n, const char* name, int depth = 0) {
    if (!n || IsSymbolLeaf(n) || depth > 64 || n->kind == kNodeConst) return nullptr;
    // Compares the bare name, not the text from OsRoutine. This lets the caller find M of the
    // generic instance without spelling the instance's owner, "{Main}TG<System.Integer>".
    if (n->kind == kNodeCall && n->op1 && IsSymbolLeaf(n->op1) && std::strcmp(NodeSym(n->op1)->name, name) == 0)
        return n;
    if (n->kind == kNodeStmtList) {
        for (Node* s = n->op1; s; s = s->op4)
            if (Node* c = OsFindCallNamed(s, name, depth + 1)) return c;
        return nullptr;
    }
    if (Node* c = OsFindCallNamed(n->op1, name, depth + 1)) return c;
    return OsFindCallNamed(n->op2, name, depth + 1);
}

// Candidates that tie on every argument and on specificity: a method of a generic instance whose
// declaration uses a type parameter loses to a plain routine; a method of an ordinary class ties.
TEST_F(OverloadSelectionTest, APlainRoutineBeatsAnEquallyRankedMethodOfAGenericInstance) {
    static std::vector<std::string> kept;
    kept.clear();
    // The instance's method exists while P is compiled; the lists are merged when P's tree is flushed.
    blockServices.flushProcBlockTree = [](ProcBlock* root) {
        if (!root || !root->routine || std::strcmp(root->routine->name, "P") != 0) return;
        Node* viaInstance = OsFindCallNamed(root->tree, "M");
        if (!viaInstance) return;
        // The instance's M is taken from the call G.M(1) itself, so it is the very symbol the
        // compiler chose for TG<Integer>.
        Symbol* instanceMethod = NodeSym(viaInstance->op1);
        Symbol* plain = Own(symtabState.curUnit, "F");
        Symbol* ordinary = OsMember(Own(symtabState.curUnit, "TC")->type, "M");
        if (!ordinary) return;
        Node* one = MakeArgNode(MakeIntConst(StdType(kStdInteger), 1), nullptr);
        // Enters two routines into an empty list with the same rank and the same argument, then
        // spells what remains. One name means that routine displaced or kept out the other; two
        // names, in list order, mean a tie.
        auto merged = [&](Symbol* first, Symbol* second) {
            OverloadCandidate* list = nullptr;
            MergeCandidate(&list, first, nullptr, kRankExact, 0, 1, one, nullptr, nullptr);
            MergeCandidate(&list, second, nullptr, kRankExact, 0, 1, one, nullptr, nullptr);
            std::string out;
            for (OverloadCandidate* c = list; c; c = c->next) out += (out.empty() ? "" : " ") + OsRoutine(c->routine);
            return out;
        };
        kept.push_back(OsRoutine(instanceMethod));
        // The instance's method and F are merged in both orders, and F alone must remain each
        // time, so being first gives no advantage. TC.M has the same parameter but its class is
        // not generic, so it stays in the list next to F.
        kept.push_back(merged(instanceMethod, plain));
        kept.push_back(merged(plain, instanceMethod));
        kept.push_back(merged(ordinary, plain));
    };
    // The unit is not written: the unit writer does not store generic routines yet.
    const std::uint8_t savedMode = defOptions.compileMode;
    defOptions.compileMode = 2;
    // The methods are abstract so that they need no bodies, and F is not marked overload because
    // it is only merged by hand, never resolved by a call.
    CompileUnit(
        "type TG<T> = class procedure M(X: T); virtual; abstract; end;\n"
        "TC = class procedure M(X: Integer); virtual; abstract; end;\n"
        "procedure F(X: Integer); begin end;\n"
        "procedure P; var G: TG<Integer>; begin G.M(1); end;\n");
    defOptions.compileMode = savedMode;
    EXPECT_THAT(Reports(), IsEmpty());
    // The first entry confirms which routine was compared: its parameter already reads Integer
    // although the declaration says T.
    EXPECT_THAT(kept, ElementsAre("{Main}TG<System.Integer>.M(Integer)", "F(Integer)", "F(Integer)",
                                  "TC.M(Integer) F(Integer)"));
}

}  // namespace
