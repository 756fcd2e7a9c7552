// Members after a dot and through with scopes, read from source over classes and records
// declared in a type section: members by kind, property reads and writes through their
// accessors with their arguments in order, array and overloaded array properties, setters by
// value kind, and locals named through their routine.

#include <gmock/gmock.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "assignment_compatibility.h"
#include "call_building.h"
#include "class_types.h"
#include "code_insight.h"
#include "diagnostics.h"
#include "field_access.h"
#include "variable_addresses.h"
#include "expression_hooks.h"
#include "expression_services.h"
#include "expression_state.h"
#include "helped_types.h"
#include "member_selection.h"
#include "members.h"
#include "method_lists.h"
#include "method_resolution_clauses.h"
#include "name_hash.h"
#include "options.h"
#include "overload_fixture.h"
#include "overload_sets.h"
#include "property_access.h"
#include "property_declarations.h"
#include "property_descriptor.h"
#include "property_setters.h"
#include "record_services.h"
#include "record_types.h"
#include "scanner.h"
#include "scanner_state.h"
#include "section_services.h"
#include "statement_parser.h"
#include "symbol_lookup.h"
#include "symbol_table.h"
#include "token_snapshots.h"
#include "tree_nodes.h"
#include "type_declarations.h"
#include "type_layout.h"
#include "type_records.h"
#include "type_sections.h"
#include "with_scopes.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr std::uint8_t kDotLookup = 0x83;

// The designators' stand-in: a routine name is called, a class name is its VMT symbol.
Node* MsTestDesignator(Symbol* s, std::uint8_t context) {
    if (s->kind == kSymType && s->type && s->type->form == kFormClass) return SymNode(ImportVMTSym(s->type));
    // The range test holds only while the routine kinds lie next to each other in the enumeration,
    // from kSymProc to kSymExternalProc.
    bool routine = s->kind >= kSymProc && s->kind <= kSymExternalProc;
    if (!routine || context == ctxProcValue) return SymNode(s);
    TypeRecord* t = s->type;
    // The call is built with no arguments. The first formal is read only from a procedure type, so
    // a routine symbol without one still gives a call node. "GetA" becomes (173 GetA).
    return MakeRawCall(SymNode(s), t && t->form == kFormProcedure ? FirstFormalArg(t) : nullptr, nullptr, 0, nullptr);
}

// The postfix stand-in: "." selects the member of the value's type through ApplyDot.
Node* MsTestPostfix(Node* value, std::uint8_t context) {
    if (token.code != tDot) return ErrorNode();
    ScanQIdent();
    TypeRecord* t = NodeTypeOf(value);
    if (t && t->form == kFormClassRef) t = t->ref.classType;
    // The lookup reads the member's name and hash from the current token, so it has to come before
    // the Scan below, which replaces them.
    Symbol* member = t ? ExprObjFldLookupEx(t, token.hash, token.text, symtabState.curUnit, kDotLookup) : nullptr;
    // ApplyDot expects to start at the token after the member's name: for "A.Items[1, 'x']" that
    // is the opening bracket, for "A.Q := N" the assignment sign. An unknown member is scanned
    // past as well and gives the error node.
    Scan();
    return member ? ApplyDot(value, member, context) : ErrorNode();
}

// A parsed method stand-in: records the instance it was given.
Node* lastMethodInstance = nullptr;
// Only the method's symbol is returned, so the tree of "A.M" is plain "M". Tests that care about
// the instance must read lastMethodInstance, which keeps its value until the next method is
// selected or it is cleared.
Node* MsTestDotMethod(Node* instance, Symbol* method, std::uint8_t) {
    lastMethodInstance = instance;
    return SymNode(method);
}

