// The records of run-time type information as whole compiles write them, read back by a reader
// of the record formats: each case compiles declarations and compares the decoded record.

#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "diagnostics.h"
#include "package_emission_services.h"
#include "section_services.h"
#include "symbol.h"
#include "symbol_table.h"
#include "target_pointer.h"
#include "class_type_records.h"
#include "type_info_codes.h"
#include "type_info_fixture.h"
#include "type_info_records.h"
#include "type_records.h"

namespace {

constexpr int kRecordPointerBytes = kTargetPointerBytes;
std::string DecimalText(std::int64_t n) { return std::to_string(n); }

struct TypeInfoRecordCase {
    const char* name;
    std::string record;  // empty: the type gets no record
};

class TypeInfoCases : public TypeInfoCompileTest {
protected:
    // Each type's decoded record, or that it has none.
    void Expect(const std::vector<TypeInfoRecordCase>& cases) {
        for (const TypeInfoRecordCase& c : cases) {
            SCOPED_TRACE(c.name);
            if (c.record.empty())
                EXPECT_FALSE(HasRecord(c.name)) << Record(c.name);
            else
                EXPECT_EQ(Record(c.name), c.record);
        }
    }
};

// The name after a kept leading dot and a dropped "{unit}" prefix, capped at 255 bytes.
TEST_F(TypeInfoCases, RecordNamesKeepADotDropAUnitPrefixAndStopAt255Bytes) {
    const std::string longName = "T" + std::string(299, 'n');
    struct Case {
        std::string symbolName;
        std::string written;
    };
    const std::vector<Case> cases = {
        {longName, longName.substr(0, 255)},
        {".abc", ".abc"},
        {"{Unit}TList<Integer>", "TList<Integer>"},
        {".{Unit}TList<Byte>", ".TList<Byte>"},
        {"{Unclosed", "{Unclosed"},
        {"." + std::string(300, 'd'), "." + std::string(254, 'd')},
    };
    AtEndOfU([&](UnitRecord* unit) {
        for (const Case& c : cases) WriteNow(CopyOfType(Own(unit, "TSmall"), c.symbolName.c_str()));
    });
    ASSERT_NE(CompileTypes("  TSmall = -5..5;"), nullptr) << ::testing::PrintToString(Messages());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.symbolName);
        EXPECT_EQ(Record(c.symbolName), "1 '" + c.written + "' ord=0 min=-5 max=5 attr()");
    }
}

TEST_F(TypeInfoCases, OrdinalRecordsCarryTheirCodeRangeAndNames) {
    ASSERT_NE(CompileTypes("  TColor = (Red, Green, Blue); TPart = Green..Blue;\n"
                           "  TGap = (G0 = 0, G2 = 2, G3 = 3);\n"
                           "  TSmall = -32768..32767; TWordRange = 0..65535; TTiny = 0..200; TShort = -1..1;\n"
                           "  TCard = type Cardinal; TCh = 'a'..'z'; TACh = type AnsiChar; TWCh = type WideChar;\n"
                           "  TB = type Boolean; TBB = type ByteBool; TWB = type WordBool; TLB = type LongBool;"),
              nullptr)
        << ::testing::PrintToString(Messages());
    const std::string booleanNames = " names='False','True' unit='System' attr()";
    Expect({
        {"TColor", "3 'TColor' ord=1 min=0 max=2 base=@TColor names='Red','Green','Blue' unit='U' attr()"},
        // A subrange's names are its base type's.
        {"TPart", "3 'TPart' ord=1 min=1 max=2 base=@TColor names= unit='U' attr()"},
        {"TGap", ""},
        {"TSmall", "1 'TSmall' ord=2 min=-32768 max=32767 attr()"},
        {"TWordRange", "1 'TWordRange' ord=3 min=0 max=65535 attr()"},
        {"TTiny", "1 'TTiny' ord=1 min=0 max=200 attr()"},
        {"TShort", "1 'TShort' ord=0 min=-1 max=1 attr()"},
        {"TCard", "1 'TCard' ord=5 min=0 max=-1 attr()"},
        {"TCh", "9 'TCh' ord=3 min=97 max=122 attr()"},
        {"TACh", "2 'TACh' ord=1 min=0 max=255 attr()"},
        {"TWCh", "9 'TWCh' ord=3 min=0 max=65535 attr()"},
        {"TB", "3 'TB' ord=1 min=0 max=1 base=@Boolean" + booleanNames},
        {"TBB", "3 'TBB' ord=0 min=-2147483648 max=2147483647 base=@ByteBool" + booleanNames},
        {"TWB", "3 'TWB' ord=2 min=-2147483648 max=2147483647 base=@WordBool" + booleanNames},
        {"TLB", "3 'TLB' ord=4 min=-2147483648 max=2147483647 base=@LongBool" + booleanNames},
    });
}

