// Record types: sections and their visibility, nested constants and types, the members that
// anonymous and local records may not declare, the variant part's unsafe-type warning, ALIGN and
// [Align], fragments, const parameters passed by reference, and records too large to exist.

#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "declaration_types.h"
#include "diagnostics.h"
#include "members.h"
#include "name_hash.h"
#include "record_fixture.h"
#include "type_layout.h"
#include "record_services.h"
#include "record_types.h"
#include "scanner.h"
#include "section_services.h"
#include "symbol.h"
#include "symbol_table.h"
#include "type_records.h"
#include "type_sections.h"
#include "variable_sections.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr int kWarnUnsafeType = 46;

class RecordTypeTest : public RecordTest {
protected:
    // From a clean fixture again.
    // A record of the given size with a method taking a const parameter of type param.
    Symbol* ConstParamOfMethod(TypeRecord* owner, TypeRecord* param) {
        Symbol* m = Member(owner, kSymMethod, "Take");
        Symbol* p = NewSymbol(kSymValParam, param, "Value");
        m->type->proc.params = p;
        return p;
    }
};

TEST_F(RecordTypeTest, RecordsWrittenInPlace) {
    TypeRecord* t = Type("record A: Byte; B: Integer end");
    EXPECT_THAT(Errors(), IsEmpty());
    ASSERT_EQ(t->form, kFormRecord);
    EXPECT_EQ(t->size, 8);
    EXPECT_EQ(t->align & 0x0F, 2);
    ASSERT_NE(t->typeSym, nullptr);
    EXPECT_LE(static_cast<unsigned char>(t->typeSym->name[0]), '@');
    EXPECT_EQ(MemberOf(t, "B")->value, 4u);
    EXPECT_EQ(t->st.typeFlags & (kTypeIncomplete | kTypeOpen), 0);
}

TEST_F(RecordTypeTest, SectionsSetTheVisibilityOfTheFieldsAfterThem) {
    Section("R = record A: Byte; private B: Byte; strict private C: Byte; public D: Byte; var E: Byte; end;");
    EXPECT_THAT(Errors(), IsEmpty());
    TypeRecord* r = TypeOf("R");
    struct Case {
        const char* name;
        std::uint8_t visibility;
    } cases[] = {{"A", kVisPublic}, {"B", kVisPrivate}, {"C", kVisStrictPrivate}, {"D", kVisPublic}, {"E", kVisPublic}};
    for (const Case& c : cases) {
        Symbol* m = MemberOf(r, c.name);
        ASSERT_NE(m, nullptr) << c.name;
        EXPECT_EQ(m->memberFlags, c.visibility) << c.name;
    }
    EXPECT_EQ(r->size, 5);
}

