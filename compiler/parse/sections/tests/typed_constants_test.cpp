// Typed constants and initialised variables written through the recording emitter: the bytes of
// each form, addresses with their relocations and addends, records, list literals, the string
// pool, run-time initialisation entries, code-insight mode and initialiser trees.

#include <gmock/gmock.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "attributes.h"
#include "class_types.h"
#include "constant_symbols.h"
#include "constant_sections.h"
#include "directive_words.h"
#include "generic_constraints.h"
#include "generic_constants.h"
#include "instantiated_code.h"
#include "generic_instances.h"
#include "memory.h"
#include "method_lists.h"
#include "name_hash.h"
#include "options.h"
#include "record_fixture.h"
#include "recording_emitter.h"
#include "resource_string_sections.h"
#include "runtime_init_tables.h"
#include "scanner.h"
#include "scanner_state.h"
#include "section_services.h"
#include "symbol.h"
#include "symbol_table.h"
#include "tree_nodes.h"
#include "type_records.h"
#include "type_sections.h"
#include "typed_constant_values.h"
#include "typed_constants.h"
#include "variable_sections.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Feeds Pascal declarations to the section parsers and compares what reaches a recording emitter:
// bytes, relocations with their addends, and entries in the start-up queues. Declarations drives
// the parsing, while PieceOf, BytesOf and FixupsOf read the outcome back by symbol name. Besides
// this direct route there are two through trees: ParseTypedInitExpr builds a tree that
// EmitInstantiatedTypedConstant then writes, and a generic type keeps its trees until a closed
// instance needs the data. The cases work on global compiler state, so the fixtures save what they
// replace and put it back, and many tables restart the fixture between rows.
constexpr int kTypedConstPtr = RecordingEmitter::kPointerSize;

// The separator goes in before every byte except the first, so the result has no trailing blank
// and an empty vector gives an empty string. Expected strings must follow that form exactly, in
// lower case.
std::string Hex(const std::vector<std::uint8_t>& bytes) {
    std::string out;
    for (std::uint8_t b : bytes) {
        // Two digits and the terminating zero need three of the four characters. The width in the
        // format keeps the leading zero, so 5 becomes "05".
        char text[4];
        std::snprintf(text, sizeof text, "%02x", b);
        if (!out.empty()) out += ' ';
        out += text;
    }
    return out;
}

// A pointer-sized little-endian value as hex bytes.
std::string PointerHex(std::int64_t v) {
    std::vector<std::uint8_t> bytes;
    // The value is made unsigned before the shift, so a negative number is taken apart by its
    // two's complement bits. For -4 the first byte is fc and the remaining ones are ff, which is
    // how a negative addend fills the slot.
    for (int i = 0; i < kTypedConstPtr; ++i)
        bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint64_t>(v) >> (8 * i)));
    return Hex(bytes);
}

class TypedConstantTest : public RecordTest {
protected:
    void SetUp() override {
        // The base fixture is set up first and torn down last, so everything replaced here is
        // restored while the base state still exists.
        RecordTest::SetUp();
        InstallMethodLists();
        InstallClassTypeParsers();
        // Taken before InstallTypedConstants runs, so that TearDown can put the table back as it
        // stood here.
        savedVariables = variableSectionServices;
        // From here to Resume(main) the names are declared that test sources use without declaring
        // them, such as WideString and True. TGUID is looked up in the same stretch, while sys is
        // current.
        Resume(sys);
        SizedRootClass();
        DeclareType("WideString", NewWideStringType());
        Declare(kSymVar, "HInstance", StdType(kStdPointer));
        // The Boolean case expects the byte 01 for True, and this value is where it comes from.
        Declare(kSymConst, "True", StdType(kStdBoolean))->value = 1;
        savedGuid = systemTGUID;
        systemTGUID = Find("TGUID");
        Resume(main);
        InstallTypedConstants();
        // Tests compare the queues entry by entry and expect a null head where nothing was queued,
        // so they depend on every queue being empty at the start. The same loop runs in TearDown
        // for the benefit of whatever runs next.
        for (int q = 0; q < kInitQueueCount; ++q) MakeRuntimeInitTable(static_cast<RuntimeInitQueue>(q), 0, "t");
        // Created last, after the loop over the queues, so that pieces holds just what the test
        // itself writes. Several tests compare the exact number of pieces.
        emitter.emplace();
    }
    void TearDown() override {
        // The emitter goes before the queues are handled, mirroring the order in SetUp.
        emitter.reset();
        for (int q = 0; q < kInitQueueCount; ++q) MakeRuntimeInitTable(static_cast<RuntimeInitQueue>(q), 0, "t");
        variableSectionServices = savedVariables;
        systemTGUID = savedGuid;
        // The code-insight tests set this to 3 and leave it so; without the reset the next test
        // would write nothing.
        compOptions.compileMode = 0;
        RecordTest::TearDown();
    }

    // Reads type, const, var and resourcestring sections.
    void Declarations(const std::string& text) {
        // Protected yields 0 when the parse ran through without being aborted. Ordinary error
        // messages do not count as that: tests that expect messages still pass here and check
        // Errors() afterwards.
        EXPECT_EQ(Protected([&] {
                      Open(text);
                      for (;;) {
                          // The code is copied because Scan replaces the current token with the
                          // first one of the section. The four tests below then compare the copy,
                          // so one section parser runs per round even though that parser has moved
                          // on to the next keyword.
                          TokenCode section = ::token.code;
                          // Any other token ends the loop without a message, including a leftover
                          // from bad recovery. That is why many tests check for tEndOfFile
                          // themselves after calling this.
                          if (section != tType && section != tConst && section != tVar && section != tResourceString)
                              break;
                          Scan();
                          if (section == tType) TypeSection(nullptr, kVisPublic);
                          if (section == tConst) ConstSection(nullptr, kVisPublic);
                          if (section == tVar) VarSection(kSymVar);
                          if (section == tResourceString) ResStringSection();
                      }
                  }),
                  0)
            << text;
    }
    // Records a failure for an unknown name or a symbol without a piece but does not stop the
    // test, and then returns null. Callers that dereference the result need an ASSERT_NE first.
    const RecordingEmitter::Piece* PieceOf(const char* name) {
        Symbol* s = Find(name);
        EXPECT_NE(s, nullptr) << name;
        const RecordingEmitter::Piece* p = s ? emitter->Of(s) : nullptr;
        EXPECT_NE(p, nullptr) << name;
        return p;
    }
    // An empty result has two readings: the piece exists but holds no bytes, or there is no piece.
    // The second has already been recorded as a failure by PieceOf, so comparing with an empty
    // string still checks that a piece was made.
    std::string BytesOf(const char* name) {
        const RecordingEmitter::Piece* p = PieceOf(name);
        return p ? Hex(p->bytes) : "";
    }
    // "kind target@offset+addend" per relocation of the piece.
    std::vector<std::string> FixupsOf(const RecordingEmitter::Piece* p) {
        // The addend is not part of the relocation record but is read from the piece's bytes at
        // the relocated offset. The value @G[3] therefore shows as the kind, then "G@0+12", and
        // the same 12 is found in the bytes.
        std::vector<std::string> out;
        if (!p) return out;
        for (const RecordingEmitter::Fixup& f : p->fixups)
            out.push_back(std::to_string(f.kind) + " " + Describe(f.target) + "@" + std::to_string(f.offset) + "+" +
                          std::to_string(RecordingEmitter::AddendAt(*p, f.offset)));
        return out;
    }
    std::vector<std::string> FixupsOf(const char* name) { return FixupsOf(PieceOf(name)); }
    // Pools and list blocks are recognised by kind or by their empty name and get fixed labels, so
    // that expected strings can mention them. The pool test comes first, so a pool is labelled as
    // one whatever its name is.
    static std::string Describe(const Symbol* s) {
        if (s->kind == kSymStringPool) return "<pool>";
        if (s->name[0] == 0) return "<block>";
        return s->name;
    }
    // A clean fixture (tear-down and set-up again) for the next case of a table.
    void NextCase() { Restart(); }

    // Optional, so that SetUp and TearDown can create and destroy it at a chosen moment instead of
    // with the fixture object, and a restart gets a fresh one.
    std::optional<RecordingEmitter> emitter;
    VariableSectionServices savedVariables{};
    Symbol* savedGuid = nullptr;
};

// The leading part of the strings FixupsOf builds. It is taken from the enumerator so that the
// expectations follow its numeric value.
const std::string kAbs = std::to_string(kFixupAbsoluteAddress);

