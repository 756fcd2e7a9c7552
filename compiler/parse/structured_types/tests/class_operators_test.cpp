// Class operators: the parameter counts and rules of the 35 operators checked on records read
// from source, generic records, classes and helpers checked directly, and the declared names
// shown for the operators' internal names.

#include <gmock/gmock.h>

#include <iterator>
#include <string>
#include <vector>

#include "class_operators.h"
#include "directive_words.h"
#include "display_names.h"
#include "memory.h"
#include "method_lists.h"
#include "name_hash.h"
#include "record_fixture.h"
#include "scanner.h"
#include "section_services.h"
#include "string_buffers.h"
#include "symbol.h"
#include "symbol_names.h"
#include "type_records.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Declares class operators in small records read from source, or hands routine types straight to
// the verifier, and compares the complete list of messages with the expected one. A source
// declaration goes through the member list parser, which enters the operator under an internal
// name such as &op_Addition and has its parameters checked; the direct tests call the same kind of
// check with declaring types that are built in code. Later tests follow the way back from internal
// to declared name. The installers run before each test, since the parser reaches the checks
// through services they set up.
class ClassOperatorTest : public RecordTest {
protected:
    void SetUp() override {
        RecordTest::SetUp();
        methodListServices = {};
        InstallMethodLists();
        InstallClassOperators();
    }
    void TearDown() override {
        methodListServices = {};
        RecordTest::TearDown();
    }
    // The messages of a record TRec declaring the given members.
    std::vector<std::string> Members(const std::string& members) {
        // Each call starts afresh, so TRec can be declared again and again. A lookup of TRec after
        // the call finds the record of that call, and symbols taken from an earlier one should not
        // be used any more.
        Restart();
        Section("TRec = record A: Integer; " + members + " end;");
        return Errors();
    }
};