TEST_F(RecordTypeTest, SectionWordsOnlyClassesKnow) {
    struct Case {
        const char* source;
        std::vector<std::string> errors;
    } cases[] = {
        {"R = record protected A: Byte; end;", {"E2184 PROTECTED section valid only in class types"}},
        {"R = record strict protected A: Byte; end;", {"E2184 PROTECTED section valid only in class types"}},
        {"R = record published A: Byte; end;", {"E2184 PUBLISHED section valid only in class types"}},
        {"R = record strict A: Byte; end;", {"E2375 PRIVATE or PROTECTED expected"}},
        {"R = record automated A: Byte; end;", {"E2169 Field definition not allowed after methods or properties"}},
        {"R = record procedure P; A: Byte; end;", {"E2169 Field definition not allowed after methods or properties"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SectionErrors(c.source), c.errors) << c.source;
    }
    // After each fault the field is still declared.
    Restart();
    Section(
        "R = record procedure P(X: Integer; Y: Byte); overload; inline; A: Byte; strict B: Byte;\n"
        "function F: Integer; static; Index: Integer; end;");
    for (const char* name : {"A", "B", "Index"}) EXPECT_NE(MemberOf(TypeOf("R"), name), nullptr) << name;
}

TEST_F(RecordTypeTest, NestedConstantsAndTypes) {
    Section("R = record const Size = 2; type TInner = Word; var X: TInner; Y: Byte; end; T = Byte;");
    EXPECT_THAT(Errors(), IsEmpty());
    TypeRecord* r = TypeOf("R");
    EXPECT_EQ(MemberOf(r, "Size")->value, 2u);
    ASSERT_NE(MemberOf(r, "TInner"), nullptr);
    EXPECT_EQ(MemberOf(r, "X")->type, TypeOf("Word"));
    EXPECT_EQ(MemberOf(r, "Y")->value, 2u);
    EXPECT_EQ(r->size, 4);
    EXPECT_EQ(TypeOf("T")->size, 1);
}

TEST_F(RecordTypeTest, FieldsUseTheRecordsOwnConstants) {
    Section("R = record const Count = 3; var Items: array[0..Count] of Byte; Tail: Word; end;");
    EXPECT_THAT(Errors(), IsEmpty());
    EXPECT_EQ(MemberOf(TypeOf("R"), "Tail")->value, 4u);
}

TEST_F(RecordTypeTest, TheParametersOfAGenericRecordAreVisibleInIt) {
    sectionServices.parseTypeParams = PlainTypeParams;
    Section("TPair<K, V> = record Key: K; Value: V; end; T = Byte;");
    EXPECT_THAT(Errors(), IsEmpty());
    TypeRecord* pair = TypeOf("TPair`2");
    ASSERT_NE(pair, nullptr);
    ASSERT_NE(pair->gen.typeParams, nullptr);
    EXPECT_EQ(MemberOf(pair, "Key")->type, pair->gen.typeParams->type);
    EXPECT_EQ(MemberOf(pair, "Value")->type, pair->gen.typeParams->next->type);
    // Outside the record the names are gone again.
    host.messages.clear();
    Section("U = record X: K; end;");
    EXPECT_THAT(Errors(), ElementsAre("E2003 Undeclared identifier: 'K'"));
}

TEST_F(RecordTypeTest, AnonymousAndLocalRecordsDeclareNoMembersOrNestedItems) {
    struct Case {
        const char* member;
        const char* error;
    } cases[] = {
        {"procedure P;", "E2433 Method declarations not allowed in anonymous record or local record type"},
        {"function F: Integer;", "E2433 Method declarations not allowed in anonymous record or local record type"},
        {"constructor Create(A: Integer);",
         "E2433 Method declarations not allowed in anonymous record or local record type"},
        {"property P: Integer read A;",
         "E2434 Property declarations not allowed in anonymous record or local record type"},
        {"class var V: Integer;",
         "E2435 Class member declarations not allowed in anonymous record or local record type"},
        {"type T = Byte;", "E2436 Type declarations not allowed in anonymous record or local record type"},
        {"const C = 1;", "E2437 Constant declarations not allowed in anonymous record or local record type"},
    };
    for (const Case& c : cases) {
        std::string body = std::string("record A: Integer; ") + c.member + " end";
        // Written in place.
        Restart();
        TypeRecord* t = Type(body);
        EXPECT_THAT(Errors(), ElementsAre(c.error)) << body;
        EXPECT_EQ(t->size, 4) << body;
        // Declared in a routine.
        Restart();
        EnterScope();
        symtabState.curScope->owner = DeclareRoutine("Work", false);
        Section("L = " + body + ";");
        EXPECT_THAT(Errors(), ElementsAre(c.error)) << body;
        ExitScope();
        // At unit level the same record is fine.
        EXPECT_THAT(SectionErrors("U = " + body + ";"), IsEmpty()) << body;
    }
    // Restricted items are still entered.
    Restart();
    EnterScope();
    symtabState.curScope->owner = DeclareRoutine("Work", false);
    Section("L = record const C = 3; A: Byte; end;");
    EXPECT_EQ(MemberOf(TypeOf("L"), "C")->value, 3u);
    ExitScope();
}

TEST_F(RecordTypeTest, ARecordInARoutinesVarSection) {
    EnterScope();
    symtabState.curScope->owner = DeclareRoutine("Work", false);
    EXPECT_EQ(Protected([&] {
                  Open("X: record type T = Byte; const C = 1; var A: Word; end; Y: Integer; begin");
                  VarSection(kSymVar);
              }),
              0);
    EXPECT_THAT(Errors(),
                ElementsAre("E2436 Type declarations not allowed in anonymous record or local record type",
                            "E2437 Constant declarations not allowed in anonymous record or local record type"));
    EXPECT_EQ(::token.code, tBegin);
    Symbol* x = Find("X");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->type->form, kFormRecord);
    EXPECT_NE(MemberOf(x->type, "A"), nullptr);
    EXPECT_EQ(Find("Y")->type, TypeOf("Integer"));
    ExitScope();
}

TEST_F(RecordTypeTest, VariantRecordsAreUnsafeTypes) {
    msgOptions.warnStates[kWarnUnsafeType] = 1;
    Section("R = record case Integer of 0: (A: Byte) end; S = record A: Byte; end;");
    EXPECT_THAT(Errors(), ElementsAre("W1046 Unsafe type 'R'"));
    host.messages.clear();
    Type("record case Integer of 0: (A: Byte) end");
    EXPECT_THAT(Errors(), ElementsAre("W1046 Unsafe type '<anonymous record>'"));
    host.messages.clear();
    msgOptions.warnStates[kWarnUnsafeType] = 0;
    Section("Q = record case Integer of 0: (A: Byte) end;");
    EXPECT_THAT(Errors(), IsEmpty());
}

TEST_F(RecordTypeTest, TheAlignDirective) {
    Section(
        "R = record A: Byte; end align 8; P = packed record A: Byte; end align 8;\n"
        "Q = record A: Word; end align 12; W = record A: Byte; B: Int64; end align 2;");
    EXPECT_THAT(Errors(),
                ElementsAre("E2573 Illegal value for the ALIGN directive (valid for one of 1, 2, 4, 8 or 16)"));
    EXPECT_EQ(TypeOf("R")->align & 0x0F, 3);
    EXPECT_EQ(TypeOf("R")->size, 8);
    EXPECT_EQ(TypeOf("P")->align & 0x0F, 0);
    EXPECT_EQ(TypeOf("P")->size, 1);
    EXPECT_EQ(TypeOf("Q")->align & 0x0F, 1);
    // ALIGN fixes the record's alignment whatever its fields.
    EXPECT_EQ(TypeOf("W")->align & 0x0F, 1);
    EXPECT_EQ(TypeOf("W")->size, 16);
}