TEST_F(TypedConstantTest, ValuesOfFixedSizeFormsAndTheirErrors) {
    struct Case {
        std::string source;
        std::string bytes;
        std::vector<std::string> errors;
    };
    // Out-of-range values are reported and still stored, cut to the size of the type: 300 is 12c
    // in hex and leaves 2c, -129 ends in 7f. An array with the wrong number of elements gets the
    // bytes of those given, neither padded nor cut. A short string has its length byte, the
    // characters and zeros up to the declared size, so 'ab' in string[3] takes four bytes. In the
    // GUID the first three groups are little-endian and the last eight bytes follow the text.
    for (const Case& c : std::vector<Case>{
             {"const C: Integer = 5;", "05 00 00 00", {}},
             {"const C: Byte = 200;", "c8", {}},
             {"const C: ShortInt = 127;", "7f", {}},
             {"const C: Word = 65535;", "ff ff", {}},
             {"const C: Byte = 300;", "2c", {"E1012 Constant expression violates subrange bounds"}},
             {"const C: ShortInt = -129;", "7f", {"E1012 Constant expression violates subrange bounds"}},
             {"const C: Int64 = -2;", "fe ff ff ff ff ff ff ff", {}},
             {"const C: Boolean = True;", "01", {}},
             {"const C: WideChar = 'A';", "41 00", {}},
             {"const C: Double = 1.5;", "00 00 00 00 00 00 f8 3f", {}},
             {"const C: Single = 2;", "00 00 00 40", {}},
             // Real48: exponent byte 0x81 (2^0), then the fraction .5 under the sign bit.
             {"const C: Real48 = -1.5;", "81 00 00 00 00 c0", {}},
             {"const C: Extended80 = 1;", "00 00 00 00 00 00 00 80 ff 3f", {}},
             {"const C: string[3] = 'ab';", "02 61 62 00", {}},
             {"const C: array[0..1] of AnsiChar = 'ab';", "61 62", {}},
             {"const C: array[0..2] of Byte = (1, 2, 3);", "01 02 03", {}},
             {"const C: array[0..1, 0..1] of Byte = ((1, 2), (3, 4));", "01 02 03 04", {}},
             {"const C: array[0..2] of Byte = (1, 2);",
              "01 02",
              {"E2072 Number of elements (2) differs from declaration (3)"}},
             {"const C: array[0..1] of Byte = (1, 2, 3);",
              "01 02 03",
              {"E2072 Number of elements (3) differs from declaration (2)"}},
             {"const C: TGUID = '{00000001-0002-0003-0405-060708090A0B}';",
              "01 00 00 00 02 00 03 00 04 05 06 07 08 09 0a 0b",
              {}},
         }) {
        // Every row declares the same name C and expects to find one piece, so symbols, messages
        // and pieces of the previous row must be gone.
        NextCase();
        Declarations(c.source);
        EXPECT_EQ(BytesOf("C"), c.bytes) << c.source;
        EXPECT_THAT(FixupsOf("C"), IsEmpty()) << c.source;
        EXPECT_EQ(Errors(), c.errors) << c.source;
        EXPECT_EQ(::token.code, tEndOfFile) << c.source;
        // Fatal, because the lines below index the first piece. The count also shows that none of
        // these forms makes a pool or a separate block.
        ASSERT_EQ(emitter->pieces.size(), 1u) << c.source;
        EXPECT_EQ(emitter->pieces[0].section, RecordingEmitter::kDataSection);
        EXPECT_TRUE(emitter->pieces[0].closed);
        // A relocation record is opened and closed once for the constant even though, as checked
        // above, it has no relocations.
        EXPECT_THAT(emitter->fixRecords, ElementsAre(Find("C")));
        EXPECT_EQ(emitter->fixRecordsClosed, 1);
        // The symbol keeps its declared type and size.
        EXPECT_EQ(Find("C")->type->typeSym == nullptr || Find("C")->type->size > 0, true);
    }
}

TEST_F(TypedConstantTest, AddressesOfGlobalsWithTheOffsetsOfTheirSelectors) {
    struct Case {
        std::string value;
        std::vector<std::string> fixups;
        std::string bytes;
    };
    // The offsets expected below follow from this layout: A at 0, B aligned to 4, Arr at 8. So R.B
    // has addend 4, and R.Arr[2] has 8 + 2 * 4 = 16.
    const std::string decls =
        "type TArr = array[0..3] of Integer; TRec = record A: Byte; B: Integer; Arr: TArr; end;\n"
        "var G: TArr; R: TRec; V: Integer;\n";
    // For an address the slot holds the addend and the relocation adds the symbol's position to
    // it. The values nil and Pointer(16) are plain numbers, so the slot holds them without a
    // relocation.
    for (const Case& c : std::vector<Case>{
             {"@G[3]", {kAbs + " G@0+12"}, PointerHex(12)},
             {"@G", {kAbs + " G@0+0"}, PointerHex(0)},
             {"@R.B", {kAbs + " R@0+4"}, PointerHex(4)},
             {"@R.Arr[2]", {kAbs + " R@0+16"}, PointerHex(16)},
             // An address before the symbol's start keeps its sign in the whole slot.
             {"@G[-1]", {kAbs + " G@0+-4"}, PointerHex(-4)},
             {"nil", {}, PointerHex(0)},
             {"Pointer(16)", {}, PointerHex(16)},
         }) {
        NextCase();
        Declarations(decls + "const P: Pointer = " + c.value + ";");
        EXPECT_THAT(Errors(), IsEmpty()) << c.value;
        EXPECT_EQ(FixupsOf("P"), c.fixups) << c.value;
        EXPECT_EQ(BytesOf("P"), c.bytes) << c.value;
    }
    // The slot of an address before the start: FC FF FF FF FF FF FF FF on a 64-bit target.
    if (kTypedConstPtr == 8) {
        EXPECT_EQ(PointerHex(-4), "fc ff ff ff ff ff ff ff");
    }
}

// A local variable has no address when the unit is linked; a unit-level one has.
TEST_F(TypedConstantTest, TheAddressOfALocalVariableIsNoConstant) {
    NextCase();
    // Declared by hand because Declarations reads unit-level sections. The level of 1 is what
    // makes L a local variable, while G keeps the level it is declared with.
    Declare(kSymVar, "L", StdType(kStdInteger))->level = 1;
    Declare(kSymVar, "G", StdType(kStdInteger));
    Declarations("const P: Pointer = @L; Q: Pointer = @G;");
    // One message for two constants: it belongs to P, whose slot stays zero without a relocation.
    // Q comes after it in the same section and gets its address, so the error neither stops the
    // section nor spoils the next value.
    EXPECT_THAT(Errors(), ElementsAre("E2026 Constant expression expected"));
    EXPECT_EQ(BytesOf("P"), PointerHex(0));
    EXPECT_THAT(FixupsOf("P"), IsEmpty());
    EXPECT_EQ(FixupsOf("Q"), std::vector<std::string>{kAbs + " G@0+0"});
}

TEST_F(TypedConstantTest, ValuesThatAreNoConstantAddresses) {
    NextCase();
    // P names the variable's value where an address is needed, and Q takes the address of an
    // unknown name. Each gives one message and no follow-up errors, and S is there to show that
    // reading continues.
    Declarations("var V: Integer; const P: Pointer = V; Q: Pointer = @Missing; S: Integer = 1;");
    EXPECT_THAT(Errors(), ElementsAre("E2026 Constant expression expected", "E2003 Undeclared identifier: 'Missing'"));
    // The section goes on past both.
    EXPECT_EQ(BytesOf("P"), PointerHex(0));
    EXPECT_EQ(BytesOf("S"), "01 00 00 00");
    EXPECT_EQ(::token.code, tEndOfFile);
}

TEST_F(TypedConstantTest, ClassReferencesPointIntoTheVmt) {
    Declarations(
        "type TFoo = class end; TFooClass = class of TFoo; TObj = object X: Integer; end;\n"
        "const C: TFooClass = TFoo; O: Pointer = TObj;");
    EXPECT_THAT(Errors(), IsEmpty());
    // The expected targets are compared as symbols and not by name, so they are fetched from the
    // type records first. They must not be null, or a relocation without a target would pass as
    // equal.
    Symbol* fooVmt = TypeOf("TFoo")->st.cls.vmtSym;
    Symbol* objVmt = TypeOf("TObj")->st.cls.vmtSym;
    ASSERT_NE(fooVmt, nullptr);
    ASSERT_NE(objVmt, nullptr);
    const RecordingEmitter::Piece* c = PieceOf("C");
    ASSERT_NE(c, nullptr);
    // One relocation to the VMT symbol, with the distance from its start to the referenced point
    // as the addend. That distance is 25 pointers for a class and 3 for an object type, so the two
    // kinds must not share one constant.
    ASSERT_EQ(c->fixups.size(), 1u);
    EXPECT_EQ(c->fixups[0].target, fooVmt);
    EXPECT_EQ(RecordingEmitter::AddendAt(*c, 0), 25 * kTypedConstPtr);  // 200 on x64
    const RecordingEmitter::Piece* o = PieceOf("O");
    ASSERT_NE(o, nullptr);
    ASSERT_EQ(o->fixups.size(), 1u);
    EXPECT_EQ(o->fixups[0].target, objVmt);
    EXPECT_EQ(RecordingEmitter::AddendAt(*o, 0), 3 * kTypedConstPtr);  // 24 on x64
}

