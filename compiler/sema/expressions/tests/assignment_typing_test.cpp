// Assignments typed by their target: the node kind each target form gives, the parse context of
// the value, narrowing by overflow checking, interface stores left uncounted, and the forms no
// assignment takes.

#include <gmock/gmock.h>

#include "assignment_typing.h"
#include "attributes.h"
#include "expression_parser_fixture.h"
#include "expression_hooks.h"
#include "expression_services.h"
#include "field_access.h"
#include "options.h"
#include "scanner.h"
#include "symbol_table.h"
#include "temporaries.h"
#include "tree_nodes.h"
#include "type_compatibility.h"
#include "type_conversions.h"
#include "type_records.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Fixture for assignments whose value is parsed and typed by the target. The services table and
// the Q switch are globals that tests here change, so SetUp keeps a copy of the table, and
// TearDown puts it back and clears the switch before the base fixture is torn down.
class AssignmentTypingTest : public ExprParserTest {
protected:
    void SetUp() override {
        ExprParserTest::SetUp();
        savedServices = expressionServices;
        for (const char* name : {"a", "x"}) Var(name, Std(kStdInteger));
    }
    void TearDown() override {
        expressionServices = savedServices;
        // The narrowing test leaves this switch on. Clearing it here keeps overflow checking out
        // of the tests that run afterwards.
        compOptions.switches['Q' - 'A'] = 0;
        ExprParserTest::TearDown();
    }
    static TypeRecord* Record() {
        TypeRecord* t = NewRecordType(nullptr);
        SetTypeSize(t, 8);
        return t;
    }
    // The symbol is declared without a type first because the parameter type is built from its
    // symbol; the two are then linked both ways. The record is passed along when the type is made.
    TypeRecord* TypeParam() {
        Symbol* s = Declare(kSymType, "TElem", nullptr);
        s->type = NewGenericParamType(s, Record(), nullptr);
        return s->type;
    }
    // Two pointers wide, which together with the of-object flag sets it apart from a plain
    // procedure type. The two take different node kinds, 38 and 35, and a width of three pointers
    // is an internal error.
    static TypeRecord* MethodPointer() {
        TypeRecord* t = NewProcedureType();
        t->proc.routineFlags |= kRoutineOfObject;
        SetTypeSize(t, 2 * StdType(kStdPointer)->size);
        return t;
    }
    // Two variables A<name> and B<name> of the type; "A<name> := B<name>" assigns one to the other.
    void Pair(const std::string& name, TypeRecord* t) {
        names.push_back("A" + name);
        names.push_back("B" + name);
        Var(names[names.size() - 2].c_str(), t);
        Var(names.back().c_str(), t);
    }
    // The assignment of the value read from text to the target node.
    Node* Assign(Node* target, const std::string& valueText) {
        Node* a = nullptr;
        int r = Protected([&] {
            Open(valueText);
            a = TypeAssignmentValue(MakeStatement(kNodeAssignOrd, target, nullptr));
        });
        // Zero means that the parse came back normally; an unwinding parse is reported with the
        // value's text.
        EXPECT_EQ(r, 0) << valueText;
        return a;
    }
    std::vector<std::string> names;  // the symbols keep pointers to their names
    ExpressionServices savedServices{};
};