TEST_F(TypeInfoCases, DataTypeRecordsCarryTheirKindData) {
    ASSERT_NE(CompileTypes("  TBig = set of Byte; TLow = 0..15; THigh = 16..31; TS = set of TLow; TSH = set of THigh;\n"
                           "  TAnon = set of 0..15;\n"
                           "  TI64 = type Int64; TSingle = type Single; TDouble = type Double; TExt = type Extended;\n"
                           "  TComp = type Comp; TCur = type Currency; TR48 = type Real48;\n"
                           "  TSS = string[20]; TAS = type AnsiString(1252); TUS = type UnicodeString;\n"
                           "  TWS = type WideString; TV = type Variant;\n"
                           "  TP = ^Integer; TCR = class of TObject;\n"
                           "  TDI = array of Integer; TStrArr = array of string; TDD = array of TStrArr;\n"
                           "  TDBool = array of Boolean; TDB = array of TDBool;\n"
                           "  TA = array[TLow, 0..1] of Word; TA1 = array[THigh] of Byte;\n"
                           "  THolder = record P: ^Integer; end;"),
              nullptr)
        << ::testing::PrintToString(Messages());
    Expect({
        {"TBig", "6 'TBig' setTypeOrSize=#a0 comp=@Byte attr() lowByte=0 size=32"},
        {"TS", "6 'TS' setTypeOrSize=#3 comp=@TLow attr() lowByte=0 size=2"},
        {"TSH", "6 'TSH' setTypeOrSize=#3 comp=@THigh attr() lowByte=2 size=2"},
        {"TAnon", ""},
        {"TI64", "16 'TI64' min=-9223372036854775808 max=9223372036854775807 attr()"},
        {"TSingle", "4 'TSingle' float=0 attr()"},
        {"TDouble", "4 'TDouble' float=1 attr()"},
        {"TExt", "4 'TExt' float=" + DecimalText(kRecordPointerBytes == 8 ? 1 : 2) + " attr()"},
        {"TComp", "4 'TComp' float=3 attr()"},
        {"TCur", "4 'TCur' float=4 attr()"},
        {"TR48", ""},
        {"TSS", "5 'TSS' maxLength=20 attr()"},
        {"TAS", "10 'TAS' codePage=1252 attr()"},
        {"TUS", "18 'TUS' attr()"},
        {"TWS", "11 'TWS' attr()"},
        {"TV", "12 'TV' attr()"},
        {"TP", "20 'TP' ref=@Integer attr()"},
        {"TCR", "19 'TCR' ref=@TObject attr()"},
        // An element that needs no finalisation has no element type of the first kind.
        {"TDI", "17 'TDI' elSize=4 elType=nil varType=3 elType2=@Integer unit='U' elType3=@Integer attr()"},
        // The innermost type's variant code is the one automation knows it by; Boolean has none.
        {"TDD", "17 'TDD' elSize=" + DecimalText(kRecordPointerBytes) +
                    " elType=@TStrArr varType=74 elType2=@string unit='U' elType3=@TStrArr attr()"},
        {"TDB", "17 'TDB' elSize=" + DecimalText(kRecordPointerBytes) +
                    " elType=@TDBool varType=-1 elType2=@Boolean unit='U' elType3=@TDBool attr()"},
        {"TA", "13 'TA' size=64 count=32 elType=@Word dims=@TLow,nil attr()"},
        {"TA1", "13 'TA1' size=16 count=16 elType=@Byte dims=@THigh attr()"},
        // An anonymous pointer type has no record to refer to.
        {"THolder", "14 'THolder' size=" + DecimalText(kRecordPointerBytes) +
                        " managed= ops=0 fields='P':nil:0:2:attr() attr() methods="},
    });
    // Read-only data, which the x86 target keeps with the initialised data, aligned for pointers.
    TypeInfoReader records(main);
    EXPECT_EQ(records.SectionOf("TBig"), kRecordPointerBytes == 8 ? ".rdata" : ".data");
    EXPECT_EQ(records.AlignCodeOf("TBig"), kRecordPointerBytes == 8 ? 3 : 2);
}