TEST_F(TypedConstantTest, StringsGoToThePoolOrToTheRunTimeLists) {
    // Each constant takes a different route. E and EW are empty and become null pointers with
    // nothing behind them. S and A point at a pool through a relocation. W and R stay null in the
    // data and are entered in a queue, W with its pool as the source and R with the resource
    // string symbol.
    Declarations(
        "resourcestring SRes = 'text';\n"
        "const E: string = ''; S: string = 'abc'; A: AnsiString = 'xy'; W: WideString = 'wide';\n"
        "EW: WideString = ''; R: string = SRes;");
    EXPECT_THAT(Errors(), IsEmpty());
    EXPECT_EQ(BytesOf("E"), PointerHex(0));
    EXPECT_THAT(FixupsOf("E"), IsEmpty());
    EXPECT_THAT(FixupsOf("S"), ElementsAre(kAbs + " <pool>@0+0"));
    EXPECT_THAT(FixupsOf("A"), ElementsAre(kAbs + " <pool>@0+0"));
    EXPECT_EQ(BytesOf("W"), PointerHex(0));
    EXPECT_THAT(FixupsOf("W"), IsEmpty());
    EXPECT_EQ(BytesOf("EW"), PointerHex(0));
    EXPECT_EQ(BytesOf("R"), PointerHex(0));
    EXPECT_THAT(FixupsOf("R"), IsEmpty());

    // Each pool is written after its constant into the read-only section, then forgotten.
    int pools = 0;
    for (const RecordingEmitter::Piece& p : emitter->pieces) {
        if (p.sym->kind != kSymStringPool) continue;
        ++pools;
        EXPECT_EQ(p.section, RecordingEmitter::kReadOnlySection);
        // The pool symbol's type must end up with the size of the bytes actually written.
        EXPECT_EQ(p.sym->type->size, static_cast<std::int32_t>(p.bytes.size()));
    }
    EXPECT_EQ(pools, 3);  // S, A and W
    // The entries follow the order of the constants S, A, W, and each pool's type has the string
    // form of its constant. The indices below rely on that order.
    ASSERT_EQ(emitter->pooled.size(), 3u);
    EXPECT_EQ(emitter->pooled[0]->type->form, kFormUnicodeString);
    EXPECT_EQ(emitter->pooled[1]->type->form, kFormAnsiString);
    EXPECT_EQ(emitter->pooled[2]->type->form, kFormWideString);

    RuntimeInitEntry* wide = RuntimeInitQueueHead(kInitWideStrings);
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide->owner, Find("W"));
    EXPECT_EQ(wide->offset, 0);
    // The entry refers to the pool that holds the characters, while the owner and offset name the
    // slot to be filled, here the whole of W.
    EXPECT_EQ(wide->referenced->kind, kSymStringPool);
    EXPECT_EQ(wide->next, nullptr);  // none for the empty one
    RuntimeInitEntry* res = RuntimeInitQueueHead(kInitResStrings);
    ASSERT_NE(res, nullptr);
    EXPECT_EQ(res->owner, Find("R"));
    // No pool is involved here: the entry names the resource string itself and carries the type of
    // R. SRes belongs to the same unit, so the queue for imported resource strings stays empty.
    EXPECT_EQ(res->referenced, Find("SRes"));
    EXPECT_EQ(res->type, Find("R")->type);
    EXPECT_EQ(RuntimeInitQueueHead(kInitResStringImports), nullptr);
}

TEST_F(TypedConstantTest, RecordsFieldByField) {
    struct Case {
        std::string value;
        std::string bytes;
        std::vector<std::string> errors;
    };
    // With this layout A is at 0, B at 4 after three bytes of padding and C at 8, and two bytes at
    // the end round the size up to 12. Padding and omitted fields are written as zeros, which is
    // why every row below has twelve bytes.
    const std::string decls = "type TRec = record A: Byte; B: Integer; C: Word; end;\nconst K = 1;\n";
    // Fields may be left out but not reversed. In "(B: 2; A: 1)" the value for A comes too late,
    // so it is reported and dropped and A stays 0. An unknown field leaves the ones before it
    // intact, and the rest of the record is filled with zeros.
    for (const Case& c : std::vector<Case>{
             {"(A: 1; B: 2; C: 3)", "01 00 00 00 02 00 00 00 03 00 00 00", {}},
             {"(B: 2)", "00 00 00 00 02 00 00 00 00 00 00 00", {}},
             {"()", "00 00 00 00 00 00 00 00 00 00 00 00", {}},
             {"(B: 2; A: 1)",
              "00 00 00 00 02 00 00 00 00 00 00 00",
              {"E2083 Order of fields in record constant differs from declaration"}},
             {"(A: 1; D: 2)", "01 00 00 00 00 00 00 00 00 00 00 00", {"E2003 Undeclared identifier: 'D'"}},
         }) {
        NextCase();
        Declarations(decls + "const R: TRec = " + c.value + ";");
        EXPECT_EQ(BytesOf("R"), c.bytes) << c.value;
        EXPECT_EQ(Errors(), c.errors) << c.value;
        // Reaching the end shows that the value of a rejected field was skipped as well, and not
        // taken for the start of something else.
        EXPECT_EQ(::token.code, tEndOfFile) << c.value;
    }
}

TEST_F(TypedConstantTest, AnObjectConstantGetsItsVmtPointer) {
    // The virtual method gives the object a VMT pointer, and the empty value list leaves that
    // pointer as the one relocation in the data.
    Declarations("type TObj = object X: Integer; procedure P; virtual; end;\nconst O: TObj = ();");
    EXPECT_THAT(Errors(), IsEmpty());
    TypeRecord* obj = TypeOf("TObj");
    // The offset is used below as a position in the piece's bytes, so a negative one has to stop
    // the test here.
    ASSERT_GE(obj->st.cls.vmtOffset, 0);
    const RecordingEmitter::Piece* p = PieceOf("O");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(static_cast<std::int32_t>(p->bytes.size()), obj->size);
    ASSERT_EQ(p->fixups.size(), 1u);
    EXPECT_EQ(p->fixups[0].target, obj->st.cls.vmtSym);
    EXPECT_EQ(p->fixups[0].offset, obj->st.cls.vmtOffset);
    // The addend is the same three pointers that a plain reference to an object type gets, so the
    // hidden field and "Pointer = TObj" lead to the same place.
    EXPECT_EQ(RecordingEmitter::AddendAt(*p, obj->st.cls.vmtOffset), 3 * kTypedConstPtr);
}

TEST_F(TypedConstantTest, ListLiteralsOfDynamicArraysAreBlocksOfTheirOwn) {
    Declarations("type TDyn = array of Integer;\nconst D: TDyn = [1, 2, 3]; N: TDyn = [];");
    EXPECT_THAT(Errors(), IsEmpty());
    const RecordingEmitter::Piece* d = PieceOf("D");
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->fixups.size(), 1u);
    // The block has no name to look up, so the relocation in D is the way to reach it.
    Symbol* block = d->fixups[0].target;
    // The constant points behind the header, at the first element. On a 64-bit target the header
    // is 16 bytes: four of padding, a 32-bit reference count and an 8-byte length. On a 32-bit
    // target it is count and length with 4 bytes each. The count of -1, written as ff ff ff ff,
    // marks data that is never released.
    std::int32_t header = kTypedConstPtr == 8 ? 16 : 8;
    EXPECT_EQ(RecordingEmitter::AddendAt(*d, 0), header);
    const RecordingEmitter::Piece* b = emitter->Of(block);
    ASSERT_NE(b, nullptr);
    std::string expected =
        kTypedConstPtr == 8 ? "00 00 00 00 ff ff ff ff 03 00 00 00 00 00 00 00 " : "ff ff ff ff 03 00 00 00 ";
    expected += "01 00 00 00 02 00 00 00 03 00 00 00";
    EXPECT_EQ(Hex(b->bytes), expected);
    // Header plus three Integers: 16 + 12 = 28, or 8 + 12 = 20.
    EXPECT_EQ(block->type->size, kTypedConstPtr == 8 ? 28 : 20);
    EXPECT_EQ(block->kind, kSymTypedConst);
    EXPECT_EQ(b->section, RecordingEmitter::kDataSection);
    EXPECT_THAT(emitter->generated, ElementsAre(block));
    // The block follows the constant it belongs to.
    EXPECT_LT(d - emitter->pieces.data(), b - emitter->pieces.data());

    // An empty list is a null pointer and gets no block. The list of generated symbols above,
    // which holds one entry for both constants, confirms it.
    EXPECT_EQ(BytesOf("N"), PointerHex(0));
    EXPECT_THAT(FixupsOf("N"), IsEmpty());
}