// Each operator with a declaration that keeps its rules, one with a parameter too many or too
// few, and one that breaks its rule, all in a record TRec.
TEST_F(ClassOperatorTest, EveryOperatorHasItsCountAndRule) {
    // The four rule messages are templates in which % stands for the operator's declared name. The
    // type name is fixed as TRec because Members declares its operators in a record of that name.
    const std::string recordOnly = "E2518 Operator '%' must take least one 'TRec' type in parameters";
    const std::string conversion = "E2521 Operator '%' must take one 'TRec' type in parameter or result type";
    const std::string likeFirst = "E2519 First parameter type of operator '%' and result type must be identical";
    const std::string boolean = "E2520 Result type of operator '%' must be Boolean type";
    struct Case {
        const char* name;
        const char* internal;
        int count;
        const char* valid;
        const char* broken;
        // Refers to one of the four local templates above, which live until the end of the test
        // and so outlast the table.
        const std::string& error;
    } cases[] = {
        {"Explicit", "&op_Explicit", 1, "(A: TRec): Integer", "(A: TRec): TRec", conversion},
        {"Implicit", "&op_Implicit", 1, "(A: Integer): TRec", "(A: Integer): Byte", conversion},
        {"Add", "&op_Addition", 2, "(A: TRec; B: Integer): Integer", "(A, B: Integer): TRec", recordOnly},
        {"Subtract", "&op_Subtraction", 2, "(A: Integer; B: TRec): TRec", "(A, B: Byte): TRec", recordOnly},
        {"Multiply", "&op_Multiply", 2, "(A, B: TRec): TRec", "(A, B: Integer): TRec", recordOnly},
        {"Divide", "&op_Division", 2, "(A, B: TRec): TRec", "(A, B: Integer): TRec", recordOnly},
        {"Modulus", "&op_Modulus", 2, "(A, B: TRec): TRec", "(A, B: Integer): TRec", recordOnly},
        {"LogicalAnd", "&op_LogicalAnd", 2, "(A, B: TRec): Boolean", "(A, B: Boolean): Boolean", recordOnly},
        {"LogicalOr", "&op_LogicalOr", 2, "(A, B: TRec): Boolean", "(A, B: Boolean): Boolean", recordOnly},
        {"LogicalXor", "&op_ExclusiveOr", 2, "(A, B: TRec): Boolean", "(A, B: Boolean): Boolean", recordOnly},
        {"LeftShift", "&op_LeftShift", 2, "(A: TRec; B: Integer): TRec", "(A, B: Integer): TRec", recordOnly},
        {"RightShift", "&op_RightShift", 2, "(A: TRec; B: Integer): TRec", "(A, B: Integer): TRec", recordOnly},
        {"BitwiseAnd", "&op_BitwiseAnd", 2, "(A, B: TRec): TRec", "(A, B: Integer): TRec", recordOnly},
        {"BitwiseOr", "&op_BitwiseOr", 2, "(A, B: TRec): TRec", "(A, B: Integer): TRec", recordOnly},
        {"Equal", "&op_Equality", 2, "(A, B: TRec): Boolean", "(A, B: Integer): Boolean", recordOnly},
        {"GreaterThan", "&op_GreaterThan", 2, "(A, B: TRec): Boolean", "(A, B: Integer): Boolean", recordOnly},
        {"LessThan", "&op_LessThan", 2, "(A, B: TRec): Boolean", "(A, B: Integer): Boolean", recordOnly},
        {"NotEqual", "&op_Inequality", 2, "(A, B: TRec): Boolean", "(A, B: Integer): Boolean", recordOnly},
        {"GreaterThanOrEqual", "&op_GreaterThanOrEqual", 2, "(A, B: TRec): Boolean", "(A, B: Integer): Boolean",
         recordOnly},
        {"LessThanOrEqual", "&op_LessThanOrEqual", 2, "(A, B: TRec): Boolean", "(A, B: Integer): Boolean", recordOnly},
        {"Inc", "&op_Increment", 1, "(A: TRec): TRec", "(A: TRec): Integer", likeFirst},
        {"Dec", "&op_Decrement", 1, "(const A: TRec): TRec", "(A: TRec): Integer", likeFirst},
        {"Negative", "&op_UnaryNegation", 1, "(A: TRec): TRec", "(A: Integer): TRec", recordOnly},
        {"Positive", "&op_UnaryPlus", 1, "(A: TRec): TRec", "(A: Integer): TRec", recordOnly},
        {"LogicalNot", "&op_LogicalNot", 1, "(A: TRec): TRec", "(A: Boolean): TRec", recordOnly},
        {"BitwiseXor", "&op_BitwiseXOR", 2, "(A, B: TRec): TRec", "(A, B: Integer): TRec", recordOnly},
        {"OnesComplement", "&op_OnesComplement", 1, "(A: TRec): TRec", "(A: Integer): TRec", recordOnly},
        {"Trunc", "&op_Trunc", 1, "(A: TRec): Integer", "(A: Double): Integer", recordOnly},
        {"Round", "&op_Round", 1, "(A: TRec): Int64", "(A: Double): Int64", recordOnly},
        {"IntDivide", "&op_IntDivide", 2, "(A, B: TRec): TRec", "(A, B: Integer): TRec", recordOnly},
        {"True", "&op_True", 1, "(A: TRec): Boolean", "(A: TRec): Integer", boolean},
        {"False", "&op_False", 1, "(A: TRec): Boolean", "(A: TRec): TRec", boolean},
        {"Include", "&op_Include", 2, "(A: TRec; B: Integer): TRec", "(A: TRec; B: Integer): Integer", likeFirst},
        {"Exclude", "&op_Exclude", 2, "(A: TRec; B: Byte): TRec", "(A: Integer; B: TRec): TRec", likeFirst},
        {"In", "&op_In", 2, "(A: Integer; B: TRec): Boolean", "(A: Integer; B: Byte): Boolean", recordOnly},
    };
    // Guards the table against a lost or doubled row, which the loop itself would not notice.
    ASSERT_EQ(std::size(cases), 35u);
    // Replaces the first % only. The text must contain one: without it find returns npos and
    // replace throws out_of_range.
    auto named = [](const std::string& text, const char* name) {
        std::string s = text;
        s.replace(s.find('%'), 1, name);
        return s;
    };
    // Each row is declared three times in a new TRec: once correctly, once with a wrong parameter
    // count and once breaking its own rule. The valid form also shows that the internal name leads
    // back to the declared one.
    for (const Case& c : cases) {
        std::string head = std::string("class operator ") + c.name;
        EXPECT_THAT(Members(head + c.valid + ";"), IsEmpty()) << c.name;
        Symbol* op = MemberOf(TypeOf("TRec"), c.internal);
        ASSERT_NE(op, nullptr) << c.name;
        EXPECT_STREQ(GetOperatorDeclName(op->hash, op->name), c.name);

        // One parameter too many for unary operators, one too few for binary ones. For Explicit,
        // (A, B: TRec): TRec also has the record on both sides, yet just the count message is
        // expected, so a wrong count must end the checking.
        const char* wrongCount = c.count == 1 ? "(A, B: TRec): TRec" : "(A: TRec): TRec";
        std::string countError =
            "E2517 Operator '" + std::string(c.name) + "' must take " + std::to_string(c.count) + " parameter(s)";
        EXPECT_THAT(Members(head + wrongCount + ";"), ElementsAre(countError)) << c.name;

        EXPECT_THAT(Members(head + c.broken + ";"), ElementsAre(named(c.error, c.name))) << c.name << c.broken;
        // The declaration stays a member however it breaks the rules.
        EXPECT_NE(MemberOf(TypeOf("TRec"), c.internal), nullptr) << c.name;
    }
}