// The run-time library finalises a record's managed fields from the list: an unsafe field is left
// out, a weak one comes after the separator.
TEST_F(TypeInfoCases, ManagedFieldsPutWeakFieldsAfterASeparatorAndLeaveUnsafeOnesOut) {
    std::string system = kSystem;
    system.insert(system.find("var HInstance"),
                  "type TRefs = record S: string; [Unsafe] U: IInterface; [Weak] W: IInterface; I: Integer; end;\n"
                  "  TPlain = record A: Integer; B: Byte; end;\n");
    Source("System", system);
    ASSERT_NE(CompileTypes("  TOuter = record R: TRefs; X: Integer; end;"), nullptr)
        << ::testing::PrintToString(Messages());
    TypeInfoReader systemRecords(FindCompiledUnit("System"));
    const std::string p = DecimalText(kRecordPointerBytes);
    EXPECT_EQ(
        systemRecords.Decode("TRefs"),
        "14 'TRefs' size=" + DecimalText(kRecordPointerBytes == 8 ? 32 : 16) + " managed=@string:0,nil:0,@IInterface:" +
            DecimalText(2 * kRecordPointerBytes) + " ops=0 fields='S':@string:0:2:attr(),'U':@IInterface:" + p +
            ":2:attr(@UnsafeAttribute @TCustomAttribute.Create []),'W':@IInterface:" +
            DecimalText(2 * kRecordPointerBytes) + ":2:attr(@WeakAttribute @TCustomAttribute.Create []),'I':@Integer:" +
            DecimalText(3 * kRecordPointerBytes) + ":2:attr() attr() methods=");
    EXPECT_EQ(systemRecords.Decode("TPlain"),
              "14 'TPlain' size=8 managed= ops=0 fields='A':@Integer:0:2:attr(),'B':@Byte:4:2:attr() attr() methods=");
    // A field of a record type that needs finalisation is one managed field.
    EXPECT_EQ(Record("TOuter"), "14 'TOuter' size=" + DecimalText(kRecordPointerBytes == 8 ? 40 : 20) +
                                    " managed=@TRefs:0 ops=0 fields='R':@TRefs:0:2:attr(),'X':@Integer:" +
                                    DecimalText(kRecordPointerBytes == 8 ? 32 : 16) + ":2:attr() attr() methods=");
}

TEST_F(TypeInfoCases, ProcedureTypesCarryParameterFlagsAndSignatures) {
    std::string many;
    for (int i = 0; i < 256; ++i) many += (i ? ", A" : "A") + DecimalText(i);
    std::string fewer;
    for (int i = 0; i < 255; ++i) fewer += (i ? ", A" : "A") + DecimalText(i);
    ASSERT_NE(CompileTypes("  TRec8 = record A, B: Integer; end; TObj = class end;\n"
                           "  TM = procedure(A: Integer; var B: string; out C: Integer; const D: TRec8; R: TRec8;"
                           " O: TObj; Open: array of Integer) of object;\n"
                           "  TF = function(const X: Double): Boolean stdcall;\n"
                           "  TMF = function: TRec8 of object; cdecl;\n"
                           "  TMany = procedure(" +
                           many +
                           ": Integer);\n"
                           "  TFewer = procedure(" +
                           fewer + ": Integer);\n"),
              nullptr)
        << ::testing::PrintToString(Messages());
    // A record of 8 bytes goes by reference where pointers are 4 bytes.
    const std::string rec8 = DecimalText(kRecordPointerBytes == 8 ? 0 : 0x10);
    const std::string constRec8 = DecimalText(kRecordPointerBytes == 8 ? 2 : 0x12);
    Expect({
        {"TM", "8 'TM' methodKind=0 params=0:'A':'Integer',1:'B':'string',32:'C':'Integer'," + constRec8 +
                   ":'D':'TRec8'," + rec8 +
                   ":'R':'TRec8',8:'O':'TObj',20:'Open':'Integer' cc=0 paramTypes=@Integer,"
                   "@string,@Integer,@TRec8,@TRec8,@TObj,nil procSig=next attr() sig(flags=0 cc=0 result=nil [0 "
                   "@Integer 'A' attr()] [1 @string 'B' attr()] [32 @Integer 'C' "
                   "attr()] [" +
                   constRec8 + " @TRec8 'D' attr()] [" + rec8 +
                   " @TRec8 'R' attr()] [8 @TObj 'O' attr()] "
                   "[20 @Integer 'Open' attr()])"},
        {"TF", "21 'TF' procSig=next attr() sig(flags=0 cc=3 result=@Boolean [2 @Double 'X' attr()])"},
        {"TMF",
         "8 'TMF' methodKind=1 params= result='TRec8':@TRec8 cc=1 paramTypes= procSig=next attr() sig(flags=0 cc=1 "
         "result=@TRec8)"},
        {"TMany", "21 'TMany' procSig=nil attr()"},
    });
    EXPECT_THAT(
        Record("TFewer"),
        ::testing::StartsWith("21 'TFewer' procSig=next attr() sig(flags=0 cc=0 result=nil [0 @Integer 'A0' attr()]"));
}