TEST_F(TypedConstantTest, RoutineValues) {
    Resume(main);
    // Q has to exist before the source is read, since Declarations does not handle routine
    // headings.
    Symbol* q = DeclareRoutine("Q", false);
    q->kind = kSymProc;
    // A routine name gives the same relocation with or without the @ sign. A method pointer is two
    // pointers wide, so nil fills both halves. The number 5 is rejected, yet X still gets a full
    // slot of zeros.
    Declarations(
        "type TP = procedure; stdcall; TM = procedure of object; stdcall;\n"
        "const A: TP = Q; B: TP = @Q; N: TP = nil; M: TM = nil; X: TP = 5;");
    EXPECT_THAT(Errors(), ElementsAre("E2026 Constant expression expected"));
    EXPECT_THAT(FixupsOf("A"), ElementsAre(kAbs + " Q@0+0"));
    EXPECT_THAT(FixupsOf("B"), ElementsAre(kAbs + " Q@0+0"));
    EXPECT_EQ(BytesOf("N"), PointerHex(0));
    EXPECT_EQ(BytesOf("M"), PointerHex(0) + " " + PointerHex(0));
    EXPECT_EQ(BytesOf("X"), PointerHex(0));
}

TEST_F(TypedConstantTest, InitialisedVariablesAreWrittenLikeTypedConstants) {
    Declarations("var V: Integer = 7; W: string[2] = 'a';");
    EXPECT_THAT(Errors(), IsEmpty());
    EXPECT_EQ(BytesOf("V"), "07 00 00 00");
    EXPECT_EQ(BytesOf("W"), "01 61 00");
    // Giving a variable an initial value turns its symbol into a typed constant, so code that
    // looks for kSymVar does not find V afterwards.
    EXPECT_EQ(Find("V")->kind, kSymTypedConst);
}

TEST_F(TypedConstantTest, CodeInsightWritesNothing) {
    // Set after SetUp, which TearDown undoes. The source below has one constant for each way of
    // producing output: plain data, a pool, both string queues and a list block, so that each of
    // them is seen to stay silent.
    compOptions.compileMode = 3;
    Declarations(
        "resourcestring SRes = 'xy';\ntype TDyn = array of Integer;\n"
        "const C: Integer = 1; S: string = 'abc'; W: WideString = 'w'; D: TDyn = [1]; R: string = SRes;");
    EXPECT_THAT(Errors(), IsEmpty());
    EXPECT_EQ(::token.code, tEndOfFile);
    EXPECT_THAT(emitter->pieces, IsEmpty());
    EXPECT_THAT(emitter->fixRecords, IsEmpty());
    EXPECT_THAT(emitter->pooled, IsEmpty());
    for (int q = 0; q < kInitQueueCount; ++q)
        EXPECT_EQ(RuntimeInitQueueHead(static_cast<RuntimeInitQueue>(q)), nullptr) << q;
}

TEST_F(TypedConstantTest, InitialiserTreesAreWrittenPerInstance) {
    Declarations(
        "type TArr = array[0..3] of Integer; TRec = record A: Byte; B: Integer; end;\n"
        "var VA: TArr; VR: TRec; VS: Single;");
    // Messages are kept apart by the phase that gives them: errors come from reading the source
    // into a tree, emitErrors from writing that tree.
    struct Case {
        const char* sym;
        std::string source;
        std::string bytes;
        std::vector<std::string> errors;
        std::vector<std::string> emitErrors;
    };
    // In contrast to the direct route, where a short array keeps just the bytes given, a tree is
    // written at full size. The elements 1 and 2 are followed by eight zero bytes, and the count
    // is reported on reading. The value 1e300 is accepted into the tree and fails when it is
    // converted to Single.
    for (const Case& c : std::vector<Case>{
             // Missing elements and fields are zeros.
             {"VA",
              "(1, 2)",
              "01 00 00 00 02 00 00 00 00 00 00 00 00 00 00 00",
              {"E2072 Number of elements (2) differs from declaration (4)"},
              {}},
             {"VR", "(B: 9)", "00 00 00 00 09 00 00 00", {}, {}},
             // A real that overflows its type on conversion.
             {"VS", "1e300", "", {}, {"E2099 Overflow in conversion or arithmetic operation"}},
         }) {
        // The rows share one fixture and write different variables, so clearing the messages is
        // enough to separate them.
        host.messages.clear();
        Symbol* sym = Find(c.sym);
        Node* tree = nullptr;
        EXPECT_EQ(Protected([&] {
                      Open(c.source);
                      tree = ParseTypedInitExpr(sym->type);
                  }),
                  0);
        EXPECT_EQ(Errors(), c.errors) << c.source;
        // Cleared a second time, so that the next comparison sees what the writing step reported
        // and nothing from the reading step.
        host.messages.clear();
        ASSERT_NE(tree, nullptr);
        EXPECT_EQ(Protected([&] { EmitInstantiatedTypedConstant(sym, tree); }), 0);
        EXPECT_EQ(Errors(), c.emitErrors) << c.source;
        const RecordingEmitter::Piece* p = emitter->Of(sym);
        ASSERT_NE(p, nullptr) << c.source;
        // The overflowing row leaves its bytes empty, which here means they are not compared.
        if (!c.bytes.empty()) {
            EXPECT_EQ(Hex(p->bytes), c.bytes) << c.source;
        }
    }
}

}  // namespace

namespace {

TEST_F(TypedConstantTest, PackageImportsGetImportListEntries) {
    Declarations("type TRec = record A, B: Integer; end;");
    EXPECT_THAT(Errors(), IsEmpty());
    Declarations("type TFoo = class procedure M; end;");
    EXPECT_THAT(Errors(), IsEmpty());
    Declarations("type TFooClass = class of TFoo; TM = procedure of object; stdcall;\nvar V: TRec;");
    Symbol* v = Find("V");
    Symbol* vmt = TypeOf("TFoo")->st.cls.vmtSym;
    ASSERT_NE(vmt, nullptr);
    // Set after the types and variables exist, since the list holds their symbols, and before the
    // constants are read, since they are what consults it. V and the VMT count as imported but the
    // method M does not, so a pointer to M gets an entry for its class half alone.
    emitter->packageImports = {v, vmt};
    EXPECT_THAT(Errors(), IsEmpty());
    Declarations("const P: Pointer = @V.B;");
    EXPECT_THAT(Errors(), IsEmpty());
    Declarations("const C: TFooClass = TFoo;");
    EXPECT_THAT(Errors(), IsEmpty());
    Declarations("const M: TM = TFoo.M;");
    EXPECT_THAT(Errors(), IsEmpty());
    // Newest first: the class half of M, the class reference C, the address in P.
    RuntimeInitEntry* e = RuntimeInitQueueHead(kInitImports);
    struct Expected {
        const char* owner;
        std::int32_t offset;
        Symbol* referenced;
        std::int32_t addend;
    };
    // The addend travels with the entry as well as with the data: 4 for the field B in V, and 25
    // pointers for the class reference.
    for (const Expected& x : {Expected{"M", kTypedConstPtr, vmt, 25 * kTypedConstPtr},
                              Expected{"C", 0, vmt, 25 * kTypedConstPtr}, Expected{"P", 0, v, 4}}) {
        ASSERT_NE(e, nullptr) << x.owner;
        EXPECT_EQ(e->owner, Find(x.owner));
        // The class half of a method pointer lies one pointer in: that slot is the one start-up fills.
        EXPECT_EQ(e->offset, x.offset) << x.owner;
        EXPECT_EQ(e->referenced, x.referenced) << x.owner;
        EXPECT_EQ(e->addend, x.addend) << x.owner;
        e = e->next;
    }
    // The end of the queue must follow directly, so the code half of M, whose routine is not in
    // the import list, is shown to have no entry.
    EXPECT_EQ(e, nullptr);
    Symbol* method = MemberOf(TypeOf("TFoo"), "M");
    EXPECT_THAT(FixupsOf("M"),
                ElementsAre(kAbs + " M@0+0", kAbs + " " + vmt->name + "@" + std::to_string(kTypedConstPtr) + "+" +
                                                 std::to_string(25 * kTypedConstPtr)));
    // The constant and the method share the name M, so the text compared above cannot tell which
    // symbol is meant. Comparing the pointers can.
    EXPECT_EQ(PieceOf("M")->fixups[0].target, method);
}

TEST_F(TypedConstantTest, FieldNamesThatAreNoInstanceFields) {
    // Go exists in the record but is a method, so it gets its own message and not the one for an
    // unknown name. Its value is skipped and A is still stored, as 02 00 00 00.
    Declarations("type TRec = record A: Integer; procedure Go; end;\nconst R: TRec = (Go: 1; A: 2);");
    EXPECT_THAT(Errors(), ElementsAre("E2461 Identifier 'Go' is not an instance field"));
    EXPECT_EQ(BytesOf("R"), "02 00 00 00");
    EXPECT_EQ(::token.code, tEndOfFile);
}

TEST_F(TypedConstantTest, GenericCodeKeepsTheValueAsATree) {
    struct Kept {
        Symbol* owner;
        Symbol* constant;
        Node* tree;
    };
    // Static, because the recorder is a plain function pointer and the lambda assigned to it
    // therefore cannot capture anything. The list would survive a repeated run, hence the clear.
    static std::vector<Kept> kept;
    kept.clear();
    auto savedRecorder = recordGenericConstExpr;
    recordGenericConstExpr = [](Symbol* owner, Symbol* constant, Node* tree) {
        kept.push_back({owner, constant, tree});
    };
    InstallTypeParameterLists();
    Declarations("type TArr = array[0..1] of Integer; TG<T> = class end; var VA: TArr;");
    Symbol* owner = Find("TArr");
    Symbol* va = Find("VA");
    // A method body of a generic type.
    TypeRecord* savedBody = symtabState.bodyType;
    // Having a generic type as the current body type is what makes Initialize hand the value to
    // the recorder and not write it. The type is looked up under its name with the number of
    // parameters attached, and the old body type is put back right after the call.
    symtabState.bodyType = TypeOf("TG`1");
    EXPECT_EQ(Protected([&] {
                  Open("(1, 2);");
                  Initialize(owner, nullptr, va, 1);
              }),
              0);
    symtabState.bodyType = savedBody;
    recordGenericConstExpr = savedRecorder;
    EXPECT_THAT(Errors(), IsEmpty());
    // Nothing is written but an empty relocation record.
    EXPECT_EQ(emitter->Of(va), nullptr);
    EXPECT_THAT(emitter->fixRecords, ElementsAre(va));
    // Checked before the first element is used. One entry also shows that the whole array is
    // handed over as a single tree and not element by element.
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].owner, owner);
    EXPECT_EQ(kept[0].constant, va);
    ASSERT_NE(kept[0].tree, nullptr);
    EXPECT_EQ(kept[0].tree->kind, kNodeArrayConstructor);
}

}  // namespace

