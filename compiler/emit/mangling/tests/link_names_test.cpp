// Link names of compiled units' symbols: routines with their parameters, special members, data,
// type information, units, substitutions and the modes without C++ encoding or namespaces.

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "attributes.h"
#include "generic_routine_instances.h"
#include "diagnostics.h"
#include "instance_members.h"
#include "link_names.h"
#include "mangling_errors.h"
#include "mangling_fixture.h"
#include "memory.h"
#include "name_hash.h"
#include "routine_flags.h"
#include "symbol.h"
#include "symbol_table.h"
#include "type_records.h"
#include "unit.h"

namespace {

// Compiles small Pascal units and compares the link names of their symbols with names written out
// in full. UnitWith builds most sources from declarations and routine headings, Fresh compiles
// them, and the fixture's Mangled turns a symbol into its name. States that source text cannot
// produce are made by changing the compiled symbols before they are named, so the order is
// compile, alter, name. Many expected names use substitutions (S_, S0_, S1_), which count the
// parts already written; adding or moving a parameter renumbers those after it.
constexpr char kOtherUnit[] = "unit Other; interface type TBar = class end; implementation end.";

// Unit MyUnit: its interface declarations, the routine headings after them, and in its
// implementation an empty body for each heading, then further bodies.
std::string UnitWith(const std::string& declarations, const std::vector<std::string>& headings,
                     const std::string& bodies = "") {
    // Each heading must end in a semicolon, because the body is simply put after it: "function
    // PS2: TSmall; safecall;" becomes "function PS2: TSmall; safecall; begin end;". The same text
    // in both sections keeps declaration and implementation in agreement.
    std::string source = "unit MyUnit; interface\n" + declarations + "\n";
    for (const std::string& heading : headings) source += heading + "\n";
    source += "implementation\n";
    for (const std::string& heading : headings) source += heading + " begin end;\n";
    return source + bodies + "end.\n";
}

// What the worked examples declare beside each routine.
constexpr char kExampleDeclarations[] = "uses Other;\ntype TFoo = class end; PInteger = ^Integer;";

class LinkNamesTest : public ManglingTest {
protected:
    void SetUp() override {
        ManglingTest::SetUp();
        // Registered before any test compiles, so that a "uses Other" in MyUnit finds its source.
        Source("Other", kOtherUnit);
    }
    // MyUnit compiled afresh from its source.
    UnitRecord* Fresh(const std::string& source) {
        // Earlier units go first, since the tests compile different sources under the one name
        // MyUnit, WorkedExamples nine times over. Symbols taken from an earlier unit should not be
        // used after this.
        ReleaseCompiledUnits();
        return CompileUnit("MyUnit", source);
    }
    // Builds the whole message text, so Fatal(7) is "F2084 Internal Error: MA7".
    static std::string Fatal(int number) { return "F2084 Internal Error: MA" + std::to_string(number); }
    // The name of the routine, or the message of the internal error that stopped it.
    std::string NameOrError(UnitRecord* unit, Symbol* sym) {
        // Starting from an empty list means the last message, if there is one, comes from this
        // call.
        host.messages.clear();
        ClearMultipleMessageSupressionCache();
        std::string name = Mangled(unit, sym);
        // If naming stopped without leaving a message, "<fatal>" itself is returned, and the
        // caller's comparison still fails visibly.
        return name == "<fatal>" && !Messages().empty() ? Messages().back() : name;
    }
};

// The unit's name is written Myunit, with only its first letter in upper case. In the example with
// two strings, Myunit is S_, System is S0_ and System::UnicodeString is S1_, so the second
// parameter shrinks to "S1_". The open array shows as two parameters, "PKi" and then "i".
TEST_F(LinkNamesTest, WorkedExamples) {
    struct Case {
        const char* heading;
        const char* routine;
        const char* name;
    } cases[] = {
        {"procedure Foo(A: Integer);", "Foo", "_ZN6Myunit3FooEi"},
        {"procedure Bar;", "Bar", "_ZN6Myunit3BarEv"},
        {"procedure Foo(var X: Integer);", "Foo", "_ZN6Myunit3FooERi"},
        {"procedure Foo(const A, B: string);", "Foo", "_ZN6Myunit3FooEN6System13UnicodeStringES1_"},
        {"procedure Foo(const A: array of Integer);", "Foo", "_ZN6Myunit3FooEPKii"},
        {"procedure Foo(X: TFoo);", "Foo", "_ZN6Myunit3FooEPNS_4TFooE"},
        {"procedure Foo(X: TBar);", "Foo", "_ZN6Myunit3FooEPN5Other4TBarE"},
        {"procedure Foo(P: PInteger);", "Foo", "_ZN6Myunit3FooEPi"},
        {"procedure Foo(const P: PInteger);", "Foo", "_ZN6Myunit3FooEPKi"},
    };
    // One unit per case, because nearly all headings declare a routine called Foo.
    for (const Case& c : cases) {
        UnitRecord* unit = Fresh(UnitWith(kExampleDeclarations, {c.heading}));
        ASSERT_NE(unit, nullptr) << c.heading;
        EXPECT_EQ(Mangled(unit, c.routine), c.name) << c.heading;
    }
}

TEST_F(LinkNamesTest, SubstitutionsPastTheTenthAreNumberedInBase36) {
    // Records T01 to T37 are the candidates 2 to 38 (the namespace Myunit is the first).
    std::ostringstream types, params;
    for (int i = 1; i <= 37; ++i) {
        char name[8];
        std::snprintf(name, sizeof name, "T%02d", i);
        types << name << " = record B: Byte; end; ";
        // Every parameter ends in "; " here, as more follow; the last one, added after the loop,
        // has no separator before the closing parenthesis.
        params << "A" << name << ": " << name << "; ";
    }
    params << "B1: T10; B2: T11; B3: T36; B4: T37";
    UnitRecord* unit = Fresh(UnitWith("type " + types.str(), {"procedure Foo(" + params.str() + ");"}));
    ASSERT_NE(unit, nullptr);
    std::string name = Mangled(unit, "Foo");
    // The first 30 characters reach through the name T02 and show that new types are written in
    // full inside S_, the namespace.
    EXPECT_EQ(name.substr(0, 30), "_ZN6Myunit3FooENS_3T01ENS_3T02") << name;
    // The first candidate is S_ and candidate n is n-2 in base 36: T10 is the eleventh, giving 9;
    // T11 gives 10, written A; T36 gives 35, written Z; T37 gives 36, written 10. The four
    // together are 13 characters long.
    EXPECT_EQ(name.substr(name.size() - 13), "S9_SA_SZ_S10_") << name;
}

// In PB, TBig is S0_, its const form S1_ and the reference to that S2_; TSmall is S3_. The value
// parameter T is thus "S3_", while U, a large record passed by value, is "S2_", the same as a
// const one. PH leaves const out for pointers to records and to pointers, though a const PInteger
// is "PKi" in the worked examples. In PS and PS2, safecall turns the function's result into a last
// reference parameter.
TEST_F(LinkNamesTest, ParametersTakeTheirReferencePointerAndConstMarks) {
    struct Case {
        const char* heading;
        const char* name;
    } cases[] = {
        {"procedure PA(var X; const Y; out Z);", "_ZN6Myunit2PAEPvPKvS0_"},
        {"procedure PB(const R: TBig; var S: TSmall; T: TSmall; U: TBig);",
         "_ZN6Myunit2PBERKNS_4TBigERNS_6TSmallES3_S2_"},
        {"procedure PC(S: TSmallSet; const L: TLargeSet; var V: TLargeSet; W: TLargeSet);",
         "_ZN6Myunit2PCEN6System3SetIaLa0ELa7EEERKNS1_IhLh0ELh255EEERS3_S5_"},
        {"procedure PD(S: ShortString; const T: TName; C: TChars);",
         "_ZN6Myunit2PDERN6System11SmallStringILh255EEERKNS1_ILh20EEERKNS0_3SetIcLc0ELcn1EEE"},
        {"procedure PE(var F: Text; var G: file);", "_ZN6Myunit2PEERPvS1_"},
        {"procedure PF(V: Variant; const W: OleVariant);", "_ZN6Myunit2PFERKN6System7VariantERKNS0_10OleVariantE"},
        {"procedure PG(P: TProc; M: TMeth);", "_ZN6Myunit2PGEPFviEU9__closureS1_"},
        {"procedure PH(const P: PSmall; const Q: PPInt; const R: Pointer);", "_ZN6Myunit2PHEPNS_6TSmallEPPiPv"},
        {"procedure PI(A: Single; B: Double; C: Currency; D: Comp; E: Real48; F: Extended80);",
         "_ZN6Myunit2PIEfdN6System8CurrencyENS0_4CompENS0_6Real48ENS0_10Extended80E"},
        {"procedure PJ(A: AnsiString; W: WideString; U: UnicodeString);",
         "_ZN6Myunit2PJEN6System11AnsiStringTILt0EEENS0_10WideStringENS0_13UnicodeStringE"},
        {"procedure PK(A: TArr3; const B: TArr3; D: TInts; const E: array of TSmall);",
         "_ZN6Myunit2PKERKN6System11StaticArrayIiLi3EEES4_NS0_12DynamicArrayIiEEPKNS_6TSmallEi"},
        {"procedure PL(I: IInterface; C: TClass; D: TFooClass; E: TColor; X: TBox<Integer>);",
         "_ZN6Myunit2PLEN6System15OstrelInterfaceINS0_10IInterfaceEEEPNS0_10TMetaClassENS_9TFooClassENS_6TColorEPNS_"
         "7TBox__1IiEE"},
        // Instances of a generic interface and of a generic record.
        {"procedure PO(I: IBox<Integer>; R: TPair<Byte>);",
         "_ZN6Myunit2POEN6System15OstrelInterfaceINS_7IBox__1IiEEEENS_8TPair__1IhEE"},
        {"procedure PM(A: Boolean; B: ByteBool; C: WordBool; D: LongBool; E: AnsiChar; F: WideChar);",
         "_ZN6Myunit2PMEbhticw"},
        {"procedure PN(A: ShortInt; B: Byte; C: SmallInt; D: Word; E: Integer; F: Cardinal; G: Int64; H: UInt64;"
         " I: TLow; J: TMid; K: TWide);",
         "_ZN6Myunit2PNEahstijxyati"},
        {"function PS(A: Integer): Integer; safecall;", "_ZN6Myunit2PSEiRi"},
        {"function PS2: TSmall; safecall;", "_ZN6Myunit3PS2ERNS_6TSmallE"},
    };
    std::vector<std::string> headings;
    for (const Case& c : cases) headings.push_back(c.heading);
    // All headings share one unit, so their routine names must differ; each case is then looked up
    // by the name in its heading.
    UnitRecord* unit = Fresh(
        UnitWith("type TSmall = record B: Integer; end; TBig = record A, B, C: Int64; end;\n"
                 "  TSmallSet = set of 0..7; TLargeSet = set of Byte; TChars = set of AnsiChar; TName = String[20];\n"
                 "  TArr3 = array[0..2] of Integer; TInts = array of Integer; TColor = (Red, Green);\n"
                 "  PSmall = ^TSmall; PPInt = ^PInteger; PInteger = ^Integer;\n"
                 "  TProc = procedure(A: Integer); TMeth = procedure(A: Integer) of object;\n"
                 "  TFoo = class end; TFooClass = class of TFoo; TBox<T> = class end;\n"
                 "  IBox<T> = interface end; TPair<T> = record A: T; end;\n"
                 "  TLow = 0..127; TMid = 0..32767; TWide = -5..70000;\n",
                 headings));
    ASSERT_NE(unit, nullptr);
    for (const Case& c : cases) {
        std::string heading = c.heading;
        // Cuts the routine's name out of the heading: in "function PS(A: Integer)" it starts at 9
        // and the parenthesis is at 11, which leaves "PS". PS2 has no parameters and ends at the
        // colon of its result type.
        std::size_t at = heading.find(' ') + 1;
        EXPECT_EQ(Mangled(unit, heading.substr(at, heading.find_first_of("(:;", at) - at)), c.name) << c.heading;
    }
}

// Create is C3 in a class but C1 in a record, and Destroy is D0 with no parameters. An operator's
// '&' becomes '_', so "&op_Addition" is written with the length 12 as "12_op_Addition".
TEST_F(LinkNamesTest, SpecialMembersTakeTheirCppForms) {
    UnitRecord* unit = Fresh(
        "unit MyUnit; interface\n"
        "type TFoo = class\n"
        "    constructor Create(A: Integer); constructor Make(B: Integer); destructor Destroy; override;\n"
        "    procedure M(X: Integer); class procedure CM; class constructor CC; class destructor CD;\n"
        "  end;\n"
        "  TRec = record X: Integer; constructor Create(A: Integer);\n"
        "    class operator Add(A, B: TRec): TRec; class operator Implicit(A: TRec): Integer;\n"
        "    class operator Explicit(A: TRec): Byte; class operator Implicit(A: Integer): TRec; end;\n"
        "implementation\n"
        "constructor TFoo.Create(A: Integer); begin end;\n"
        "constructor TFoo.Make(B: Integer); begin end;\n"
        "destructor TFoo.Destroy; begin end;\n"
        "procedure TFoo.M(X: Integer); begin end;\n"
        "class procedure TFoo.CM; begin end;\n"
        "class constructor TFoo.CC; begin end;\n"
        "class destructor TFoo.CD; begin end;\n"
        "constructor TRec.Create(A: Integer); begin end;\n"
        "class operator TRec.Add(A, B: TRec): TRec; begin end;\n"
        "class operator TRec.Implicit(A: TRec): Integer; begin end;\n"
        "class operator TRec.Explicit(A: TRec): Byte; begin end;\n"
        "class operator TRec.Implicit(A: Integer): TRec; begin end;\n"
        "end.\n");
    ASSERT_NE(unit, nullptr);
    // The complete message list is compared further down, so anything left by the compilation has
    // to go first.
    host.messages.clear();
    struct Case {
        const char* member;
        const char* name;
    } cases[] = {
        {"TFoo.Create", "_ZN6Myunit4TFooC3Ei"},
        // Make has Create's parameters: C++ could not tell the two constructors apart.
        {"TFoo.Make", "_ZN6Myunit4TFoo4MakeEi"},
        {"TFoo.Destroy", "_ZN6Myunit4TFooD0Ev"},
        {"TFoo.M", "_ZN6Myunit4TFoo1MEi"},
        {"TFoo.CM", "_ZN6Myunit4TFoo2CMEv"},
        {"TRec.Create", "_ZN6Myunit4TRecC1Ei"},
        {"TRec.&op_Addition", "_ZN6Myunit4TRec12_op_AdditionES0_S0_"},
    };
    for (const Case& c : cases) {
        // The declaration in the type and the routine that implements it have one name.
        Symbol* member = Find(unit, c.member);
        ASSERT_NE(member, nullptr) << c.member;
        EXPECT_EQ(Mangled(unit, member), c.name) << c.member;
        // After compilation the member's value field holds the address of the implementing
        // routine's symbol, stored as an integer.
        Symbol* routine = reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(member->value));
        ASSERT_NE(routine, nullptr) << c.member;
        EXPECT_EQ(Mangled(unit, routine), c.name) << routine->name;
    }
    // The exported duplicate is reported once for each time it is named.
    EXPECT_EQ(Messages(),
              (std::vector<std::string>{
                  "W1029 Duplicate constructor 'Make' with identical parameters will be inacessible from C++"}));