// Declarations that break two rules show which is tested first. Inc(A, B: Integer): Integer has a
// wrong count and no TRec, and reports the count; False(A: Integer): Integer has neither a TRec
// nor a Boolean result, and reports the absent TRec. Include(A: Integer; B: TRec): Integer passes,
// as TRec may come second and the result equals the first parameter.
TEST_F(ClassOperatorTest, DeclarationsAreCheckedInRuleOrder) {
    struct Case {
        const char* members;
        std::vector<std::string> errors;
    } cases[] = {
        // The count comes first and counts defaulted parameters as missing.
        {"class operator Add(A: TRec): TRec;", {"E2517 Operator 'Add' must take 2 parameter(s)"}},
        {"class operator Add(A: TRec; B: Integer = 0): TRec;", {"E2517 Operator 'Add' must take 2 parameter(s)"}},
        {"class operator Inc(A, B: Integer): Integer;", {"E2517 Operator 'Inc' must take 1 parameter(s)"}},
        // Conversions: exactly one side is the record.
        {"class operator Implicit(A: Integer): TRec;", {}},
        {"class operator Explicit(A: TRec): Integer;", {}},
        {"class operator Implicit(A: TRec): TRec;",
         {"E2521 Operator 'Implicit' must take one 'TRec' type in parameter or result type"}},
        {"class operator Explicit(A: Integer): Integer;",
         {"E2521 Operator 'Explicit' must take one 'TRec' type in parameter or result type"}},
        // var, const and out parameters of the record count like value parameters.
        {"class operator Add(var A: TRec; const B: Integer): Integer;", {}},
        {"class operator Implicit(out A: TRec): Integer;", {}},
        {"class operator Add(A, B: Integer): TRec;",
         {"E2518 Operator 'Add' must take least one 'TRec' type in parameters"}},
        // The record rule is met before the result is compared with the first parameter.
        {"class operator Include(A: Integer; B: Byte): Integer;",
         {"E2518 Operator 'Include' must take least one 'TRec' type in parameters"}},
        {"class operator Include(A: Integer; B: TRec): Integer;", {}},
        {"class operator True(A: TRec): Integer;", {"E2520 Result type of operator 'True' must be Boolean type"}},
        {"class operator False(A: Integer): Integer;",
         {"E2518 Operator 'False' must take least one 'TRec' type in parameters"}},
    };
    for (const Case& c : cases) EXPECT_EQ(Members(c.members), c.errors) << c.members;
}

