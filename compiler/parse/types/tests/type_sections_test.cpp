// Type sections: names and their types, forward references and forward declarations completed
// when the section ends, distinct type copies, nested type names, and the stand-in parsers of
// classes, records, interfaces and helpers called with the declared symbol.

#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "attributes.h"
#include "declaration_fixture.h"
#include "declaration_types.h"
#include "directive_words.h"
#include "managed_types.h"
#include "members.h"
#include "name_hash.h"
#include "parse_fixture.h"
#include "scanner.h"
#include "scanner_state.h"
#include "section_services.h"
#include "source_reader.h"
#include "symbol_lookup.h"
#include "symbol_table.h"
#include "type_records.h"
#include "constant_sections.h"
#include "type_sections.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// Parses short type sections and checks the symbols and types they declare, the errors with their
// lines, and the token at which parsing stopped. TypeSection reaches the parsers of structured
// types and other services through sectionServices, where tests install stubs that log their calls
// in file-level vectors. SetUp resets the services and two of those logs; a test that uses another
// log or stub variable sets it itself. The Section helper then parses the text, and the results
// are looked up by name, with qualified names for nested types.
struct ParserCall {
    std::string what;
    std::string name;
    // Holds the form passed to the class and helper stubs, and kFormRecord for records. For
    // interfaces it is the disp argument instead, 1 for a dispinterface.
    int form;
    // Interfaces and helpers log 0 here because their parsers get no such argument.
    int fragmentState;
};
std::vector<ParserCall> calls;
std::vector<std::string> typeInfo;

// Stops at the first "end" and takes it, which leaves the token after it current, normally the
// ";". A body given to the stubs must therefore hold no inner "end". At the end of the file
// nothing more is taken.
void SkipToEnd() {
    while (::token.code != tEnd && ::token.code != tEndOfFile) Scan();
    if (::token.code == tEnd) Scan();
}

// The alignment code StubObject gives to classes. SetUp does not reset it, so a test that changes
// it must put 0 back.
std::uint8_t instanceAlignCode = 0;

// A class or object body stands in as "... end"; a forward class is left incomplete at ";".
TypeRecord* StubObject(Symbol* sym, Symbol*, std::uint8_t form, int fragmentState, Symbol*) {
    calls.push_back({"object", sym->name, form, fragmentState});
    // A symbol that already has a type is a forward declaration being completed. Keeping that type
    // means that references made to it in the meantime reach the completed class.
    TypeRecord* t = sym->type;
    if (!t) {
        t = form == kFormClass ? NewInstanceType(sym) : NewObjectType(sym);
        sym->type = t;
    }
    // The ";" stays current for the caller. The flag set here is cleared when the stub is called
    // again with the body.
    if (::token.code == tSemicolon) {
        t->st.typeFlags |= kTypeIncomplete;
        return t;
    }
    t->st.typeFlags &= static_cast<std::uint16_t>(~kTypeIncomplete);
    // An instance of 5 bytes, whose alignment the test chooses.
    if (form == kFormClass) {
        t->st.cls.instanceSize = 5;
        // The code goes into the upper four bits and the lower four are kept: an align of 0x03
        // with code 4 becomes 0x43.
        t->align = static_cast<std::uint8_t>((t->align & 0x0F) | (instanceAlignCode << 4));
    }
    SkipToEnd();
    return t;
}

TypeRecord* StubRecord(Symbol* sym, Symbol*, int, int fragmentState, Symbol*) {
    calls.push_back({"record", sym->name, kFormRecord, fragmentState});
    // Makes a new record on every call, whereas the class and interface stubs reuse the symbol's
    // type so that a forward declaration can be completed.
    TypeRecord* t = NewRecordType(sym);
    sym->type = t;
    SkipToEnd();
    return t;
}

TypeRecord* StubInterface(Symbol* sym, Symbol*, int disp, Symbol*) {
    calls.push_back({"interface", sym->name, disp, 0});
    TypeRecord* t = sym->type ? sym->type : NewInterfaceType(sym);
    // Set on the forward call as well as on the completing one, so the type is known as a
    // dispinterface before its body has been read.
    if (disp) t->st.intf.intfFlags |= kIntfDispinterface;
    sym->type = t;
    if (::token.code == tSemicolon) {
        t->st.typeFlags |= kTypeIncomplete;
        return t;
    }
    t->st.typeFlags &= static_cast<std::uint16_t>(~kTypeIncomplete);
    SkipToEnd();
    return t;
}

// The form tells the two kinds of helper apart: kFormClass for a class helper, kFormRecord for a
// record helper.
TypeRecord* StubHelper(Symbol* sym, Symbol*, std::uint8_t form, Symbol*) {
    calls.push_back({"helper", sym->name, form, 0});
    TypeRecord* t = NewHelperType(sym);
    sym->type = t;
    SkipToEnd();
    return t;
}

// Logs the names in call order, so a test checks which types get type information and in what
// sequence.
void RecordTypeInfo(Symbol* sym) { typeInfo.push_back(sym->name); }

