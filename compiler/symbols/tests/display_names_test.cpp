// Display names: standard names, symbol and type names, signatures, member names, porting
// warning and the interface-mismatch report.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "attributes.h"
#include "display_names.h"
#include "members.h"
#include "name_hash.h"
#include "standard_names.h"
#include "string_buffers.h"
#include "symbol_names.h"
#include "symbol_table.h"
#include "type_check_fixture.h"
#include "type_compatibility.h"
#include "type_queries.h"
#include "type_records.h"

namespace {

using Names = TypeCheckTest;

// The sampled slots pin the order of the table, since inserting a name early would shift the later
// ones. The loop then checks that the hash list runs parallel to the names; a stale hash is
// reported with its slot.
TEST_F(Names, StandardNamesAreStoredExactlyWithTheirHashes) {
    EXPECT_STREQ(stdNameList[0], "System");
    EXPECT_STREQ(stdNameList[16], "@AddExitProc");
    EXPECT_STREQ(stdNameList[47], "_GetClassType");
    EXPECT_STREQ(stdNameList[78], "&op_Addition");
    EXPECT_STREQ(stdNameList[129], "$ClassInit");
    EXPECT_STREQ(stdNameList[149], "__ImageBase");
    for (int i = 0; i < kStdNameCount; ++i) EXPECT_EQ(stdHashList[i], HashName(stdNameList[i])) << i;
}

TEST_F(Names, SymNameOfMethodTablesResultsAndLabels) {
    TypeRecord* foo = Class("TFoo");
    EXPECT_STREQ(SymName(NewVMT(foo)), "TFoo@VMT");
    EXPECT_STREQ(SymName(nullptr), "???");
    // A method table symbol carries its class name behind a leading point, which SymName drops. A
    // name without that point breaks the rule and ends in an internal error, not in a shortened
    // name.
    Symbol* bad = NewSymbol(kSymClassVmt, nullptr, "NoPoint");
    EXPECT_EQ(Protected([&] { SymName(bad); }), 1);
    EXPECT_EQ(Texts().back(), "F2084 Internal Error: SY7501");
}

TEST_F(Names, LongMethodTableNameIsCutOnACharacterBoundary) {
    // 250 ASCII bytes then a two-byte character: the character does not fit beside "@VMT".
    std::string name = "." + std::string(250, 'A') + "\xC3\xA9" + "B";
    Symbol* vmt = NewSymbol(kSymClassVmt, nullptr, name.c_str());
    std::string shown = SymName(vmt);
    // The limit is 255 bytes, and 250 + 2 + 4 for "@VMT" would be 256, so the two-byte character
    // goes as a whole and 254 bytes remain. The "B" behind it goes too, although it alone would
    // fit: the cut keeps a prefix and does not skip characters.
    EXPECT_EQ(shown, std::string(250, 'A') + "@VMT");
    EXPECT_LE(shown.size(), 255u);
}

// These types are built without a declared name, so the text comes from their structure. It can be
// coarser than the type: a file of Integer is just "File".
TEST_F(Names, BuiltInNamesOfAnonymousTypes) {
    EXPECT_STREQ(GetBuiltInTypeName(NewFileType(StdType(kStdInteger))), "File");
    EXPECT_STREQ(GetBuiltInTypeName(NewTextType()), "Text");
    EXPECT_STREQ(GetBuiltInTypeName(NewVariantType(0)), "Variant");
    EXPECT_STREQ(GetBuiltInTypeName(NewRealType(kRealDouble, 8, 0)), "Double");
    EXPECT_STREQ(GetBuiltInTypeName(NewOpenString(StdType(kStdAnsiChar))), "OpenString");
    EXPECT_STREQ(GetBuiltInTypeName(Routine(kRoutineOfObject)), "Procedure of object");
    EXPECT_STREQ(GetBuiltInTypeName(StdType(kStdWideChar)), "Char");
    EXPECT_STREQ(GetBuiltInTypeName(StdType(kStdAnsiChar)), "AnsiChar");
}

// Each call writes to the next of four buffers, so a caller can hold four names at once. The fifth
// call returns to the first buffer, and the pointer kept in texts[0] now reads "T5" while "T2" and
// "T4" are untouched.
TEST_F(Names, GetTypeNameRotatesFourBuffers) {
    const char* texts[5];
    const char* names[5] = {"T1", "T2", "T3", "T4", "T5"};
    for (int i = 0; i < 5; ++i) texts[i] = GetTypeName(Record(names[i]));
    EXPECT_STREQ(texts[1], "T2");
    EXPECT_STREQ(texts[3], "T4");
    // Compares the addresses, not the texts, to prove that the buffer is reused.
    EXPECT_EQ(texts[0], texts[4]);
    EXPECT_STREQ(texts[0], "T5");
}

TEST_F(Names, AnonymousOrdinalTypesInTheDetailForm) {
    auto detail = [&](TypeRecord* t) { return Text([&](StrBuf* sb) { AppendTypeNameDetail(sb, t); }); };
    // Builds an unnamed ordinal with the shape of a standard type, so that the detail form has to
    // recognise it from form, size, bounds and mask.
    auto like = [&](int slot) {
        const TypeRecord* s = StdType(slot);
        TypeRecord* t = NewOrdRecord();
        InitOrdType(t, s->form, s->size, 0, s->ord.low, s->ord.high);
        // InitOrdType is not given the mask, so it is copied afterwards.
        t->ord.rangeMask = s->ord.rangeMask;
        return t;
    };
    EXPECT_EQ(detail(like(kStdCardinal)), "unsigned 32-bit integer");
    EXPECT_EQ(detail(like(kStdNativeInt)), "signed native integer");
    EXPECT_EQ(detail(like(kStdByte)), "unsigned 8-bit integer");
    TypeRecord* color = Enum("TColor", {"Red", "Green", "Blue"});
    // Bounds of an enumeration subrange print as its value names. Counting from Red as 0, 1..2 is
    // Green..Blue, and the base type follows.
    EXPECT_EQ(detail(NewSubrangeType(color, 1, 2)), "Green..Blue of TColor");
    EXPECT_EQ(detail(NewSubrangeType(StdType(kStdInteger), 3, 7)), "3..7");
    // The plain form names only the kind of type; bounds and base appear only in the detail form.
    EXPECT_EQ(Text([&](StrBuf* sb) { AppendTypeName(sb, NewSubrangeType(color, 1, 2)); }), "Enumeration");
    TypeRecord* noMask = like(kStdUInt64NoMask);
    EXPECT_EQ(detail(noMask), "UInt64");
}

TEST_F(Names, ArraysClassReferencesAndScopes) {
    auto name = [&](TypeRecord* t) { return Text([&](StrBuf* sb) { AppendTypeName(sb, t); }); };
    TypeRecord* foo = Class("TFoo");
    EXPECT_EQ(name(NewClassRefType(foo)), "class of TFoo");
    EXPECT_EQ(name(NewDynamicArrayType(StdType(kStdInteger))), "array of Integer");
    TypeRecord* index = NewIndexType(StdType(kStdInteger), 1, 10);
    EXPECT_EQ(name(NewArrayType(index, foo, 10)), "array[1..10] of TFoo");
    // An open array reads the same as a dynamic one, so this text alone cannot tell the two apart.
    EXPECT_EQ(name(NewOpenArray(foo)), "array of TFoo");
    // Bounds beyond 32 bits are shown whole.
    TypeRecord* wide = NewOrdRecord();
    // 0x100000000 is 4294967296. Cut to 32 bits, these bounds would print as 0..2.
    InitOrdType(wide, kFormInt64, 8, 3, 0x100000000LL, 0x100000002LL);
    TypeRecord* big = NewArrayRecord();
    big->form = kFormArray;
    big->size = 3;
    big->arr.indexType = wide;
    big->arr.elementType = StdType(kStdByte);
    // The Byte element shows as "Integer" because the plain form does not give the size of an
    // unnamed ordinal.
    EXPECT_EQ(name(big), "array[4294967296..4294967298] of Integer");
}

TEST_F(Names, RoutineSignaturesAndParameters) {
    TypeRecord* integer = IntegerType("Integer");
    TypeRecord* dbl = NewRealType(kRealDouble, 8, 0);
    DeclareType("Double", dbl);
    Symbol* p = DeclareRoutine("P", false);
    p->type->proc.routineFlags = 0;
    // A value parameter marked assignable prints its bare type, as here. C below lacks the mark
    // and so gets "const".
    Param(p->type, kSymValParam, "A", integer, kParAssignable);
    Param(p->type, kSymVarParam, "B", integer, kParAssignable);
    Param(p->type, kSymValParam, "C", dbl, 0);
    EXPECT_EQ(Text([&](StrBuf* sb) { AppendMethodSig(sb, p); }), "procedure P(Integer; var Integer; const Double);");

    TypeRecord* foo = Class("TFoo");
    Symbol* f = DeclareRoutine("F", false);
    f->type->proc.routineFlags = kRoutineFunction;
    f->type->proc.resultType = foo;
    Symbol* weak = Param(f->type, kSymValParam, "W", foo, 0);
    // The attribute text is added behind "const" with a second space, and the expected string
    // below contains both spaces.
    SetSymFlagsEx(weak, kSymExWeak);
    // The flags choose the word for a var parameter: kParOut gives "out", while kParRef without
    // kParAssignable gives "const [Ref]".
    Param(f->type, kSymVarParam, "O", integer, kParAssignable | kParOut);
    Param(f->type, kSymVarParam, "R", integer, kParRef);
    // An untyped parameter has a null type, so the signature must stop after "var" and not look
    // for a type name.
    Symbol* untypedRef = Param(f->type, kSymVarParam, "U", nullptr, kParAssignable);
    (void)untypedRef;
    // A name with a leading point marks a generated parameter, which is left out of the signature
    // together with its separator.
    Param(f->type, kSymValParam, ".hidden", integer, kParAssignable);
    EXPECT_EQ(Text([&](StrBuf* sb) { AppendMethodSig(sb, f); }),
              "function F(const  [Weak] TFoo; out Integer; const [Ref] Integer; var): TFoo;");
}

TEST_F(Names, ArrayOfConstOnlyForTheSystemTVarRec) {
    TypeRecord* integer = IntegerType("Integer");
    UnitRecord* system = OpenUnit("System");
    TypeRecord* varRec = Record("TVarRec");
    // Going back to unitA lets a second TVarRec be declared with the same name in another unit.
    // The two differ only by owner, which is what the check must look at.
    Resume(unitA);
    TypeRecord* own = Record("TVarRec");
    Symbol* p = DeclareRoutine("P", false);
    p->type->proc.routineFlags = 0;
    Symbol* args = Param(p->type, kSymValParam, "Args", NewOpenArray(varRec), 0);
    // Each open array is followed by a hidden parameter, and neither of them may show in the text.
    Param(p->type, kSymValParam, ".high", integer, kParAssignable);
    Symbol* mine = Param(p->type, kSymValParam, "Mine", NewOpenArray(own), 0);
    Param(p->type, kSymValParam, ".high2", integer, kParAssignable);
    EXPECT_TRUE(IsArrayOfConstParam(args));
    EXPECT_FALSE(IsArrayOfConstParam(mine));
    // AppendProcParams writes the list without parentheses. The lookalike record keeps its own
    // name instead of turning into "const".
    EXPECT_EQ(Text([&](StrBuf* sb) { AppendProcParams(sb, p->type); }), "const array of const; const array of TVarRec");
    (void)system;
}

TEST_F(Names, MemberNamesOfClassConstructorsAndSignatures) {
    TypeRecord* foo = Class("TFoo");
    // The trailing "@" belongs to the stored name of a class constructor and is removed for
    // display. For the bare "@" below nothing is left, so the result is an empty string and not an
    // error.
    Symbol* cctor = Member(foo, kSymMethod, "Create@");
    cctor->type->proc.routineFlags = kRoutineClassMethod | kRoutineConstructor;
    cctor->type->outerType = foo;
    EXPECT_EQ(Text([&](StrBuf* sb) { AppendMemberName(sb, cctor); }), "Create");
    Symbol* one = Member(foo, kSymMethod, "@");
    one->type->proc.routineFlags = kRoutineClassMethod | kRoutineDestructor;
    one->type->outerType = foo;
    EXPECT_EQ(Text([&](StrBuf* sb) { AppendMemberName(sb, one); }), "");
    Symbol* m = Member(foo, kSymMethod, "Run");
    m->type->proc.routineFlags |= kRoutineClassMethod;
    m->type->outerType = foo;
    // The full form puts the class in front of the name, unlike AppendMemberSig below, which
    // prints the field without it.
    EXPECT_EQ(Text([&](StrBuf* sb) { AppendFullMethodSig(sb, m); }), "class procedure TFoo.Run;");
    Symbol* field = Member(foo, kSymField, "FCount");
    field->type = IntegerType("Integer");
    // A field's type is the shared Integer record, which cannot name an owner, so the class is
    // recorded on the symbol itself. The methods above record theirs in the outerType of their own
    // routine type.
    SetContainerType(field, foo);
    EXPECT_EQ(Text([&](StrBuf* sb) { AppendMemberSig(sb, field); }), "var FCount: Integer;");
    EXPECT_STREQ(SymFullName(field), "TFoo.FCount");
    // A label is not a member of anything, so asking for its member signature is an internal
    // error.
    Symbol* label = NewSymbol(kSymLabel, nullptr, "L");
    EXPECT_EQ(Protected([&] { Text([&](StrBuf* sb) { AppendMemberSig(sb, label); }); }), 1);
    EXPECT_EQ(Texts().back(), "F2084 Internal Error: D2131");
}

TEST_F(Names, AnonymousMethodNames) {
    const char* text = "Outer$ActRec$12$Body.Inner$3$x";
    // A number between dollar signs becomes an index in brackets: "$12$" gives "[12]" and "$3$"
    // gives "[3]". The words ActRec and Body vanish, while the final "x" stays. The text is passed
    // as a start and an end pointer, the end being one past the last character.
    EXPECT_EQ(Text([&](StrBuf* sb) { AppendAnonTypeName(sb, text, text + std::strlen(text)); }), "Outer[12].Inner[3]x");
    const char* blocks = "$0$P$7$";
    // This variant keeps only the numbers, so the "P" between 0 and 7 is dropped.
    EXPECT_EQ(Text([&](StrBuf* sb) { AppendAnonBlockNumbers(sb, blocks, blocks + std::strlen(blocks)); }), "[0][7]");
}

TEST_F(Names, VisibilityWords) {
    struct {
        std::uint8_t code;
        const char* word;
    } cases[] = {{0, "private"},           {1, "public"},    {2, "protected"}, {5, "published"}, {8, "strict private"},
                 {10, "strict protected"}, {13, "automated"}};
    // The strict forms are the plain codes plus 8: 0 becomes 8 and 2 becomes 10. Code 13 is 5 + 8
    // but has a word of its own, "automated", so the words cannot be put together from the bits.
    for (auto& c : cases) EXPECT_STREQ(VisibilityName(c.code), c.word);
    EXPECT_EQ(Protected([] { VisibilityName(3); }), 1);
    EXPECT_EQ(Texts().back(), "F2084 Internal Error: D2121");
}

TEST_F(Names, ReportsWithTypesAndGenericNames) {
    TypeRecord* foo = Class("TFoo");
    IncompleteTypeError(foo);
    WrongConstraintError(foo);
    // The separate count decides how many parameters are shown: 3 gives two commas, although the
    // name itself ends in `1. The redeclaration report below has no count and just drops the
    // suffix.
    UndeclaredGenericIdentError("TList`1", 3);
    RedeclaredGenericIdentError("TList`2");
    EXPECT_EQ(Texts(),
              (std::vector<std::string>{
                  "E2086 Type 'TFoo' is not yet completely defined", "E2510 Type 'TFoo' is not a valid constraint",
                  "E2003 Undeclared identifier: 'TList<,,>'", "E2004 Identifier redeclared: 'TList'"}));
}

TEST_F(Names, InterfaceMismatchListsRelatedMembersAtTheirDeclarations) {
    nameServices.declPosition = [](Symbol* sym, const char** file, std::int32_t* line) {
        *file = "impl.pas";
        *line = sym->name[0] == 'R' ? 40 : 50;
        return 1;
    };
    TypeRecord* intf = NewInterfaceType(nullptr);
    DeclareType("IRun", intf);
    TypeRecord* foo = Class("TFoo");
    Symbol* run = Member(foo, kSymMethod, "Run");

    run->type->outerType = foo;
    Symbol* other = Member(foo, kSymMethod, "Stop");
    // Must appear in the report as "[Result:Unsafe]", since such a flag may be the only difference
    // between two signatures that otherwise read alike.
    other->type->proc.routineFlags |= kRoutineUnsafeResult;
    other->type->outerType = foo;
    IntfMismatchError("Run", intf, run, other, false, nullptr);
    ASSERT_EQ(Texts(), (std::vector<std::string>{
                           "E2211 Declaration of 'Run' differs from declaration in interface 'IRun'",
                           "Related member: procedure Run;", "Related member: [Result:Unsafe] procedure Stop;"}));
    // Message 0 is the error itself; the related members follow it.
    EXPECT_EQ(host.messages[1].fileName, "impl.pas");
    EXPECT_EQ(host.messages[1].line, 40);
    EXPECT_EQ(host.messages[2].line, 50);
}

TEST_F(Names, DeclarationLocationAddsTheScannerLineOffset) {
    // Static so that the callback, which captures nothing, can read it. While it is null the
    // callback returns 0, meaning that no position is known.
    static const char* recorded = nullptr;
    nameServices.declPosition = [](Symbol*, const char** file, std::int32_t* line) {
        if (!recorded) return 0;
        *file = recorded;
        *line = 10;
        return 1;
    };
    nameServices.unitFirstSourceFile = [](UnitRecord*) { return "a.pas"; };
    msgSourceHooks.lineDelta = [] { return 5; };
    Symbol* sym = Declare(kSymVar, "V", StdType(kStdInteger));
    UnitRecord* unit = nullptr;
    SetMessageLocOfDeclSym(sym, &unit, nullptr);
    Error(ErrId(85), "first");
    recorded = "decl.pas";
    SetMessageLocOfDeclSym(sym, &unit, nullptr);
    Error(ErrId(85), "second");
    // The variable outlives the test, so it is cleared for a repeated run in the same process.
    recorded = nullptr;
    EXPECT_EQ(unit, unitA);
    ASSERT_EQ(host.messages.size(), 2u);
    EXPECT_EQ(host.messages[0].fileName, "a.pas");
    EXPECT_EQ(host.messages[0].line, 1);
    EXPECT_EQ(host.messages[1].fileName, "decl.pas");
    EXPECT_EQ(host.messages[1].line, 15);
}

TEST_F(Names, PortingWarningOnlyInTheX86Build) {
    // The warning is switched on for both builds, so silence in the second one can only come from
    // the target.
    msgOptions.warnStates[69] = 1;
    ShowMobileOstrelPortingWarning(kTextPortPointer);
#ifdef QX_TARGET_X86
    EXPECT_EQ(Texts(), std::vector<std::string>{"W1069 Pointer type will not be available in mobile Ostrel compiler"});
#else
    EXPECT_TRUE(host.messages.empty());
#endif
}

TEST_F(Names, DocumentationInSourceOrderAndNotForGeneratedNames) {
    static std::vector<std::string> pending;
    // Assigned here and not in the static's initializer, which would run only once.
    pending = {"first", "second"};
    nameServices.docTakeString = []() -> const char* {
        // Keeps the text alive after pop_back, because the caller gets a bare pointer. The next
        // call overwrites it.
        static std::string last;
        if (pending.empty()) return nullptr;
        last = pending.back();  // newest first
        pending.pop_back();
        return last.c_str();
    };
    Symbol* gen = NewSymbol(kSymVar, nullptr, ".1");
    SetSymDoc(gen);
    EXPECT_EQ(gen->attributes, nullptr);
    // For a generated name the texts must not even be taken; they stay queued for the next real
    // symbol.
    EXPECT_EQ(pending.size(), 2u);
    Symbol* sym = NewSymbol(kSymVar, nullptr, "X");
    SetSymDoc(sym);
    std::vector<std::string> docs;
    // The callback hands over "second" before "first", so SetSymDoc has to reverse them for the
    // list to read in source order.
    for (Attribute* a = sym->attributes; a; a = a->next)
        if (a->key == kAttrDoc) docs.push_back(static_cast<TextAttr*>(a)->text);
    EXPECT_EQ(docs, (std::vector<std::string>{"first", "second"}));
}

}  // namespace
