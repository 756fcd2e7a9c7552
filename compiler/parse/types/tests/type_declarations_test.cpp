// Type denoters parsed from source: arrays, subranges, identifiers, packed and file types, sets,
// strings and enumerations.

#include <gmock/gmock.h>

#include <cstring>

#include "declaration_fixture.h"
#include "declaration_messages.h"
#include "name_hash.h"
#include "host_callbacks.h"
#include "options.h"
#include "scanner.h"
#include "type_declarations.h"
#include "type_identifiers.h"
#include "type_insight.h"
#include "type_records.h"
#include "unit_symbols.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Each test feeds the source text of one or more type denoters to the parser, usually through
// Type(), and checks the fields of the returned TypeRecord along with the messages gathered by
// Errors(). Messages pile up over the parses of a test, so an expected list covers the calls made
// so far, in order. Where a parse function is called directly, Open() first loads the text, and
// the work runs inside Protected(), whose result of 0 is checked too. Some tests change the
// compiler options, the scan mode or the structured type parsers first, and these settings steer
// the parses that follow.
class TypeDeclarationsTest : public DeclarationTest {};

// ---- arrays -------------------------------------------------------------------------------

TEST_F(TypeDeclarationsTest, SeveralIndexTypesNestOneArrayInTheNext) {
    // Sizes multiply from the inside out: the Boolean array holds 2 Chars of 2 bytes, so 4 bytes,
    // and the Byte array holds 256 of those, so 1024.
    TypeRecord* t = Type("array[Byte, Boolean] of Char");
    ASSERT_EQ(t->form, kFormArray);
    EXPECT_EQ(t->size, 256 * 2 * 2);
    TypeRecord* inner = t->arr.elementType;
    ASSERT_EQ(inner->form, kFormArray);
    EXPECT_EQ(inner->size, 2 * 2);
    EXPECT_EQ(inner->arr.indexType->form, kFormBoolean);
    EXPECT_EQ(inner->arr.elementType->form, kFormWideChar);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(TypeDeclarationsTest, ArraysOverTwoGigabytesKeepOneElement) {
    // The range has 2^31 elements of 2 bytes, 4 GB in all. After the error the type is still an
    // array, with the size of a single Word, so later layout has a small valid number to work
    // with.
    TypeRecord* t = Type("array[0..$7FFFFFFF] of Word");
    EXPECT_THAT(Errors(), ElementsAre("E2100 Data type too large: exceeds 2 GB"));
    EXPECT_EQ(t->size, 2);
}

TEST_F(TypeDeclarationsTest, AnInt64IndexIsReplacedBySmallInt) {
    // The parse goes on with a 16-bit index after the error: -32768..32767 gives 65536 elements of
    // one byte.
    TypeRecord* t = Type("array[Int64] of Byte");
    EXPECT_THAT(Errors(), ElementsAre("E2100 Data type too large: exceeds 2 GB"));
    EXPECT_EQ(t->arr.indexType->ord.low, -32768);
    EXPECT_EQ(t->arr.indexType->ord.high, 32767);
    EXPECT_EQ(t->size, 65536);
}

TEST_F(TypeDeclarationsTest, ASmallInt64IndexSpanBecomesAnIndexType) {
    // What counts is the span, not the size of the bounds. Both bounds need more than 32 bits, yet
    // the range has just 4 elements. The index type keeps the real low bound instead of being
    // shifted to zero.
    TypeRecord* t = Type("array[$100000000..$100000003] of Byte");
    EXPECT_TRUE(Errors().empty());
    EXPECT_EQ(t->size, 4);
    EXPECT_EQ(t->arr.indexType->ord.low, 0x100000000LL);
}

TEST_F(TypeDeclarationsTest, NonOrdinalIndexAndDynamicArrays) {
    TypeRecord* t = Type("array[Single] of Byte");
    EXPECT_THAT(Errors(), ElementsAre("E2001 Ordinal type required"));
    // The refused Single index still yields an array, with 65536 one-byte elements, the same size
    // as for the refused Int64 index.
    EXPECT_EQ(t->size, 65536);
    TypeRecord* d = Type("array of Integer");
    EXPECT_EQ(d->form, kFormDynArray);
    // A dynamic array reaches its element type through the inner array record in dyn.arrayType,
    // not through its own arr fields.
    EXPECT_EQ(d->dyn.arrayType->arr.elementType->form, kFormInteger);
}

// ---- subranges ----------------------------------------------------------------------------

TEST_F(TypeDeclarationsTest, SubrangeBaseFollowsTheRangeOfTheBounds) {
    struct Case {
        const char* text;
        std::uint8_t baseForm;
        std::int64_t baseHigh;
    };
    // 1..$FFFFFFFF fits an unsigned 32-bit base. With -1 as low bound no 32-bit type holds both
    // ends, so the base becomes Int64. -5..5 gets the signed 32-bit base, whose high bound is
    // 2147483647.
    for (const Case& c : {Case{"1..$FFFFFFFF", kFormInteger, 0xFFFFFFFFLL},
                          Case{"-1..$FFFFFFFF", kFormInt64, INT64_MAX}, Case{"-5..5", kFormInteger, INT32_MAX}}) {
        TypeRecord* t = Type(c.text);
        ASSERT_NE(t, errorType) << c.text;
        EXPECT_EQ(t->ord.baseType->form, c.baseForm) << c.text;
        EXPECT_EQ(t->ord.baseType->ord.high, c.baseHigh) << c.text;
    }
    EXPECT_TRUE(Errors().empty());
}

TEST_F(TypeDeclarationsTest, ByteRangeSubrange) {
    TypeRecord* t = Type("0..255");
    EXPECT_EQ(t->ord.rangeMask, 0xFE);
    // Both bounds fit an unsigned byte, so the subrange is stored in one byte although the
    // literals are plain integers.
    EXPECT_EQ(t->size, 1);
}

TEST_F(TypeDeclarationsTest, ReversedBoundsBecomeTheLowBound) {
    TypeRecord* t = Type("5..1");
    EXPECT_THAT(Errors(), ElementsAre("E2011 Low bound exceeds high bound"));
    // The high bound is pulled up to the low one, which leaves the one-value range 5..5 rather
    // than an empty or negative one.
    EXPECT_EQ(t->ord.low, 5);
    EXPECT_EQ(t->ord.high, 5);
}

TEST_F(TypeDeclarationsTest, SubrangesOfCharactersAndConstants) {
    TypeRecord* c = Type("'a'..'z'");
    EXPECT_EQ(c->form, kFormWideChar);
    EXPECT_EQ(c->ord.high, 'z');
    // A bound may be a constant expression that begins with an identifier, so the parser cannot
    // settle on a type name when it sees MaxByte. Here the low bound is 255 - 5 = 250.
    TypeRecord* k = Type("MaxByte - 5..MaxByte");
    EXPECT_EQ(k->ord.low, 250);
    EXPECT_EQ(k->ord.high, 255);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(TypeDeclarationsTest, ARealConstantDoesNotStartASubrange) {
    TypeRecord* t = Type("1.5..2");
    EXPECT_EQ(t, errorType);
    // The checks cover the first message alone; the rest of the text may give more.
    ASSERT_FALSE(Errors().empty());
    EXPECT_EQ(Errors()[0], "E2029 Type expected but real constant found");
}

// ---- identifiers --------------------------------------------------------------------------

TEST_F(TypeDeclarationsTest, UndeclaredGenericNameShowsItsParameterPlaces) {
    EXPECT_EQ(Type("G<Integer, Byte>"), errorType);
    // The message shows the number of arguments, not their names: two arguments leave one comma
    // between the brackets.
    EXPECT_THAT(Errors(), ElementsAre("E2003 Undeclared identifier: 'G<,>'"));
    // The argument list has been consumed even though the name is unknown, so its tokens cannot
    // cause further errors.
    EXPECT_EQ(::token.code, tEndOfFile);
}

TEST_F(TypeDeclarationsTest, DeclaredGenericNameMakesAnInstance) {
    TypeRecord* generic = NewRecordType(nullptr);
    // A generic type is entered under its name, a backquote and its number of parameters.
    // List<Integer> has one argument and therefore finds List`1.
    DeclareType("List`1", generic);
    TypeRecord* t = Type("List<Integer>");
    ASSERT_EQ(t->form, kFormInstantiated);
    EXPECT_EQ(t->gen.genericType, generic);
    EXPECT_EQ(t->gen.typeArgs->type->form, kFormInteger);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(TypeDeclarationsTest, MissingNestedNameGivesAnErrorTypeSymbolOfThatName) {
    Record("Outer");
    Symbol* sym = nullptr;
    EXPECT_EQ(Protected([&] {
                  Open("Outer.Missing");
                  EXPECT_EQ(TypeIdentifierEx(&sym, 0), errorType);
              }),
              0);
    EXPECT_THAT(Errors(), ElementsAre("E2003 Undeclared identifier: 'Missing'"));
    // The caller gets a symbol even on failure. It carries the missing name and errorType, so code
    // that goes on with the symbol needs no null check here.
    ASSERT_NE(sym, nullptr);
    EXPECT_STREQ(sym->name, "Missing");
    EXPECT_EQ(sym->type, errorType);
}

TEST_F(TypeDeclarationsTest, NestedTypesAreFoundThroughTheirOuterType) {
    TypeRecord* outer = Record("Outer");
    // The third argument makes Inner a type nested in Outer, which is where the qualified lookup
    // must find it.
    TypeRecord* inner = Class("Inner", nullptr, outer);
    Symbol* sym = nullptr;
    EXPECT_EQ(Protected([&] {
                  Open("Outer.Inner");
                  EXPECT_EQ(TypeIdentifierEx(&sym, 0), inner);
              }),
              0);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(TypeDeclarationsTest, UnitQualifiedNames) {
    EXPECT_EQ(Type("System.Integer")->form, kFormInteger);
    EXPECT_EQ(Type("System.Missing"), errorType);
    // The message names the part that failed, without the unit in front of it.
    EXPECT_THAT(Errors(), ElementsAre("E2003 Undeclared identifier: 'Missing'"));
}

TEST_F(TypeDeclarationsTest, NamespaceQualifiedNames) {
    UnitRecord* tools = OpenUnit("Acme.Tools");
    Record("TTool");
    // TTool has to be declared while Acme.Tools is the current unit. Going back to main before the
    // import makes the later lookups start from the unit that uses it.
    Resume(main);
    Uses(tools);
    AddNsSyms("Acme.Tools");
    TypeRecord* t = Type("Acme.Tools.TTool");
    ASSERT_EQ(t->form, kFormRecord);
    EXPECT_STREQ(t->typeSym->name, "TTool");
    EXPECT_TRUE(Errors().empty());
    EXPECT_EQ(Type("Acme.Tools.TNone"), errorType);
    EXPECT_THAT(Errors(), ElementsAre("E2003 Undeclared identifier: 'TNone'"));
}

TEST_F(TypeDeclarationsTest, NamesThatAreNoTypes) {
    DeclareRoutine("Proc", false);
    EXPECT_EQ(Type("Proc"), errorType);
    EXPECT_EQ(Type("Nothing"), errorType);
    EXPECT_THAT(Errors(),
                ElementsAre("E2007 Constant or type identifier expected", "E2003 Undeclared identifier: 'Nothing'"));
    // The same name gives another message here. Type() also accepts a constant that could start a
    // subrange, hence E2007, while TypeIdentifier() accepts nothing but a type, hence E2005.
    Symbol* sym = nullptr;
    EXPECT_EQ(Protected([&] {
                  Open("Proc");
                  EXPECT_EQ(TypeIdentifier(&sym), errorType);
              }),
              0);
    EXPECT_EQ(Errors().back(), "E2005 'Proc' is not a type identifier");
}

TEST_F(TypeDeclarationsTest, TypesStillBeingDeclaredAreIncomplete) {
    // A type symbol whose type is still null counts as being declared, and naming it is an error
    // instead of a null result.
    Declare(kSymType, "TLater", nullptr);
    EXPECT_EQ(Type("TLater"), errorType);
    EXPECT_THAT(Errors(), ElementsAre("E2086 Type 'TLater' is not yet completely defined"));
}

TEST_F(TypeDeclarationsTest, TypeNamesReadBeforeTheCall) {
    DeclareRoutine("Proc", false);
    EXPECT_EQ(Protected([&] {
                  // GetTypeIdentifier() takes the hash and the name of an identifier already read,
                  // so no text is opened for these two calls.
                  EXPECT_EQ(GetTypeIdentifier(HashName("Integer"), "Integer")->form, kFormInteger);
                  EXPECT_EQ(GetTypeIdentifier(HashName("Proc"), "Proc"), errorType);
                  Open("string");
                  EXPECT_EQ(IncompleteTypeId(1)->form, kFormUnicodeString);
                  Open("Integer");
                  // An ordinary type name gives null without a message, unlike the string keyword
                  // above; the caller has to handle that result.
                  EXPECT_EQ(IncompleteTypeId(1), nullptr);
              }),
              0);
    EXPECT_THAT(Errors(), ElementsAre("E2005 'Proc' is not a type identifier"));
}

TEST_F(TypeDeclarationsTest, RealCompatibilityReplacesOnlySystemsReal) {
    EXPECT_EQ(Type("Real")->size, 8);
    compOptions.featureFlags |= 0x4;
    EXPECT_EQ(Type("Real")->size, 6);
    compOptions.featureFlags |= 0x100000;
    EXPECT_EQ(Type("Extended")->real.subtype, kRealExtended);
    // The bits set above stay on, yet this Real keeps its 4 bytes: the replacement depends on the
    // symbol found being System's, not on the spelling of the name.
    DeclareType("Real", NewRealType(kRealSingle, 4, 0));
    EXPECT_EQ(Type("Real")->size, 4);
    EXPECT_TRUE(Errors().empty());
}

// ---- packed, files, pointers --------------------------------------------------------------

TEST_F(TypeDeclarationsTest, PackedArraysAreByteAligned) {
    // The low four bits of align hold the alignment, with 0 for byte alignment, so the mask keeps
    // other bits out of the comparison.
    EXPECT_EQ(Type("array[1..2] of Integer")->align & 0x0F, 2);
    EXPECT_EQ(Type("packed array[1..2] of Integer")->align & 0x0F, 0);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(TypeDeclarationsTest, PackedIntegerIsRefusedAndStaysInteger) {
    TypeRecord* t = Type("packed Integer");
    EXPECT_THAT(Errors(), ElementsAre("E2006 PACKED not allowed here"));
    EXPECT_EQ(t->form, kFormInteger);
    // The refused PACKED must leave the alignment of Integer as it was.
    EXPECT_EQ(t->align & 0x0F, 2);
}

TEST_F(TypeDeclarationsTest, FileTypes) {
    TypeRecord* untyped = Type("file");
    EXPECT_EQ(untyped->form, kFormFile);
    // An untyped file has an element type of its own form rather than a null pointer.
    EXPECT_EQ(untyped->file.elementType->form, kFormUntyped);
    TypeRecord* typed = Type("file of Integer");
    EXPECT_EQ(typed->form, kFormFile);
    EXPECT_EQ(typed->file.elementType->form, kFormInteger);
    EXPECT_TRUE(Errors().empty());
    EXPECT_EQ(Type("file of Text"), errorType);
    // A string is managed memory that needs finalization, so it cannot be a file element. The
    // message gives the type's real name, UnicodeString, not the keyword written.
    EXPECT_EQ(Type("file of string"), errorType);
    ASSERT_EQ(Errors().size(), 2u);
    EXPECT_EQ(Errors()[0], "E2002 File type not allowed here");
    EXPECT_THAT(Errors()[1], HasSubstr("needs finalization - not allowed in file type"));
    EXPECT_THAT(Errors()[1], HasSubstr("E2155 Type 'UnicodeString'"));
}

TEST_F(TypeDeclarationsTest, PointerTypes) {
    TypeRecord* t = Type("^Integer");
    ASSERT_EQ(t->form, kFormPointer);
    EXPECT_EQ(t->ptr.baseType->form, kFormInteger);
}

TEST_F(TypeDeclarationsTest, PointersToStringAndFileTypes) {
    // The words string and file are reserved words, not identifiers, so the pointer parser must
    // accept them as base types separately.
    EXPECT_EQ(Type("^string")->ptr.baseType->form, kFormUnicodeString);
    EXPECT_EQ(Type("^file")->ptr.baseType->form, kFormFile);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(TypeDeclarationsTest, QualifiedIdentifiersAreSilentInQuietMode) {
    Symbol* systemSym = Uses(sys);
    Symbol* found = nullptr;
    EXPECT_EQ(Protected([&] {
                  // One text serves both calls: each QualId() starts at a dot and leaves the
                  // scanner at what follows.
                  Open(".Integer .Missing");
                  found = QualId(systemSym);
                  EXPECT_EQ(found->type->form, kFormInteger);
                  EXPECT_EQ(symtabState.qualUnit, systemSym);
                  scannerState.scanMode |= kScanQuiet;
                  // In quiet mode a failed lookup hands back the qualifier itself and reports
                  // nothing, though the name is still consumed.
                  EXPECT_EQ(QualId(systemSym), systemSym);
                  scannerState.scanMode &= static_cast<std::uint8_t>(~kScanQuiet);
              }),
              0);
    EXPECT_TRUE(Errors().empty());
    EXPECT_EQ(::token.code, tEndOfFile);
}

TEST_F(TypeDeclarationsTest, NestedTypeParsesRunInAnInsightContext) {
    // The parser lambda captures nothing, so its findings have to go into static variables.
    static int depthInside = -1;
    static int kindInside = -1;
    structuredTypeParsers.record = [](Symbol*) {
        depthInside = 0;
        for (TamblorContext* c = tamblorContext; c; c = c->outer) ++depthInside;
        kindInside = tamblorContext ? tamblorContext->kind : -1;
        // The test's parser must step past the record keyword itself, as the caller expects the
        // token after the type.
        Scan();
        return NewRecordType(nullptr);
    };
    tamblorFlag = 1;
    TypeRecord* t = Type("array[1..2] of record");
    tamblorFlag = 0;
    EXPECT_EQ(t->arr.elementType->form, kFormRecord);
    EXPECT_EQ(depthInside, 1);
    EXPECT_EQ(kindInside, 9);
    // The context lasts just as long as the nested parse and is unlinked again afterwards.
    EXPECT_EQ(tamblorContext, nullptr);
}

TEST_F(TypeDeclarationsTest, StructuredTypesWrittenInPlaceAreParsedUnderAnAnonymousSymbol) {
    static Symbol* given = nullptr;
    structuredTypeParsers.record = [](Symbol* sym) {
        given = sym;
        Scan();
        return NewRecordType(nullptr);
    };
    structuredTypeParsers.object = [](Symbol* sym, std::uint8_t) {
        given = sym;
        Scan();
        // Two scans are needed here, one for class and one for end; the record text has a single
        // token.
        Scan();
        return NewInstanceType(nullptr);
    };
    for (const char* text : {"record", "class end"}) {
        // Clearing the pointer keeps the symbol of the previous text from satisfying the check
        // below.
        given = nullptr;
        TypeRecord* t = Type(text);
        ASSERT_NE(given, nullptr) << text;
        EXPECT_EQ(given->name[0], ':') << text;
        // The lambdas create their types without a symbol, so the links in both directions come
        // from the code that called them.
        EXPECT_EQ(given->type, t) << text;
        EXPECT_EQ(t->typeSym, given) << text;
    }
}

TEST_F(TypeDeclarationsTest, ClassTypesAreOnlyAllowedInTypeSections) {
    EXPECT_EQ(Type("class end"), errorType);
    ASSERT_FALSE(Errors().empty());
    EXPECT_EQ(Errors()[0], "E2058 Class, interface and object types only allowed in type section");
    // The whole denoter has been read despite the refusal, so nothing of it is left to be parsed
    // as something else.
    EXPECT_EQ(::token.code, tEndOfFile);
}

// ---- sets and strings ---------------------------------------------------------------------

TEST_F(TypeDeclarationsTest, SetSizesFollowTheBytesOfTheRange) {
    EXPECT_EQ(Type("set of 0..255")->size, 32);
    // A set stores just the bytes its range touches. Elements 8 to 15 all lie in byte 1, so one
    // byte is enough and firstByte records the offset; 0..255 needs 256 / 8 = 32 bytes.
    TypeRecord* small = Type("set of 8..15");
    EXPECT_EQ(small->size, 1);
    EXPECT_EQ(small->set.firstByte, 1);
    EXPECT_EQ(Type("set of Boolean")->size, 1);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(TypeDeclarationsTest, SetBasesThatAreRefused) {
    // This range has only 7 elements but is refused because 256 lies above the highest allowed
    // ordinal, 255. The range -1..3 fails at the other end.
    Type("set of 250..256");
    Type("set of Int64");
    Type("set of Single");
    Type("set of -1..3");
    EXPECT_THAT(Errors(), ElementsAre("E2028 Sets may have at most 256 elements", "E2001 Ordinal type required",
                                      "E2001 Ordinal type required", "E2028 Sets may have at most 256 elements"));
}

TEST_F(TypeDeclarationsTest, SetOfWideCharIsReducedToAnsiChar) {
    TypeRecord* t = Type("set of WideChar");
    // The set covers the 256 values of a byte character, one bit each, which makes 32 bytes.
    EXPECT_EQ(t->size, 32);
    EXPECT_EQ(t->set.elementType->form, kFormAnsiChar);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].kind, kWarning);
    EXPECT_EQ(host.messages[0].text,
              "W1050 WideChar reduced to byte char in set expressions.  Consider using 'CharInSet' function in "
              "'SysUtils' unit.");
    EXPECT_STREQ(WIdentifiers[kWarnWideCharReduced], "WIDECHAR_REDUCED");
}

TEST_F(TypeDeclarationsTest, ShortStringLengths) {
    TypeRecord* empty = Type("string[0]");
    EXPECT_EQ(empty->form, kFormShortString);
    // A short string takes its maximum length plus one byte, so string[0] has size 1 and
    // string[255] has size 256.
    EXPECT_EQ(empty->size, 1);
    TypeRecord* full = Type("string[255]");
    EXPECT_EQ(full->size, 256);
    EXPECT_EQ(full->arr.indexType->ord.high, 255);
    EXPECT_TRUE(Errors().empty());
    // A refused length leaves the index type null, so code reading the bounds of such a type must
    // expect that.
    EXPECT_EQ(Type("string[256]")->arr.indexType, nullptr);
    Type("string[-1]");
    Type("string['x']");
    EXPECT_THAT(Errors(), ElementsAre("E2056 String literals may have at most 255 elements",
                                      "E2056 String literals may have at most 255 elements",
                                      "E2013 Type of expression must be INTEGER"));
}

TEST_F(TypeDeclarationsTest, PlainStringFollowsTheStringMode) {
    EXPECT_EQ(Type("string")->form, kFormUnicodeString);
    compOptions.featureFlags |= kFeatureAnsiMode;
    // Switches are indexed by their letter's distance from A. In ANSI mode this one chooses
    // between a long AnsiString and a short string of 255 characters, 256 bytes in all.
    compOptions.switches['H' - 'A'] = 1;
    EXPECT_EQ(Type("string")->form, kFormAnsiString);
    compOptions.switches['H' - 'A'] = 0;
    TypeRecord* s = Type("string");
    EXPECT_EQ(s->form, kFormShortString);
    EXPECT_EQ(s->size, 256);
}

}  // namespace