class TypeSectionTest : public DeclarationTest {
protected:
    void SetUp() override {
        DeclarationTest::SetUp();
        InitDecl();
        // TObject and IInterface go into the system scope, and main is resumed afterwards so that
        // the declarations under test land in the unit. TObject has to exist because unresolved
        // class references fall back on it.
        Resume(sys);
        Class("TObject");
        DeclareType("IInterface", NewInterfaceType(nullptr));
        Resume(main);
        calls.clear();
        typeInfo.clear();
        sectionServices = {};
        // Must follow the reset, which would wipe it. For the same reason a test calls
        // InstallParsers in its own body.
        sectionServices.genTypeInfo = RecordTypeInfo;
    }
    void TearDown() override {
        // Removes the stubs before the base fixture is taken down, so none is left installed for
        // another test.
        sectionServices = {};
        DeclarationTest::TearDown();
    }
    void InstallParsers() {
        sectionServices.objectType = StubObject;
        sectionServices.recordType = StubRecord;
        sectionServices.interfaceType = StubInterface;
        sectionServices.helperType = StubHelper;
    }
    // The text starts with the first declared name, without the word "type", because TypeSection
    // expects that name as the current token. Protected has to return 0: errors in the text may be
    // reported, but they must not break off the parse.
    void Section(const std::string& text, TypeRecord* enclosing = nullptr, std::uint8_t visibility = kVisPublic) {
        EXPECT_EQ(Protected([&] {
                      Open(text);
                      TypeSection(enclosing, visibility);
                  }),
                  0)
            << text;
        // The state has to be back at 0 after faulty sections too, or the next section would start
        // as if one were still open.
        EXPECT_EQ(symtabState.typeSectionState, 0) << text;
    }
    Symbol* Find(const char* name) { return TrySymLookupEx(HashName(name), name, nullptr); }
    // A missing name counts as a failure and gives null. A symbol that is declared without a type
    // gives null with no failure.
    TypeRecord* TypeOf(const char* name) {
        Symbol* s = Find(name);
        EXPECT_NE(s, nullptr) << name;
        return s ? s->type : nullptr;
    }
    // Error texts with the line each was reported at.
    std::vector<std::string> ErrorsWithLines() const {
        std::vector<std::string> out;
        // Gives texts such as "2: E2021 Class type required".
        for (const HostMessage& m : host.messages) out.push_back(std::to_string(m.line) + ": " + m.text);
        return out;
    }
};

TEST_F(TypeSectionTest, DeclarationsGetTheirTypesAndAliasesShareTheNamedType) {
    Section(
        "TInt = Integer; TBytes = array[0..3] of Byte; TSmall = set of 0..7;\n"
        "TColor = (Red, Green); PInt = ^Integer; TText = string; TCount = 1..10; begin");
    EXPECT_THAT(Errors(), IsEmpty());
    EXPECT_EQ(::token.code, tBegin);
    TypeRecord* integer = TypeOf("Integer");
    EXPECT_EQ(TypeOf("TInt"), integer);
    EXPECT_EQ(TypeOf("TBytes")->form, kFormArray);
    EXPECT_EQ(TypeOf("TBytes")->typeSym, Find("TBytes"));
    EXPECT_EQ(TypeOf("TSmall")->form, kFormSet);
    EXPECT_EQ(TypeOf("TColor")->form, kFormEnum);
    EXPECT_EQ(Find("Green")->kind, kSymConst);
    EXPECT_EQ(TypeOf("PInt")->ptr.baseType, integer);
    EXPECT_EQ(TypeOf("TCount")->ord.high, 10);
    // Only the types made here carry type information of their own; the alias shares Integer's.
    EXPECT_THAT(typeInfo, ElementsAre("TBytes", "TSmall", "TColor", "PInt", "TCount"));
    // An alias adds a name but leaves the type's own symbol alone, so Integer does not become
    // known as TInt.
    EXPECT_NE(integer->typeSym, Find("TInt"));
    // The type symbols join the unit's declaration list when the section ends.
    int linked = 0;
    for (Symbol* s = symtabState.unitScope->symList; s; s = s->next)
        if (s->kind == kSymType) ++linked;
    // The seven are TInt, TBytes, TSmall, TColor, PInt, TText and TCount. Red and Green are
    // constants and do not count.
    EXPECT_EQ(linked, 7);
}

TEST_F(TypeSectionTest, PointersToTypesDeclaredLaterResolveWhenTheSectionEnds) {
    TypeRecord* generic = NewRecordType(nullptr);
    generic->gen.typeParams = NewSymbol(kSymType, nullptr, "T");
    generic->gen.typeParams->type = NewGenericParamType(generic->gen.typeParams, generic, nullptr);
    // The name of a generic type ends in a backquote and its number of parameters, which is how
    // TBox<Byte>, with one argument, finds this record.
    DeclareType("TBox`1", generic);
    Section("PNode = ^TNode;\nPSelf = ^PSelf;\nPNext = ^TNext;\nTNode = Int64; PBox = ^TBox<Byte>;");
    // The instance is instantiated when the section ends: the pointer reaches the concrete record.
    EXPECT_EQ(TypeOf("PBox")->ptr.baseType->form, kFormRecord);
    EXPECT_THAT(ErrorsWithLines(), ElementsAre("2: E2086 Type 'PSelf' is not yet completely defined",
                                               "3: E2005 'TNext' is not a type identifier"));
    EXPECT_EQ(TypeOf("PNode")->ptr.baseType, TypeOf("TNode"));
    host.messages.clear();
    // Declared in a later section: too late.
    Section("TNext = Byte;");
    EXPECT_THAT(Errors(), IsEmpty());
    EXPECT_NE(TypeOf("PNext")->ptr.baseType, TypeOf("TNext"));
}

TEST_F(TypeSectionTest, ClassReferencesNeedAClass) {
    InstallParsers();
    Record("TRec");
    Section(
        "TMeta = class of TLater;\nTBad = class of TPlain;\nTOwn = class of TObject;\nTRecRef = class of TRec;\n"
        "TLater = class end;\nTPlain = Integer;");
    EXPECT_THAT(ErrorsWithLines(), ElementsAre("4: E2021 Class type required", "2: E2021 Class type required"));
    EXPECT_EQ(TypeOf("TMeta")->form, kFormClassRef);
    EXPECT_EQ(TypeOf("TMeta")->ref.classType, TypeOf("TLater"));
    EXPECT_EQ(TypeOf("TOwn")->ref.classType, TypeOf("TObject"));
    // Until resolved (and when it cannot be), the reference stands for TObject.
    EXPECT_EQ(TypeOf("TBad")->ref.classType, TypeOf("TObject"));
}