    // Class constructors and destructors, conversions to another type: vendor operators and "cv".
    std::vector<std::string> names;
    // Follows the order of declaration. Constructors, destructor and M lack the class method flag
    // and drop out, leaving CM, CC and CD. "v04cctr" reads as a vendor operator with 0 operands
    // and a name of 4 characters, cctr.
    for (Symbol* m = Find(unit, "TFoo")->type->st.members; m; m = m->next)
        if (m->kind == kSymMethod && m->type && (m->type->proc.routineFlags & kProcFlagClassMethod))
            names.push_back(Mangled(unit, m));
    EXPECT_EQ(names, (std::vector<std::string>{"_ZN6Myunit4TFoo2CMEv", "_ZN6Myunit4TFoov04cctrEv",
                                               "_ZN6Myunit4TFoov04cdtrEv"}));
    names.clear();
    // Operators are the members whose names begin with '&', so the record's constructor is passed
    // over. Implicit to Integer becomes "cvi", and Explicit to Byte "v18explicith", an operator
    // with 1 operand and a name of 8 characters. Implicit from Integer yields the record itself
    // and keeps an ordinary name with its parameter.
    for (Symbol* m = Find(unit, "TRec")->type->st.members; m; m = m->next)
        if (m->kind == kSymMethod && m->name[0] == '&') names.push_back(Mangled(unit, m));
    EXPECT_EQ(names, (std::vector<std::string>{"_ZN6Myunit4TRec12_op_AdditionES0_S0_", "_ZN6Myunit4TReccviEv",
                                               "_ZN6Myunit4TRecv18explicithEv", "_ZN6Myunit4TRec12_op_ImplicitEi"}));
}

