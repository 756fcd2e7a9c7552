// Properties read from source in classes and records, and into dispinterfaces built in code:
// specifiers and their refusals, accessors and their checks, field selectors, default values,
// default indexers, published properties and implements clauses.

#include <gmock/gmock.h>

#include <cstring>
#include <string>
#include <vector>

#include "accessor_type_clones.h"
#include "attributes.h"
#include "block_services.h"
#include "class_types.h"
#include "generic_constraints.h"
#include "generic_instances.h"
#include "managed_types.h"
#include "members.h"
#include "method_lists.h"
#include "method_resolution_clauses.h"
#include "options.h"
#include "property_declarations.h"
#include "property_descriptor.h"
#include "record_fixture.h"
#include "routine_directives.h"
#include "routine_flags.h"
#include "scanner.h"
#include "symbol.h"
#include "type_records.h"
#include "unit_symbols.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

class PropertyTest : public RecordTest {
protected:
    void SetUp() override {
        RecordTest::SetUp();
        methodListServices = {};
        classTypeServices = {};
        propertyServices = {};
        savedBlockServices = blockServices;
        InstallMethodLists();
        InstallMethodResolutionClauses();
        InstallClassTypeParsers();
        InstallPropertyDeclarations();
        Resume(sys);
        SizedRootClass();
        for (const char* name : {"IInterface", "IFoo"}) DeclareType(name, NewInterfaceType(nullptr));
        TypeRecord* hresult = NewOrdRecord();
        std::memcpy(hresult, StdType(kStdInteger), static_cast<std::size_t>(typeSizeOfForm[kFormInteger]));
        hresult->typeSym = nullptr;
        DeclareType("HRESULT", hresult);
        Declare(kSymConst, "True", StdType(kStdBoolean))->value = 1;
        Declare(kSymConst, "False", StdType(kStdBoolean))->value = 0;
        Resume(main);
        savedVarPropSetter = compOptions.varPropSetter;
    }
    void TearDown() override {
        compOptions.varPropSetter = savedVarPropSetter;
        methodListServices = {};
        classTypeServices = {};
        propertyServices = {};
        blockServices = savedBlockServices;
        RecordTest::TearDown();
    }
    PropDesc* Desc(const char* type, const char* property) { return PropDescOf(MemberOf(TypeOf(type), property)); }
    // Reads members from text into a type built in code; the token after them must be "end".
    void Members(TypeRecord* type, const std::string& text, std::uint8_t visibility = kVisPublic) {
        EXPECT_EQ(Protected([&] {
                      Open(text);
                      MethodList(type, visibility);
                      EXPECT_EQ(::token.code, tEnd) << text;
                  }),
                  0)
            << text;
    }

    BlockServices savedBlockServices{};
    std::uint8_t savedVarPropSetter = 0;
};