class MemberSelectionTest : public OverloadTest {
protected:
    void SetUp() override {
        OverloadTest::SetUp();
        // The service tables are emptied before the Install calls further down. Emptied
        // afterwards, they would lose whatever the installers had put in.
        methodListServices = {};
        classTypeServices = {};
        propertyServices = {};
        // The sections' own hooks (the attribute parser among them) come back for later tests.
        savedSections = sectionServices;
        sectionServices = {};
        recordServices = {};
        typeLayoutServices = {};
        InstallRecordTypeParsers();
        InstallMethodLists();
        InstallMethodResolutionClauses();
        InstallClassTypeParsers();
        InstallPropertyDeclarations();
        compOptions.switches['A' - 'A'] = 8;
        // The root class is declared with sys current, and main has to be resumed before a test
        // declares its own names. An instance of the root takes one pointer, so the fields of a
        // class derived from it start after that.
        Resume(sys);
        TypeRecord* root = Class("TObject");
        SetTypeSizeAndAlignment(root, StdType(kStdPointer)->size);
        root->st.cls.instanceSize = static_cast<std::uint32_t>(StdType(kStdPointer)->size);
        Resume(main);
        savedVarPropSetter = compOptions.varPropSetter;
        // The old function is kept for TearDown before the hook is replaced. The hook is a plain
        // function pointer, so the lambda can capture nothing and reads the scanner's global
        // state.
        savedScannerLine = expressionServices.scannerLine;
        expressionServices.scannerLine = [] { return scannerState.line; };
        exprParserHooks.designator = MsTestDesignator;
        exprParserHooks.postfix = MsTestPostfix;
        exprParserHooks.notAssignable = NotAssignable;
        memberSelectionHooks = {MsTestDotMethod, nullptr};
        lastMethodInstance = nullptr;
    }
    void TearDown() override {
        memberSelectionHooks = {};
        // The list points into this fixture's scopes, which are destroyed with it, so the head
        // must not outlive the test.
        withScopeList = nullptr;
        expressionServices.scannerLine = savedScannerLine;
        compOptions.varPropSetter = savedVarPropSetter;
        methodListServices = {};
        classTypeServices = {};
        propertyServices = {};
        sectionServices = savedSections;
        recordServices = {};
        typeLayoutServices = {};
        structuredTypeParsers = {};
        OverloadTest::TearDown();
    }
    // A section has to parse without an error exit and without any message. Both checks let the
    // test go on, so a bad section shows its text first and is then followed by failures for the
    // names it did not declare.
    void Section(const std::string& text) {
        EXPECT_EQ(Protected([&] {
                      Open(text);
                      TypeSection(nullptr, kVisPublic);
                  }),
                  0)
            << text;
        EXPECT_THAT(Texts(), IsEmpty()) << text;
    }
    TypeRecord* TypeOf(const char* name) {
        Symbol* s = TrySymLookupEx(HashName(name), name, nullptr);
        EXPECT_NE(s, nullptr) << name;
        return s ? s->type : nullptr;
    }
    // A unit-level variable that can be read and assigned.
    Symbol* Variable(const char* name, TypeRecord* type) { return Declare(kSymVar, name, type, kVariableFlags); }
    // These flags are what lets "A.Q := N" or "B" be read and written as variables. The constant
    // may stand below its use in Variable because member function bodies are compiled as if they
    // followed the whole class.
    static constexpr std::uint8_t kVariableFlags = std::uint8_t{kSymFlagInterface} | kValYields | kValAssignable;
    static Symbol* MemberOf(TypeRecord* type, const char* name) { return FindFieldByName(type, HashName(name), name); }
    Node* Reset(const std::string& text, std::uint8_t context = ctxExpr) {
        host.messages.clear();
        // Without this, a diagnostic that occurs in two cases of one table, as E2450 does for the
        // overloaded properties, could be suppressed the second time.
        ClearMultipleMessageSupressionCache();
        return Parse(text, context);
    }
    // The tree with field-like nodes by offset, temporaries named "T", calls' arguments in order
    // and routines by their own names.
    static std::string Tree(Node* n) {
        if (!n) return "null";
        // Null and the shared error node are told apart by address before any member of the node
        // is read.
        if (n == ErrorNode()) return "error";
        if (IsSymbolLeaf(n)) {
            const char* name = NodeSym(n)->name;
            // An empty name also prints as "T", since its terminating zero is below a space. The
            // cast keeps bytes above 127 from turning negative where char is signed, which would
            // make them count as control characters.
            if (static_cast<unsigned char>(name[0]) < ' ' || name[0] == '.') return "T";
            // Only the part after the last dot is printed, so a routine named "TA.GetQ" shows as
            // "GetQ" and the expected trees need not name the class.
            const char* dot = std::strrchr(name, '.');
            return dot && dot != name ? dot + 1 : name;
        }
        if (n->kind == kNodeConst) return Dump(n);
        std::string out = "(" + std::to_string(n->kind);
        // Relies on the field-like kinds being consecutive. They keep their operand in op2 and
        // their offset in ivalue, read as signed: "(30 4 P)" is kind 30, offset 4, operand P.
        if (n->kind >= kNodeField && n->kind <= kNodeElement)
            return out + " " + std::to_string(static_cast<std::int64_t>(n->ivalue)) + " " + Tree(n->op2) + ")";
        if (n->kind == kNodeStmtList) {
            // Each kind of list has its own link: statements are chained through op4, while a
            // call's argument nodes are chained through op2 and hold their values in op1.
            for (Node* s = n->op1; s; s = s->op4) out += " " + Tree(s);
            return out + ")";
        }
        if (n->kind == kNodeCall) {
            out += " " + Tree(n->op1);
            for (Node* a = n->op2; a; a = a->op2) out += " " + Tree(a->op1);
            return out + ")";
        }
        // A node with a second operand but no first prints "null" in the first place, so the
        // operands of an expected tree keep their positions.
        if (n->op1 || n->op2) out += " " + Tree(n->op1);
        if (n->op2) out += " " + Tree(n->op2);
        return out + ")";
    }
    // A with scope opened over the expression, as the with statement leaves it.
    WithScope* OpenScope(Node* designator, TypeRecord* type) {
        // The new scope links to the previous head, so the scope opened last is the innermost and
        // is searched first.
        scopes.push_back(WithScope{static_cast<WithScope*>(withScopeList), type, designator, nullptr, -1});
        withScopeList = &scopes.back();
        return &scopes.back();
    }
    // Scopes are linked by address, and a deque's push_back leaves the existing elements where
    // they are. A vector could move them when it grows and leave withScopeList and the links
    // dangling.
    std::deque<WithScope> scopes;
    std::uint8_t savedVarPropSetter = 0;
    SectionServices savedSections{};
    std::int32_t (*savedScannerLine)() = nullptr;
};