TEST_F(TypeSectionTest, TypeOfReferences) {
    Section(
        "TMeta = class of TObject;\nTKind = type of TObject;\nTBad = type of TMeta;\nTAny = type of interface;\n"
        "TLate = type of TLater;\nTLateBad = type of TLaterMeta;\nTLater = Integer;\nTLaterMeta = class of TObject;");
    EXPECT_THAT(ErrorsWithLines(), ElementsAre("3: E2110 Type expected", "6: E2110 Type expected"));
    EXPECT_EQ(TypeOf("TKind")->ref.word & kClassRefTypeOf, kClassRefTypeOf);
    EXPECT_EQ(TypeOf("TKind")->ref.classType, TypeOf("TObject"));
    // "type of interface" names no type, so a second flag records it and the reference is given an
    // interface type to stand on.
    EXPECT_EQ(TypeOf("TAny")->ref.word, kClassRefTypeOf | kClassRefTypeOfInterface);
    EXPECT_EQ(TypeOf("TAny")->ref.classType->form, kFormInterface);
    // Unlike "class of", "type of" accepts a type that is not a class, here Integer reached
    // through TLater.
    EXPECT_EQ(TypeOf("TLate")->ref.classType, TypeOf("Integer"));
}

TEST_F(TypeSectionTest, ForwardDeclarationsAreCompletedOrReportedAtTheirLine) {
    // Without a class parser the forward declaration is still made.
    Section("TNever = class;\nINever = interface;\nTOther = Integer;");
    EXPECT_THAT(ErrorsWithLines(), ElementsAre("1: E2086 Type 'TNever' is not yet completely defined",
                                               "2: E2086 Type 'INever' is not yet completely defined"));
    EXPECT_EQ(TypeOf("TNever")->form, kFormClass);
    // After the error the type is left in a usable state: a class of pointer size whose incomplete
    // flag has been cleared.
    EXPECT_EQ(TypeOf("TNever")->size, StdType(kStdPointer)->size);
    EXPECT_EQ(TypeOf("TNever")->st.typeFlags & kTypeIncomplete, 0);

    host.messages.clear();
    InstallParsers();
    Section(
        "TDone = class;\nIDone = interface;\nDDone = dispinterface;\nTDone = class end;\nIDone = interface end;\n"
        "DDone = dispinterface end;");
    EXPECT_THAT(Errors(), IsEmpty());
    EXPECT_EQ(Find("TDone")->type->st.typeFlags & kTypeIncomplete, 0);
    // Three forward declarations followed by three bodies. Calls 0 and 3 both belong to TDone, and
    // call 5 is the body of DDone.
    ASSERT_EQ(calls.size(), 6u);
    EXPECT_EQ(calls[0].what, "object");
    EXPECT_EQ(calls[3].what, "object");
    EXPECT_EQ(calls[5].form, 1);  // the dispinterface
    // A complete class cannot be completed again.
    Section("TDone = class end;");
    EXPECT_THAT(Errors(), ElementsAre("E2004 Identifier redeclared: 'TDone'"));
}

TEST_F(TypeSectionTest, AFragmentContinuedWithoutTheDirective) {
    InstallParsers();
    TypeRecord* first = Class("TParts");
    // With this flag the existing class counts as begun, so declaring TParts again continues it
    // and is not reported as a redeclaration.
    first->st.typeFlags |= kTypeIsFragment;
    TypeRecord* rec = Record("TRecParts");
    rec->st.typeFlags |= kTypeIsFragment;
    Section("TParts = class end; TRecParts = record end;");
    EXPECT_THAT(
        Errors(),
        ElementsAre("E2479 Type fragment declaration of 'TParts' must be marked with the 'fragment' directive",
                    "E2479 Type fragment declaration of 'TRecParts' must be marked with the 'fragment' directive"));
    ASSERT_EQ(calls.size(), 2u);
    // The missing directive is reported, yet the parser still gets state 2 and reads the body as a
    // continued fragment.
    EXPECT_EQ(calls[0].fragmentState, 2);
    EXPECT_EQ(calls[1].fragmentState, 2);
}

TEST_F(TypeSectionTest, RedeclarationsAndMissingEquals) {
    Declare(kSymConst, "CValue", StdType(kStdInteger));
    // Without "=" the type is still read when one follows; with none, the name gets the error type.
    Section("TOne = Integer; TOne = Byte; CValue = Word;\nTTwo: Integer; TThree = Byte;\nTFour; TFive = Byte;");
    EXPECT_THAT(ErrorsWithLines(),
                ElementsAre("1: E2004 Identifier redeclared: 'TOne'", "1: E2004 Identifier redeclared: 'CValue'",
                            "2: E2029 '=' expected but ':' found", "3: E2029 '=' expected but ';' found"));
    // The first declaration wins: TOne stays Integer after the refused Byte, and CValue stays a
    // constant.
    EXPECT_EQ(TypeOf("TOne"), TypeOf("Integer"));
    EXPECT_EQ(Find("CValue")->kind, kSymConst);
    EXPECT_EQ(TypeOf("TTwo"), TypeOf("Integer"));
    // TThree and TFive show that parsing picks up again right after the faulty declaration before
    // them.
    EXPECT_EQ(TypeOf("TThree")->size, 1);
    EXPECT_EQ(TypeOf("TFour"), errorType);
    EXPECT_EQ(TypeOf("TFive")->size, 1);
}