TEST_F(LinkNamesTest, OverloadsMadeIdenticalTakeAlternativeNames) {
    // The field __M_2_ is declared only to occupy the name that the second overload would
    // otherwise take.
    UnitRecord* unit = Fresh(
        "unit MyUnit; interface\n"
        "type TAlt = class __M_2_: Integer; procedure M(A: Integer); overload; procedure M(A: Byte); overload; end;\n"
        "implementation\n"
        "procedure TAlt.M(A: Integer); begin end;\n"
        "procedure TAlt.M(A: Byte); begin end;\n"
        "end.\n");
    ASSERT_NE(unit, nullptr);
    std::vector<Symbol*> overloads;
    // Keeps the order of declaration, so index 0 is the Integer overload and index 1 the Byte one,
    // as "Ei" and "Eh" in the expected names confirm.
    for (Symbol* m = Find(unit, "TAlt")->type->st.members; m; m = m->next)
        if (m->kind == kSymMethod) overloads.push_back(m);
    ASSERT_EQ(overloads.size(), 2u);
    // As instantiation marks an overload that became identical to another.
    for (Symbol* m : overloads) m->type->proc.routineFlags |= kProcFlagHiddenOverload;
    EXPECT_EQ(Mangled(unit, overloads[0]), "_ZN6Myunit4TAlt6__M_1_Ei");
    // The second M would be __M_2_, which a field already has.
    EXPECT_EQ(Mangled(unit, overloads[1]), "_ZN6Myunit4TAlt7__M_2_0Eh");
}