// A class with a member of every kind and properties over fields and methods.
constexpr const char* kClassSection =
    "TR = record X: Integer; Y: Integer; function GetS: Integer; property S: Integer read GetS; end;\n"
    "TA = class\n"
    "  F: Integer; G: Integer;\n"
    "  class var C: Integer;\n"
    "  const K = 7;\n"
    "  type TN = Integer;\n"
    "  procedure M;\n"
    "  class procedure CM;\n"
    "  function GetQ: Integer; procedure SetQ(V: Integer);\n"
    "  function GetR(I: Integer): Integer; procedure SetR(I: Integer; V: Integer);\n"
    "  function GetItem(I: Integer; const S: string): Integer;\n"
    "  procedure SetItem(I: Integer; const S: string; V: Integer);\n"
    "  procedure SetW(V: Integer);\n"
    "  property P: Integer read G write G;\n"
    "  property Q: Integer read GetQ write SetQ;\n"
    "  property R: Integer index 3 read GetR write SetR;\n"
    "  property Items[I: Integer; const S: string]: Integer read GetItem write SetItem;\n"
    "  property RO: Integer read F;\n"
    "  property WO: Integer write SetW;\n"
    "  class property CP: Integer read C write C;\n"
    "end;\n";

TEST_F(MemberSelectionTest, MembersAfterADotByKind) {
    Section(kClassSection);
    Variable("A", TypeOf("TA"));
    Declare(kSymProc, "GetA", Heading(": TA", kProcFlagFunction));
    // The expected offset is taken from the field's own symbol, so the test does not depend on the
    // pointer size or on the layout of the class.
    std::string fieldG = "(30 " + std::to_string(MemberOf(TypeOf("TA"), "G")->value) + " A)";
    struct Case {
        const char* text;
        std::string tree;
        std::vector<std::string> messages;
    };
    // Reading the variable A has no effect, so "A.C" is reduced to C alone. GetA is a call that
    // must still run, so node 203 keeps it as the first operand, with the member as the second.
    const Case cases[] = {
        {"A.G", fieldG, {}},
        {"A.C", "C", {}},
        {"A.K", "7", {}},
        // A class variable through an instance that must still be evaluated.
        {"GetA.C", "(203 (173 GetA) C)", {}},
        {"GetA.K", "(203 (173 GetA) 7)", {}},
        {"A.TN", "error", {"E2168 Field or method identifier expected"}},
        {"TA.F", "error", {"E2124 Instance member 'F' inaccessible here"}},
        {"TA.C", "C", {}},
        {"A.M", "M", {}},
    };
    for (const Case& c : cases) {
        Node* n = Reset(c.text);
        EXPECT_EQ(Tree(n), c.tree) << c.text;
        EXPECT_EQ(Texts(), c.messages) << c.text;
    }
    // A method is handed over with its instance.
    Reset("A.M");
    EXPECT_EQ(Tree(lastMethodInstance), "A");
    // A field needs an instance.
    host.messages.clear();
    // Reset("A.M") has already emptied the suppression cache, so the E2124 that "TA.F" gave in the
    // table cannot hide this one and clearing the messages is enough.
    EXPECT_EQ(ApplyDot(nullptr, MemberOf(TypeOf("TA"), "F"), ctxExpr), ErrorNode());
    EXPECT_THAT(Codes(), ElementsAre("E2124"));
}

