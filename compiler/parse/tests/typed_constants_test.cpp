// Typed constants and initialised variables written through the recording emitter: the bytes of
// each form, addresses with their relocations and addends, records, list literals, the string
// pool, run-time initialisation entries, code-insight mode and initialiser trees.

#include <gmock/gmock.h>

#include <cstdio>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "class_types.h"
#include "constant_symbols.h"
#include "constant_sections.h"
#include "directive_words.h"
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

// Parses declarations from strings and compares what the typed-constant code hands to a recording
// emitter with expected bytes, relocations and messages. The fixture prepares a System scope and
// installs the parsers, Declarations runs a source through them, and the lookup helpers find the
// written piece by the constant's name. Initialiser trees take two steps instead: an expression is
// parsed into a tree, which is then written for a given symbol. Services, queues and the compile
// mode are global, so the fixture puts them back, and tests that declare the same name in every
// case restart it first.
constexpr int kPtr = RecordingEmitter::kPointerSize;

// Gives two lower-case digits a byte with one space between bytes, so {0, 255} becomes "00 ff" and
// an empty vector an empty string.
std::string Hex(const std::vector<std::uint8_t>& bytes) {
    std::string out;
    for (std::uint8_t b : bytes) {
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
    // The value becomes unsigned before the shift, so a negative one gives its two's complement
    // bytes: -4 starts with fc and goes on with ff up to the pointer's size.
    for (int i = 0; i < kPtr; ++i) bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint64_t>(v) >> (8 * i)));
    return Hex(bytes);
}

// The emitter exists only from the end of SetUp to the start of TearDown, so each case starts with
// no pieces, and what the preparation itself writes is not among them.
class TypedConstantTest : public RecordTest {
protected:
    void SetUp() override {
        RecordTest::SetUp();
        InstallMethodLists();
        InstallClassTypeParsers();
        // Taken before the later installs, so that TearDown can put back the table as it stood
        // here.
        savedVariables = variableSectionServices;
        // The declarations from here to Resume(main) are made in System's scope, where the sources
        // of the tests find them as they would find a real System's names.
        Resume(sys);
        SizedRootClass();
        DeclareType("WideString", NewWideStringType());
        Declare(kSymVar, "HInstance", StdType(kStdPointer));
        Declare(kSymConst, "True", StdType(kStdBoolean))->value = 1;
        savedGuid = systemTGUID;
        // The global must point to the TGUID of this fixture's System. TearDown puts the earlier
        // value back, since this symbol belongs to the fixture.
        systemTGUID = Find("TGUID");
        Resume(main);
        InstallTypedConstants();
        // This runs while no emitter exists, here and in TearDown, so nothing it writes can count
        // among the pieces that a test compares.
        for (int q = 0; q < kInitQueueCount; ++q) MakeRuntimeInitTable(static_cast<RuntimeInitQueue>(q), 0, "t");
        emitter.emplace();
    }
    void TearDown() override {
        emitter.reset();
        for (int q = 0; q < kInitQueueCount; ++q) MakeRuntimeInitTable(static_cast<RuntimeInitQueue>(q), 0, "t");
        variableSectionServices = savedVariables;
        systemTGUID = savedGuid;
        // The code-insight test changes the mode and leaves it changed, so it is reset here, which
        // also works when an assertion ends that test early.
        compOptions.compileMode = 0;
        RecordTest::TearDown();
    }