TEST_F(PropertyTest, SpecifierFaultsAreReported) {
    struct Case {
        const char* source;
        const char* message;
    } cases[] = {
        {"TA = class F: Integer; property P: Integer; end;", "E2128 READ or WRITE clause expected, but ';' found"},
        {"TA = class F: Integer; property P: Integer 5 read F; end;",
         "E2128 INDEX, READ or WRITE clause expected, but number found"},
        {"TA = class end; TB = class(TA) property Q; end;", "E2147 Property 'Q' does not exist in base class"},
        {"TA = class Q: Integer; end; TB = class(TA) property Q; end;",
         "E2174 'Q' not previously declared as a PROPERTY"},
        {"TA = class F: Integer; Q: Integer; end; TB = class(TA) property Q: Integer read F; end;",
         "1009 Redeclaration of 'Q' hides a member in the base class"},
        {"TA = class function G: Integer; property P: Integer index 3 read G; end;", "E2008 Incompatible types"},
        {"TA = class function G: string; property P: Integer read G; end;", "E2008 Incompatible types"},
        {"TA = class procedure S(V: Integer; W: Integer); property P: Integer write S; end;",
         "E2008 Incompatible types"},
        {"TA = class function G(I: Integer): Integer; property P[S: string]: Integer read G; end;",
         "E2008 Incompatible types"},
        {"TA = class F: Integer; property P[I: Integer]: Integer read F; end;", "E2008 Incompatible types"},
        {"TA = class F: string; property P: Integer read F; end;", "Incompatible types"},
        {"TA = class F: Integer; property P: Integer read Nothing; end;", "E2168 Field or method identifier expected"},
        {"TA = class F: Integer; procedure S(var V: Integer); property P: Integer read F write S; end;",
         "E2282 Property setters cannot take var parameters"},
        {"TA = class F: Double; property P: Double read F default 5; end;",
         "E2146 Default values must be of ordinal, pointer or small set type"},
        {"TA = class F: Integer; property P: Integer read F dispid 3; end;",
         "E2183 Dispid clause only allowed in OLE automation section"},
        {"TA = class F: Integer; class property P: Integer read F; end;",
         "E2355 Class property accessor must be a class field or class static method"},
        {"TA = class class var F: Integer; property P: Integer read F; end;",
         "E2356 Property accessor must be an instance field or method"},
        {"TA = class procedure M; dynamic; function G: Integer; dynamic; property P: Integer read G; end;",
         "E2148 Dynamic method or message handler not allowed here"},
        {"TA = class function G(I: Integer): Integer; overload; function G(I: Integer; J: Integer): Integer; "
         "overload; property P: Integer index 1 read G; end;",
         "E2271 Property getters and setters cannot be overloaded"},
        {"TA = class F: Integer; property P: Integer read F; default; end;",
         "E2132 Default property must be an array property"},
        {"TA = class function G(I: Integer): Integer; function H(I: Integer): Integer; "
         "property P[I: Integer]: Integer read G; default; property Q[I: Integer]: Integer read H; default; end;",
         "E2131 Class already has a default property"},
        {"TR = record F: Integer; B: Boolean; property P: Integer read F stored B; end;",
         "E2463 'stored' directive not allowed in record type"},
        {"TR = record F: Integer; property P: Integer read F nodefault; end;",
         "E2463 'nodefault' directive not allowed in record type"},
        {"TR = record X: Integer; end; TA = class class var C: TR; class property P: Integer read C.X; end;",
         "E2459 Class property accessor must not have field selector"},
        {"TA = class function G(I: Integer): Integer; automated property P: Integer index 1 read G; end;",
         "E2182 'index' clause not allowed in OLE automation section"},
        {"TA = class F: Integer; property P: Integer index 1 read F implements IFoo; end;",
         "E2260 Implements clause not allowed together with index clause"},
        {"TA = class(TObject, IFoo) F: IFoo; property P: IFoo read F implements IFoo; "
         "property Q: IFoo read F implements IFoo; end;",
         "E2257 Duplicate implements clause for interface 'IFoo'"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> errors = SectionErrors(c.source);
        // The automated section's own deprecation warning is the class parser's.
        std::erase_if(errors, [](const std::string& e) { return e.starts_with("W1000"); });
        EXPECT_THAT(errors, ElementsAre(HasSubstr(c.message))) << c.source;
    }
}

TEST_F(PropertyTest, AccessorsFillTheirPlaces) {
    Section(
        "TA = class F: Integer; function GetP(Index: Integer): Integer; procedure SetP(Index: Integer; V: Integer);\n"
        "  property P: Integer index 3 read GetP write SetP;\n"
        "  property Q: Integer read F write F nodefault;\n"
        "  property S: string read GetS;\n"
        "  function GetS: string; end;");
    // GetS is declared after S: accessors are looked up where they stand.
    EXPECT_THAT(Errors(), ElementsAre(HasSubstr("E2168")));
    TypeRecord* a = TypeOf("TA");
    PropDesc* p = Desc("TA", "P");
    EXPECT_EQ(p->index, 3);
    EXPECT_EQ(p->accessors[kPropRead], MemberOf(a, "GetP"));
    EXPECT_EQ(p->accessors[kPropWrite], MemberOf(a, "SetP"));
    EXPECT_EQ(p->declaringType, a);
    EXPECT_EQ(p->defaultValue, kPropNone);
    PropDesc* q = Desc("TA", "Q");
    EXPECT_EQ(q->index, kPropNone);
    EXPECT_EQ(q->accessors[kPropRead], MemberOf(a, "F"));
    // Strings take the implicit default 0.
    EXPECT_EQ(Desc("TA", "S")->defaultValue, 0);
    EXPECT_EQ(MemberOf(a, "P")->type, MemberOf(a, "F")->type);
}

TEST_F(PropertyTest, DefaultValues) {
    struct Case {
        const char* declaration;
        std::int32_t value;
    } cases[] = {
        {"F: Integer; property P: Integer read F default 5;", 5},
        {"F: Integer; property P: Integer read F default -7;", -7},
        {"F: Integer; property P: Integer read F;", kPropNone},
        {"F: Boolean; property P: Boolean read F default True;", 1},
        {"F: Int64; property P: Int64 read F default 100;", 100},
        {"F: Int64; property P: Int64 read F default 4000000000;", 0},
        {"F: Double; property P: Double read F;", 0},
    };
    for (const Case& c : cases) {
        SectionErrors(std::string("TA = class ") + c.declaration + " end;");
        EXPECT_EQ(Desc("TA", "P")->defaultValue, c.value) << c.declaration;
    }
    EXPECT_THAT(SectionErrors("TA = class F: Int64; property P: Int64 read F default 4000000000; end;"),
                ElementsAre(HasSubstr("E2146")));
    // Small sets give their bits; larger ones cannot be defaults.
    for (const Case& c : {Case{"S = set of 0..7; TA = class F: S; property P: S read F default [1, 3];", 0x0A},
                          {"S = set of 0..15; TA = class F: S; property P: S read F default [0, 15];", 0x8001},
                          {"S = set of 0..15; TA = class F: S; property P: S read F default [];", 0}}) {
        EXPECT_THAT(SectionErrors(std::string(c.declaration) + " end;"), IsEmpty()) << c.declaration;
        EXPECT_EQ(Desc("TA", "P")->defaultValue, c.value) << c.declaration;
    }
    EXPECT_THAT(SectionErrors("S = set of Byte; TA = class F: S; property P: S read F default [1]; end;"),
                ElementsAre(HasSubstr("E2146")));
}

TEST_F(PropertyTest, VarSettersAreAcceptedUnderTheSwitchAndConstOnesAlways) {
    const char* source =
        "TA = class F: Integer; procedure S(var V: Integer); procedure C(const V: Integer);\n"
        "  property P: Integer read F write S; property Q: Integer read F write C; end;";
    EXPECT_THAT(SectionErrors(source), ElementsAre(HasSubstr("E2282")));
    Restart();
    compOptions.varPropSetter = 1;
    Section(source);
    EXPECT_THAT(Errors(), IsEmpty());
}

TEST_F(PropertyTest, FieldSelectorsMakeASyntheticFieldAtTheSummedOffset) {
    Section(
        "TR = record X: Integer; Size: array[1..4] of Integer; end;\n"
        "TA = class FData: TR; property P: Integer read FData.Size[3]; end;");
    ASSERT_THAT(Errors(), IsEmpty());
    TypeRecord* a = TypeOf("TA");
    Symbol* prop = MemberOf(a, "P");
    Symbol* field = PropDescOf(prop)->accessors[kPropRead];
    ASSERT_NE(field, nullptr);
    EXPECT_STREQ(field->name, "");
    EXPECT_EQ(field->kind, kSymField);
    EXPECT_EQ(static_cast<std::int64_t>(field->value), Offset("TA", "FData") + 4 + 2 * 4);
    EXPECT_EQ(GetContainerType(field), a);
    ASSERT_NE(GetFieldSelectorList(field), nullptr);
    // Declared just before the property, with the property's former member number.
    EXPECT_EQ(field->next, prop);
    EXPECT_EQ(field->memberNo + 1, prop->memberNo);

    struct Case {
        const char* accessor;
        const char* message;
    } faults[] = {
        {"FData.Nope", "E2003 Undeclared identifier: 'Nope'"},
        {"FData.X.Y", "E2467 Record or object type required"},
        {"FData.X[1]", "E2016 Array type required"},
    };
    for (const Case& c : faults)
        EXPECT_THAT(SectionErrors(std::string("TR = record X: Integer; end; TA = class FData: TR; property P: Integer "
                                              "read ") +
                                  c.accessor + "; end;"),
                    ElementsAre(HasSubstr(c.message)))
            << c.accessor;
}

TEST_F(PropertyTest, OverloadedDefaultIndexers) {
    Section(
        "TA = class function G(I: Integer): string; function H(S: string): string;\n"
        "  property Items[I: Integer]: string read G; default;\n"
        "  property Items[S: string]: string read H; default; end;");
    EXPECT_THAT(Errors(), IsEmpty());
    TypeRecord* a = TypeOf("TA");
    Symbol* head = a->st.defaultProp;
    ASSERT_NE(head, nullptr);
    EXPECT_STREQ(head->name, "Items");
    EXPECT_TRUE(head->flags & kPropFlagDefaultIndexer);
    Symbol* second = head->type->proc.nextOverload;
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(second->name, "Items");
    EXPECT_NE(second, head);
}

TEST_F(PropertyTest, PublishedProperties) {
    Section(
        "{$M+} TA = class public F: Integer; FP: Pointer; R: Real48; function G: Integer; stdcall;\n"
        "published property P: Pointer read FP; property Q: Integer read F; property S: Integer read G;\n"
        "  property T: Real48 read R; end;");
    EXPECT_THAT(Errors(), ElementsAre("E2188 Published property 'P' cannot be of type POINTER",
                                      "E2270 Published property getters and setters must have REGISTER calling "
                                      "convention",
                                      "E2186 Published Real property 'T' must be Single, Real, Double or Extended"));
    TypeRecord* a = TypeOf("TA");
    EXPECT_EQ(MemberOf(a, "P")->memberFlags & 0x0F, kVisPublic);
    EXPECT_EQ(MemberOf(a, "Q")->memberFlags & 0x0F, kVisPublished);
}

TEST_F(PropertyTest, RedeclarationsTakeOverTheInheritedProperty) {
    Section(
        "TA = class F: Integer; protected property P: Integer read F write F default 4; end;\n"
        "TB = class(TA) public property P; end;");
    EXPECT_THAT(Errors(), IsEmpty());
    Symbol* p = MemberOf(TypeOf("TB"), "P");
    EXPECT_EQ(p->type, nullptr);
    PropDesc* d = PropDescOf(p);
    EXPECT_EQ(d->accessors[kPropRead], MemberOf(TypeOf("TA"), "F"));
    EXPECT_EQ(d->defaultValue, 4);
    EXPECT_EQ(p->memberFlags & 0x0F, kVisPublic);
}

TEST_F(PropertyTest, DispinterfacePropertiesTakeAccessKindsAndDispatchIds) {
    TypeRecord* disp = NewInterfaceType(nullptr);
    disp->st.intf.intfFlags |= kIntfDispinterface;
    DeclareType("IDisp", disp);
    static std::int32_t counter;
    counter = 10;
    propertyServices.nextDispId = [] { return ++counter; };
    Members(disp, "property A: Integer; property B: Integer readonly dispid 3; property C: Integer writeonly; end",
            kVisAutomated);
    EXPECT_THAT(Errors(), IsEmpty());
    Symbol* a = MemberOf(disp, "A");
    EXPECT_EQ(a->slot, kDispReadWrite);
    EXPECT_EQ(a->value, 11u);
    EXPECT_EQ(MemberOf(disp, "B")->slot, kDispReadOnly);
    EXPECT_EQ(MemberOf(disp, "B")->value, 3u);
    EXPECT_EQ(MemberOf(disp, "C")->slot, kDispWriteOnly);
    EXPECT_EQ(MemberOf(disp, "C")->value, 12u);

    Members(disp, "property D: Integer read X; property E: Integer index 1; end", kVisAutomated);
    EXPECT_THAT(Errors(), ElementsAre("E2231 'read' directive not allowed in dispinterface type",
                                      "E2231 'index' directive not allowed in dispinterface type"));
}

TEST_F(PropertyTest, InterfacePropertiesRefuseClassOnlySpecifiers) {
    TypeRecord* intf = NewInterfaceType(nullptr);
    DeclareType("IThing", intf);
    Members(intf,
            "function G: Integer; function B: Boolean; property P: Integer read G stored B; property Q: Integer index "
            "1 read G; end");
    EXPECT_THAT(Errors(),
                ElementsAre("E2207 'stored' clause not allowed in interface type",
                            "E2207 'index' clause not allowed in interface type", "E2008 Incompatible types"));
}

TEST_F(PropertyTest, AutomatedPropertiesGoToAutomation) {
    static std::vector<std::int32_t> ids;
    ids.clear();
    Restart();
    propertyServices.autoProperty = [](TypeRecord*, Symbol*, std::int32_t id) { ids.push_back(id); };
    propertyServices.nextDispId = [] { return 20; };
    Section(
        "TB = class function G: Integer; property R: Integer read G; end;\n"
        "TA = class(TB) automated property P: Integer read G dispid 4; property Q: Integer read G; property R; end;");
    EXPECT_THAT(Errors(), ::testing::Contains("E2181 Redeclaration of property not allowed in OLE automation section"));
    EXPECT_THAT(ids, ElementsAre(4, 20));
}

}  // namespace