// Both sides have the very same type, so no conversion interferes and the kind depends on the
// target's form alone. For example, "AShort := BShort" must come out as 37, while a method pointer
// is stored like a record, as 38.
TEST_F(AssignmentTypingTest, KindByTargetForm) {
    TypeRecord* intf = NewInterfaceType(nullptr);
    struct Case {
        const char* name;
        TypeRecord* type;
        int kind;
    };
    const Case cases[] = {
        {"Int", Std(kStdInteger), 35},
        {"Byte", Std(kStdByte), 35},
        {"Bool", Std(kStdBoolean), 35},
        {"Char", Std(kStdAnsiChar), 35},
        {"Ptr", Std(kStdPointer), 35},
        {"Proc", NewProcedureType(), 35},
        {"Real", Std(kStdExtended), 36},
        {"Short", Type("string[20]"), 37},
        {"Rec", Record(), 38},
        {"Set", Type("set of 0..7"), 38},
        {"Arr", Type("array[0..3] of Integer"), 38},
        {"Meth", MethodPointer(), 38},
        {"Ansi", NewAnsiStringType(), 39},
        {"Uni", NewUnicodeStringType(), 39},
        {"Intf", intf, 40},
        {"Dyn", NewDynamicArrayType(Std(kStdInteger)), 41},
        {"I64", Std(kStdInt64), 69},
        {"Var", NewVariantType(0), 38},
        {"Obj", NewObjectType(nullptr), 38},
        {"Gen", TypeParam(), 213},
    };
    for (const Case& c : cases) Pair(c.name, c.type);
    for (const Case& c : cases) {
        std::string text = std::string("A") + c.name + " := B" + c.name;
        Node* n = Parse(text, ctxStmt);
        // A hard stop, because the fields read below belong to operator nodes and not to symbol
        // leaves.
        ASSERT_FALSE(IsSymbolLeaf(n)) << text;
        EXPECT_EQ(n->kind, c.kind) << text;
        EXPECT_EQ(n->type->form, kFormUntyped) << text;
        EXPECT_EQ(NodeSym(n->op1)->name, std::string("A") + c.name) << text;
        EXPECT_EQ(NodeTypeOf(n->op2), c.type) << text;
        // The end-of-file token shows that the whole text was taken as one assignment, with
        // nothing left over.
        EXPECT_EQ(::token.code, tEndOfFile) << text;
    }
    EXPECT_THAT(Errors(), IsEmpty());
}

TEST_F(AssignmentTypingTest, DynamicArrayTargetIsMarkedAddressed) {
    Symbol* d = Declare(kSymVar, "D", NewDynamicArrayType(Std(kStdInteger)));
    Var("E", d->type);
    // The mark must be absent beforehand, or the check after the parse would prove nothing about
    // the assignment having set it.
    ASSERT_FALSE(d->flags & kSymFlagAddressTaken);
    Node* n = Parse("D := E", ctxStmt);
    EXPECT_EQ(n->kind, 41);
    EXPECT_TRUE(d->flags & kSymFlagAddressTaken);
    EXPECT_THAT(Errors(), IsEmpty());
}

TEST_F(AssignmentTypingTest, FileTargetTakesNoValue) {
    Symbol* f = Declare(kSymVar, "F", NewFileType(Std(kStdInteger)));
    Var("G", f->type);
    Symbol* t = Declare(kSymVar, "T", NewTextType());
    // Typed files and Text files are refused alike. The message list is emptied in each round so
    // that exactly one report per target can be required.
    for (Symbol* target : {f, t}) {
        host.messages.clear();
        int r = Protected([&] {
            Open("G; x := 1");
            Node* a = MakeStatement(kNodeAssignOrd, SymNode(target), nullptr);
            Node* n = TypeAssignmentValue(a);
            // The refused assignment is still returned as the same node, with its starting kind 35
            // and the error node as value, so callers get a complete tree.
            EXPECT_EQ(n, a);
            EXPECT_EQ(n->kind, 35);
            EXPECT_EQ(n->op2, ErrorNode());
            // The value's first token is still current: nothing of it was read.
            EXPECT_EQ(::token.code, tIdent);
        });
        EXPECT_EQ(r, 0);
        EXPECT_THAT(Errors(), ElementsAre("E2015 Operator not applicable to this operand type")) << target->name;
    }
    // Through the parser the value's tokens end the statement; no second report at them.
    host.messages.clear();
    Parse("F := G", ctxStmt);
    EXPECT_THAT(Codes(), ElementsAre("E2015"));
}