    // Reads type, const, var and resourcestring sections.
    void Declarations(const std::string& text) {
        EXPECT_EQ(Protected([&] {
                      Open(text);
                      for (;;) {
                          // The section word is kept before Scan moves past it, because the
                          // section parsers start at the token after it and the choice between
                          // them still needs the word.
                          TokenCode section = ::token.code;
                          // Any other token ends the loop without a message. Tests that must know
                          // the whole source was read therefore check for tEndOfFile afterwards.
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
    // Returns null, after a failed expectation, when the name is not declared or nothing was
    // written for it. Callers that use the piece directly must check it first.
    const RecordingEmitter::Piece* PieceOf(const char* name) {
        Symbol* s = Find(name);
        EXPECT_NE(s, nullptr) << name;
        const RecordingEmitter::Piece* p = s ? emitter->Of(s) : nullptr;
        EXPECT_NE(p, nullptr) << name;
        return p;
    }
    // A missing piece gives an empty string, the same as a piece without bytes; the two differ
    // only in the expectation that PieceOf has already failed.
    std::string BytesOf(const char* name) {
        const RecordingEmitter::Piece* p = PieceOf(name);
        return p ? Hex(p->bytes) : "";
    }
    // "kind target@offset+addend" per relocation of the piece.
    std::vector<std::string> FixupsOf(const RecordingEmitter::Piece* p) {
        std::vector<std::string> out;
        if (!p) return out;
        // The addend is read out of the piece's own bytes at the relocated slot. For @G[3] the
        // text ends in "G@0+12", and a negative addend prints with both signs, as in "+-4".
        for (const RecordingEmitter::Fixup& f : p->fixups)
            out.push_back(std::to_string(f.kind) + " " + Describe(f.target) + "@" + std::to_string(f.offset) + "+" +
                          std::to_string(RecordingEmitter::AddendAt(*p, f.offset)));
        return out;
    }
    std::vector<std::string> FixupsOf(const char* name) { return FixupsOf(PieceOf(name)); }
    // Pools and nameless symbols get fixed labels, so that expectations can be written without
    // knowing how such symbols are named. The kind is tested first, so a pool is labelled as one
    // whatever its name.
    static std::string Describe(const Symbol* s) {
        if (s->kind == kSymStringPool) return "<pool>";
        if (s->name[0] == 0) return "<block>";
        return s->name;
    }
    // A clean fixture (tear-down and set-up again) for the next case of a table.
    void NextCase() { Restart(); }

    // Optional, so that SetUp and TearDown decide when the emitter starts and stops recording, not
    // the fixture's construction.
    std::optional<RecordingEmitter> emitter;
    VariableSectionServices savedVariables{};
    Symbol* savedGuid = nullptr;
};

// The relocation kind as the text FixupsOf prints, so that expected strings can be put together
// from it.
const std::string kAbs = std::to_string(kFixupAbsoluteAddress);

TEST_F(TypedConstantTest, ValuesOfFixedSizeFormsAndTheirErrors) {
    struct Case {
        std::string source;
        std::string bytes;
        std::vector<std::string> errors;
    };
    // Values are stored low byte first: -2 as Int64 is fe and seven ff. A string[3] holding 'ab'
    // takes four bytes, the length 2, the two characters and a zero for the unused place. In the
    // GUID the first three groups are turned round in the same way, while the last eight bytes
    // keep the order they are written in.
    for (const Case& c : std::vector<Case>{
             {"const C: Integer = 5;", "05 00 00 00", {}},
             {"const C: Byte = 200;", "c8", {}},
             {"const C: Int64 = -2;", "fe ff ff ff ff ff ff ff", {}},
             {"const C: Boolean = True;", "01", {}},
             {"const C: WideChar = 'A';", "41 00", {}},
             {"const C: Double = 1.5;", "00 00 00 00 00 00 f8 3f", {}},
             {"const C: Single = 2;", "00 00 00 40", {}},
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
        NextCase();
        Declarations(c.source);
        // A wrong element count is reported, but the elements given are still written: two for a
        // declared three leave 2 bytes, and three for a declared two leave 3.
        EXPECT_EQ(BytesOf("C"), c.bytes) << c.source;
        EXPECT_THAT(FixupsOf("C"), IsEmpty()) << c.source;
        EXPECT_EQ(Errors(), c.errors) << c.source;
        EXPECT_EQ(::token.code, tEndOfFile) << c.source;
        // A single piece means that these forms need no string pool and no block beside the
        // constant.
        ASSERT_EQ(emitter->pieces.size(), 1u) << c.source;
        EXPECT_EQ(emitter->pieces[0].section, RecordingEmitter::kDataSection);
        EXPECT_TRUE(emitter->pieces[0].closed);
        // A relocation record is opened and closed for the constant even though it has no
        // relocations.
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
    // B is aligned to offset 4 and Arr follows it at 8, so @R.Arr[2] lies at 8 + 2 * 4 = 16. In G,
    // element 3 lies at 3 * 4 = 12.
    const std::string decls =
        "type TArr = array[0..3] of Integer; TRec = record A: Byte; B: Integer; Arr: TArr; end;\n"
        "var G: TArr; R: TRec; V: Integer;\n";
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
        // No case may give a message, not even the index -1, which is outside the array's bounds
        // but still a constant address.
        EXPECT_THAT(Errors(), IsEmpty()) << c.value;
        // The relocation names the whole variable, and the selectors' offset is kept in the slot
        // as the addend. nil and Pointer(16) are plain numbers, so they have no relocation.
        EXPECT_EQ(FixupsOf("P"), c.fixups) << c.value;
        EXPECT_EQ(BytesOf("P"), c.bytes) << c.value;
    }
    // The slot of an address before the start: FC FF FF FF FF FF FF FF on a 64-bit target.
    if (kPtr == 8) {
        // The cases above compare with PointerHex's own result, so its handling of a negative
        // value is checked here against bytes written out in full.
        EXPECT_EQ(PointerHex(-4), "fc ff ff ff ff ff ff ff");
    }
}

TEST_F(TypedConstantTest, ValuesThatAreNoConstantAddresses) {
    NextCase();
    // P names a variable's value and not its address, and Q's target does not exist. S stands last
    // to show that the declarations after the faulty ones are still read.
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
    Symbol* fooVmt = TypeOf("TFoo")->st.cls.vmtSym;
    Symbol* objVmt = TypeOf("TObj")->st.cls.vmtSym;
    ASSERT_NE(fooVmt, nullptr);
    ASSERT_NE(objVmt, nullptr);
    const RecordingEmitter::Piece* c = PieceOf("C");
    ASSERT_NE(c, nullptr);
    // The reference does not point to the start of the table's symbol but past the slots that come
    // first: 25 pointers for a class and 3 for an object type. With 4-byte pointers that is 100
    // and 12.
    ASSERT_EQ(c->fixups.size(), 1u);
    EXPECT_EQ(c->fixups[0].target, fooVmt);
    EXPECT_EQ(RecordingEmitter::AddendAt(*c, 0), 25 * kPtr);  // 200 on x64
    const RecordingEmitter::Piece* o = PieceOf("O");
    ASSERT_NE(o, nullptr);
    ASSERT_EQ(o->fixups.size(), 1u);
    EXPECT_EQ(o->fixups[0].target, objVmt);
    EXPECT_EQ(RecordingEmitter::AddendAt(*o, 0), 3 * kPtr);  // 24 on x64
}

TEST_F(TypedConstantTest, StringsGoToThePoolOrToTheRunTimeLists) {
    Declarations(
        "resourcestring SRes = 'text';\n"
        "const E: string = ''; S: string = 'abc'; A: AnsiString = 'xy'; W: WideString = 'wide';\n"
        "EW: WideString = ''; R: string = SRes;");
    EXPECT_THAT(Errors(), IsEmpty());
    // An empty string is a nil pointer: the slot is zero, and neither a pool nor a relocation is
    // made for it.
    EXPECT_EQ(BytesOf("E"), PointerHex(0));
    EXPECT_THAT(FixupsOf("E"), IsEmpty());
    EXPECT_THAT(FixupsOf("S"), ElementsAre(kAbs + " <pool>@0+0"));
    EXPECT_THAT(FixupsOf("A"), ElementsAre(kAbs + " <pool>@0+0"));
    // A WideString gets no address in its slot. Its characters still go to a pool, but the
    // variable is linked to that pool by an entry in a run-time queue, checked further down, and
    // the slot stays zero until then.
    EXPECT_EQ(BytesOf("W"), PointerHex(0));
    EXPECT_THAT(FixupsOf("W"), IsEmpty());
    EXPECT_EQ(BytesOf("EW"), PointerHex(0));
    // A resource string's text is not copied into the constant either; the slot is zero and a
    // queue entry names SRes.
    EXPECT_EQ(BytesOf("R"), PointerHex(0));
    EXPECT_THAT(FixupsOf("R"), IsEmpty());

    // Each pool is written after its constant into the read-only section, then forgotten.
    int pools = 0;
    for (const RecordingEmitter::Piece& p : emitter->pieces) {
        if (p.sym->kind != kSymStringPool) continue;
        ++pools;
        EXPECT_EQ(p.section, RecordingEmitter::kReadOnlySection);
        // The pool symbol's type must have the size of what was written, or the symbol would
        // describe more or less data than the section holds.
        EXPECT_EQ(p.sym->type->size, static_cast<std::int32_t>(p.bytes.size()));
    }
    EXPECT_EQ(pools, 3);  // S, A and W
    // The pools come in the order of the declarations, so the three forms below belong to S, A and
    // W.
    ASSERT_EQ(emitter->pooled.size(), 3u);
    EXPECT_EQ(emitter->pooled[0]->type->form, kFormUnicodeString);
    EXPECT_EQ(emitter->pooled[1]->type->form, kFormAnsiString);
    EXPECT_EQ(emitter->pooled[2]->type->form, kFormWideString);

    RuntimeInitEntry* wide = RuntimeInitQueueHead(kInitWideStrings);
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide->owner, Find("W"));
    EXPECT_EQ(wide->offset, 0);
    // The entry refers to the pool with the characters, which is what ties W to its text in place
    // of a relocation.
    EXPECT_EQ(wide->referenced->kind, kSymStringPool);
    EXPECT_EQ(wide->next, nullptr);  // none for the empty one
    RuntimeInitEntry* res = RuntimeInitQueueHead(kInitResStrings);
    ASSERT_NE(res, nullptr);
    EXPECT_EQ(res->owner, Find("R"));
    EXPECT_EQ(res->referenced, Find("SRes"));
    EXPECT_EQ(res->type, Find("R")->type);
    // SRes is declared in the same source as R, so its entry is in the plain queue and the one for
    // imports stays empty.
    EXPECT_EQ(RuntimeInitQueueHead(kInitResStringImports), nullptr);
}

TEST_F(TypedConstantTest, RecordsFieldByField) {
    struct Case {
        std::string value;
        std::string bytes;
        std::vector<std::string> errors;
    };
    // A is at 0, B at 4 after three bytes of padding and C at 8; two more bytes at the end bring
    // the record to 12, and all the padding is written as zeros.
    const std::string decls = "type TRec = record A: Byte; B: Integer; C: Word; end;\nconst K = 1;\n";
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
        // Fields left out are zeros, so "()" still writes all 12 bytes. A field named after a
        // later one, or not declared at all, gets a message and its value is dropped: in "(B: 2;
        // A: 1)" the byte of A stays 0.
        EXPECT_EQ(BytesOf("R"), c.bytes) << c.value;
        EXPECT_EQ(Errors(), c.errors) << c.value;
        // The value of a refused field must be skipped as well, or the parser would stop inside
        // the parentheses.
        EXPECT_EQ(::token.code, tEndOfFile) << c.value;
    }
}

TEST_F(TypedConstantTest, AnObjectConstantGetsItsVmtPointer) {
    Declarations("type TObj = object X: Integer; procedure P; virtual; end;\nconst O: TObj = ();");
    EXPECT_THAT(Errors(), IsEmpty());
    TypeRecord* obj = TypeOf("TObj");
    // The offset is used below as a position in the written bytes, so it has to be a real one. The
    // virtual method gives the object its table pointer.
    ASSERT_GE(obj->st.cls.vmtOffset, 0);
    const RecordingEmitter::Piece* p = PieceOf("O");
    ASSERT_NE(p, nullptr);
    // The constant names no field, yet the piece has the object's full size, table pointer
    // included.
    EXPECT_EQ(static_cast<std::int32_t>(p->bytes.size()), obj->size);
    ASSERT_EQ(p->fixups.size(), 1u);
    EXPECT_EQ(p->fixups[0].target, obj->st.cls.vmtSym);
    EXPECT_EQ(p->fixups[0].offset, obj->st.cls.vmtOffset);
    EXPECT_EQ(RecordingEmitter::AddendAt(*p, obj->st.cls.vmtOffset), 3 * kPtr);
}

TEST_F(TypedConstantTest, ListLiteralsOfDynamicArraysAreBlocksOfTheirOwn) {
    Declarations("type TDyn = array of Integer;\nconst D: TDyn = [1, 2, 3]; N: TDyn = [];");
    EXPECT_THAT(Errors(), IsEmpty());
    const RecordingEmitter::Piece* d = PieceOf("D");
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->fixups.size(), 1u);
    // The block is reached through D's relocation, as the source gives it no name to look up.
    Symbol* block = d->fixups[0].target;
    // On 64 bits the header is 4 bytes of padding, the reference count -1 and an 8-byte length, 16
    // in all; on 32 bits the count and a 4-byte length make 8.
    std::int32_t header = kPtr == 8 ? 16 : 8;
    // D points to the first element and not to the start of the block, so the addend is the size
    // of the header.
    EXPECT_EQ(RecordingEmitter::AddendAt(*d, 0), header);
    const RecordingEmitter::Piece* b = emitter->Of(block);
    ASSERT_NE(b, nullptr);
    std::string expected = kPtr == 8 ? "00 00 00 00 ff ff ff ff 03 00 00 00 00 00 00 00 " : "ff ff ff ff 03 00 00 00 ";
    expected += "01 00 00 00 02 00 00 00 03 00 00 00";
    EXPECT_EQ(Hex(b->bytes), expected);
    // The header and three 4-byte elements: 16 + 12 = 28, or 8 + 12 = 20.
    EXPECT_EQ(block->type->size, kPtr == 8 ? 28 : 20);
    EXPECT_EQ(block->kind, kSymTypedConst);
    EXPECT_EQ(b->section, RecordingEmitter::kDataSection);
    // One generated block for two constants: the empty list makes none, and N is a nil pointer.
    EXPECT_THAT(emitter->generated, ElementsAre(block));
    // The block follows the constant it belongs to.
    EXPECT_LT(d - emitter->pieces.data(), b - emitter->pieces.data());

    EXPECT_EQ(BytesOf("N"), PointerHex(0));
    EXPECT_THAT(FixupsOf("N"), IsEmpty());
}

TEST_F(TypedConstantTest, RoutineValues) {
    Resume(main);
    Symbol* q = DeclareRoutine("Q", false);
    // Q has no heading in the source, so its symbol is made a procedure by hand before the
    // constants refer to it.
    q->kind = kSymProc;
    Declarations(
        "type TP = procedure; stdcall; TM = procedure of object; stdcall;\n"
        "const A: TP = Q; B: TP = @Q; N: TP = nil; M: TM = nil; X: TP = 5;");
    // Only X is refused. Its slot is still written as zero, so the constant keeps the size of its
    // type.
    EXPECT_THAT(Errors(), ElementsAre("E2026 Constant expression expected"));
    // A routine's name with or without @ gives the same relocation where a routine type is
    // expected.
    EXPECT_THAT(FixupsOf("A"), ElementsAre(kAbs + " Q@0+0"));
    EXPECT_THAT(FixupsOf("B"), ElementsAre(kAbs + " Q@0+0"));
    EXPECT_EQ(BytesOf("N"), PointerHex(0));
    // A method pointer is a pair of pointers, one for the code and one for the instance or class,
    // and nil clears both.
    EXPECT_EQ(BytesOf("M"), PointerHex(0) + " " + PointerHex(0));
    EXPECT_EQ(BytesOf("X"), PointerHex(0));
}

TEST_F(TypedConstantTest, InitialisedVariablesAreWrittenLikeTypedConstants) {
    Declarations("var V: Integer = 7; W: string[2] = 'a';");
    EXPECT_THAT(Errors(), IsEmpty());
    EXPECT_EQ(BytesOf("V"), "07 00 00 00");
    EXPECT_EQ(BytesOf("W"), "01 61 00");
    // The initial value changes the symbol's kind: V is declared in a var section but ends as a
    // typed constant.
    EXPECT_EQ(Find("V")->kind, kSymTypedConst);
}

TEST_F(TypedConstantTest, CodeInsightWritesNothing) {
    compOptions.compileMode = 3;
    // The source has one constant for each way of writing: plain bytes, a pooled string, a wide
    // string's queue entry, an array block and a resource string's entry. In this mode the values
    // are parsed but none of these may appear.
    Declarations(
        "resourcestring SRes = 'xy';\ntype TDyn = array of Integer;\n"
        "const C: Integer = 1; S: string = 'abc'; W: WideString = 'w'; D: TDyn = [1]; R: string = SRes;");
    EXPECT_THAT(Errors(), IsEmpty());
    EXPECT_EQ(::token.code, tEndOfFile);
    EXPECT_THAT(emitter->pieces, IsEmpty());
    EXPECT_THAT(emitter->fixRecords, IsEmpty());
    EXPECT_THAT(emitter->pooled, IsEmpty());
    // The queues are checked apart from the emitter, because W and R would leave their entries
    // there and not in a piece.
    for (int q = 0; q < kInitQueueCount; ++q)
        EXPECT_EQ(RuntimeInitQueueHead(static_cast<RuntimeInitQueue>(q)), nullptr) << q;
}

TEST_F(TypedConstantTest, InitialiserTreesAreWrittenPerInstance) {
    Declarations(
        "type TArr = array[0..3] of Integer; TRec = record A: Byte; B: Integer; end;\n"
        "var VA: TArr; VR: TRec; VS: Single;");
    struct Case {
        const char* sym;
        std::string source;
        std::string bytes;
        std::vector<std::string> errors;
        std::vector<std::string> emitErrors;
    };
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
        // The cases share one set of declarations without a restart, each with a variable of its
        // own, so messages of the case before must be cleared by hand.
        host.messages.clear();
        Symbol* sym = Find(c.sym);
        Node* tree = nullptr;
        EXPECT_EQ(Protected([&] {
                      Open(c.source);
                      tree = ParseTypedInitExpr(sym->type);
                  }),
                  0);
        EXPECT_EQ(Errors(), c.errors) << c.source;
        // Parsing and writing are checked apart: the element count is reported while the tree is
        // built, but the overflow of 1e300, far above Single's largest value of about 3.4e38, only
        // when the tree is written.
        host.messages.clear();
        ASSERT_NE(tree, nullptr);
        EXPECT_EQ(Protected([&] { EmitInstantiatedTypedConstant(sym, tree); }), 0);
        EXPECT_EQ(Errors(), c.emitErrors) << c.source;
        const RecordingEmitter::Piece* p = emitter->Of(sym);
        ASSERT_NE(p, nullptr) << c.source;
        // An empty expectation means that the contents are not compared; the piece itself must
        // still exist.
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
    // The symbols must be marked as package imports before the constants that refer to them are
    // read, which is why the source is given in several parts.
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
    // The addend of an entry is the offset within the imported symbol: 4 for V.B, after the 4-byte
    // A, and 25 pointers into the class's table for both C and M.
    for (const Expected& x :
         {Expected{"M", kPtr, vmt, 25 * kPtr}, Expected{"C", 0, vmt, 25 * kPtr}, Expected{"P", 0, v, 4}}) {
        ASSERT_NE(e, nullptr) << x.owner;
        EXPECT_EQ(e->owner, Find(x.owner));
        // The class half of a method pointer lies one pointer in: that slot is the one start-up fills.
        EXPECT_EQ(e->offset, x.offset) << x.owner;
        EXPECT_EQ(e->referenced, x.referenced) << x.owner;
        EXPECT_EQ(e->addend, x.addend) << x.owner;
        e = e->next;
    }
    // No fourth entry follows: the code half of M refers to the method, which is not among the
    // marked imports.
    EXPECT_EQ(e, nullptr);
    Symbol* method = MemberOf(TypeOf("TFoo"), "M");
    // The entries come in addition to the relocations, so both halves of the method pointer still
    // have one, the code at 0 and the class one pointer further on.
    EXPECT_THAT(FixupsOf("M"), ElementsAre(kAbs + " M@0+0", kAbs + " " + vmt->name + "@" + std::to_string(kPtr) + "+" +
                                                                std::to_string(25 * kPtr)));
    // The constant and the method are both named M, so the printed name cannot tell them apart and
    // the symbols are compared.
    EXPECT_EQ(PieceOf("M")->fixups[0].target, method);
}

TEST_F(TypedConstantTest, FieldNamesThatAreNoInstanceFields) {
    // Go is a method, so its value is refused and skipped. The field after it is still taken, and
    // A gets its 2.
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
    // The hook below is a lambda without captures, which can reach this list only because it is
    // static. Being static, it outlives the test and has to be cleared before use.
    static std::vector<Kept> kept;
    kept.clear();
    auto savedRecorder = recordGenericConstExpr;
    recordGenericConstExpr = [](Symbol* owner, Symbol* constant, Node* tree) {
        kept.push_back({owner, constant, tree});
    };
    Declarations("type TArr = array[0..1] of Integer; var VA: TArr;");
    Symbol* owner = Find("TArr");
    Symbol* va = Find("VA");
    // Type parameters in force stand for a declaration inside a generic type's method.
    Symbol* savedParams = symtabState.typeParams;
    symtabState.typeParams = NewSymbol(kSymType, StdType(kStdInteger), "T");
    EXPECT_EQ(Protected([&] {
                  Open("(1, 2);");
                  Initialize(owner, nullptr, va, 1);
              }),
              0);
    // Both globals go back before the first ASSERT, which could otherwise leave the test with them
    // still changed.
    symtabState.typeParams = savedParams;
    recordGenericConstExpr = savedRecorder;
    EXPECT_THAT(Errors(), IsEmpty());
    // Nothing is written but an empty relocation record.
    EXPECT_EQ(emitter->Of(va), nullptr);
    EXPECT_THAT(emitter->fixRecords, ElementsAre(va));
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].owner, owner);
    EXPECT_EQ(kept[0].constant, va);
    ASSERT_NE(kept[0].tree, nullptr);
    // The value arrives as the tree of the whole list and not as bytes, so it can be written later
    // for each instance.
    EXPECT_EQ(kept[0].tree->kind, kNodeArrayConstructor);
}

}  // namespace