TEST_F(TypeInfoCases, InterfacesListTheirMethodsOnlyWithMethodInformation) {
    ASSERT_NE(
        CompileTypes("  IFoo = interface procedure M(A: Integer); function F: Integer; end;\n"
                     "  {$M+} IBar = interface(IFoo) ['{00112233-4455-6677-8899-AABBCCDDEEFF}']\n"
                     "    function N(const S: string; var I: Integer): Integer; stdcall; procedure Q; end; {$M-}"),
        nullptr)
        << ::testing::PrintToString(Messages());
    Expect({
        {"IFoo",
         "15 'IFoo' parent=@IInterface flags=0 guid=00000000000000000000000000000000 unit='U' count=2 "
         "rttiCount=#ffff attr()"},
        {"IBar",
         "15 'IBar' parent=@IFoo flags=9 guid=33221100554477668899aabbccddeeff unit='U' count=2 rttiCount=#2 "
         "'N'(kind=1 cc=3 [8 'Self' 'IBar' @IBar attr()] [2 'S' 'string' @string attr()] [1 'I' 'Integer' "
         "@Integer attr()] result='Integer':@Integer attr()) 'Q'(kind=0 cc=0 [8 'Self' 'IBar' @IBar attr()] "
         "attr()) attr()"},
    });
}

// Accessors of published and public properties: a field by its offset, a virtual method by its
// slot, a stored constant, and a missing stored specifier; the public property's entry is appended
// after the array properties.
TEST_F(TypeInfoCases, ClassPropertiesEncodeTheirAccessorsAndPointIntoTheRecord) {
    std::string virtuals;
    std::string bodies;
    for (int i = 0; i < 18; ++i) {
        virtuals += "function V" + DecimalText(i) + ": Integer; virtual; ";
        bodies += "function TK.V" + DecimalText(i) + ": Integer; begin Result := 0; end;\n";
    }
    ASSERT_NE(CompileTypes("  TK = class(TObject) private F0, F1, F2, F3, F4: Integer; " + virtuals +
                               "\n    public property Pub: Integer read F0;\n"
                               "    published property Field: Integer read F4 write F4;"
                               " property Virt: Integer read V17 stored False; end;\n",
                           bodies),
              nullptr)
        << ::testing::PrintToString(Messages());
    const bool x64 = kRecordPointerBytes == 8;
    const std::string field = x64 ? "#ff00000000000010" : "#ff000010";
    // V17 is the eighteenth virtual method of a class whose root declares none: the first ones take
    // the root's standard slots below the table's start (fourteen on x64, eleven on x86).
    const std::string lastVirtual = x64 ? "#fe00000000000018" : "#fe000018";
    const std::string offset0 = x64 ? "#ff00000000000000" : "#ff000000";
    const int published = kRecordPointerBytes + 1 + 3 + 2 * kRecordPointerBytes + 2 + 2 + 2;
    const int virt = published + 4 * kRecordPointerBytes + 11 + 5;
    const int extended = virt + 4 * kRecordPointerBytes + 11 + 4;
    const int appended = extended + 2 + 3 * (1 + kRecordPointerBytes + 2) + 2 + 2;
    const std::string none = " index=-2147483648 default=-2147483648";
    Expect({
        {"TK", "7 'TK' classType=@.TK+" + DecimalText(x64 ? 25 * kRecordPointerBytes : 22 * kRecordPointerBytes) +
                   " parent=@TObject propCount=2 unit='U' published={at " + DecimalText(published) +
                   " type=@Integer get=" + field + " set=" + field + " stored=#1" + none + " nameIndex=0 'Field'}{at " +
                   DecimalText(virt) + " type=@Integer get=" + lastVirtual + " set=nil stored=nil" + none +
                   " nameIndex=1 'Virt'} extended={2 @TK+" + DecimalText(appended) + " attr()}{3 @TK+" +
                   DecimalText(published) + " attr()}{3 @TK+" + DecimalText(virt) +
                   " attr()} attr() arrays=0 appended={at " + DecimalText(appended) + " type=@Integer get=" + offset0 +
                   " set=nil stored=#1" + none + " nameIndex=65535 'Pub'}"},
    });
}