// The two parses of "B := a" differ in the Q switch alone. With it off, the value is typed Byte
// without a conversion node; with it on, a conversion node does the narrowing, which is where a
// check can be attached.
TEST_F(AssignmentTypingTest, SmallerIntegerTargetNarrowsOrConvertsByOverflowChecking) {
    Var("B", Std(kStdByte));
    Var("W", Std(kStdWord));
    Node* plain = Parse("B := a", ctxStmt);
    // Stays on for the rest of the test, so the wider, same-size and constant cases below all run
    // with overflow checking.
    compOptions.switches['Q' - 'A'] = 1;
    Node* checked = Parse("B := a", ctxStmt);
    EXPECT_NE(Dump(plain->op2), Dump(checked->op2));
    EXPECT_EQ(NodeTypeOf(plain->op2), Std(kStdByte));
    EXPECT_EQ(NodeTypeOf(checked->op2), Std(kStdByte));
    EXPECT_EQ(checked->op2->kind, kNodeConvert);
    EXPECT_NE(plain->op2->kind, kNodeConvert);
    // A wider target takes the value by conversion either way; one of the same size as it is.
    Node* wide = Parse("a := W", ctxStmt);
    EXPECT_EQ(wide->op2->kind, kNodeConvert);
    // Integer to Integer: the value remains the bare symbol, with no conversion around it.
    EXPECT_EQ(Dump(Parse("x := a", ctxStmt)), "(35 x a)");
    EXPECT_THAT(Errors(), IsEmpty());
    // A constant out of the target's range is reported.
    Parse("B := 300", ctxStmt);
    // Byte ends at 255, so 300 is known to be out of range while compiling and is reported there
    // and then.
    EXPECT_THAT(Errors(), ElementsAre("E1012 Constant expression violates subrange bounds"));
}

// A call node for every routine named in the value: the designator step the tests stand in for.
Node* CallRoutines(Symbol* s, std::uint8_t) {
    if (s->kind != kSymProc) return SymNode(s);
    return MakeOp(kNodeCall, s->type->proc.resultType, SymNode(s), nullptr);
}

// An uncounted interface shows up in two ways. On the target side the store itself changes, from
// kind 40 to the plain 35. On the value side the store stays 40 and the value is wrapped in a
// field node that reinterprets it.
TEST_F(AssignmentTypingTest, InterfaceStoresLeftUncounted) {
    TypeRecord* intf = NewInterfaceType(nullptr);
    // Gives the interface the size of Pointer, the type through which the reinterpreted values are
    // cast.
    SetTypeSize(intf, StdType(kStdPointer)->size);
    Symbol* j = Declare(kSymVar, "J", intf);
    Declare(kSymVar, "K", intf);
    Symbol* unsafeVar = Declare(kSymVar, "U", intf);
    SetSymFlagsEx(unsafeVar, kSymExUnsafe);
    TypeRecord* rec = Record();
    Symbol* r = Declare(kSymVar, "R", rec);
    TypeRecord* unsafeFn = NewProcedureType();
    unsafeFn->proc.resultType = intf;
    unsafeFn->proc.routineFlags |= kRoutineUnsafeResult;
    TypeRecord* plainFn = NewProcedureType();
    plainFn->proc.resultType = intf;
    Declare(kSymProc, "MakeUnsafe", unsafeFn);
    Declare(kSymProc, "MakePlain", plainFn);
    exprParserHooks.designator = CallRoutines;

    // The routine whose body is parsed returns an interface and is marked [Unsafe].
    EnterScope();
    // Result carries no unsafe mark of its own. It counts as unsafe because it is the current
    // scope's result variable and the scope's owner has the unsafe-result flag, so both must be
    // set before the cases run.
    symtabState.curScope->owner = Declare(kSymProc, "Outer", unsafeFn);
    Symbol* result = Declare(kSymResult, "Result", intf);
    symtabState.curScope->resultVar = result;

    // Builds the same field as the plain field case, at offset 0 and of the interface type, plus
    // the volatile flag. That flag alone turns the expected kind from 40 into 35.
    auto volatileField = [&] {
        Node* f = MakeField(SymNode(r), 0, intf);
        f->nodeFlags |= kAccessVolatile;
        return f;
    };
    struct Case {
        const char* what;
        Node* target;
        const char* value;
        int kind;
        bool reinterpreted;
    };
    const Case cases[] = {
        {"plain to plain", SymNode(j), "K", 40, false},
        {"[Unsafe] target", SymNode(unsafeVar), "K", 35, false},
        {"[Unsafe] value", SymNode(j), "U", 40, true},
        {"volatile field target", volatileField(), "K", 35, false},
        {"plain field target", MakeField(SymNode(r), 0, intf), "K", 40, false},
        {"unsafe result as target", SymNode(result), "K", 35, false},
        {"unsafe result as value", SymNode(j), "Result", 40, true},
        {"unsafe routine's call", SymNode(j), "MakeUnsafe", 40, true},
        {"plain routine's call", SymNode(j), "MakePlain", 40, false},
    };
    for (const Case& c : cases) {
        Node* a = Assign(c.target, c.value);
        EXPECT_EQ(a->kind, c.kind) << c.what;
        // Reinterpreting must not change the type seen from outside: the value is still of the
        // interface type in every case.
        EXPECT_EQ(NodeTypeOf(a->op2), intf) << c.what;
        // Reinterpreted: the value read at offset 0 as a field of the interface type (the cast
        // to Pointer and the one back fold into one field node).
        Node* v = a->op2;
        bool field = !IsSymbolLeaf(v) && v->kind == kNodeField && v->ivalue == 0;
        EXPECT_EQ(field, c.reinterpreted) << c.what;
        if (field) {
            // The routine names are the values that start with M. Under the field node they must
            // leave a call node, whereas U and Result leave their symbol.
            bool call = c.value[0] == 'M';
            EXPECT_EQ(IsSymbolLeaf(v->op2), !call) << c.what;
        }
    }
    // Outside the unsafe routine its result name is an ordinary variable again.
    symtabState.curScope->owner = Declare(kSymProc, "Other", plainFn);
    EXPECT_EQ(Assign(SymNode(result), "K")->kind, 40);
    ExitScope();
    EXPECT_THAT(Errors(), IsEmpty());
}