namespace {

TEST_F(PropertyTest, IntegerAndHResultInterchange) {
    const char* source = "TA = class F: HRESULT; property P: Integer read F; end;";
    EXPECT_THAT(SectionErrors(source), ElementsAre(HasSubstr("1008 Integer and HRESULT interchanged")));
    Restart();
    std::uint8_t saved = compOptions.objOutput;
    compOptions.objOutput = 0x0A;
    Section(source);
    compOptions.objOutput = saved;
    EXPECT_THAT(Errors(), ElementsAre("E1008 Integer and HRESULT interchanged"));
}

TEST_F(PropertyTest, PrivateAccessorsOfAncestorsAreWarnedInTheInterface) {
    int saved = compilingInterfaceSection;
    compilingInterfaceSection = 1;
    std::vector<std::string> errors = SectionErrors(
        "TA = class private F: Integer; end;\n"
        "TB = class(TA) property P: Integer read F; end;");
    compilingInterfaceSection = saved;
    EXPECT_THAT(errors, ElementsAre(HasSubstr("1045 Property declaration references ancestor private 'TA.F'")));
}

TEST_F(PropertyTest, StoredTakesMembersOrConstantBooleans) {
    Section(
        "TA = class F: Integer; B: Boolean;\n"
        "  property P: Integer read F stored False; property Q: Integer read F stored B; end;");
    EXPECT_THAT(Errors(), IsEmpty());
    EXPECT_STREQ(Desc("TA", "P")->accessors[kPropStored]->name, "False");
    EXPECT_EQ(Desc("TA", "Q")->accessors[kPropStored], MemberOf(TypeOf("TA"), "B"));
}

TEST_F(PropertyTest, AccessorsOfOtherUnitsAreCopiedAsSyntheticMembers) {
    Resume(sys);
    TypeRecord* base = Class("TSysBase", TypeOf("TObject"));
    Symbol* field = Member(base, kSymField, "FCount");
    field->type = StdType(kStdInteger);
    field->value = 8;
    Resume(main);
    Section("TA = class(TSysBase) property Count: Integer read FCount; end;");
    EXPECT_THAT(Errors(), IsEmpty());
    TypeRecord* a = TypeOf("TA");
    Symbol* copy = Desc("TA", "Count")->accessors[kPropRead];
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, field);
    EXPECT_STREQ(copy->name, "");
    EXPECT_EQ(copy->kind, kSymField);
    EXPECT_EQ(GetContainerType(copy), a);
    ASSERT_NE(GetFieldSelectorList(copy), nullptr);
    EXPECT_STREQ(GetFieldSelectorList(copy)->name, "FCount");
    EXPECT_EQ(copy->next, MemberOf(a, "Count"));
}