namespace {

// Initialiser trees with addresses and routine values: read as generic code reads them, then
// written for one instance.
class InitialiserTreeTest : public TypedConstantTest {
protected:
    void SetUp() override {
        TypedConstantTest::SetUp();
        // Saved because the test for position-independent code changes these flags, and it starts
        // from this value when it sets or clears its bit.
        savedCodeFlags = compOptions.codeFlags;
    }
    void TearDown() override {
        compOptions.codeFlags = savedCodeFlags;
        TypedConstantTest::TearDown();
    }

    // The tree of a value of dataSym's type; nothing may be written while it is read.
    Node* Tree(Symbol* dataSym, const std::string& source) {
        Node* tree = nullptr;
        // Other pieces may exist by now, so the count is compared before and after and not with
        // zero.
        std::size_t pieces = emitter->pieces.size();
        EXPECT_EQ(Protected([&] {
                      Open(source);
                      tree = ParseTypedInitExpr(dataSym->type);
                  }),
                  0)
            << source;
        EXPECT_EQ(emitter->pieces.size(), pieces) << source;
        // ParseTypedInitExpr stops behind the value, so the end of file shows that the entire text
        // was taken as the initialiser.
        EXPECT_EQ(::token.code, tEndOfFile) << source;
        return tree;
    }
    // Writes a tree as the data of dataSym; the piece written, or null.
    const RecordingEmitter::Piece* Emit(Symbol* dataSym, Node* tree) {
        EXPECT_EQ(Protected([&] { EmitInstantiatedTypedConstant(dataSym, tree); }), 0);
        return emitter->Of(dataSym);
    }