// Calls MangleNameSB directly, which lets one symbol be named under several kinds, modes and
// contexts. Compilation supplies most symbols; the local record type and the interface table are
// built by hand.
TEST_F(LinkNamesTest, EntitiesOfEveryKind) {
    UnitRecord* unit = Fresh(
        "unit MyUnit; interface\n"
        "type TFoo = class class var Counter: Integer; procedure M(X: Integer); end;\n"
        "var Count: Integer;\n"
        "const Limit: Integer = 5;\n"
        "resourcestring RS = 'text';\n"
        "procedure Loc;\n"
        "implementation\n"
        "procedure TFoo.M(X: Integer); begin end;\n"
        "procedure Loc; const Z: Integer = 1;\n"
        "  procedure Inner(Q: Integer); begin end; procedure Typed(L: Integer); begin end; begin Inner(Z); end;\n"
        "end.\n");
    ASSERT_NE(unit, nullptr);
    Symbol* foo = Find(unit, "TFoo");
    Symbol* loc = Find(unit, "Loc");
    Symbol* count = Find(unit, "Count");
    Symbol* z = nullptr;
    Symbol* inner = nullptr;
    Symbol* typed = nullptr;
    // Locals of Loc are linked into its parameter list, and this is the way to reach them here.
    // Loc has no parameters of its own.
    for (Symbol* s = loc->type->proc.params; s; s = s->next) {
        if (std::strcmp(s->name, "Z") == 0) z = s;
        if (std::strcmp(s->name, "Inner") == 0) inner = s;
        if (std::strcmp(s->name, "Typed") == 0) typed = s;
    }
    // Checked at once because the next statement writes through typed; z and inner are first used
    // later.
    ASSERT_NE(typed, nullptr);
    // A record declared in Loc: the unit file keeps no parameter of such a type, so it is given
    // to Typed afterwards.
    typed->type->proc.params->type = InUnit(unit, [&] {
        Symbol* local = NewSymbol(kSymType, NewRecordType(nullptr), "TLocal");
        local->type->typeSym = local;
        // Level 1 and Loc as the outer routine are what the type's name is built from: it comes
        // out as "ZNS_3LocEvE6TLocal", local to Loc, instead of as a member of the namespace.
        local->level = 1;
        SetOuterProcSym(local, loc);
        return local->type;
    });
    ASSERT_NE(z, nullptr);
    ASSERT_NE(inner, nullptr);
    // An interface table: a VMT-kind symbol of no type declared in the class.
    HZDesc* saved = unitZone;
    unitZone = unit->zone;
    // It has the kind of a real method table but an untyped type, and that makes the difference:
    // the name becomes "v04Intf" within TFoo and not a "_ZTV" name.
    Symbol* table = NewSymbol(kSymClassVmt, StdType(kStdUntyped), "TFoo.Intf");
    SetContainerType(table, foo->type);
    unitZone = saved;
    struct Case {
        const char* what;
        Symbol* sym;
        // Passed apart from the symbol, since it can override the symbol's own kind: the last four
        // rows all name Count, and the kind alone decides between the marks "#*", "#&", "#" and
        // none.
        std::uint8_t kind;
        // Read as bits, 2 is the C++ encoding and 4 the namespaces. Count is "5Count" with 0,
        // "_Z5Count" with 2 and "_ZN6Myunit5CountE" with 6; Loc with 4 alone keeps its namespace
        // but loses its parameters.
        int mode;
        // The unit from whose side the name is asked for; one row passes none, with namespaces
        // switched off.
        UnitRecord* context;
        // Both rows for Inner show a "Pv" ahead of the declared Integer: a nested routine's name
        // carries an additional pointer parameter.
        const char* name;
    } cases[] = {
        {"virtual method table", foo->type->st.cls.vmtSym, kSymClassVmt, 6, unit, "_ZTVN6Myunit4TFooE"},
        {"one without namespaces", foo->type->st.cls.vmtSym, kSymClassVmt, 2, unit, "_ZTV4TFoo"},
        {"interface table", table, kSymClassVmt, 6, unit, "_ZN6Myunit4TFoov04IntfE"},
        {"type information", foo, kSymType, 6, unit, "_ZTRN6Myunit4TFooE"},
        {"type information without a unit", foo, kSymType, 2, nullptr, "_ZTRN4TFooE"},
        {"unit", unit->unitSym, kSymUnit, 6, unit, "_ZN6Myunit14initializationEv"},
        {"unit without namespaces", unit->unitSym, kSymUnit, 2, unit, "_Z14initializationv"},
        {"unit without encoding", unit->unitSym, kSymUnit, 0, unit, "14initialization"},
        {"unit's routine", unit->unitSym, unit->unitSym->kind, 6, unit, "_ZN6Myunit14initializationEv"},
        {"variable", count, kSymVar, 6, unit, "_ZN6Myunit5CountE"},
        {"variable without namespaces", count, kSymVar, 2, unit, "_Z5Count"},
        {"variable without encoding", count, kSymVar, 0, unit, "5Count"},
        {"typed constant", Find(unit, "Limit"), kSymTypedConst, 6, unit, "_ZN6Myunit5LimitE"},
        {"class variable", Find(unit, "TFoo.Counter"), kSymClassVar, 6, unit, "_ZN6Myunit4TFoo7CounterE"},
        {"resource string", Find(unit, "RS"), kSymResString, 6, unit, "_ZN6Myunit3_RSE"},
        {"resource string without namespaces", Find(unit, "RS"), kSymResString, 2, unit, "_Z3_RS"},
        {"local typed constant", z, kSymTypedConst, 6, unit, "_ZZN6Myunit3LocEvE1Z"},
        {"nested routine", inner, kSymProc, 6, unit, "_ZZN6Myunit3LocEvE5InnerPvi"},
        {"nested routine without namespaces", inner, kSymProc, 2, unit, "_Z5InnerPvi"},
        {"type declared in a routine", typed, kSymProc, 6, unit, "_ZZN6Myunit3LocEvE5TypedPvZNS_3LocEvE6TLocal"},
        {"method without any mode", Find(unit, "TFoo.M"), kSymMethod, 0, unit, "_ZN4TFoo1ME"},
        {"routine without any mode", loc, kSymProc, 0, unit, "Loc"},
        {"routine with namespaces only", loc, kSymProc, 4, unit, "_ZN6Myunit3LocE"},
        {"marked #*", count, kMangleQualNameStar, 6, unit, "#*_ZN6Myunit5CountE"},
        {"marked #&", count, kMangleQualNameAmpersand, 6, unit, "#&_ZN6Myunit5CountE"},
        {"marked #", count, kMangleQualNameHash, 2, unit, "#_Z5Count"},
        {"unmarked", count, kMangleQualNamePlain, 0, unit, "5Count"},
    };
    for (const Case& c : cases) {
        ASSERT_NE(c.sym, nullptr) << c.what;
        StrBuf out;
        StrBufInit(&out, &MemAllocator);
        // Protected returns 0 when the call ran to its end, so a fatal error in a row is reported
        // with that row's label.
        ASSERT_EQ(Protected([&] { MangleNameSB(&out, c.sym, c.kind, c.context, static_cast<std::uint8_t>(c.mode)); }),
                  0)
            << c.what;
        EXPECT_EQ(std::string(out.data), c.name) << c.what;
        StrBufFree(&out);
    }
}