namespace {

// Sets: the constructor's elements in the byte range of the declared set type.
class SetTypedConstantTest : public TypedConstantTest {
protected:
    // TSmall fills one byte. TBig runs from 40 to 60, so its set begins with byte 40 / 8 = 5 of
    // the full set and is stored in four bytes. K has no declared type, which lets the cases mix
    // it with other constructors.
    const std::string decls =
        "type TSmall = set of 0..7; TBig = (Forty = 40, FortyOne, Sixty = 60); TBigSet = set of TBig;\n"
        "TRec = record A: Byte; S: TSmall; end;\nconst K = [2];\n";
};

TEST_F(SetTypedConstantTest, ValuesInTheDeclaredByteRange) {
    struct Case {
        std::string source;
        std::string bytes;
    };
    // An element is bit n mod 8 of byte n / 8, counted from the type's first byte. So [1, 3] is 2
    // + 8 = 0a, and K + [0..1, 7] is 04 + 03 + 80 = 87. Sixty is bit 4 of byte 7, the third byte
    // stored, hence 10 there. 'a'..'c' are 97 to 99, bits 1 to 3 of byte 12, which gives 0e.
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
    // The tree must lead to the same byte range as a direct constant, for a set alone and for one
    // inside a record: K + [4] is 04 + 10 = 14 after the byte of A.
    for (auto [name, source, bytes] :
         {std::tuple{"VS", "[Sixty]", "00 00 10 00"}, {"VR", "(A: 2; S: K + [4])", "02 14"}}) {
        Symbol* sym = Find(name);
        Node* tree = nullptr;
        EXPECT_EQ(Protected([&] {
                      Open(source);
                      tree = ParseTypedInitExpr(sym->type);
                  }),
                  0);
        ASSERT_NE(tree, nullptr);
        EXPECT_EQ(Protected([&] { EmitInstantiatedTypedConstant(sym, tree); }), 0);
        const RecordingEmitter::Piece* p = emitter->Of(sym);
        ASSERT_NE(p, nullptr) << source;
        EXPECT_EQ(Hex(p->bytes), bytes) << source;
    }
    // Messages are not cleared between the cases, so this one check covers both.
    EXPECT_THAT(Errors(), IsEmpty());
}

TEST_F(SetTypedConstantTest, FaultyValuesAreReported) {
    struct Case {
        std::string source;
        std::string bytes;
        std::vector<std::string> errors;
    };
    // A bad element costs only itself: [1, Forty] keeps the 1 as 02, and [300] leaves a zero byte.
    // A value refused as a whole, such as 5 or [Forty], writes no bytes, while in the record A is
    // kept and S becomes zero.
    for (const Case& c : std::vector<Case>{
             {"const C: TSmall = [300];", "00", {"E1012 Constant expression violates subrange bounds"}},
             {"const C: TSmall = [1, Forty];", "02", {"E2010 Incompatible types: 'Integer' and 'TBig'"}},
             {"const C: TSmall = [Forty];", "", {"E2010 Incompatible types: 'TSmall' and 'Set'"}},
             {"const C: TSmall = 5;", "", {"E2010 Incompatible types: 'TSmall' and 'Integer'"}},
             {"const C: TRec = (A: 1; S: [1] < [2]);", "01 00", {"E2015 Operator not applicable to this operand type"}},
         }) {
        NextCase();
        Declarations(decls + c.source);
        // Even where no bytes are expected a piece must have been started, since PieceOf fails the
        // test when there is none.
        EXPECT_EQ(BytesOf("C"), c.bytes) << c.source;
        EXPECT_EQ(Errors(), c.errors) << c.source;
        EXPECT_EQ(::token.code, tEndOfFile) << c.source;
    }
}

}  // namespace