// Conversion depends on size and on how true is represented, not on type identity. ByteBool and
// Boolean are both one byte wide yet convert, while two separately made WordBool types with equal
// size and mask do not.
TEST_F(AssignmentTypingTest, BooleanSizesAndRepresentationsConvert) {
    TypeRecord* boolean = Std(kStdBoolean);
    TypeRecord* byteBool = NewWindowsBoolType(1, 0x03);
    TypeRecord* wordBool = NewWindowsBoolType(2, 0x0F);
    TypeRecord* wordBool2 = NewWindowsBoolType(2, 0x0F);
    TypeRecord* longBool = NewWindowsBoolType(4, 0x3F);
    // Of Boolean's size and mask but holding any 32-bit value as true.
    TypeRecord* sameMask = NewWindowsBoolType(1, boolean->ord.rangeMask);
    struct Case {
        const char* what;
        TypeRecord* target;
        TypeRecord* value;
        bool converted;
    };
    const Case cases[] = {
        {"Boolean := Boolean", boolean, boolean, false},
        {"ByteBool := Boolean", byteBool, boolean, true},
        {"Boolean := LongBool", boolean, longBool, true},
        {"LongBool := WordBool", longBool, wordBool, true},
        {"WordBool := another WordBool", wordBool, wordBool2, false},
        {"Boolean := its mask in 32 bits", boolean, sameMask, true},
    };
    for (const Case& c : cases) {
        // Each round declares T and V anew. The comparison with value below relies on the name V
        // in the text finding this round's symbol and not an earlier one.
        Node* target = SymNode(Declare(kSymVar, "T", c.target));
        Node* value = SymNode(Declare(kSymVar, "V", c.value));
        Node* a = Assign(target, "V");
        EXPECT_EQ(a->kind, 35) << c.what;
        // An unconverted value must be the symbol's own node, so comparing pointers is enough to
        // detect a conversion.
        EXPECT_EQ(a->op2 != value, c.converted) << c.what << " " << Dump(a->op2);
        if (c.converted) {
            EXPECT_EQ(NodeTypeOf(a->op2), c.target) << c.what;
        }
    }
    EXPECT_THAT(Errors(), IsEmpty());
    // Any other value goes through the compatibility rules.
    Assign(SymNode(Declare(kSymVar, "T", boolean)), "x");
    // Integer is no boolean form, so "T := x" is refused as incompatible instead of being
    // converted.
    EXPECT_THAT(Codes(), ElementsAre("E2010"));
}