    std::uint8_t savedCodeFlags = 0;
};

// G, R and V are targets for addresses, and the variables from VP to VM offer one slot each for a
// pointer, a class reference, a character pointer, a routine and a method pointer. The text ends
// inside a var section, so a test can append more variables directly.
const std::string kTreeDecls =
    "type TArr = array[0..3] of Integer; TRec = record A: Byte; B: Integer; end;\n"
    "TFoo = class procedure M; end; TFooClass = class of TFoo; TObj = object X: Integer; end;\n"
    "PChr = ^AnsiChar; TP = procedure; stdcall; TM = procedure of object; stdcall;\n"
    "var G: TArr; R: TRec; V: Integer;\n"
    "VP: Pointer; VC: TFooClass; VS: PChr; VQ: TP; VM: TM;\n";

TEST_F(InitialiserTreeTest, AddressesAndRoutineValuesAreKeptAndWrittenPerInstance) {
    struct Case {
        const char* sym;
        std::string value;
        std::vector<std::string> fixups;  // with "<vmt>" for the class's VMT
        std::string bytes;                // empty: not compared
        std::vector<std::string> errors;  // when read
    };
    const std::string vmt = "<vmt>";
    // The values and results match those of constants written straight away, so a difference
    // between the two routes shows up here. A value rejected on reading still gives a usable tree
    // that writes zeros.
    for (const Case& c : std::vector<Case>{
             {"VP", "@G[3]", {kAbs + " G@0+12"}, PointerHex(12), {}},
             {"VP", "@R.B", {kAbs + " R@0+4"}, PointerHex(4), {}},
             {"VP", "@G", {kAbs + " G@0+0"}, PointerHex(0), {}},
             {"VP", "@G[-1]", {kAbs + " G@0+-4"}, PointerHex(-4), {}},
             {"VP", "nil", {}, PointerHex(0), {}},
             {"VP", "Pointer(16)", {}, PointerHex(16), {}},
             {"VP",
              "TObj",
              {kAbs + " <vmt>@0+" + std::to_string(3 * kTypedConstPtr)},
              PointerHex(3 * kTypedConstPtr),
              {}},
             {"VC",
              "TFoo",
              {kAbs + " <vmt>@0+" + std::to_string(25 * kTypedConstPtr)},
              PointerHex(25 * kTypedConstPtr),
              {}},
             {"VS", "'abc'", {kAbs + " <pool>@0+0"}, PointerHex(0), {}},
             // Not a constant address: reported when read, a zero in every instance.
             {"VP", "V", {}, PointerHex(0), {"E2026 Constant expression expected"}},
             {"VQ", "Q", {kAbs + " Q@0+0"}, PointerHex(0), {}},
             {"VQ", "@Q", {kAbs + " Q@0+0"}, PointerHex(0), {}},
             {"VQ", "5", {}, PointerHex(0), {"E2026 Constant expression expected"}},
             {"VM", "nil", {}, PointerHex(0) + " " + PointerHex(0), {}},
             {"VM",
              "TFoo.M",
              {kAbs + " M@0+0",
               kAbs + " <vmt>@" + std::to_string(kTypedConstPtr) + "+" + std::to_string(25 * kTypedConstPtr)},
              PointerHex(0) + " " + PointerHex(25 * kTypedConstPtr),
              {}},
         }) {
        NextCase();
        Resume(main);
        // A restart drops all symbols, so Q has to be declared again for every row before the
        // source is read.
        DeclareRoutine("Q", false)->kind = kSymProc;
        Declarations(kTreeDecls);
        ASSERT_THAT(Errors(), IsEmpty());
        Symbol* sym = Find(c.sym);
        Node* tree = Tree(sym, c.value);
        EXPECT_EQ(Errors(), c.errors) << c.value;
        ASSERT_NE(tree, nullptr) << c.value;
        // What was reported on reading must not be reported again for each instance, so the list
        // is emptied here and has to stay empty after Emit.
        host.messages.clear();
        const RecordingEmitter::Piece* p = Emit(sym, tree);
        EXPECT_THAT(Errors(), IsEmpty()) << c.value;
        ASSERT_NE(p, nullptr) << c.value;
        std::vector<std::string> fixups = FixupsOf(p);
        // A VMT symbol's name starts with a dot and is replaced by a fixed label. The search finds
        // the blank before the dot, so the name runs from one position later up to the @ sign;
        // other relocations have no such dot and stay as they are.
        for (std::string& f : fixups)
            if (std::size_t dot = f.find(" ."); dot != std::string::npos)
                f.replace(dot + 1, f.find('@') - dot - 1, vmt);
        EXPECT_EQ(fixups, c.fixups) << c.value;
        EXPECT_EQ(Hex(p->bytes), c.bytes) << c.value;
    }
}

TEST_F(InitialiserTreeTest, AddressNodesBuiltByHandAndTheirShapes) {
    Declarations(kTreeDecls);
    Symbol* g = Find("G");
    // An address before the symbol's start: the addend keeps its sign in the whole slot.
    Node* before =
        MakeOp(kNodeFieldAccess, g->type, reinterpret_cast<Node*>(static_cast<std::intptr_t>(-4)), SymNode(g));
    // The left operand of a field access is not a node but a byte offset stored in the pointer,
    // here -4. The address node above it turns offset and symbol into one relocation with that
    // addend.
    const RecordingEmitter::Piece* p = Emit(Find("VP"), MakeOp(kNodeAddressOf, StdType(kStdPointer), before, nullptr));
    ASSERT_NE(p, nullptr);
    EXPECT_THAT(FixupsOf(p), ElementsAre(kAbs + " G@0+-4"));
    EXPECT_EQ(Hex(p->bytes), kTypedConstPtr == 8 ? "fc ff ff ff ff ff ff ff" : "fc ff ff ff");

    // A conversion and a member at offset 0 over an address change nothing.
    Node* address = MakeOp(kNodeAddressOf, StdType(kStdPointer), SymNode(Find("V")), nullptr);
    // The null left operand of the field access stands for offset 0. Both wrappers must be looked
    // through to reach the address of V.
    Node* wrapped = MakeOp(kNodeTypeConversion, StdType(kStdPointer),
                           MakeOp(kNodeFieldAccess, StdType(kStdPointer), nullptr, address), nullptr);
    p = Emit(Find("VS"), wrapped);
    ASSERT_NE(p, nullptr);
    EXPECT_THAT(FixupsOf(p), ElementsAre(kAbs + " V@0+0"));

    // Shapes no reader makes are internal errors.
    struct Shape {
        const char* what;
        const char* sym;
        // A function and not a ready tree, because the symbols a tree refers to exist only after
        // the restart and the declarations in the loop. The lambdas capture nothing, so they
        // convert to this pointer type.
        Node* (*make)(Symbol* g, Symbol* vmt, TypeRecord* type);
    };
    for (const Shape& s : {
             Shape{"an operator", "VP",
                   [](Symbol*g, Symbol*, TypeRecord*type) { return MakeOp(kNodeAdd, type, SymNode(g), SymNode(g)); }},
             Shape{"an address of an operator", "VP",
                   [](Symbol*g, Symbol*, TypeRecord*type) {
                       return MakeOp(kNodeAddressOf, type, MakeOp(kNodeAdd, g->type, SymNode(g), SymNode(g)), nullptr);
                   }},
             Shape{"a class-method pair without a routine", "VM",
                   [](Symbol*g, Symbol*vmt, TypeRecord*type) {
                       return MakeOp(kNodeMethodOfClass, type, SymNode(g), SymNode(vmt));
                   }},
         }) {
        NextCase();
        Declarations(kTreeDecls);
        Symbol* sym = Find(s.sym);
        Node* tree = s.make(Find("G"), TypeOf("TFoo")->st.cls.vmtSym, sym->type);
        // An internal error aborts the writing, which Protected shows as a non-zero result, unlike
        // the ordinary messages elsewhere. The restart at the top of the loop gives the next shape
        // a clean state.
        EXPECT_NE(Protected([&] { EmitInstantiatedTypedConstant(sym, tree); }), 0) << s.what;
        EXPECT_THAT(Errors(), ElementsAre("F2084 Internal Error: D" + std::to_string(kDInitialiserNode))) << s.what;
    }
}

TEST_F(InitialiserTreeTest, ValuesThatCannotBeReadKeepTheirRoomInEveryInstance) {
    Declarations(kTreeDecls +
                 "VI: array[0..2] of Integer; VA: array[0..2] of Pointer; VR: array[0..1] of TRec;\n"
                 "VN: record S: string; P: Pointer; I: Integer; end;");
    ASSERT_THAT(Errors(), IsEmpty());
    struct Case {
        const char* sym;
        std::string value;
        std::string bytes;
        std::vector<std::string> fixups;
        std::vector<std::string> errors;
    };
    // A value that cannot be read still takes up its slot as zeros, so that what follows keeps its
    // offset. In "(1, Missing, 3)" the 3 lands at offset 8, and in the pointer array the address
    // of V sits two pointers in. The record VN ends with four bytes of padding on a 64-bit target,
    // where 8 + 8 + 4 is rounded up to 24.
    for (const Case& c : std::vector<Case>{
             {"VI",
              "(1, Missing, 3)",
              "01 00 00 00 00 00 00 00 03 00 00 00",
              {},
              {"E2003 Undeclared identifier: 'Missing'"}},
             {"VA",
              "(@G, V, @V)",
              PointerHex(0) + " " + PointerHex(0) + " " + PointerHex(0),
              {kAbs + " G@0+0", kAbs + " V@" + std::to_string(2 * kTypedConstPtr) + "+0"},
              {"E2026 Constant expression expected"}},
             {"VR",
              "((A: 1; B: Unknown), (B: 3))",
              "01 00 00 00 00 00 00 00 00 00 00 00 03 00 00 00",
              {},
              {"E2003 Undeclared identifier: 'Unknown'"}},
             {"VN",
              "(S: Absent; P: @V; I: 7)",
              PointerHex(0) + " " + PointerHex(0) + " 07 00 00 00" + (kTypedConstPtr == 8 ? " 00 00 00 00" : ""),
              {kAbs + " V@" + std::to_string(kTypedConstPtr) + "+0"},
              {"E2003 Undeclared identifier: 'Absent'"}},
         }) {
        // Each row writes another variable, so the fixture is not restarted and only the messages
        // are emptied.
        host.messages.clear();
        Symbol* sym = Find(c.sym);
        Node* tree = Tree(sym, c.value);
        EXPECT_EQ(Errors(), c.errors) << c.value;
        ASSERT_NE(tree, nullptr) << c.value;
        host.messages.clear();
        const RecordingEmitter::Piece* p = Emit(sym, tree);
        EXPECT_THAT(Errors(), IsEmpty()) << c.value;
        ASSERT_NE(p, nullptr) << c.value;
        EXPECT_EQ(Hex(p->bytes), c.bytes) << c.value;
        EXPECT_EQ(FixupsOf(p), c.fixups) << c.value;
    }
}

TEST_F(InitialiserTreeTest, AnOpenInstanceArrayTakesItsElementTypeThroughItsArguments) {
    Declarations("type TRec = record A: Byte; B: Integer; end;");
    // type TPair<T> = array[0..1] of T;
    Symbol* t = NewSymbol(kSymType, nullptr, "T");
    // The parameter type is created before the array that owns it, because the array needs it as
    // element type. The owner is therefore filled in afterwards, and both links, typeParams and
    // param.owner, must be set for T to belong to the array.
    t->type = NewGenericParamType(t, nullptr, nullptr);
    TypeRecord* pair = NewArrayType(NewSubrangeType(StdType(kStdInteger), 0, 1), t->type, 2);
    pair->gen.typeParams = t;
    t->type->param.owner = pair;
    // An argument list with a single entry: no next element, and TRec as the type put in for T.
    auto* args = static_cast<TypeList*>(UnitAlloc(sizeof(TypeList)));
    *args = {nullptr, TypeOf("TRec")};
    TypeRecord* instance = MakeGenericInstType(pair, args, 0);
    // The precondition of the test: the instance has not been resolved to a concrete array, so
    // reading must get bounds and element type from the generic array and the arguments.
    ASSERT_EQ(instance->inst.resolved, nullptr);
    Symbol* data = NewSymbol(kSymTypedConst, instance, "D");

    // Record syntax is only valid if the elements are read as TRec.
    Node* tree = Tree(data, "((A: 1; B: 2), (B: 3))");
    EXPECT_THAT(Errors(), IsEmpty());
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->kind, kNodeArrayConstructor);
    EXPECT_EQ(tree->type, instance);
    const RecordingEmitter::Piece* p = Emit(data, tree);
    ASSERT_NE(p, nullptr);
    // The second record leaves out A, so its first four bytes are zeros and B starts at offset 12.
    EXPECT_EQ(Hex(p->bytes), "01 00 00 00 02 00 00 00 00 00 00 00 03 00 00 00");

    // The count is the generic array's.
    Tree(data, "((A: 1), (A: 2), (A: 3))");
    EXPECT_THAT(Errors(), ElementsAre("E2072 Number of elements (3) differs from declaration (2)"));
}

TEST_F(InitialiserTreeTest, AnInstanceOverItsOwnParametersKeepsTheElementGeneric) {
    // type TPair<T> = array[0..1] of T; TRows<T> = array[0..1] of TInner, TInner generic itself.
    auto param = [](const char* name) {
        Symbol* p = NewSymbol(kSymType, nullptr, name);
        p->type = NewGenericParamType(p, nullptr, nullptr);
        return p;
    };
    // Links parameter and array in both directions, as a declared generic type would be. The
    // element type may be the parameter itself or another type that contains its own parameters.
    auto generic = [](Symbol* p, TypeRecord* element) {
        TypeRecord* a = NewArrayType(NewSubrangeType(StdType(kStdInteger), 0, 1), element, 2);
        a->gen.typeParams = p;
        p->type->param.owner = a;
        return a;
    };
    // Passes a type its own parameter as argument, which is how an instance looks from inside the
    // generic declaration.
    auto ownArgs = [](Symbol* p) {
        auto* args = static_cast<TypeList*>(UnitAlloc(sizeof(TypeList)));
        *args = {nullptr, p->type};
        return args;
    };
    Symbol* t = param("T");
    TypeRecord* pair = generic(t, t->type);
    // Putting T in for T gives back the same type record, and no new one is made for it.
    EXPECT_EQ(ElementTypeOf(MakeGenericInstType(pair, ownArgs(t), 0)), t->type);

    Symbol* v = param("V");
    TypeRecord* inner = NewDynamicArrayType(v->type);
    inner->gen.typeParams = v;
    v->type->param.owner = inner;
    Symbol* u = param("U");
    TypeRecord* rows = generic(u, inner);
    // Here the element type is itself generic over V. It must come out as an instance of inner
    // with U as argument: returning inner unchanged would leave V, a parameter that means nothing
    // inside rows.
    TypeRecord* element = ElementTypeOf(MakeGenericInstType(rows, ownArgs(u), 0));
    ASSERT_EQ(element->form, kFormInstantiated);
    EXPECT_EQ(element->gen.genericType, inner);
    ASSERT_NE(element->gen.typeArgs, nullptr);
    EXPECT_EQ(element->gen.typeArgs->type, u->type);
}