// A "G" text is an encoded name and a "N" text is a list of plain components. TExternal and
// TExtern, marked EXTERNALSYM, lose the namespace Myunit. TDistinct is named like TNamed and
// therefore becomes a substitution.
TEST_F(LinkNamesTest, TypeNameAttributesNameTypesAsTheirCppCounterparts) {
    UnitRecord* unit = Fresh(UnitWith(
        "type TEncoded = record B: Byte; end; TNamed = record B: Byte; end; TQualified = record B: Byte; end;\n"
        "  TExternal = record B: Byte; end; TDistinct = type TNamed; TBoxed = record B: Byte; end;\n"
        "  TRaw = record B: Byte; end; TExtern = record B: Byte; end;\n"
        "{$EXTERNALSYM TExtern}\n"
        "{$OBJTYPENAME TEncoded 'GN3Lib5ThingE'}\n"
        "{$OBJTYPENAME TNamed 'NThing'}\n"
        "{$OBJTYPENAME TQualified 'NOuter:NInner'}\n"
        "{$OBJTYPENAME TExternal 'NPlain'}\n"
        "{$EXTERNALSYM TExternal}\n"
        "{$OBJTYPENAME TBoxed 'GN3Lib3BoxIiEE'}",
        {"procedure UseAttrs(A: TEncoded; B: TNamed; C: TQualified; D: TExternal; E: TEncoded; F: TDistinct;"
         " G: TBoxed; H: TRaw; I: TExtern);"}));
    ASSERT_NE(unit, nullptr);
    // The directive keeps "G" and "N" texts; a "B" text comes with the attribute from elsewhere.
    InUnit(unit, [&] {
        SetObjTypeName(Find(unit, "TRaw"), 0x20, "B4Bare");
        return 0;
    });
    // Candidates: Myunit is S_, Lib S0_, Lib::Thing S1_ and Myunit::Thing S2_. The second TEncoded
    // is then "S1_", TDistinct is "S2_", and the encoded text of TBoxed has its Lib replaced as
    // well, giving "NS0_3BoxIiEE".
    EXPECT_EQ(Mangled(unit, "UseAttrs"),
              "_ZN6Myunit8UseAttrsEN3Lib5ThingENS_5ThingENS_5Outer5InnerE5PlainS1_S2_NS0_3BoxIiEE4Bare7TExtern");
    // Without namespaces a single "N" component is a plain name.
    EXPECT_EQ(Mangled(unit, "UseAttrs", 2),
              "_Z8UseAttrsN3Lib5ThingE5ThingN5Outer5InnerE5PlainS0_S1_NS_3BoxIiEE4Bare7TExtern");
}