TEST_F(MemberSelectionTest, PropertyReadsAndWritesByAccessor) {
    Section(kClassSection);
    Variable("A", TypeOf("TA"));
    Variable("N", Std(kStdInteger));
    std::string fieldG = "(30 " + std::to_string(MemberOf(TypeOf("TA"), "G")->value) + " A)";
    struct Case {
        const char* text;
        std::uint8_t context;
        std::string tree;
        std::vector<std::string> messages;
    };
    // In the read-only case the assignment keeps the error node on its left and still parses the
    // value, giving (35 error 1) and a single message.
    const Case cases[] = {
        // A field reader is the field itself, but cannot be assigned through the read.
        {"A.P", ctxExpr, fieldG, {}},
        {"A.Q", ctxExpr, "(173 GetQ A)", {}},
        {"A.Q := N", ctxStmt, "(173 SetQ A N)", {}},
        // The index specifier goes between the indexes and the value.
        {"A.R", ctxExpr, "(173 GetR A 3)", {}},
        {"A.R := 5", ctxStmt, "(173 SetR A 3 5)", {}},
        {"A.Items[1, 'x']", ctxExpr, "(173 GetItem A 1 const)", {}},
        {"A.Items[N, 'x'] := 2", ctxStmt, "(173 SetItem A N const 2)", {}},
        {"A.RO := 1", ctxStmt, "(35 error 1)", {"E2129 Cannot assign to a read-only property"}},
        {"A.WO", ctxExpr, "error", {"E2130 Cannot read a write-only property"}},
        // A class property needs no instance; an instance one does.
        {"TA.CP", ctxExpr, "C", {}},
        {"TA.Q", ctxExpr, "error", {"E2233 Property 'Q' inaccessible here"}},
    };
    for (const Case& c : cases) {
        Node* n = Reset(c.text, c.context);
        EXPECT_EQ(Tree(n), c.tree) << c.text;
        EXPECT_EQ(Texts(), c.messages) << c.text;
    }
    // A read leaves a value; a write is a statement at its line.
    Node* read = Reset("A.Q");
    EXPECT_EQ(read->valueFlags & kValYields, kValYields);
    EXPECT_EQ(read->type->form, kFormInteger);
    Node* write = Reset("\n\nA.Q := N", ctxStmt);
    EXPECT_EQ(write->type, VoidType());
    EXPECT_EQ(write->line, 3);
    // A field read through the property cannot be assigned.
    Reset("A.P := 1", ctxStmt);
    // Assigning to P goes through the property's writer G and is accepted, although the node that
    // a read of P gives is not assignable. The two checks together keep the write path from
    // depending on the flag of the read.
    EXPECT_THAT(Codes(), IsEmpty());
    EXPECT_EQ(Reset("A.P")->valueFlags & kValAssignable, 0);
}

TEST_F(MemberSelectionTest, ValueTypeInstancesGoByAddress) {
    Section(kClassSection);
    Variable("V", TypeOf("TR"));
    Declare(kSymProc, "GetRec", Heading(": TR", kProcFlagFunction));
    // A variable's address is passed.
    EXPECT_EQ(Tree(Reset("V.S")), "(173 GetS (33 V))");
    // A function result is first assigned to a temporary, whose address is passed: the
    // assignment comes first in a sequence.
    Node* n = Reset("GetRec.S");
    EXPECT_THAT(Codes(), IsEmpty());
    // The checks below follow op1 and op2, so the test stops here if the node is not a sequence.
    ASSERT_EQ(n->kind, kNodeSeq) << Tree(n);
    EXPECT_EQ(Tree(n->op1), "(38 T (173 GetRec))");
    EXPECT_EQ(Tree(n->op2), "(173 GetS (33 T))");
    // The sequence has the type of its last part, the Integer from GetS, and not that of the
    // record assigned first.
    EXPECT_EQ(n->type->form, kFormInteger);
}