// [Align(n)] on a record stands in as the value its name maps to.
std::int32_t RecordAlignAttribute(Symbol* sym) {
    std::string name = sym->name;
    return name == "RA" ? 16 : name == "RB" ? 32 : 0;
}

TEST_F(RecordTypeTest, AnAlignAttributeOnTheRecord) {
    typeLayoutServices.alignAttributeValue = RecordAlignAttribute;
    Section("RA = record A: Byte; end; RB = record A: Byte; end;");
    EXPECT_THAT(Errors(), IsEmpty());
    EXPECT_EQ(TypeOf("RA")->align & 0x0F, 4);
    EXPECT_EQ(TypeOf("RA")->size, 16);
    EXPECT_EQ(TypeOf("RB")->align & 0x0F, 5);
    EXPECT_EQ(TypeOf("RB")->size, 32);
}

TEST_F(RecordTypeTest, ARecordPast2GBIsReportedAndKeepsANonNegativeSize) {
    Section("R = record A: Word; B: array[0..$7FFFFFFC] of Byte; end;");
    EXPECT_THAT(Errors(), ElementsAre("E2100 Data type too large: exceeds 2 GB"));
    EXPECT_GE(TypeOf("R")->size, 0);
}

TEST_F(RecordTypeTest, LargeConstParametersOfTheRecordsOwnTypePassByReference) {
    struct Case {
        std::int32_t size;
        std::uint8_t kind;
    } cases[] = {{8, kSymValParam}, {9, kSymVarParam}, {16, kSymVarParam}};
    for (const Case& c : cases) {
        TypeRecord* r = Record("TSized");
        r->size = c.size;
        Symbol* own = ConstParamOfMethod(r, r);
        PatchConstRecordParameter(r, r);
        EXPECT_EQ(own->kind, c.kind) << c.size;
    }
    // Other records, assignable parameters and generic records are left alone.
    TypeRecord* r = Record("TBig");
    r->size = 32;
    TypeRecord* other = Record("TOther");
    other->size = 32;
    Symbol* foreign = ConstParamOfMethod(r, other);
    Symbol* assignable = ConstParamOfMethod(r, r);
    assignable->flags = 0x02;
    PatchConstRecordParameter(r, r);
    EXPECT_EQ(foreign->kind, kSymValParam);
    EXPECT_EQ(assignable->kind, kSymValParam);
    TypeRecord* generic = Record("TGeneric");
    generic->size = 32;
    generic->gen.typeParams = NewSymbol(kSymType, nullptr, "T");
    Symbol* unpatched = ConstParamOfMethod(generic, generic);
    PatchConstRecordParameter(generic, generic);
    EXPECT_EQ(unpatched->kind, kSymValParam);
}

TEST_F(RecordTypeTest, AFragmentContinuesItsRecord) {
    Section("R = record A: Integer; end;");
    Symbol* sym = Find("R");
    TypeRecord* first = sym->type;
    auto continueWith = [&](const std::string& text) {
        TypeRecord* t = nullptr;
        EXPECT_EQ(Protected([&] {
                      Open(text);
                      t = ParseRecordType(sym, nullptr, 0, 2, nullptr);
                  }),
                  0);
        return t;
    };
    // In place: the new fields follow the old ones.
    EXPECT_EQ(continueWith("B: Byte; end"), first);
    EXPECT_THAT(Errors(), IsEmpty());
    EXPECT_EQ(MemberOf(first, "B")->value, 4u);
    EXPECT_STREQ(first->st.members->name, "A");
    EXPECT_STREQ(first->st.members->next->name, "B");
    // Elsewhere: a record of its own, linked after the first, whose names may not repeat.
    recordServices.fragmentExtendsInPlace = [] { return 0; };
    TypeRecord* second = continueWith("C: Byte; A: Byte; end");
    EXPECT_THAT(Errors(), ElementsAre("E2004 Identifier redeclared: 'A'"));
    EXPECT_NE(second, first);
    EXPECT_EQ(first->st.nextFragment, second);
    EXPECT_NE(first->st.typeFlags & kTypeHasFragments, 0);
    EXPECT_NE(second->st.typeFlags & kTypeIsFragment, 0);
    EXPECT_EQ(sym->type, first);
    // Generic parameters must match the first declaration's.
    host.messages.clear();
    recordServices.fragmentExtendsInPlace = nullptr;
    Symbol* params = NewSymbol(kSymType, nullptr, "T");
    EXPECT_EQ(Protected([&] {
                  Open("D: Byte; end");
                  ParseRecordType(sym, nullptr, 0, 2, params);
              }),
              0);
    EXPECT_THAT(Errors(), ElementsAre("E2037 Declaration of 'R' differs from previous declaration"));
}

}  // namespace