// Constants cross between the two character forms, variables do not. #$263A is 9786, which
// WideChar holds unchanged; AnsiChar cannot, so the constant becomes 63, a question mark, with a
// warning. #$41 fits both and stays 65 silently.
TEST_F(AssignmentTypingTest, CharacterTargets) {
    Var("AC", Std(kStdAnsiChar));
    Var("WC", Std(kStdWideChar));
    struct Case {
        const char* target;
        const char* value;
        const char* dump;  // null: the error node
        const char* message;
    };
    const Case cases[] = {
        // Constants of the other character form are converted as constants.
        {"AC", "#$263A", "63", "W1061 Narrowing given WideChar constant (#$263A) to AnsiChar lost information"},
        {"WC", "#$263A", "9786", ""},
        {"AC", "#$41", "65", ""},
        {"WC", "'A'", "65", ""},
        // Variables of the other form, and integers, are no characters of the target's form.
        {"AC", "WC", nullptr, "E2010 Incompatible types: 'AnsiChar' and 'Char'"},
        {"WC", "AC", nullptr, "E2010 Incompatible types: 'Char' and 'AnsiChar'"},
        {"AC", "x", nullptr, "E2010 Incompatible types: 'AnsiChar' and 'Integer'"},
        {"AC", "AC", "AC", ""},
    };
    for (const Case& c : cases) {
        host.messages.clear();
        Node* a = Parse(std::string(c.target) + " := " + c.value, ctxStmt);
        // A refused value does not undo the assignment: it keeps kind 35 and has the error node as
        // operand.
        EXPECT_EQ(a->kind, 35);
        if (c.dump) {
            EXPECT_EQ(Dump(a->op2), c.dump) << c.target << " := " << c.value;
            EXPECT_EQ(NodeTypeOf(a->op2)->form, NodeTypeOf(a->op1)->form) << c.target << " := " << c.value;
        } else {
            EXPECT_EQ(a->op2, ErrorNode()) << c.target << " := " << c.value;
        }
        // An empty message stands for an empty list. Comparing whole lists also catches reports
        // that were not expected.
        std::vector<std::string> expected;
        if (*c.message) expected.push_back(c.message);
        EXPECT_EQ(Errors(), expected) << c.target << " := " << c.value;
    }
}

TEST_F(AssignmentTypingTest, CharacterOfAStringTargetIsFixedBeforeTheValue) {
    // Static so that the hooks below, which are lambdas without captures, can reach them.
    static Node* fixedIn;
    static Node* fixedOut;
    fixedIn = nullptr;
    fixedOut = MakeOp(kNodeIndir, Std(kStdAnsiChar), nullptr, nullptr);
    Symbol* p = Declare(kSymVar, "P", Std(kStdPointer));
    Var("AC", Std(kStdAnsiChar));
    expressionHooks.fixAssignmentIntoString = [](Node* n) {
        fixedIn = n;
        return fixedOut;
    };
    Node* element = MakeIndir(SymNode(p), 0, Std(kStdAnsiChar));
    Node* a = Assign(element, "AC");
    // The hook table is global, so the hook is removed as soon as the assignment is typed.
    expressionHooks.fixAssignmentIntoString = nullptr;
    EXPECT_EQ(fixedIn, element);
    EXPECT_EQ(a->op1, fixedOut);
    // A plain variable target is not offered to the fix-up.
    fixedIn = nullptr;
    // The hook is installed again so that a call would be noticed: fixedIn, reset to null just
    // before, must still be null after assigning to the variable C.
    expressionHooks.fixAssignmentIntoString = [](Node* n) {
        fixedIn = n;
        return fixedOut;
    };
    a = Assign(SymNode(Declare(kSymVar, "C", Std(kStdAnsiChar))), "AC");
    expressionHooks.fixAssignmentIntoString = nullptr;
    EXPECT_EQ(fixedIn, nullptr);
    EXPECT_EQ(NodeSym(a->op1)->name, std::string("C"));
}

// One pointer is a plain procedure and two are a method pointer. Three fit neither, so the parse
// ends in a fatal error and unwinds instead of choosing a store kind.
TEST_F(AssignmentTypingTest, ProceduralTargetOfNeitherSizeIsAnInternalError) {
    TypeRecord* odd = NewProcedureType();
    SetTypeSize(odd, 3 * StdType(kStdPointer)->size);
    Var("P3", odd);
    Var("Q3", odd);
    int unwound = 0;
    Parse("P3 := Q3", ctxStmt, &unwound);
    EXPECT_EQ(unwound, 1);
    EXPECT_THAT(Codes(), ElementsAre("F2084"));
}