// Two operators of one name need no overload directive as long as their parameter lists differ, as
// in Implicit from Integer and Implicit from TRec. The duplicate messages show the internal name,
// unlike the messages of the operator rules.
TEST_F(ClassOperatorTest, OperatorsOfOneNameOverloadWithoutTheWord) {
    EXPECT_EQ(Members("class operator Implicit(A: Integer): TRec; class operator Implicit(A: TRec): Integer;"
                      "class operator Add(A, B: TRec): TRec; class operator Add(A: TRec; B: Integer): TRec;"),
              std::vector<std::string>{});
    // Still one declaration per parameter list, and for conversions per result type.
    EXPECT_EQ(Members("class operator Add(A, B: TRec): TRec; class operator Add(A, B: TRec): TRec;"),
              std::vector<std::string>{"E2252 Method '&op_Addition' with identical parameters already exists"});
    EXPECT_EQ(Members("class operator Implicit(A: TRec): Integer; class operator Implicit(A: TRec): Integer;"),
              std::vector<std::string>{
                  "E2301 Method '&op_Implicit' with identical parameters and result type already exists"});
}

// Inside TPair<K, V> the declaring type is the instance with its own parameters in their own
// order, so TPair<V, K> does not count. That also makes Implicit from TPair<K, Byte> to TPair<K,
// V> valid: the first is a foreign type, which leaves the record on exactly one side.
TEST_F(ClassOperatorTest, GenericRecordsCountTheirInstanceOverTheirOwnParameters) {
    struct Case {
        const char* members;
        std::vector<std::string> errors;
    } cases[] = {
        {"class operator Add(A, B: TPair<K, V>): TPair<K, V>;", {}},
        {"class operator Negative(A: TPair<K, V>): TPair<K, V>;", {}},
        {"class operator Implicit(A: K): TPair<K, V>;", {}},
        {"class operator Explicit(A: TPair<K, V>): V;", {}},
        {"class operator Inc(A: TPair<K, V>): TPair<K, V>;", {}},
        // Another instance of the same generic record is not the declaring type.
        {"class operator Add(A, B: TPair<Integer, V>): Integer;",
         {"E2518 Operator 'Add' must take least one 'TPair<K,V>' type in parameters"}},
        {"class operator Negative(A: TPair<V, K>): Integer;",
         {"E2518 Operator 'Negative' must take least one 'TPair<K,V>' type in parameters"}},
        {"class operator Implicit(A: TPair<K, Byte>): TPair<K, V>;", {}},
        {"class operator Implicit(A: TPair<K, V>): TPair<K, V>;",
         {"E2521 Operator 'Implicit' must take one 'TPair<K,V>' type in parameter or result type"}},
    };
    for (const Case& c : cases) {
        Restart();
        // Has to be set before Section, which meets the list <K, V> right after the record's name.
        sectionServices.parseTypeParams = PlainTypeParams;
        Section(std::string("TPair<K, V> = record Key: K; Value: V; ") + c.members + " end;");
        EXPECT_EQ(Errors(), c.errors) << c.members;
    }
}

// Operators checked directly against a declaring type built in code, the routine type read
// from source: code is the operator's directive code.
class OperatorRuleTest : public ClassOperatorTest {
protected:
    // Messages are cleared before the routine text is read, so an error in that text would also
    // appear in the returned list and fail the comparison. The verifier runs inside Protected, and
    // any result other than 0 fails the test.
    std::vector<std::string> Check(int code, TypeRecord* declaringType, const std::string& routine) {
        host.messages.clear();
        TypeRecord* r = Type(routine);
        EXPECT_EQ(r->form, kFormProcedure) << routine;
        EXPECT_EQ(Protected([&] { VerifyOpParams(code, declaringType, r); }), 0) << routine;
        return Errors();
    }
    // Offsets from the first operator code. They agree with the row order of the table of 35
    // operators, counted from 0: Implicit is row 1, Add row 2 and Negative row 22.
    static constexpr int kImplicit = kDirOperatorFirst + 1;
    static constexpr int kAdd = kDirOperatorFirst + 2;
    static constexpr int kNegative = kDirOperatorFirst + 22;
};