// The array properties of a class's method list, with their getter and setter positions in the
// extended method table, the default one marked; they take no entry among the properties.
TEST_F(TypeInfoCases, ArrayPropertiesOfTheMethodListFollowTheClassAttributes) {
    AtEndOfU([](UnitRecord* unit) {
        Symbol* cls = Own(unit, "TArr");
        Symbol* items = nullptr;
        Symbol* names = nullptr;
        for (Symbol* m = cls->type->st.members; m; m = m->next) {
            if (std::string(m->name) == "Items") items = m;
            if (std::string(m->name) == "Names") names = m;
        }
        ASSERT_TRUE(items && names);
        static ArrayPropertyEntry entries[2];
        entries[0] = {items, 0, 1};
        entries[1] = {names, 0, -1};
        static const ClassMethodList list{entries, 2};
        // The class's own record is written without a method list; a copy shows the list's part.
        WriteNow(CopyOfType(cls, "TArrCopy"), &list);
    });
    ASSERT_NE(CompileTypes("  TArr = class private function GetItem(I: Integer): Integer;"
                           " procedure SetItem(I: Integer; V: Integer);\n"
                           "    public property Items[I: Integer]: Integer read GetItem write SetItem; default;\n"
                           "    protected property Names[I: Integer]: Integer read GetItem; end;\n",
                           "function TArr.GetItem(I: Integer): Integer; begin Result := I; end;\n"
                           "procedure TArr.SetItem(I: Integer; V: Integer); begin end;\n"),
              nullptr)
        << ::testing::PrintToString(Messages());
    EXPECT_EQ(Record("TArrCopy"),
              "7 'TArrCopy' classType=@.TArr+" +
                  DecimalText(kRecordPointerBytes == 8 ? 25 * kRecordPointerBytes : 22 * kRecordPointerBytes) +
                  " parent=@TObject propCount=0 unit='U' published= extended= attr() arrays=2"
                  "{5 0 1 'Items' attr()}{2 0 -1 'Names' attr()} appended=");
}

// An attribute's entry: its class, its constructor's code and the constructor's arguments; the
// block counts its own two length bytes. After an error every block is empty.
TEST_F(TypeInfoCases, AttributeBlocksCountThemselvesAndAreEmptyAfterAnError) {
    const std::string types =
        "  TMyAttr = class(TCustomAttribute) constructor Create(const S: string; N: Integer); end;\n"
        "  TR = record [TMyAttr('xy', 5)] F: Integer; G: Integer; end;\n"
        "  [TMyAttr('', -1)] TE = (E0, E1);\n";
    const std::string bodies = "constructor TMyAttr.Create(const S: string; N: Integer); begin end;\n";
    std::uint32_t sizes[2] = {};
    AtEndOfU([&](UnitRecord* unit) {
        sizes[0] = Own(unit, "TR")->type->rttiFlag;
        sizes[1] = Own(unit, "TE")->type->rttiFlag;
    });
    ASSERT_NE(CompileTypes(types, bodies), nullptr) << ::testing::PrintToString(Messages());
    EXPECT_EQ(Record("TR"),
              "14 'TR' size=8 managed= ops=0 fields='F':@Integer:0:2:attr(@TMyAttr @TMyAttr.Create [0200787905000000]),"
              "'G':@Integer:4:2:attr() attr() methods=");
    EXPECT_EQ(
        Record("TE"),
        "3 'TE' ord=1 min=0 max=1 base=@TE names='E0','E1' unit='U' attr(@TMyAttr @TMyAttr.Create [0000ffffffff])");
    const std::vector<std::uint8_t> bytes = TypeInfoReader(main).Bytes("TE");
    ASSERT_GE(bytes.size(), 2u);
    // The block is the record's last: its length counts itself, both pointers and the arguments.
    const std::size_t blockSize = 2 + 2 * kRecordPointerBytes + 2 + 6;
    EXPECT_EQ(bytes[bytes.size() - blockSize], blockSize);
    EXPECT_EQ(bytes[bytes.size() - blockSize + 1], 0);
    EXPECT_EQ(sizes[1], bytes.size());

    // After an error earlier in the section the records are still written when the section ends,
    // each attribute block two bytes long.
    const std::uint32_t withAttributes[2] = {sizes[0], sizes[1]};
    EXPECT_EQ(CompileTypes("  TBad = TNoSuchType;\n" + types, bodies), nullptr);
    EXPECT_THAT(Messages(), ::testing::ElementsAre("E2003 Undeclared identifier: 'TNoSuchType'"));
    EXPECT_EQ(sizes[0], withAttributes[0] - (2 * kRecordPointerBytes + 2 + 8));
    EXPECT_EQ(sizes[1], withAttributes[1] - (2 * kRecordPointerBytes + 2 + 6));
}