TEST_F(TypeSectionTest, DistinctTypeCopies) {
    Section(
        "TCount = type Integer; TPage = type AnsiString(1252); TNoPage = type AnsiString;\n"
        "TBroken = type AnsiString(1252;\nPLate = ^TLate; PCopy = type PLate; TLate = Byte;");
    EXPECT_THAT(ErrorsWithLines(), ElementsAre("2: E2029 ')' expected but ';' found"));
    TypeRecord* count = TypeOf("TCount");
    EXPECT_NE(count, StdType(kStdInteger));
    EXPECT_EQ(count->form, kFormInteger);
    EXPECT_EQ(count->typeSym, Find("TCount"));
    EXPECT_EQ(Find("TCount")->flags & 0x04, 0x04);
    // The copy is a type of its own, but its symbol still leads back to the type it was copied
    // from.
    EXPECT_EQ(GetTypedTypeBaseTypeSym(Find("TCount")), Find("Integer"));
    EXPECT_EQ(TypeOf("TPage")->form, kFormAnsiString);
    EXPECT_EQ(AnsiStringCodePage(TypeOf("TPage")), 1252);
    // Without a code page in brackets the copy gets 0.
    EXPECT_EQ(AnsiStringCodePage(TypeOf("TNoPage")), 0);
    EXPECT_EQ(TypeOf("TBroken"), errorType);
    // The copy of a pointer still waiting for its target is resolved with it.
    EXPECT_EQ(TypeOf("PCopy")->ptr.baseType, TypeOf("TLate"));
    // TBroken ended as the error type and gets no type information. TLate gets none either, since
    // it is an alias of Byte.
    EXPECT_THAT(typeInfo, ElementsAre("TCount", "TPage", "TNoPage", "PLate", "PCopy"));
}

TEST_F(TypeSectionTest, NestedTypesAreMembersAndQualifiedNames) {
    TypeRecord* outer = Class("TOuter");
    Section("TInner = Integer; TList = array of Byte; private TMore = Byte;", outer, kVisProtected);
    EXPECT_THAT(Errors(), IsEmpty());
    // The section stops at "private" without taking it, so the class body can read the word and
    // choose the visibility. TMore behind it must not have been declared.
    EXPECT_TRUE(AtVisibilityWord());
    Symbol* m = FindFieldByName(outer, HashName("TList"), "TList");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->kind, kSymType);
    EXPECT_EQ(m->memberFlags, kVisProtected);
    // A nested type has two symbols, the member TList and the qualified TOuter.TList, and both
    // must lead to the same type object.
    Symbol* q = Find("TOuter.TList");
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->type, m->type);
    EXPECT_EQ(GetContainerType(q), outer);
    EXPECT_EQ(m->type->outerType, outer);
    EXPECT_EQ(outer->st.typeFlags & 0x02, 0x02);
    EXPECT_EQ(FindFieldByName(outer, HashName("TMore"), "TMore"), nullptr);
}

// The plain parameter parser, recording which declarations asked for parameters.
std::vector<std::string> parameterLists;
Symbol* StubTypeParams(std::uint8_t hash, const char* declaredName, int constraintsAllowed) {
    parameterLists.push_back(declaredName);
    // The real parser still does the work, so the wrapper changes nothing except that the call is
    // logged.
    return PlainTypeParams(hash, declaredName, constraintsAllowed);
}

TEST_F(TypeSectionTest, GenericDeclarationsGetTheirParameters) {
    parameterLists.clear();
    sectionServices.parseTypeParams = StubTypeParams;
    Section("TList<TItem, TKey> = array of Integer; TBad<X = Byte;");
    EXPECT_THAT(Errors(), ElementsAre("E2029 '>' expected but '=' found"));
    // The parser is given the plain name. The count can be added only after the list has been
    // read, which is how TList with two parameters becomes TList`2.
    EXPECT_THAT(parameterLists, ElementsAre("TList", "TBad"));
    TypeRecord* list = TypeOf("TList`2");
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->gen.typeParams, nullptr);
    EXPECT_STREQ(list->gen.typeParams->name, "TItem");
    EXPECT_STREQ(list->gen.typeParams->next->name, "TKey");
    // The missing ">" is reported once, and the declaration still goes through with its one
    // parameter and the size of Byte.
    EXPECT_EQ(TypeOf("TBad`1")->size, 1);
}

TEST_F(TypeSectionTest, NestedTypesOfGenericTypesInheritTheirParameters) {
    TypeRecord* outer = Class("TOuter`2");
    Symbol* first = NewSymbol(kSymType, nullptr, "K");
    first->type = NewGenericParamType(first, outer, nullptr);
    Symbol* second = NewSymbol(kSymType, nullptr, "V");
    second->type = NewGenericParamType(second, outer, nullptr);
    // The parameters are linked by hand as K and then V, and this order fixes the numbers their
    // clones get below.
    first->next = second;
    outer->gen.typeParams = first;
    Section("TItems = array of Integer;", outer);
    EXPECT_THAT(Errors(), IsEmpty());
    Symbol* inherited = TypeOf("TOuter`2.TItems")->gen.typeParams;
    ASSERT_NE(inherited, nullptr);
    EXPECT_NE(inherited, first);  // cloned
    EXPECT_STREQ(inherited->name, "K");
    // Numbers run through the whole list from 0: K is 0, V is 1, and an X declared on the nested
    // type becomes 2.
    EXPECT_EQ(inherited->memberNo, 0);
    ASSERT_NE(inherited->next, nullptr);
    EXPECT_STREQ(inherited->next->name, "V");
    EXPECT_EQ(inherited->next->memberNo, 1);
    EXPECT_EQ(inherited->next->next, nullptr);
    // Declared parameters follow the inherited ones.
    sectionServices.parseTypeParams = StubTypeParams;
    Section("TPairs<X> = array of Integer;", outer);
    // The count in a name covers the type's own parameters. TPairs declares one and is named `1,
    // although its list holds three with the inherited K and V.
    Symbol* all = TypeOf("TOuter`2.TPairs`1")->gen.typeParams;
    ASSERT_NE(all, nullptr);
    ASSERT_NE(all->next, nullptr);
    ASSERT_NE(all->next->next, nullptr);
    EXPECT_STREQ(all->next->next->name, "X");
    EXPECT_EQ(all->next->next->memberNo, 2);
    // No helper may be declared where parameters are in force.
    sectionServices.helperType = StubHelper;
    Section("THelp = class helper for TObject end;", outer);
    EXPECT_THAT(Errors(), ElementsAre("E2589 Helper type can not be declared in parameterized type context"));
}