TEST_F(PropertyTest, AccessorsOfAGenericAncestorAreCopiedWithItsArgumentsInPlace) {
    InstallTypeParameterLists();
    propertyServices.cloneAccessorType = CloneAccessorType;
    Resume(sys);
    // Virtual: the lookup leaves a static method as the callable entry of this unit.
    Section(
        "TBox<T> = class function Get: T; virtual; procedure Put(const V: T); virtual; function Plain: Integer; "
        "virtual; end;");
    EXPECT_THAT(Errors(), IsEmpty());
    TypeRecord* box = TypeOf("TBox`1");
    ASSERT_NE(box, nullptr);
    Resume(main);
    // TA = class(TBox<Integer>) and TB<U> = class(TBox<U>), each with property Value read Get
    // write Put and property Count read Plain: the accessors belong to System's TBox.
    // The unit's own standard types are taken as they are, without an import.
    TypeRecord* a = Class("TA", MakeGenericInstTypeImported(box, NewTypeList(StdType(kStdInteger)), 0));
    TypeRecord* b = Class("TB`1");
    Symbol* u = NewSymbol(kSymType, nullptr, "U");
    u->type = NewGenericParamType(u, b, nullptr);
    b->gen.typeParams = u;
    b->st.ancestor = MakeGenericInstType(box, NewTypeList(u->type), 0);
    auto finalize = [&](TypeRecord* type, const char* accessor, int place) {
        Symbol* property = Member(type, kSymProperty, "Value");
        PropDesc* desc = NewPropDesc(type);
        Symbol* method = MemberOf(box, accessor);
        desc->accessors[place] = method;
        EXPECT_EQ(Protected([&] { FinalizePropSlots(type, property, desc, nullptr, false); }), 0) << accessor;
        Symbol* copy = desc->accessors[place];
        EXPECT_NE(copy, method) << accessor;
        EXPECT_STREQ(copy->name, "") << accessor;
        EXPECT_EQ(GetContainerType(copy), type) << accessor;
        EXPECT_TRUE(copy->type->proc.routineFlags & kProcFlagGenerated) << accessor;
        return copy->type;
    };
    EXPECT_EQ(finalize(a, "Get", kPropRead)->proc.resultType, StdType(kStdInteger));
    Symbol* value = finalize(a, "Put", kPropWrite)->proc.params;
    while (value && std::strcmp(value->name, "V") != 0) value = value->next;
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->type, StdType(kStdInteger));
    // Types without the parameter stay the same types, as this unit sees them through its import
    // of their symbols.
    TypeRecord* plain = MemberOf(box, "Plain")->type->proc.resultType;
    ASSERT_NE(ImportTypeSymbol(plain), nullptr);
    EXPECT_EQ(finalize(a, "Plain", kPropRead)->proc.resultType, ImportTypeSymbol(plain)->type);
    // A generic descendant gets its own parameter in place of the ancestor's.
    EXPECT_EQ(finalize(b, "Get", kPropRead)->proc.resultType, u->type);
    // The generic methods keep their parameter.
    EXPECT_EQ(MemberOf(box, "Get")->type->proc.resultType, box->gen.typeParams->type);
    EXPECT_THAT(Errors(), IsEmpty());
}

TEST_F(PropertyTest, PublishedPropertiesAreNumberedInDeclarationOrder) {
    Section(
        "TA = class F: TA; published property P: TA read F; property Q: TA read F; public property R: TA read F; "
        "end;\n"
        "TB = class(TA) published property P; end;");
    EXPECT_THAT(Errors(), ElementsAre(HasSubstr("1055 PUBLISHED caused RTTI")));
    TypeRecord* a = TypeOf("TA");
    EXPECT_EQ(MemberOf(a, "P")->slot, 0);
    EXPECT_EQ(MemberOf(a, "Q")->slot, 1);
    EXPECT_EQ(MemberOf(a, "R")->slot, -1);
    TypeRecord* b = TypeOf("TB");
    // A redeclaration keeps the inherited number.
    EXPECT_EQ(MemberOf(b, "P")->slot, 0);
}

}  // namespace