// Each constant argument in the bytes of its own type (not its parameter's): ordinals by their
// size, Int64 in 8 bytes, a real constant in its real type's format (Extended, which the x64 target
// makes Double), a set's bytes, and a class as a reference to its type information.
TEST_F(TypeInfoCases, AttributeArgumentsAreEncodedByTheirTypes) {
    ASSERT_NE(CompileTypes("  TColor = (Red, Green, Blue); TLow = 0..15; TSmallSet = set of TLow;\n"
                           "  TA = class(TCustomAttribute) constructor Create(B: Boolean; E: TColor; I: Int64;"
                           " D: Double; S: TSmallSet; C: TClass; W: Word; X: Extended); end;\n"
                           "  [TA(True, Blue, 5000000000, 1.5, [1, 3], TObject, 7, 2.5)] TR = record end;\n",
                           "constructor TA.Create(B: Boolean; E: TColor; I: Int64; D: Double; S: TSmallSet; C: TClass;"
                           " W: Word; X: Extended); begin end;\n"),
              nullptr)
        << ::testing::PrintToString(Messages());
    const bool x64 = kRecordPointerBytes == 8;
    const std::string oneAndAHalf = x64 ? "000000000000f83f" : "00000000000000c0ff3f";
    const std::string twoAndAHalf = x64 ? "0000000000000440" : "00000000000000a00040";
    EXPECT_EQ(Record("TR"),
              "14 'TR' size=0 managed= ops=0 fields= attr(@TA @TA.Create [01"
              "02"
              "00f2052a01000000" +
                  oneAndAHalf + "0a{@TObject}07000000" + twoAndAHalf + "]) methods=");
}

// The package information table refers to type information through the library's hooks: strong or
// weak, and nil for a type that neither has nor gets a record.
TEST_F(TypeInfoCases, ThePackageTablesTypeReferencesAreStrongOrWeakOrNil) {
    AtEndOfU([](UnitRecord* unit) {
        Symbol* block = NewSymbol(kSymTypedConst, StdType(kStdPointer), "Refs");
        LinkSymbolToUnitScope(block);
        sectionServices.genSegmentStart(block, sectionServices.readOnlySection, 0);
        for (const char* name : {"TColor", "TGap"}) {
            packageEmissionServices.genTypeRef(Own(unit, name)->type);
            packageEmissionServices.genTypeRefWeak(Own(unit, name)->type);
        }
        packageEmissionServices.genTypeRef(nullptr);
        sectionServices.genSegmentEnd();
    });
    ASSERT_NE(CompileTypes("  TColor = (Red, Green); TGap = (G0 = 0, G2 = 2);"), nullptr)
        << ::testing::PrintToString(Messages());
    EXPECT_THAT(TypeInfoReader(main).Pointers("Refs"),
                ::testing::ElementsAre("@TColor", "~@TColor", "nil", "nil", "nil"));
}

// Record methods with their kinds, code addresses and signatures (an instance method's Self left
// out); objects list their ancestor first among the managed fields and have no methods.
TEST_F(TypeInfoCases, RecordMethodsAndObjectsAncestors) {
    ASSERT_NE(
        CompileTypes("  TRM = record X: Integer; procedure P(A: Integer); class function F: Integer; static;"
                     " constructor Create(A: Integer); class operator Add(const A, B: TRM): TRM; end;\n"
                     "  TOA = object S: string; end; TOB = object(TOA) Y: Integer; procedure Q; end;\n",
                     "procedure TRM.P(A: Integer); begin end; class function TRM.F: Integer; begin Result := 0; end;\n"
                     "constructor TRM.Create(A: Integer); begin end;\n"
                     "class operator TRM.Add(const A, B: TRM): TRM; begin end;\n"
                     "procedure TOB.Q; begin end;\n"),
        nullptr)
        << ::testing::PrintToString(Messages());
    Expect({
        {"TRM",
         "14 'TRM' size=4 managed= ops=0 fields='X':@Integer:0:2:attr() attr() methods="
         "'P':8:&TRM.P:sig(flags=0 cc=0 result=nil [0 @Integer 'A' attr()]):attr(),"
         "'F':9:&TRM.F:sig(flags=0 cc=0 result=@Integer):attr(),"
         "'Create':10:&TRM.Create:sig(flags=0 cc=0 result=nil [0 @Integer 'A' attr()]):attr(),"
         "'&op_Addition':11:&TRM.&op_Addition:sig(flags=0 cc=0 result=@TRM [2 @TRM 'A' attr()] [2 @TRM 'B' "
         "attr()]):attr()"},
        {"TOA", "14 'TOA' size=" + DecimalText(kRecordPointerBytes) + " managed=@string:0 ops=0 fields= attr()"},
        {"TOB",
         "14 'TOB' size=" + DecimalText(kRecordPointerBytes == 8 ? 16 : 8) + " managed=@TOA:0 ops=0 fields= attr()"},
    });
}