// A class body that holds nothing but nested type and constant sections under visibility words.
TypeRecord* ClassWithSections(Symbol* sym, Symbol*, std::uint8_t, int, Symbol*) {
    TypeRecord* t = NewInstanceType(sym);
    sym->type = t;
    std::uint8_t visibility = kVisPublic;
    while (::token.code != tEnd && ::token.code != tEndOfFile) {
        if (::token.code == tType) {
            // Steps past "type", because TypeSection starts at the first name. "const" is treated
            // the same way below.
            Scan();
            TypeSection(t, visibility);
        } else if (::token.code == tConst) {
            Scan();
            ConstSection(t, visibility);
        } else {
            // Reached for tokens other than the two section words, which in these texts are
            // visibility words. "private" selects private, anything else public, and the choice
            // holds for the sections that follow.
            visibility = NameCmp(::token.text, "private") == 0 ? kVisPrivate : kVisPublic;
            Scan();
        }
    }
    // Takes the closing "end" so that the ";" is current when the outer section goes on.
    Scan();
    return t;
}

TEST_F(TypeSectionTest, SectionsNestedInAClassBody) {
    sectionServices.objectType = ClassWithSections;
    Section(
        "TOuter = class type TInner = array of Byte; PInner = ^TLater; const CSize = 2;\n"
        "private type TLater = Word; end;\nTAfter = TOuter.TInner;");
    // Each nested section resolves its own references when it ends: TLater comes too late.
    EXPECT_THAT(ErrorsWithLines(), ElementsAre("1: E2005 'TLater' is not a type identifier"));
    TypeRecord* outer = TypeOf("TOuter");
    Symbol* inner = FindFieldByName(outer, HashName("TInner"), "TInner");
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->memberFlags, kVisPublic);
    EXPECT_EQ(FindFieldByName(outer, HashName("TLater"), "TLater")->memberFlags, kVisPrivate);
    EXPECT_EQ(FindFieldByName(outer, HashName("CSize"), "CSize")->value, 2u);
    // The qualified name gives the very type of the nested member, not a copy of it.
    EXPECT_EQ(TypeOf("TAfter"), inner->type);
    // A pointer whose target could not be found gets an untyped base in place of null, so code
    // that follows the base still finds a type.
    EXPECT_EQ(TypeOf("TOuter.PInner")->ptr.baseType->form, kFormUntyped);
}

TEST_F(TypeSectionTest, SectionsInsideARoutine) {
    Symbol* routine = DeclareRoutine("Work", false);
    EnterScope();
    // The owner must be set before the section is parsed, since GetOuterProcSym is expected to
    // lead from TLocal back to this routine.
    symtabState.curScope->owner = routine;
    Section("TLocal = array of Byte; PLocal = ^TLocal;");
    EXPECT_THAT(Errors(), IsEmpty());
    Symbol* local = Find("TLocal");
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(local->level, 1);
    EXPECT_EQ(GetOuterProcSym(local), routine);
    EXPECT_EQ(TypeOf("PLocal")->ptr.baseType, local->type);
    ExitScope();
    // The name goes away with the routine's scope, so this lookup must come after ExitScope.
    EXPECT_EQ(Find("TLocal"), nullptr);
}

TypeRecord* pseudoRecord = nullptr;
int pseudoRequests = 0;
// Hands out the record prepared by the test and counts the requests. SetUp touches neither
// variable, so the test sets both.
TypeRecord* StubPseudoRecord(TypeRecord*) {
    ++pseudoRequests;
    return pseudoRecord;
}