TEST_F(LinkNamesTest, LongNamesAreCutAt254BytesAndTheScratchZoneIsGivenBack) {
    // A hundred and ten long type names make a name longer than the buffer a link name starts
    // with, and more candidates than its first dictionary holds; three of the types, named again at
    // the end, are found among the candidates after both have grown.
    const std::string padding(80, 'x');
    std::ostringstream params, types, expected;
    expected << "_ZN6Myunit3FooE";
    for (int i = 0; i < 110; ++i) {
        std::string type = "TRecordNumber" + std::to_string(i) + padding;
        params << "P" << i << ": " << type << "; ";
        types << type << " = record B: Byte; end; ";
        // Builds the expected name next to the source. For number 0 the type name has 13 + 1 + 80
        // = 94 characters, so its part of the link name is 100 characters long.
        expected << "NS_" << type.size() << type << "E";
    }
    params << "Again: TRecordNumber0" << padding << "; Mid: TRecordNumber80" << padding << "; Later: TRecordNumber104"
           << padding;
    // Record n is S followed by n in base 36. 80 is 2 * 36 + 8, hence "S28_"; 104 is 2 * 36 + 32,
    // and 32 is the digit W, hence "S2W_".
    expected << "S0_S28_S2W_";
    UnitRecord* unit =
        Fresh(UnitWith(kExampleDeclarations + (" " + types.str()), {"procedure Foo(" + params.str() + ");"}));
    ASSERT_NE(unit, nullptr);
    Symbol* foo = Find(unit, "Foo");
    std::string whole = Mangled(unit, foo);
    // Guards the test itself: with a shorter name, the growth it is meant to exercise might not
    // take place.
    ASSERT_GT(whole.size(), 8160u);
    EXPECT_EQ(whole, expected.str());
    char cut[kMangledNameMax + 1];
    // Filled with a visible character and no terminator, so the string comparison below holds only
    // if MangleName writes the final zero itself. The array has one byte more than the longest
    // name for it.
    std::memset(cut, 'x', sizeof cut);
    std::int32_t length = -1;
    // The zone's size is taken before and after the call; equal sizes show that the working
    // storage for a name of over 8160 characters was returned.
    std::int32_t before = HZSize(heapZone);
    MangleName(foo, foo->kind, unit, cut, &length, kMangleExportNames);
    EXPECT_EQ(length, kMangledNameMax);
    EXPECT_EQ(std::string(cut), whole.substr(0, kMangledNameMax));
    EXPECT_EQ(HZSize(heapZone), before);
    // A short name into the same buffer must be ended at its own length, 18, with the remains of
    // the long name behind it.
    MangleName(Find(unit, "TFoo"), kSymType, unit, cut, &length, kMangleExportNames);
    EXPECT_STREQ(cut, "_ZTRN6Myunit4TFooE");
    EXPECT_EQ(length, 18);
}