TEST_F(MemberSelectionTest, EvaluatorCallsThePropertyItself) {
    Section(kClassSection);
    Declare(kSymProc, "GetRec", Heading(": TR", kProcFlagFunction));
    Variable("A", TypeOf("TA"));
    dbugExprFlag = 1;
    // The evaluator reads the property by its own symbol; a value instance that is no variable
    // is a zero constant that can be addressed, assigned nothing first.
    EXPECT_EQ(Tree(Reset("A.Q")), "(173 Q A)");
    Node* n = Reset("GetRec.S");
    ASSERT_EQ(n->kind, kNodeCall) << Tree(n);
    EXPECT_EQ(Tree(n->op1), "S");
    // The first argument node holds the instance in op1. For a value type that is an address,
    // whose own operand is checked below.
    Node* self = n->op2->op1;
    ASSERT_EQ(self->kind, kNodeAddressOf) << Tree(n);
    EXPECT_EQ(self->op1->kind, kNodeConst);
    // Both bits are compared at once: kValAssignable has to be set and kValConstant clear, even
    // though the node's kind is that of a constant.
    EXPECT_EQ(self->op1->valueFlags & (kValConstant | kValAssignable), kValAssignable);
    dbugExprFlag = 0;
}

TEST_F(MemberSelectionTest, SettersTakeTheirValueByKind) {
    // In force both while the section with the var setter is read and while the writes are parsed.
    // TearDown puts back the value that SetUp saved.
    compOptions.varPropSetter = 1;
    // Four Int64 fields make TBig 32 bytes, too large to pass in a register, so the const setter
    // gets B's address just as the var setter does. A small type such as Integer would be passed
    // by value to a const parameter.
    Section(
        "TBig = record A, B, C, D: Int64; end;\n"
        "TA = class F: TBig;\n"
        "  procedure SetV(V: TBig); procedure SetC(const V: TBig); procedure SetVar(var V: TBig);\n"
        "  property ByValue: TBig read F write SetV;\n"
        "  property ByConst: TBig read F write SetC;\n"
        "  property ByVar: TBig read F write SetVar;\n"
        "end;\n");
    Variable("A", TypeOf("TA"));
    Variable("B", TypeOf("TBig"));
    TypeRecord* a = TypeOf("TA");
    const struct {
        const char* property;
        int kind;
        const char* tree;
    } cases[] = {
        {"ByValue", kSetterByValue, "(173 SetV A B)"},
        {"ByConst", kSetterConstRef, "(173 SetC A (33 B))"},
        {"ByVar", kSetterVar, "(173 SetVar A (33 B))"},
    };
    for (const auto& c : cases) {
        PropDesc* desc = PropDescOf(MemberOf(a, c.property));
        ASSERT_NE(desc, nullptr) << c.property;
        EXPECT_EQ(SetterValueKind(a, desc->accessors[kPropWrite]), c.kind) << c.property;
        EXPECT_EQ(Tree(Reset(std::string("A.") + c.property + " := B", ctxStmt)), c.tree) << c.property;
        EXPECT_THAT(Texts(), IsEmpty()) << c.property;
    }
    // A property in the writer's place (the evaluator's) passes the value itself.
    EXPECT_EQ(SetterValueKind(a, MemberOf(a, "ByVar")), kSetterByValue);
}

TEST_F(MemberSelectionTest, WriterNamedByItsVirtualSlot) {
    Section(
        "TBig = record A, B, C, D: Int64; end;\n"
        "TA = class procedure SetV(V: Integer); virtual; procedure SetC(const V: TBig); virtual; end;\n"
        "TB = class(TA) end;\n");
    // TB declares no methods itself, so either writer can be found only by going on to its
    // ancestor TA.
    TypeRecord* b = TypeOf("TB");
    Symbol* setC = MemberOf(TypeOf("TA"), "SetC");
    // A nameless writer in SetC's slot stands for SetC, found from TB's ancestor on.
    Symbol* slotWriter = NewSymbol(kSymMethod, nullptr, "");
    slotWriter->slot = setC->slot;
    EXPECT_EQ(FindRealSetter(b, slotWriter), setC);
    EXPECT_EQ(SetterValueKind(b, slotWriter), kSetterConstRef);
    // The same nameless symbol now stands for SetV, so the slot has to be looked up afresh on each
    // call. SetV takes an Integer by value, where SetC took a large const record.
    slotWriter->slot = MemberOf(TypeOf("TA"), "SetV")->slot;
    EXPECT_EQ(SetterValueKind(b, slotWriter), kSetterByValue);
}