TEST_F(TypeSectionTest, TypesInTheBodyOfAGenericMethod) {
    // procedure Gen<T>; with its pseudo generic record carrying T.
    Symbol* routine = DeclareRoutine("Gen`1", false);
    Symbol* param = NewSymbol(kSymType, nullptr, "T");
    param->type = NewGenericParamType(param, routine->type, nullptr);
    routine->type->gen.typeParams = param;
    pseudoRecord = NewRecordType(nullptr);
    // The routine and the pseudo record share the same parameter symbol, so T means one type in
    // both.
    pseudoRecord->gen.typeParams = param;
    pseudoRequests = 0;
    sectionServices.createPseudoGenericMethodRec = StubPseudoRecord;
    EnterScope();
    symtabState.curScope->owner = routine;
    Section("TItems = array of Integer; PItem = ^Integer; TAlias = Integer;");
    EXPECT_THAT(Errors(), IsEmpty());
    // TItems and PItem both depend on the generic context, but the record is requested once for
    // the whole section.
    EXPECT_EQ(pseudoRequests, 1);
    TypeRecord* items = TypeOf("TItems");
    // The local name stands for an instance, and the array itself is the generic type behind it.
    // PItem is built the same way, while TAlias creates no type and stays plain Integer.
    ASSERT_EQ(items->form, kFormInstantiated);
    TypeRecord* generic = items->gen.genericType;
    ASSERT_NE(generic, nullptr);
    EXPECT_EQ(generic->form, kFormDynArray);
    ASSERT_NE(generic->gen.typeParams, nullptr);
    EXPECT_STREQ(generic->gen.typeParams->name, "T");
    // The generic array is an anonymous type of the unit.
    ASSERT_NE(generic->typeSym, nullptr);
    EXPECT_EQ(generic->typeSym->level, 0);
    EXPECT_EQ(TypeOf("PItem")->form, kFormInstantiated);
    EXPECT_EQ(TypeOf("TAlias"), TypeOf("Integer"));
    ExitScope();
    pseudoRecord = nullptr;
}

TEST_F(TypeSectionTest, OverlongNestedNamesAreCut) {
    std::string long1(200, 'A');
    TypeRecord* outer = NewInstanceType(nullptr);
    std::string outerName;
    // Five runs of 200 letters with their dots make 1005 characters, and TOuter brings that to
    // 1011. With a dot and 120 more letters the qualified name has 1132, more than
    // kMaxNestedTypeName allows.
    for (int i = 0; i < 5; ++i) outerName += long1 + ".";
    outerName += "TOuter";
    DeclareType(outerName.c_str(), outer);
    std::string inner(120, 'B');
    Section(inner + " = Integer;", outer);
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_THAT(Errors()[0], StartsWith("E2409 Fully qualified nested type name " + outerName.substr(0, 40)));
    // The type is still declared after the error, under the first kMaxNestedTypeName characters,
    // so a lookup has to use the same cut name.
    std::string cut = (outerName + "." + inner).substr(0, kMaxNestedTypeName);
    Symbol* q = Find(cut.c_str());
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(std::string(q->name).size(), static_cast<std::size_t>(kMaxNestedTypeName));
}

TEST_F(TypeSectionTest, StructuredKindsGoToTheirParsers) {
    InstallParsers();
    Section(
        "TThing = class(TObject) end; TOld = object end; TRec = record end;\n"
        "THelp = class helper for TObject end; TRecHelp = record helper for Integer end;\n"
        "TWithHelper = class helper: Integer; end; IThing = interface end;");
    EXPECT_THAT(Errors(), IsEmpty());
    ASSERT_EQ(calls.size(), 7u);
    // The sixth entry is "object" although its text reads "class helper": the ":" makes helper a
    // field name there, so the declaration belongs to the class parser.
    const char* kinds[] = {"object", "object", "record", "helper", "helper", "object", "interface"};
    for (std::size_t i = 0; i < calls.size(); ++i) EXPECT_EQ(calls[i].what, kinds[i]) << i;
    EXPECT_EQ(calls[1].form, kFormObject);
    EXPECT_EQ(calls[3].form, kFormClass);
    EXPECT_EQ(calls[4].form, kFormRecord);
    EXPECT_EQ(TypeOf("TThing")->form, kFormClass);
    EXPECT_THAT(typeInfo, ElementsAre("TThing", "TOld", "TRec", "THelp", "TRecHelp", "TWithHelper", "IThing"));
}

std::vector<std::string> classTables;
// The three recorders read the name through typeSym, so a type must have its symbol before these
// services are called.
void RecordVmt(TypeRecord* t) { classTables.push_back("vmt " + std::string(t->typeSym->name)); }
void RecordAlign(TypeRecord* t) { classTables.push_back("align " + std::string(t->typeSym->name)); }
void RecordStubs(TypeRecord* t) { classTables.push_back("stubs " + std::string(t->typeSym->name)); }

TEST_F(TypeSectionTest, CompleteClassesGetTheirTables) {
    InstallParsers();
    classTables.clear();
    sectionServices.emitVmt = RecordVmt;
    sectionServices.alignClassSize = RecordAlign;
    sectionServices.genAbstractStubs = RecordStubs;
    Section("TLater = class; TThing = class end; TOld = object end; TLater = class end; TRec = record end;");
    EXPECT_THAT(Errors(), IsEmpty());
    // The tables come with the body, not with the forward declaration, so TLater is listed after
    // TOld. For each type the order is vmt, align, stubs, and the record TRec gets none.
    EXPECT_THAT(classTables, ElementsAre("vmt TThing", "align TThing", "stubs TThing", "vmt TOld", "align TOld",
                                         "stubs TOld", "vmt TLater", "align TLater", "stubs TLater"));
    // A class's instance size is rounded up to the pointer's alignment at least.
    // The instance size (5) is rounded up to the larger of the pointer's and the instance's
    // alignment: 8 with 4- or 8-byte pointers, 16 with an instance alignment of 16.
    EXPECT_EQ(TypeOf("TThing")->st.cls.instanceSize, 8u);
    instanceAlignCode = 4;
    Section("TWide = class end;");
    instanceAlignCode = 0;
    EXPECT_EQ(TypeOf("TWide")->st.cls.instanceSize, 16u);
}