TEST_F(LinkNamesTest, TypesTheSourceCannotReachStopTheNameWithAnInternalError) {
    UnitRecord* unit = Fresh(UnitWith("", {"procedure Untyped(var X);", "procedure Open(const A: array of Integer);",
                                           "procedure Ranged(A: Integer);"}));
    ASSERT_NE(unit, nullptr);
    Symbol* untyped = Find(unit, "Untyped");
    Symbol* open = Find(unit, "Open");
    Symbol* ranged = Find(unit, "Ranged");
    // Turns the untyped var parameter into a value parameter, a combination that no heading can
    // declare.
    untyped->type->proc.params->kind = kSymValParam;
    // Unlinks the hidden parameter that follows the open array, leaving the pointer without its
    // upper bound.
    open->type->proc.params->next = open->type->proc.params->next->next;
    // A copy, because the Integer type record is shared with everything else that uses Integer. It
    // has to live until the last name is asked for, since the parameter points to it from here on.
    TypeRecord odd = *ranged->type->proc.params->type;
    odd.ord.rangeMask = 0x03;
    ranged->type->proc.params->type = &odd;
    EXPECT_EQ(NameOrError(unit, untyped), Fatal(kMaUntypedNotVar));
    EXPECT_EQ(NameOrError(unit, open), Fatal(kMaOpenArrayWithoutHigh));
    EXPECT_EQ(NameOrError(unit, ranged), Fatal(kMaIntegerRangeSet));
    // The parameter still points to odd, so this changes the same routine once more; it must come
    // after the range check above, which needs the integer form.
    odd.form = kFormCount;
    EXPECT_EQ(NameOrError(unit, ranged), Fatal(kMaTypeForm));
}