// A type parameter's name is no value by itself; the parser goes on to want a parenthesis after
// it. The assignment still gets the interface kind 40, with the error node as its value.
TEST_F(AssignmentTypingTest, TypeParameterNamedWhereAnInterfaceValueIsExpected) {
    TypeRecord* intf = NewInterfaceType(nullptr);
    Var("J", intf);
    Symbol* t = Declare(kSymType, "T", nullptr);
    t->type = NewGenericParamType(t, nullptr, nullptr);
    Node* a = Parse("J := T", ctxStmt);
    EXPECT_EQ(a->kind, 40);
    EXPECT_EQ(a->op2, ErrorNode());
    EXPECT_THAT(Errors(), ElementsAre(testing::StartsWith("E2029 '(' expected but")));
}

TEST_F(AssignmentTypingTest, ClassReferenceOfAParameterizedType) {
    // A "type of" reference to a type that is neither a class nor an interface reads a type.
    TypeRecord* rec = Record();
    TypeRecord* ref = NewClassRefType(rec);
    ref->ref.word = 0x80000000u;
    Var("CR", ref);
    TypeRecord* generic = NewRecordType(nullptr);
    Symbol* param = Declare(kSymType, "TParam", nullptr);
    // Having a type parameter is what makes this record a parameterized type; TPlain below has
    // none.
    generic->gen.typeParams = param;
    Declare(kSymType, "TGeneric", generic);
    Parse("CR := TGeneric", ctxStmt);
    // Contains allows other reports beside this one, since just the presence of E2548 is being
    // tested here, and its absence for TPlain below.
    EXPECT_THAT(Errors(), testing::Contains("E2548 Cannot take a class reference of parameterized type"));
    // A record type without parameters is no such fault.
    host.messages.clear();
    Declare(kSymType, "TPlain", Record());
    Parse("CR := TPlain", ctxStmt);
    EXPECT_THAT(Errors(), testing::Not(testing::Contains(testing::StartsWith("E2548"))));
}

int valueContextSeen;

Node* RecordValueContext(Symbol* s, std::uint8_t context) {
    // Targets pass through the same designator hook. Filtering on the leading B keeps a target
    // such as AInt from overwriting the context recorded for its value.
    if (s->name[0] == 'B') valueContextSeen = context;
    return SymNode(s);
}

// Answers yes for whatever type it is given, so an ordinary interface can play the part of a
// method reference.
int AllInterfacesAreMethodReferences(TypeRecord*) { return 1; }

// The target decides how its value is read: dynamic arrays, records and objects ask for a context
// that keeps a list, procedural targets for a procedural value, and a class reference to a record
// for a type. The static array and the ordinary interface use the plain expression context.
TEST_F(AssignmentTypingTest, ValueParsedInTheContextTheTargetAsks) {
    TypeRecord* ofRecord = NewClassRefType(Record());
    ofRecord->ref.word = 0x80000000u;
    struct Case {
        const char* name;
        TypeRecord* type;
        int context;
    };
    const Case cases[] = {
        {"Int", Std(kStdInteger), ctxExpr},
        {"Dyn", NewDynamicArrayType(Std(kStdInteger)), ctxListExpr | ctxKeepList},
        {"Rec", Record(), ctxListExpr | ctxKeepList},
        {"Obj", NewObjectType(nullptr), ctxListExpr | ctxKeepList},
        {"Arr", Type("array[0..3] of Integer"), ctxExpr},
        {"Proc", NewProcedureType(), ctxProcValue},
        {"Meth", MethodPointer(), ctxProcValue},
        {"Ref", ofRecord, ctxTypeRef},
        {"Intf", NewInterfaceType(nullptr), ctxExpr},
    };
    for (const Case& c : cases) Pair(c.name, c.type);
    exprParserHooks.designator = RecordValueContext;
    for (const Case& c : cases) {
        // Not a context value, so a parse that never reaches the designator of the value fails the
        // comparison instead of passing on an old result.
        valueContextSeen = -1;
        Parse(std::string("A") + c.name + " := B" + c.name, ctxStmt);
        EXPECT_EQ(valueContextSeen, c.context) << c.name;
    }
    // A method-reference interface wants a procedural value.
    expressionServices.isMethodRefInterface = AllInterfacesAreMethodReferences;
    valueContextSeen = -1;
    Parse("AIntf := BIntf", ctxStmt);
    EXPECT_EQ(valueContextSeen, ctxProcValue);
}

}  // namespace