TEST_F(InitialiserTreeTest, ListLiteralsHoldAddressesToo) {
    Declarations(kTreeDecls + "type TPtrs = array of Pointer;\nconst D: TPtrs = [@G, nil, @R.B];");
    EXPECT_THAT(Errors(), IsEmpty());
    const RecordingEmitter::Piece* d = PieceOf("D");
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->fixups.size(), 1u);
    const RecordingEmitter::Piece* block = emitter->Of(d->fixups[0].target);
    ASSERT_NE(block, nullptr);
    // Elements start behind the block's header. The nil in the middle takes a slot but has no
    // relocation, so the address of R.B is found two pointers after the first element, at offset
    // 32 on a 64-bit target.
    std::int32_t header = kTypedConstPtr == 8 ? 16 : 8;
    EXPECT_THAT(FixupsOf(block), ElementsAre(kAbs + " G@" + std::to_string(header) + "+0",
                                             kAbs + " R@" + std::to_string(header + 2 * kTypedConstPtr) + "+4"));
}

TEST_F(InitialiserTreeTest, ARoutineOfAnotherPackageIsSetAtStartUpOnlyInPositionIndependentCode) {
    for (bool pic : {false, true}) {
        NextCase();
        Resume(main);
        Symbol* q = DeclareRoutine("Q", false);
        q->kind = kSymProc;
        // Comes after NextCase, which replaces the emitter and with it the list of imports.
        emitter->packageImports = {q};
        // The bit is set or cleared explicitly on top of the saved flags, so both rounds test what
        // they claim whatever the initial setting was.
        compOptions.codeFlags = pic ? static_cast<std::uint8_t>(savedCodeFlags | kCodePositionIndependent)
                                    : static_cast<std::uint8_t>(savedCodeFlags & ~kCodePositionIndependent);
        Declarations(kTreeDecls + "type TPs = array[0..1] of TP;\nconst A: TPs = (nil, Q); P: Pointer = @Q;");
        EXPECT_THAT(Errors(), IsEmpty());
        // Written from a tree the same way.
        Node* tree = Tree(Find("VQ"), "Q");
        Emit(Find("VQ"), tree);
        // The routine's address is relocated either way.
        EXPECT_THAT(FixupsOf("A"), ElementsAre(kAbs + " Q@" + std::to_string(kTypedConstPtr) + "+0")) << pic;
        EXPECT_THAT(FixupsOf("VQ"), ElementsAre(kAbs + " Q@0+0")) << pic;
        // The queue is flattened to text in its own order, newest first. VQ was written from the
        // tree after the constants, so it comes before A.
        std::vector<std::string> entries;
        for (RuntimeInitEntry* e = RuntimeInitQueueHead(kInitImports); e; e = e->next)
            entries.push_back(Describe(e->owner) + "@" + std::to_string(e->offset) + " " + Describe(e->referenced) +
                              "+" + std::to_string(e->addend));
        // A plain pointer to the routine is bound by the linker in both cases.
        if (pic) {
            // The entry for A lies one pointer in because its first element is nil. The constant P
            // also refers to Q but has no entry here, since its type is a plain pointer.
            EXPECT_THAT(entries, ElementsAre("VQ@0 Q+0", "A@" + std::to_string(kTypedConstPtr) + " Q+0"));
        } else {
            EXPECT_THAT(entries, IsEmpty());
        }
    }
}

}  // namespace

namespace {

// Typed constants of generic types: kept as trees with their generic type and written once for
// each closed instance, with the instance's types.
class GenericTypedConstantTest : public TypedConstantTest {
protected:
    void SetUp() override {
        TypedConstantTest::SetUp();
        // All three hooks are saved before the installers below run, because those may replace
        // them.
        savedRecorder = recordGenericConstExpr;
        savedServices = genericConstServices;
        // Instances write their data from the kept trees, whatever decoder of recorded bodies a
        // whole compile installed before.
        savedDecoder = genericBodyDecoder;
        genericBodyDecoder = {};
        InstallTypeParameterLists();
        InstallGenericConstants();
        // Drops trees that earlier code may have kept. It runs again first thing in TearDown,
        // while the services installed here are still in place.
        ResetGenericConstants();
    }
    void TearDown() override {
        ResetGenericConstants();
        recordGenericConstExpr = savedRecorder;
        genericConstServices = savedServices;
        genericBodyDecoder = savedDecoder;
        TypedConstantTest::TearDown();
    }
    // The pieces written for sym.
    std::vector<const RecordingEmitter::Piece*> PiecesOf(const Symbol* sym) {
        // Collects every piece of the symbol, so that data written twice becomes visible. The
        // pointers lead into the emitter's own list, so take them after the last write and do not
        // hold them across another one.
        std::vector<const RecordingEmitter::Piece*> out;
        for (const RecordingEmitter::Piece& p : emitter->pieces)
            if (p.sym == sym) out.push_back(&p);
        return out;
    }
    // The one piece written for the constant in the instance that variable is declared with.
    const RecordingEmitter::Piece* InstancePiece(Symbol* constant, const char* variable) {
        // The variable is there for its type, which selects the instance. Data for an instance is
        // written under a symbol of its own, found from the generic constant and that type, and
        // not under the constant's symbol.
        Symbol* v = Find(variable);
        EXPECT_NE(v, nullptr) << variable;
        Symbol* data = v ? InstantiatedTypedConstantOf(constant, v->type) : nullptr;
        EXPECT_NE(data, nullptr) << variable;
        if (!data) return nullptr;
        std::vector<const RecordingEmitter::Piece*> pieces = PiecesOf(data);
        // Not fatal: a wrong number is recorded, and the caller then gets the first piece or null
        // and can go on with the other rows.
        EXPECT_EQ(pieces.size(), 1u) << variable;
        return pieces.empty() ? nullptr : pieces[0];
    }

    void (*savedRecorder)(Symbol*, Symbol*, Node*) = nullptr;
    GenericConstServices savedServices{};
    GenericBodyDecoder savedDecoder{};
};

TEST_F(GenericTypedConstantTest, EachInstanceWritesItsOwnDataOnce) {
    Declarations(
        "type TArr = array[0..3] of Integer; TRec = record A: Byte; B: Word; end;\n"
        "var G: TArr;\n"
        "type TBox<T> = class\n"
        "const Table: array[0..2] of T = (1, 2, 3);\n"
        "Pair: TRec = (A: 7; B: 9);\n"
        "Ref: Pointer = @G[3];\n"
        "end;\n"
        // An instance over another type's parameters is still open.
        "TUse<U> = class F: TBox<U>; end;\n");
    // The trees must outlive the expression arena they were read into.
    ExprReset();
    // After the reset the arena hands out its memory again, and filling 1 MiB of it (256 blocks of
    // 4096 bytes) with AB destroys trees that still lie there. If the kept trees were not copied,
    // the instances declared next would be written from garbage.
    for (int i = 0; i < 256; ++i) std::memset(ExprAlloc(4096), 0xAB, 4096);
    ExprReset();
    Declarations("var X: TBox<Byte>; Y: TBox<Int64>; Z: TBox<Byte>;");
    EXPECT_THAT(Errors(), IsEmpty());
    TypeRecord* box = TypeOf("TBox`1");
    ASSERT_NE(box, nullptr);
    Symbol* table = MemberOf(box, "Table");
    Symbol* pair = MemberOf(box, "Pair");
    Symbol* ref = MemberOf(box, "Ref");
    ASSERT_TRUE(table && pair && ref);
    // The generic declaration itself writes no data.
    for (Symbol* c : {table, pair, ref}) {
        EXPECT_NE(GetGenericConstExpr(c), nullptr) << c->name;
        // The constant's value field carries its data symbol as an integer, hence the casts. That
        // symbol must have no piece, since the element type T has no size of its own yet.
        EXPECT_THAT(PiecesOf(reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(c->value))), IsEmpty()) << c->name;
    }
    // Z is the instance X already made: nothing more is written for it.
    EXPECT_EQ(Find("X")->type, Find("Z")->type);
    struct Case {
        Symbol* constant;
        const char* variable;
        std::string bytes;
    };
    // The element size of Table follows T, with one byte per element for Byte and eight for Int64.
    // Pair and Ref do not depend on T and still get their own copy in each instance, with equal
    // bytes.
    const Case cases[] = {
        {table, "X", "01 02 03"},
        {table, "Y", "01 00 00 00 00 00 00 00 02 00 00 00 00 00 00 00 03 00 00 00 00 00 00 00"},
        {pair, "X", "07 00 09 00"},
        {pair, "Y", "07 00 09 00"},
        {ref, "X", PointerHex(12)},
        {ref, "Y", PointerHex(12)},
    };
    // Two closed instances, three constants: six pieces in all.
    EXPECT_EQ(emitter->pieces.size(), 6u);
    for (const Case& c : cases) {
        const RecordingEmitter::Piece* p = InstancePiece(c.constant, c.variable);
        // InstancePiece has already recorded the failure, so the row is left out and the others
        // are still checked.
        if (!p) continue;
        EXPECT_EQ(Hex(p->bytes), c.bytes) << c.constant->name << " " << c.variable;
        EXPECT_TRUE(p->closed) << c.constant->name << " " << c.variable;
        if (c.constant == ref) {
            EXPECT_THAT(FixupsOf(p), ElementsAre(kAbs + " G@0+12")) << c.variable;
        } else {
            EXPECT_THAT(FixupsOf(p), IsEmpty()) << c.constant->name << " " << c.variable;
        }
    }
}

}  // namespace