// TDerived descends from TBase and TBase from TObject, while TOther is only a sibling and may be
// converted freely. The side that is not the declaring type decides the message: TBase is an
// ancestor for TDerived, TDerived a descendant for TBase. With TBase on both sides TDerived does
// not occur at all, and the rule of one declaring type is reported before any ancestry.
TEST_F(OperatorRuleTest, ClassConversionsStayOffTheirOwnAncestry) {
    TypeRecord* object = TypeOf("TObject");
    TypeRecord* base = Class("TBase", object);
    TypeRecord* derived = Class("TDerived", base);
    Class("TOther", object);
    DeclareType("TBaseClass", NewClassRefType(base));
    struct Case {
        TypeRecord* declaringType;
        const char* routine;
        std::vector<std::string> errors;
    } cases[] = {
        {derived, "function(A: TDerived): Integer", {}},
        {derived, "function(A: TOther): TDerived", {}},
        {derived, "function(A: TDerived): TBase", {"E2522 Operator 'Implicit' can not convert to/from ancestor type"}},
        {derived,
         "function(A: TDerived): TObject",
         {"E2522 Operator 'Implicit' can not convert to/from ancestor type"}},
        {base, "function(A: TBase): TDerived", {"E2523 Operator 'Implicit' can not convert to/from derived type"}},
        // The first parameter is tested like the result.
        {derived, "function(A: TBase): TDerived", {"E2522 Operator 'Implicit' can not convert to/from ancestor type"}},
        {base, "function(A: TDerived): TBase", {"E2523 Operator 'Implicit' can not convert to/from derived type"}},
        // A class reference is no conversion along the ancestry.
        {derived, "function(A: TDerived): TBaseClass", {}},
        {derived,
         "function(A: TBase): TBase",
         {"E2521 Operator 'Implicit' must take one 'TDerived' type in parameter or result type"}},
    };
    for (const Case& c : cases) EXPECT_EQ(Check(kImplicit, c.declaringType, c.routine), c.errors) << c.routine;
}

// The helper is passed as declaring type, but the rules look for the type it helps. A parameter of
// TRecHelper itself therefore does not count, and the message asks for TRec.
TEST_F(OperatorRuleTest, AHelperDeclaresForTheHelpedType) {
    TypeRecord* rec = Record("TRec");
    TypeRecord* helper = Helper("TRecHelper", rec);
    EXPECT_THAT(Check(kAdd, helper, "function(A, B: TRec): TRec"), IsEmpty());
    EXPECT_THAT(Check(kAdd, helper, "function(A: TRecHelper; B: Integer): Integer"),
                ElementsAre("E2518 Operator 'Add' must take least one 'TRec' type in parameters"));
    EXPECT_THAT(Check(kImplicit, helper, "function(A: Integer): TRec"), IsEmpty());
}