TEST_F(MemberSelectionTest, OpenArrayIndexTakesABareList) {
    Section(
        "TA = class function GetL(const I: array of Integer): Integer;\n"
        "  property L[const I: array of Integer]: Integer read GetL; end;\n");
    Variable("A", TypeOf("TA"));
    // Both spellings have to give the same call: the brackets of the index list can serve as those
    // of the open array, and an inner pair is accepted too.
    for (const char* text : {"A.L[1, 2, 3]", "A.L[[1, 2, 3]]"}) {
        Node* n = Reset(text);
        EXPECT_THAT(Texts(), IsEmpty()) << text;
        ASSERT_EQ(n->kind, kNodeCall) << text;
        // The instance, the open array's items and its high bound.
        std::vector<Node*> args;
        for (Node* a = n->op2; a; a = a->op2) args.push_back(a->op1);
        ASSERT_EQ(args.size(), 3u) << Tree(n);
        // The hidden last argument is the highest index, one less than the number of items: three
        // items give 2, and the single 7 below gives 0.
        EXPECT_EQ(Tree(args[2]), "2") << text;
        // Reaching the end shows that the closing brackets were consumed, both of them in the
        // second spelling.
        EXPECT_EQ(::token.code, tEndOfFile) << text;
    }
    // A single index is a list of one.
    Node* one = Reset("A.L[7]");
    ASSERT_EQ(one->kind, kNodeCall);
    // Follows the argument list from the instance over the items to the third node, the high
    // bound.
    EXPECT_EQ(Tree(one->op2->op2->op2->op1), "0");
}

TEST_F(MemberSelectionTest, OverloadedArrayPropertiesChooseByTheirIndexes) {
    Section(
        "TA = class\n"
        "  function GetI(I: Integer): string; function GetS(const S: string): string;\n"
        "  procedure SetI(I: Integer; const V: string);\n"
        "  property Items[I: Integer]: string read GetI write SetI; default;\n"
        "  property Items[const S: string]: string read GetS; default;\n"
        "end;\n");
    Variable("A", TypeOf("TA"));
    // A Double fits neither the Integer index nor the string index, so "A.Items[D]" has no
    // overload to choose.
    Var("D", RealType(kRealDouble));
    struct Case {
        const char* text;
        std::uint8_t context;
        const char* tree;
        std::vector<std::string> messages;
    };
    // 'k' is a literal of one character, yet it selects the overload with the string index. That
    // overload can be read through GetS but has no writer, so the same index fails on the left of
    // an assignment.
    const Case cases[] = {
        {"A.Items[1]", ctxExpr, "(173 GetI A 1)", {}},
        {"A.Items['k']", ctxExpr, "(173 GetS A const)", {}},
        {"A.Items[1] := 'v'", ctxStmt, "(173 SetI A 1 const)", {}},
        {"A.Items[D]",
         ctxExpr,
         "error",
         {"E2450 There is no overloaded version of array property 'Items' that can be used with these arguments"}},
        // The chosen overload has no writer.
        {"A.Items['k'] := 'vw'",
         ctxStmt,
         "(35 error const)",
         {"E2450 There is no overloaded version of array property 'Items' that can be used with these arguments"}},
    };
    for (const Case& c : cases) {
        Node* n = Reset(c.text, c.context);
        EXPECT_EQ(Tree(n), c.tree) << c.text;
        EXPECT_EQ(Texts(), c.messages) << c.text;
    }
}

TEST_F(MemberSelectionTest, CodeInsightKnowsTheContextOfIndexesAndValues) {
    Section(kClassSection);
    Variable("A", TypeOf("TA"));
    compOptions.compileMode = 3;
    tamblorFlag = 1;
    // Inside an array property's indexes, and in the value written to a property.
    EXPECT_TRUE(ParseAtInsightPoint("A.Items[1, |", ctxExpr));
    EXPECT_EQ(lastTamblorRequest.contextKind, 3);
    // Inside the indexes the request carries the class that owns the property. In the value of a
    // write, checked below, it carries the property's own type.
    EXPECT_EQ(lastTamblorRequest.expectedType, TypeOf("TA"));
    // The request is a global, so it is cleared here to keep the checks that follow from reading
    // what the first parse left.
    ResetCodeInsight();
    EXPECT_TRUE(ParseAtInsightPoint("A.Q := |", ctxStmt));
    EXPECT_EQ(lastTamblorRequest.contextKind, 6);
    ASSERT_NE(lastTamblorRequest.expectedType, nullptr);
    EXPECT_EQ(lastTamblorRequest.expectedType->form, kFormInteger);
    ResetCodeInsight();
    tamblorFlag = 0;
    compOptions.compileMode = 0;
}

TEST_F(MemberSelectionTest, MissingClosingBracketIsReportedAndSkipped) {
    Section(kClassSection);
    Variable("A", TypeOf("TA"));
    Reset("A.Items[1, 'x'");
    // Exactly one message is wanted: the missing bracket must not set off further errors, and
    // parsing must stop at the end of the text.
    EXPECT_THAT(Codes(), ElementsAre("E2029"));
    EXPECT_EQ(::token.code, tEndOfFile);
}