namespace {

TEST_F(GenericTypedConstantTest, AConstantOfAMethodBodyIsWrittenForInstancesMadeBeforeAndAfter) {
    // X and Y close their instances while the method has no constant yet, so the data for them has
    // to be made later, at the moment the constant is read.
    Declarations(
        "type TPair = array[0..1] of Word;\n"
        "TBox<T> = class procedure M; end;\n"
        "var X: TBox<Byte>; Y: TBox<Int64>;");
    EXPECT_THAT(Errors(), IsEmpty());
    TypeRecord* box = TypeOf("TBox`1");
    Symbol* method = MemberOf(box, "M");
    ASSERT_NE(method, nullptr);
    // A typed constant local to the method, read while its body is compiled.
    Symbol* local = NewSymbol(kSymTypedConst, TypeOf("TPair"), "L");
    local->level = 1;
    // These two links lead from the local constant to its method and from there to the generic
    // type, so that the constant can be related to the instances of TBox.
    SetOuterProcSym(local, method);
    SetContainerType(method, box);
    TypeRecord* savedBody = symtabState.bodyType;
    symtabState.bodyType = box;
    EXPECT_EQ(Protected([&] {
                  Open("(5, 6);");
                  // Reads the value as part of a generic body: the tree is kept and, unlike in the
                  // case of a class constant declared before its instances, X and Y are already
                  // waiting for it.
                  Initialize(method, nullptr, local, 1);
              }),
              0);
    symtabState.bodyType = savedBody;
    EXPECT_THAT(Errors(), IsEmpty());
    // The local symbol itself stays without data even though instances exist, as their pieces
    // belong to other symbols.
    EXPECT_THAT(PiecesOf(local), IsEmpty());
    // Later instances write it too; a repeated one does not.
    Declarations("var Z: TBox<Word>; W: TBox<Byte>;");
    EXPECT_THAT(Errors(), IsEmpty());
    for (const char* variable : {"X", "Y", "Z"}) {
        const RecordingEmitter::Piece* p = InstancePiece(local, variable);
        ASSERT_NE(p, nullptr) << variable;
        EXPECT_EQ(Hex(p->bytes), "05 00 06 00") << variable;
    }
    // Three pieces for four variables: W repeats the arguments of X and shares its instance.
    EXPECT_EQ(emitter->pieces.size(), 3u);
}

TEST_F(GenericTypedConstantTest, CodeInsightKeepsAndWritesNothing) {
    // In this mode the tree is not even kept, so the instance made for X has nothing to write and
    // no data symbol. All three effects are checked below.
    compOptions.compileMode = 3;
    Declarations(
        "type TBox<T> = class const Table: array[0..1] of T = (1, 2); end;\n"
        "var X: TBox<Byte>;");
    EXPECT_THAT(Errors(), IsEmpty());
    Symbol* table = MemberOf(TypeOf("TBox`1"), "Table");
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(GetGenericConstExpr(table), nullptr);
    EXPECT_EQ(InstantiatedTypedConstantOf(table, Find("X")->type), nullptr);
    EXPECT_THAT(emitter->pieces, IsEmpty());
}

}  // namespace

namespace {

// Sets: the constructor's elements in the byte range of the declared set type.
class SetTypedConstantTest : public TypedConstantTest {
protected:
    // The members of TBig have the ordinals 40, 41 and 60, which fall in bytes 5 to 7 of a full
    // set. A set of it is therefore stored without its leading empty bytes. K is an untyped set
    // constant, used to check that set arithmetic works before the value is fitted to the declared
    // type.
    const std::string decls =
        "type TSmall = set of 0..7; TBig = (Forty = 40, FortyOne, Sixty = 60); TBigSet = set of TBig;\n"
        "TRec = record A: Byte; S: TSmall; end;\nconst K = [2];\n";
};

TEST_F(SetTypedConstantTest, ValuesInTheDeclaredByteRange) {
    struct Case {
        std::string source;
        std::string bytes;
    };
    // Element n is bit n mod 8 of byte n div 8, counted from the first byte stored. K + [0..1, 7]
    // has bits 0, 1, 2 and 7, which gives 87, and [0..7] - K clears bit 2 of ff and gives fb.
    // Sixty is bit 4 of byte 7, two bytes after the first stored byte 5, so the third byte is 10.
    // In the character set 'a' is 97, bit 1 of byte 12, so 'a'..'c' gives 0e there.
    for (const Case& c : std::vector<Case>{
             {"const C: TSmall = [1, 3];", "0a"},
             {"const C: TSmall = [];", "00"},
             {"const C: TSmall = K + [0..1, 7];", "87"},
             {"const C: TSmall = [0..7] - K;", "fb"},
             // Bytes 5 to 8 of the set, whatever bytes the constructor stores.
             {"const C: TBigSet = [Sixty];", "00 00 10 00"},
             {"const C: TBigSet = [Forty..FortyOne];", "03 00 00 00"},
             {"const C: set of AnsiChar = [#0, 'a'..'c', #255];",
              "01 00 00 00 00 00 00 00 00 00 00 00 0e 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 80"},
             {"const C: TRec = (A: 1; S: [0, 7]);", "01 81"},
             {"const C: array[0..1] of TSmall = ([1], [2..3]);", "02 0c"},
             {"var C: TSmall = [7];", "80"},
         }) {
        NextCase();
        Declarations(decls + c.source);
        EXPECT_EQ(BytesOf("C"), c.bytes) << c.source;
        EXPECT_THAT(FixupsOf("C"), IsEmpty()) << c.source;
        EXPECT_THAT(Errors(), IsEmpty()) << c.source;
        EXPECT_EQ(::token.code, tEndOfFile) << c.source;
    }
}

TEST_F(SetTypedConstantTest, InitialiserTreesKeepTheConstructorsValue) {
    Declarations(decls + "var VS: TBigSet; VR: TRec;");
    for (auto [name, source, bytes] :
         {std::tuple{"VS", "[Sixty]", "00 00 10 00"}, {"VR", "(A: 2; S: K + [4])", "02 14"}}) {
        Symbol* sym = Find(name);
        Node* tree = nullptr;
        // The names of a structured binding cannot be captured by reference in every language
        // mode, so the source text is copied into the lambda under a name of its own.
        EXPECT_EQ(Protected([&, text = source] {
                      Open(text);
                      tree = ParseTypedInitExpr(sym->type);
                  }),
                  0);
        ASSERT_NE(tree, nullptr);
        EXPECT_EQ(Protected([&] { EmitInstantiatedTypedConstant(sym, tree); }), 0);
        const RecordingEmitter::Piece* p = emitter->Of(sym);
        ASSERT_NE(p, nullptr) << source;
        // For VR the expected 14 is the union of bit 2 from K and bit 4 from the constructor, so
        // operators on sets survive the way through the tree.
        EXPECT_EQ(Hex(p->bytes), bytes) << source;
    }
    EXPECT_THAT(Errors(), IsEmpty());
}

TEST_F(SetTypedConstantTest, FaultyValuesAreReported) {
    struct Case {
        std::string source;
        std::string bytes;
        std::vector<std::string> errors;
    };
    // How much is stored depends on where the fault lies. A bad element is left out and the others
    // stay, so [1, Forty] still gives 02. If the whole value has the wrong type, nothing is
    // written. Inside a record the faulty field is filled with a zero byte, which keeps the record
    // at its full size.
    for (const Case& c : std::vector<Case>{
             {"const C: TSmall = [300];", "00", {"E1012 Constant expression violates subrange bounds"}},
             {"const C: TSmall = [1, Forty];", "02", {"E2010 Incompatible types: 'Integer' and 'TBig'"}},
             {"const C: TSmall = [Forty];", "", {"E2010 Incompatible types: 'TSmall' and 'Set'"}},
             {"const C: TSmall = 5;", "", {"E2010 Incompatible types: 'TSmall' and 'Integer'"}},
             {"const C: TRec = (A: 1; S: [1] < [2]);", "01 00", {"E2015 Operator not applicable to this operand type"}},
         }) {
        NextCase();
        Declarations(decls + c.source);
        // An empty expectation still requires a piece for C, because BytesOf records a failure
        // when there is none.
        EXPECT_EQ(BytesOf("C"), c.bytes) << c.source;
        EXPECT_EQ(Errors(), c.errors) << c.source;
        EXPECT_EQ(::token.code, tEndOfFile) << c.source;
    }
}

}  // namespace