// TOuter<T> with a nested TInner<U>, whose parameter list starts with its copy of T: an instance
// of TInner counts when each argument is the parameter of its position, in TInner or TOuter.
TEST_F(OperatorRuleTest, NestedGenericInstancesCountAgainstTheEnclosingParameters) {
    // Makes a type parameter symbol bound to its owner. It is not linked to anything yet; the
    // caller puts it into the owner's typeParams list.
    auto param = [](const char* name, TypeRecord* owner) {
        Symbol* s = NewSymbol(kSymType, nullptr, name);
        s->hash = HashName(name);
        s->type = NewGenericParamType(s, owner, nullptr);
        return s;
    };
    TypeRecord* outer = Record("TOuter`1");
    Symbol* t = param("T", outer);
    outer->gen.typeParams = t;
    // Built as a class with outer as its third argument, then turned into a record by changing its
    // form.
    TypeRecord* inner = Class("TInner`1", TypeOf("TObject"), outer);
    inner->form = kFormRecord;
    // The inner T is a symbol and type of its own, distinct from the outer one. The list runs T,
    // U, so the outer T matches at the first position only.
    Symbol* copy = param("T", inner);
    Symbol* u = param("U", inner);
    copy->next = u;
    inner->gen.typeParams = copy;
    // Arguments are linked in parameter order: first stands for T and second for U.
    auto instance = [&](TypeRecord* first, TypeRecord* second) {
        TypeList* args = NewTypeList(first);
        args->next = NewTypeList(second);
        return NewGenericInstType(inner, args);
    };
    struct Case {
        TypeRecord* argument;
        std::int32_t uses;
    } cases[] = {
        {inner, 1},
        {instance(t->type, u->type), 1},
        {instance(copy->type, u->type), 1},
        {instance(u->type, t->type), 0},
        {instance(StdType(kStdInteger), u->type), 0},
        {instance(t->type, StdType(kStdInteger)), 0},
    };
    // The routine is read anew for each row because its parameter types are overwritten. With one
    // parameter replaced the count is 1 or 0, with both it is 2 or 0; the Integer result plays no
    // part. One wrong argument is enough for 0, as in the instance over the outer T and Integer.
    for (const Case& c : cases) {
        TypeRecord* r = Type("function(A, B: Integer): Integer");
        r->proc.params->type = c.argument;
        EXPECT_EQ(CountUsesOfDeclaringGenericTypeInMethodParameters(inner, r), c.uses);
        r->proc.params->next->type = c.argument;
        EXPECT_EQ(CountUsesOfDeclaringGenericTypeInMethodParameters(inner, r), 2 * c.uses);
    }
    // The same matching seen through the verifier: Negative must take its declaring type, and an
    // instance over the outer T satisfies that.
    TypeRecord* negative = Type("function(A: Integer): Integer");
    negative->proc.params->type = instance(t->type, u->type);
    EXPECT_EQ(Protected([&] { VerifyOpParams(kNegative, inner, negative); }), 0);
    EXPECT_THAT(Errors(), IsEmpty());
}

// The member is stored as &op_Addition, yet both ways of naming it must show Add: AppendMemberName
// for the member alone, and SymName for the body's symbol, with the record in front.
TEST_F(ClassOperatorTest, MessagesShowTheDeclaredOperatorName) {
    EXPECT_THAT(Members("class operator Add(A, B: TRec): TRec;"), IsEmpty());
    Symbol* add = MemberOf(TypeOf("TRec"), "&op_Addition");
    ASSERT_NE(add, nullptr);
    StrBuf sb;
    StrBufInit(&sb, &StdAllocator);
    AppendMemberName(&sb, add);
    // Takes the length from StrBufLength, so the comparison does not depend on a terminating zero
    // in the data.
    EXPECT_EQ(std::string(sb.data, static_cast<std::size_t>(StrBufLength(&sb))), "Add");
    StrBufFree(&sb);
    // The body's forward symbol is named through its member.
    Symbol* body = reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(add->value));
    ASSERT_NE(body, nullptr);
    EXPECT_STREQ(SymName(body), "TRec.Add");
    // Names that are no operator's have no declared name; case does not matter.
    EXPECT_STREQ(GetOperatorDeclName(HashName("&OP_IN"), "&OP_IN"), "In");
    EXPECT_EQ(GetOperatorDeclName(HashName("&op_Plus"), "&op_Plus"), nullptr);
    EXPECT_EQ(GetOperatorDeclName(HashName("Add"), "Add"), nullptr);
}

// The compiler's start installs the checks with the member lists.
TEST_F(ClassOperatorTest, TheDeclarationParserStartsWithTheChecksInstalled) {
    // Drops the services that SetUp installed, so the message expected below depends on InitDecl
    // putting them back.
    methodListServices = {};
    InitDecl();
    Section("TRec = record A: Integer; class operator Add(A: TRec): TRec; end;");
    EXPECT_THAT(Errors(), ElementsAre("E2517 Operator 'Add' must take 2 parameter(s)"));
    // Runs over the whole range of operator codes with In included, because a code without a
    // verifier would have no check to call.
    for (int code = kDirOperatorFirst; code <= kDirOperatorIn; ++code) EXPECT_NE(GetDirEntry(code)->verifier, nullptr);
}

}  // namespace