TEST_F(MemberSelectionTest, OverloadedSetterIsFoundForTheValueType) {
    Section(
        "TA = class procedure SetV(I: Integer; V: Integer); overload; procedure SetV(I: Integer; V: string); "
        "overload; procedure Other; end;\n");
    TypeRecord* a = TypeOf("TA");
    Symbol* setV = MemberOf(a, "SetV");
    ASSERT_NE(setV, nullptr);
    // One index and no value. The search hangs a value argument of the wanted type behind it to
    // match the overloads, and has to unhook it again because the caller goes on using the list.
    Node* index = MakeArgNode(Int(1), nullptr);
    Symbol* found = FindOverloadedPropSetter(a, index, 1, setV, NewUnicodeStringType());
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(NextFormalArg(FirstFormalArg(found->type))->type->form, kFormUnicodeString);
    EXPECT_EQ(index->op2, nullptr) << "the value argument is taken off again";
    found = FindOverloadedPropSetter(a, index, 1, setV, Std(kStdInteger));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(NextFormalArg(FirstFormalArg(found->type))->type->form, kFormInteger);
    EXPECT_EQ(index->op2, nullptr);
    // The symbol tables ask through the service the analyser installs.
    ASSERT_NE(overloadServices.findOverloadedPropSetter, nullptr);
    // The service is given neither the class nor the number of indexes, yet has to arrive at the
    // same overload as the direct call.
    EXPECT_EQ(overloadServices.findOverloadedPropSetter(setV, index, Std(kStdInteger)), found);
    // A member the type does not have finds nothing, and the list stays as it was.
    Symbol* stranger = NewSymbol(kSymMethod, nullptr, "Stranger");
    EXPECT_EQ(FindOverloadedPropSetter(a, index, 1, stranger, Std(kStdInteger)), nullptr);
    EXPECT_EQ(index->op2, nullptr);
}

TEST_F(MemberSelectionTest, MembersOfConstrainedTypeParameters) {
    Section("TA = class procedure M; end; TB = class procedure N; end;\n");
    TypeRecord* a = TypeOf("TA");
    TypeRecord* b = TypeOf("TB");
    // The type parameter is put together by hand, with the constraint list TA, TB. Only TB has N,
    // so the search has to go past the first constraint.
    TypeRecord* param = NewGenericParamRecord();
    param->form = kFormTypeParam;
    param->param.constraints = ExprNewTypeList(a);
    param->param.constraints->next = ExprNewTypeList(b);
    // A method's routine is found as the method of the first constraint that has it.
    TypeRecord* found = nullptr;
    Symbol* n = MemberOf(b, "N");
    // A method symbol's value holds the address of its routine's symbol. The search is given that
    // routine and has to return the method symbol, with the class that has it in found.
    auto* routine = reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(n->value));
    ASSERT_NE(routine, nullptr);
    EXPECT_EQ(ExprFindMember(param, routine, &found, nullptr), n);
    EXPECT_EQ(found, b);
    // The name ends in N like that of TB's method, but the symbol is a different routine, so a
    // matching last part must not be enough.
    Symbol* stranger = NewSymbol(kSymProc, nullptr, "TC.N");
    EXPECT_EQ(ExprFindMember(param, stranger, &found, nullptr), nullptr);
    // found still held TB from the search before, so a failed search has to clear it.
    EXPECT_EQ(found, nullptr);
}