TEST_F(TypeSectionTest, FaultsOfStructuredAndGenericDeclarations) {
    InstallParsers();
    struct Case {
        const char* text;
        const char* report;
    };
    const Case cases[] = {
        {"T1 = class fragment end;", "W1025 Unsupported language feature: 'fragment'"},
        {"T2 = record fragment end;", "W1025 Unsupported language feature: 'fragment'"},
        {"T3 = packed record helper for Integer end;", "E2006 PACKED not allowed here"},
        {"T4<X> = class helper for TObject end;", "E2508 Type parameters not allowed on this type"},
        {"T5<X> = set of Byte;", "E2508 Type parameters not allowed on this type"},
        {"T6<X> = class of TObject;", "E2508 Type parameters not allowed on this type"},
        {"T7<X> = object end;", "E2508 Type parameters not allowed on this type"},
        {"T8 = packed Integer;", "E2006 PACKED not allowed here"},
    };
    for (const Case& c : cases) {
        host.messages.clear();
        Section(c.text);
        EXPECT_THAT(Errors(), ElementsAre(c.report)) << c.text;
        // Reaching the end of the file shows that the rest of the faulty declaration was read too,
        // and the single report above shows that this caused no further errors.
        EXPECT_EQ(::token.code, tEndOfFile) << c.text;
    }
    // The generic name carries its arity; inside a routine a generic type is refused.
    host.messages.clear();
    Section("TBox<A, B> = Integer; TBox<C, D> = Byte;");
    EXPECT_NE(Find("TBox`2"), nullptr);
    // Both declarations have two parameters and so share the name TBox`2. The message shows the
    // name without the count.
    EXPECT_THAT(Errors(), ElementsAre("E2004 Identifier redeclared: 'TBox'"));
    host.messages.clear();
    std::int8_t level = decLevel;
    // Raising the level by hand stands for being inside a routine. It is a global, so the old
    // value is put back straight after the parse.
    decLevel = 1;
    Section("TLocal<A> = Integer;");
    decLevel = level;
    EXPECT_THAT(Errors(), ElementsAre("E2594 Parameterized type can not be declared in procedure local scope"));
}

TEST_F(TypeSectionTest, MethodReferencesAndProceduralTypes) {
    Section("TProc = reference to procedure(A: Integer); TFunc = function: Integer stdcall; TOld = procedure;");
    EXPECT_THAT(Errors(), IsEmpty());
    // A method reference is represented by an interface, whereas the plain procedural types keep
    // the procedure form.
    EXPECT_EQ(TypeOf("TProc")->form, kFormInterface);
    EXPECT_EQ(TypeOf("TProc")->typeSym, Find("TProc"));
    EXPECT_EQ(TypeOf("TFunc")->form, kFormProcedure);
    EXPECT_THAT(typeInfo, ElementsAre("TProc", "TFunc", "TOld"));
}

// A procedural type without a calling convention looks past its ";" and gives the ";" back. When that
// look crosses a line end into the source's last line, the reader has moved on to another window; the
// declarations after it must still be read from the text that is there.
TEST_F(TypeSectionTest, DeclarationsAfterAProceduralTypeWithoutConventionOnTheNextLine) {
    struct Case {
        const char* text;
        const char* proc;
        const char* next;
    };
    // The look past the ";" meets a plain line end, CR LF, a comment and, in the last text, a real
    // stdcall two lines down that belongs to TStd4. The names are numbered because the texts are
    // parsed into the same scope, where a repeated name would be reported as redeclared.
    for (Case c : {Case{"TOld1 = procedure(A: Integer);\nTNext1 = Integer; begin", "TOld1", "TNext1"},
                   {"TOld2 = function: Integer;\r\nTNext2 = Integer; begin", "TOld2", "TNext2"},
                   {"TOld3 = procedure of object;\n  { a comment }\n  TNext3 = Integer; begin", "TOld3", "TNext3"},
                   {"TOld4 = procedure;\nTStd4 = procedure;\nstdcall; TNext4 = Integer; begin", "TStd4", "TNext4"}}) {
        Section(c.text);
        EXPECT_THAT(Errors(), IsEmpty()) << c.text;
        EXPECT_EQ(::token.code, tBegin) << c.text;
        EXPECT_EQ(TypeOf(c.proc)->form, kFormProcedure) << c.text;
        Symbol* next = Find(c.next);
        ASSERT_NE(next, nullptr) << c.text;
        EXPECT_EQ(next->type, TypeOf("Integer")) << c.text;
        host.messages.clear();
    }
}

// The same from a file, with the line after the ";" running into the file's second read chunk: the
// chunk buffer then already holds the second chunk, so text read again from behind the ";" is not the
// file's.
TEST_F(TypeSectionTest, DeclarationsAfterAProceduralTypeWithoutConventionAcrossAReadChunk) {
    const std::string proc = "TOld = procedure;\n";
    // Places the end of the procedural declaration 6 characters before the end of the first chunk.
    // "TNext " still fits into that chunk, and "= Integer;" comes from the second.
    const std::size_t semicolonEnd = kReadChunkSize - 6;
    // The filler consists of comment lines of 65 characters, added while another one still fits in
    // front of the declaration.
    std::string text;
    while (text.size() + 64 + proc.size() < semicolonEnd) text += "{ " + std::string(60, '.') + " }\n";
    // Spaces and a line end fill the gap that is left, at most 64 characters, so that the
    // declaration ends exactly at semicolonEnd.
    text += std::string(semicolonEnd - proc.size() - text.size() - 1, ' ') + "\n";
    text += proc;
    ASSERT_EQ(text.size(), semicolonEnd);
    text += "TNext = Integer;\n";
    // About 6200 more characters of declarations. Text that was skipped or read twice would show
    // as an error or as one of the names missing below.
    for (int i = 0; i < 300; ++i) text += "TLater" + std::to_string(i) + " = Integer;\n";
    text += "begin\n";

    host.Add("proc.pas", text);
    EXPECT_EQ(Protected([&] {
                  // The Section helper opens a string, so the steps are spelled out for a file:
                  // drop the scanner's old state, open the source, and read the first token before
                  // TypeSection is called.
                  ScannerCleanup();
                  OpenSource("proc.pas");
                  Scan();
                  TypeSection(nullptr, kVisPublic);
              }),
              0);
    EXPECT_THAT(Errors(), IsEmpty());
    EXPECT_EQ(::token.code, tBegin);
    EXPECT_EQ(TypeOf("TOld")->form, kFormProcedure);
    for (const char* name : {"TNext", "TLater0", "TLater299"}) {
        Symbol* s = Find(name);
        ASSERT_NE(s, nullptr) << name;
        EXPECT_EQ(s->type, TypeOf("Integer")) << name;
    }
    ScannerCleanup();
    host.Install();
}