// A property of the class's own type is listed while the class's record is written; one whose type
// has no record is left out of both lists.
TEST_F(TypeInfoCases, PropertiesOfTheClassItselfAreListedAndThoseWithoutRecordsLeftOut) {
    ASSERT_NE(CompileTypes("  TGap = (G0 = 0, G2 = 2);\n"
                           "  TSelf = class private FMe: TSelf; FG: TGap;\n"
                           "    published property Me: TSelf read FMe; property G: TGap read FG; end;\n"),
              nullptr)
        << ::testing::PrintToString(Messages());
    const int at = kRecordPointerBytes + 1 + 6 + 2 * kRecordPointerBytes + 2 + 2 + 2;
    Expect({
        {"TSelf", "7 'TSelf' classType=@.TSelf+" +
                      DecimalText(kRecordPointerBytes == 8 ? 25 * kRecordPointerBytes : 22 * kRecordPointerBytes) +
                      " parent=@TObject propCount=1 unit='U' published={at " + DecimalText(at) +
                      " type=@TSelf get=" + (kRecordPointerBytes == 8 ? "#ff00000000000000" : "#ff000000") +
                      " set=nil stored=#1 index=-2147483648 default=-2147483648 nameIndex=0 'Me'} extended={3 @TSelf+" +
                      DecimalText(at) + " attr()} attr() arrays=0 appended="},
    });
}