TEST_F(MemberSelectionTest, NamesAreSearchedInWithScopesInnermostFirst) {
    Section(
        "TR = record F: Integer; X: Integer; end;\n"
        "TS = record G: Integer; X: Integer; end;\n"
        "TA = class F: Integer; class procedure CM; procedure M; end;\n");
    Symbol* r = Variable("R", TypeOf("TR"));
    Symbol* s = Variable("S", TypeOf("TS"));
    Var("Outside", Std(kStdInteger));
    OpenScope(SymNode(r), r->type);
    OpenScope(SymNode(s), s->type);
    struct Case {
        const char* text;
        const char* tree;
    };
    // X is in both records and is taken from S, the scope opened last, at offset 4 behind the
    // 4-byte G. F is only in R, so the search goes outwards, and "Outside" is in neither and ends
    // as the plain variable.
    for (const Case& c : {Case{"F", "(29 0 R)"}, {"G", "(29 0 S)"}, {"X", "(29 4 S)"}, {"Outside", "Outside"}}) {
        host.messages.clear();
        Node* n = nullptr;
        ASSERT_EQ(Protected([&] {
                      Open(c.text);
                      n = SearchWithScopes(ctxExpr, nullptr);
                  }),
                  0);
        EXPECT_EQ(Tree(n), c.tree) << c.text;
        EXPECT_THAT(Texts(), IsEmpty()) << c.text;
        EXPECT_EQ(::token.code, tEndOfFile) << c.text;
    }
    // In with F do ... := 1, F is R.F and can be assigned.
    Node* f = nullptr;
    Protected([&] {
        Open("F");
        f = SearchWithScopes(ctxStmt, nullptr);
    });
    EXPECT_NE(f->valueFlags & kValAssignable, 0);

    // A with over a class name reaches class members; an instance field is reported.
    scopes.clear();
    // The head still points at an element that clear has just destroyed, so it has to be reset
    // before OpenScope links the next scope to it.
    withScopeList = nullptr;
    TypeRecord* a = TypeOf("TA");
    Symbol* vmt = ImportVMTSym(a);
    OpenScope(SymNode(vmt), vmt->type);
    for (const char* name : {"CM", "F"}) {
        host.messages.clear();
        ClearMultipleMessageSupressionCache();
        lastMethodInstance = nullptr;
        Protected([&] {
            Open(name);
            SearchWithScopes(ctxExpr, nullptr);
        });
        if (std::string(name) == "CM") {
            EXPECT_THAT(Texts(), IsEmpty());
            // The nodes themselves are compared, which works because SymNode gives the same node
            // for the same symbol.
            EXPECT_EQ(lastMethodInstance, SymNode(vmt));
        } else {
            EXPECT_THAT(Texts(), ElementsAre("E2124 Instance member 'F' inaccessible here"));
        }
    }
}

TEST_F(MemberSelectionTest, SharedScopeExpressionsAreCopiedForTheirMembers) {
    Section("TR = record F: Integer; G: Integer; end;\n");
    Symbol* p = Declare(kSymVar, "P", NewPointerType(TypeOf("TR"), nullptr));
    // A with over P^ reaches its members through the dereference.
    Node* through = MakeIndir(SymNode(p), 0, TypeOf("TR"));
    OpenScope(through, TypeOf("TR"));
    Node* g = nullptr;
    Protected([&] {
        Open("G");
        g = SearchWithScopes(ctxExpr, nullptr);
    });
    ASSERT_FALSE(IsSymbolLeaf(g));
    EXPECT_EQ(Tree(g), "(30 4 P)");
    // G's offset 4 has to go into a copy. Added to the scope's own node, it would make a later F
    // in the same with statement read at 4 instead of 0.
    EXPECT_NE(g, through);
    EXPECT_EQ(Tree(through), "(30 0 P)") << "the scope's own expression is left as it was";
}

TEST_F(MemberSelectionTest, LocalsNamedThroughTheirRoutine) {
    Symbol* routine = Declare(kSymProc, "Outer", Heading("(A: Integer)", 0));
    Symbol* local = NewSymbol(kSymVar, Std(kStdInteger), "Count");
    // The routine's parameters and locals share one list linked by next. Count is hung behind A,
    // so FindLocal has to look past the parameters to find it.
    Symbol* last = routine->type->proc.params;
    while (last->next) last = last->next;
    last->next = local;
    struct Case {
        const char* text;  // after the routine's name
        Symbol* found;
        TokenCode tokenAfter;
    };
    // ".count" finds Count, so case does not matter. After a match the current token is the one
    // behind the name, as the plus sign shows.
    const Case cases[] = {
        {".Count", local, tEndOfFile},
        {".count + 1", local, tPlus},
        {".A", routine->type->proc.params, tEndOfFile},
        // Nothing of that name: the dot is current again and the name follows it.
        {".Missing", nullptr, tDot},
        {".5", nullptr, tDot},
    };
    for (const Case& c : cases) {
        Symbol* found = nullptr;
        ASSERT_EQ(Protected([&] {
                      Open(c.text);
                      found = FindLocal(routine);
                  }),
                  0);
        EXPECT_EQ(found, c.found) << c.text;
        EXPECT_EQ(::token.code, c.tokenAfter) << c.text;
        // After a failure the next token has to be what follows the dot, the name or the number. A
        // second dot here would mean that the scanner had not been put back to the matching
        // position.
        if (!c.found) {
            Scan();
            EXPECT_NE(::token.code, tDot) << c.text;
        }
    }
}

}  // namespace