TEST_F(LinkNamesTest, HiddenFlagsAreLeftOutAndGenericsAreWrittenAsTemplates) {
    UnitRecord* unit =
        Fresh(UnitWith("type TBox<T> = class procedure Put(X: T); end;\n"
                       "  TFoo = class procedure G<T>(X: T); end;",
                       {"procedure Flagged(A: Integer);", "procedure Only;", "procedure Alias(A: Integer);"},
                       "procedure TBox<T>.Put(X: T); begin end;\n"
                       "procedure TFoo.G<T>(X: T); begin end;\n"));
    ASSERT_NE(unit, nullptr);
    // A hidden Boolean parameter (named with a '.') is no parameter in C++.
    Symbol* flagged = Find(unit, "Flagged");
    Symbol* only = Find(unit, "Only");
    // Flagged gets the hidden parameter in front of its declared one, Only gets it as its sole
    // parameter. Skipping it must leave "i" for the first and "v", an empty parameter list, for
    // the second.
    InUnit(unit, [&] {
        Symbol* flag = NewSymbol(kSymValParam, StdType(kStdBoolean), ".flag");
        flag->next = flagged->type->proc.params;
        flagged->type->proc.params = flag;
        only->type->proc.params = NewSymbol(kSymValParam, StdType(kStdBoolean), ".flag");
        return 0;
    });
    EXPECT_EQ(Mangled(unit, flagged), "_ZN6Myunit7FlaggedEi");
    EXPECT_EQ(Mangled(unit, only), "_ZN6Myunit4OnlyEv");

    // An instance of a generic dynamic-array alias is the System template of its structure.
    TypeRecord* generic = nullptr;
    // Alias is compiled with an Integer parameter, whose type is then exchanged for the instance,
    // so the name has to come from the new type.
    Find(unit, "Alias")->type->proc.params->type =
        GenericAliasInstance(unit, kFormDynArray, StdType(kStdInteger), &generic);
    EXPECT_EQ(Mangled(unit, "Alias"), "_ZN6Myunit5AliasEN6System12DynamicArrayIiEE");

    // Type parameters by position: of the generic type for its methods, of the method for a
    // generic method.
    EXPECT_EQ(Mangled(unit, "TBox`1.Put"), "_ZN6Myunit7TBox__13PutET_");
    EXPECT_EQ(Mangled(unit, "TFoo.G"), "_ZN6Myunit4TFoo1GET_");
    // An instance of the generic method: its arguments as a template's, its result type first.
    Symbol* decl = Find(unit, "TFoo.G");
    // The instance is put together by hand: its type comes from the declaration's with Integer for
    // T, its container is TFoo, and the link to the generic declaration ties it to G.
    Symbol* instance = InUnit(unit, [&] {
        TypeRecord* type = MakeInstantiatedProcType(decl->type, NewTypeList(StdType(kStdInteger)));
        Symbol* routine = NewSymbol(kSymForwardProc, type, "TFoo.G<System.Integer>");
        SetContainerType(routine, Find(unit, "TFoo")->type);
        SetOrgGenericMethod(routine, decl);
        return routine;
    });
    // After "1G", "IiE" holds the template argument Integer, the next "E" closes the nested name,
    // "v" is the result of a procedure and "i" is the parameter X, now an Integer.
    EXPECT_EQ(Mangled(unit, instance), "_ZN6Myunit4TFoo1GIiEEvi");
}

}  // namespace