std::vector<std::string> typeAttributeCalls;
// Stands in for the attribute parser. It takes everything through the "]", so the declared name is
// the current token when it returns.
void TypeParseAttributeList() {
    while (::token.code != tRBracket && ::token.code != tEndOfFile) Scan();
    Scan();
    typeAttributeCalls.push_back("parse");
}
void TypeAttachAttributes(Symbol* s, int copy) {
    // Notes whether the pending attributes were to be copied or moved, which the test expects to
    // be a move for a declared type.
    typeAttributeCalls.push_back((copy ? "copy " : "move ") + std::string(s->name));
}
void VerifyAttributes(Symbol* s) { typeAttributeCalls.push_back("verify " + std::string(s->name)); }

TEST_F(TypeSectionTest, AttributesGoToTheDeclaredType) {
    typeAttributeCalls.clear();
    sectionServices.parseCustomAttributes = TypeParseAttributeList;
    sectionServices.attachPendingAttributes = TypeAttachAttributes;
    sectionServices.verifyAttributes = VerifyAttributes;
    Section("[Attr] TOne = Integer; TTwo = Byte; [Attr] 5");
    // TTwo has no attributes, yet attaching and verifying are called for it as well. The last list
    // is parsed, but no name follows it, so nothing is attached.
    EXPECT_THAT(typeAttributeCalls,
                ElementsAre("parse", "move TOne", "verify TOne", "move TTwo", "verify TTwo", "parse"));
    EXPECT_THAT(Errors(), ElementsAre("E2029 Identifier expected but number found"));
}

TEST_F(TypeSectionTest, PackedTypesLoseTheirAlignment) {
    Section("TPacked = packed array[0..1] of Integer; TLoose = array[0..1] of Integer;");
    EXPECT_THAT(Errors(), IsEmpty());
    // The lower four bits of align hold the alignment code. "packed" brings it to 0, while the
    // same array without it keeps a code other than 0.
    EXPECT_EQ(TypeOf("TPacked")->align & 0x0F, 0);
    EXPECT_NE(TypeOf("TLoose")->align & 0x0F, 0);
}

TEST_F(TypeSectionTest, MissingParsersAreReportedAndSkipped) {
    // No parsers are installed here, so "class" cannot begin a type. The whole body must be
    // skipped up to its "end", or X would be read as the next declaration.
    Section("TThing = class(TObject) X: Integer; end; TNext = Byte;");
    EXPECT_THAT(Errors(), ElementsAre("E2029 Type expected but 'CLASS' found"));
    EXPECT_EQ(TypeOf("TThing"), errorType);
    EXPECT_EQ(TypeOf("TNext")->size, 1);
}

TEST_F(TypeSectionTest, ASectionStartsWithAName) {
    Section("1; TAfter = Byte;");
    // The error is reported at the number, and reading resumes behind the ";", so TAfter is still
    // declared.
    EXPECT_THAT(Errors(), ElementsAre(StartsWith("E2029 Identifier expected but ")));
    EXPECT_EQ(TypeOf("TAfter")->size, 1);
}

TEST_F(TypeSectionTest, ArraysAreLaidOutWhenTheSectionEnds) {
    Section(
        "TRow = array[1..3] of Int64; TGrid = array[0..1] of TRow; TChars = array[Byte] of Char;\n"
        "TSet = set of 0..15; TFlags = packed array[0..3] of Word;");
    EXPECT_THAT(Errors(), IsEmpty());
    struct Case {
        const char* name;
        std::int32_t size;
        std::int32_t alignCode;
    };
    // Sizes are count times element size: 3 * 8 = 24 for TRow, 2 * 24 = 48 for TGrid, 256 * 2 =
    // 512 for TChars, 4 * 2 = 8 for TFlags. The 16 possible members of TSet need 16 bits, or 2
    // bytes. The alignment is 2 to the power of the code, so 3 means 8 bytes and 1 means 2.
    for (Case c : {Case{"TRow", 24, 3}, Case{"TGrid", 48, 3}, Case{"TChars", 512, 1}, Case{"TSet", 2, 1},
                   Case{"TFlags", 8, 0}}) {
        EXPECT_EQ(TypeOf(c.name)->size, c.size) << c.name;
        EXPECT_EQ(TypeOf(c.name)->align & 0x0F, c.alignCode) << c.name;
    }
}

TEST_F(TypeSectionTest, AnArrayPastTwoGigabytesIsReportedOnce) {
    // The bounds give 2147483648 elements of one byte, one more than a signed 32-bit size can
    // hold.
    Section("THuge = array[0..2147483647] of Byte;");
    EXPECT_THAT(Errors(), ElementsAre("E2100 Data type too large: exceeds 2 GB"));
    // After the report the size is set to 1, so the type does not keep an overflowed value.
    EXPECT_EQ(TypeOf("THuge")->size, 1);
}

}  // namespace