// A generic type gets no record; its instances do, under their own symbols, named without the
// unit in braces and declared by the generic type's unit. An alias of an instance writes none.
TEST_F(TypeInfoCases, GenericInstancesGetRecordsUnderTheirOwnSymbols) {
    static std::vector<std::string> instances;
    instances.clear();
    AtEndOfU([](UnitRecord* unit) {
        for (const char* alias : {"TIntBox", "TIntArr", "TStrRec"}) {
            TypeRecord* t = Own(unit, alias)->type;
            ASSERT_EQ(t->form, kFormInstantiated) << alias;
            // The kind of an instantiated type is that of its generic type.
            EXPECT_EQ(GetTypeKind(t), std::string(alias) == "TIntBox"   ? kTkClass
                                      : std::string(alias) == "TIntArr" ? kTkDynArray
                                                                        : kTkRecord)
                << alias;
            ASSERT_TRUE(t->inst.resolved && t->inst.resolved->typeSym) << alias;
            instances.push_back(t->inst.resolved->typeSym->name);
        }
    });
    ASSERT_NE(CompileTypes("  TBox<T> = class private FV: T; published property V: T read FV; end;\n"
                           "  TIntBox = TBox<Integer>;\n"
                           "  TArr<T> = array of T; TIntArr = TArr<Integer>;\n"
                           "  TRec<T> = record X: T; end; TStrRec = TRec<string>;\n"),
              nullptr)
        << ::testing::PrintToString(Messages());
    for (const char* name : {"TBox`1", "TArr`1", "TRec`1", "TIntBox", "TIntArr", "TStrRec"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(HasRecord(name));
        ASSERT_TRUE(qualified.count(name));
        // The generic types do not qualify; the instances their aliases stand for do.
        EXPECT_EQ(qualified[name], std::string(name).find('`') == std::string::npos);
    }
    ASSERT_EQ(instances, (std::vector<std::string>{"{U}TBox<System.Integer>", "{U}TArr<System.Integer>",
                                                   "{U}TRec<System.string>"}));
    const int at = kRecordPointerBytes + 1 + 21 + 2 * kRecordPointerBytes + 2 + 2 + 2;
    EXPECT_EQ(Record(instances[0]),
              "7 'TBox<System.Integer>' classType=@.{U}TBox<System.Integer>+" +
                  DecimalText(kRecordPointerBytes == 8 ? 25 * kRecordPointerBytes : 22 * kRecordPointerBytes) +
                  " parent=@TObject propCount=0 unit='U' published={at " + DecimalText(at) +
                  " type=@Integer get=" + (kRecordPointerBytes == 8 ? "#ff00000000000000" : "#ff000000") +
                  " set=nil stored=#1 index=-2147483648 default=-2147483648 nameIndex=65535 'V'}"
                  " extended={3 @{U}TBox<System.Integer>+" +
                  DecimalText(at) + " attr()} attr() arrays=0 appended=");
    EXPECT_EQ(
        Record(instances[1]),
        "17 'TArr<System.Integer>' elSize=4 elType=nil varType=3 elType2=@Integer unit='U' elType3=@Integer attr()");
    EXPECT_EQ(Record(instances[2]), "14 'TRec<System.string>' size=" + DecimalText(kRecordPointerBytes) +
                                        " managed=@string:0 ops=0 fields='X':@string:0:2:attr() attr() methods=");
}

// A class helper's record is a class's, its parent the helper base; safecall routines keep their
// convention code.
TEST_F(TypeInfoCases, HelpersAndSafecallRoutineTypes) {
    std::string system = kSystem;
    system.insert(system.find("var HInstance"), "type TClassHelperBase = class end;\n");
    Source("System", system);
    ASSERT_NE(CompileTypes("  TH = class helper for TObject procedure P; end;\n"
                           "  TSF = function(A: Integer): Integer safecall;\n"
                           "  TSM = function(A: Integer): Integer of object; safecall;\n",
                           "procedure TH.P; begin end;\n"),
              nullptr)
        << ::testing::PrintToString(Messages());
    Expect({
        {"TH", "7 'TH' classType=@.TH+" +
                   DecimalText(kRecordPointerBytes == 8 ? 25 * kRecordPointerBytes : 22 * kRecordPointerBytes) +
                   " parent=@TClassHelperBase propCount=0 unit='U' published= extended= attr() arrays=0 appended="},
        {"TSF", "21 'TSF' procSig=next attr() sig(flags=0 cc=4 result=@Integer [0 @Integer 'A' attr()])"},
        {"TSM",
         "8 'TSM' methodKind=1 params=0:'A':'Integer' result='Integer':@Integer cc=4 paramTypes=@Integer "
         "procSig=next attr() sig(flags=0 cc=4 result=@Integer [0 @Integer 'A' attr()])"},
    });
}

// A routine's own enumeration gets no record; its own dynamic array does; so do neither a
// non-contiguous enumeration nor files. The answers are taken at the program's end, before its
// unit file is written (which does not depend on them).
TEST_F(TypeInfoCases, WhichTypesQualifyForARecord) {
    Source("P",
           "program P;\ntype TGap = (G0 = 0, G2 = 2); TPlain = (P0, P1); TSub = P1..P1; TF = file of Integer;\n"
           "procedure L; type TLocalE = (LA, LB); TLocalD = array of Integer; begin end;\n"
           "begin end.\n");
    Compile("P");
    const std::vector<std::pair<std::string, bool>> cases = {
        {"TLocalE", false}, {"TLocalD", true}, {"TGap", false}, {"TPlain", true}, {"TSub", true}, {"TF", false},
    };
    for (const auto& [name, expected] : cases) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(qualified.count(name));
        EXPECT_EQ(qualified[name], expected);
    }
}

// A method parameter whose type has no record is reported, and the entry is written all the same.
TEST_F(TypeInfoCases, AnInterfaceMethodParameterWithoutTypeInformationIsReported) {
    std::uint32_t written = 0;
    AtEndOfU([&](UnitRecord* unit) { written = Own(unit, "IGap")->type->rttiFlag; });
    EXPECT_EQ(CompileTypes("  TGap = (G0 = 0, G2 = 2);\n"
                           "  {$M+} IGap = interface procedure M(G: TGap; I: Integer); end; {$M-}\n"),
              nullptr);
    EXPECT_THAT(Messages(), ::testing::ElementsAre("E2134 Type 'TGap' has no type info"));
    // Header and interface data, then the entry: Self, G with a nil type reference, and I.
    EXPECT_EQ(written, static_cast<std::uint32_t>(5 * kRecordPointerBytes + 74));
}

}  // namespace
