// OMF modules loaded into an open unit through the loader: the faults each record kind reports,
// the segments a module's names give, data gaps, iterated data and fixups as the unit's bytes and
// fixups, and the private symbol that starts a segment without a public at its start.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "diagnostics.h"
#include "emission_buffer.h"
#include "emission_fixture.h"
#include "fixups.h"
#include "object_loading.h"
#include "object_symbols.h"
#include "omf_image.h"
#include "omf_objects.h"
#include "symbol.h"
#include "type_records.h"

namespace {

using B = OmfImage::Body;

// A module of one code segment of that length (FOO_TEXT, number 1) and one data segment (16
// bytes, number 2).
OmfImage Module(std::uint32_t codeLength = 16) {
    OmfImage m;
    // The names take indexes 1 and 2, and their endings _TEXT and _DATA give the two kinds. No
    // End() is added here: each caller chains its own records first and must close the module
    // itself, as a record after the end would not test what it is meant to.
    m.Header("t.asm").Names({"FOO_TEXT", "CONST_DATA"}).Segment(codeLength, 1).Segment(16, 2);
    return m;
}

class OmfObjectsTest : public EmissionTest {
protected:
    // Loads one module into the unit the fixture holds open and gives back the texts of the
    // messages this load added.
    std::vector<std::string> Load(const std::string& bytes) {
        // The fault table loads many broken modules into the same unit, so the errors of one case
        // must not count against the next.
        errCnt = 0;
        host.Add("t.obj", bytes);
        LoadName("t.obj", 1);
        // The mark is taken after LoadName, so the result holds only what LoadObjects reports.
        std::size_t before = host.messages.size();
        LoadObjects();
        std::vector<std::string> out;
        for (std::size_t i = before; i < host.messages.size(); ++i) out.push_back(host.messages[i].text);
        return out;
    }
};

TEST_F(OmfObjectsTest, FaultsOfEachRecordKind) {
    const std::string bad = "E2045 Bad object file format: 't.obj'";
    std::vector<std::string> names51(51, "N");
    // The sizes are chosen to break one rule each. With "12345678" at 0, a record at 4 starts
    // before byte 8, where the last one ended. A four-byte fixup at 4 of "abcdef" would need bytes
    // 4 to 7 of six. Three times "ab" makes 6 bytes for a segment of 4.
    struct Case {
        const char* what;
        std::string bytes;
        // The fixups written out by hand differ from those of Fix() in one field. A first byte of
        // 0x84 holds location 1 in bits 2-5, where Fix() puts 9; 0x00 lacks the top bit that marks
        // a fixup and so is a thread; 0xE4 is a valid absolute location 9, but its fix data 0x24
        // asks for frame method 2 instead of the 5 in 0x54.
        std::vector<std::string> messages;
    } cases[] = {
        {"a good module", Module().Data(1, 0, "abcd").Fix(0, true, false, 2).End().bytes, {}},
        {"data going back", Module().Data(1, 0, "12345678").Data(1, 4, "ab").End().bytes, {bad}},
        {"a fixup after iterated data", Module().Iterated(1, 0, 2, "ab").Fix(0, true, false, 2).End().bytes, {bad}},
        {"a fixup of no current segment is passed over", Module().Fix(0, true, false, 2).End().bytes, {}},
        {"a fixup before any data of its segment",
         Module().Record(0x91, B().B(0).B(1).Name("X").L(0).B(0)).Fix(0, true, false, 2).End().bytes,
         {bad}},
        {"a fixup past its data record", Module().Data(1, 0, "abcdef").Fix(4, true, false, 2).End().bytes, {bad}},
        {"a 16-bit segment",
         OmfImage().Header("t").Names({"A_TEXT"}).Segment(4, 1, 5, false).End().bytes,
         {"E2215 16-Bit segment encountered in object file 't.obj'"}},
        {"a 16-bit fixup record",
         Module().Data(1, 0, "abcd").Record(0x9C, B().B(0xC4).B(0).B(0x54).B(2)).End().bytes,
         {"E2103 16-Bit fixup encountered in object file 't.obj'"}},
        {"an unknown record", Module().Record(0x70, B().B(0)).End().bytes, {bad}},
        {"a record running past the image", Module().bytes + std::string("\xA1\x40\x00\x01", 4), {bad}},
        {"a 51st name", OmfImage().Header("t").Names(names51).End().bytes, {bad}},
        {"a segment name beyond the names", OmfImage().Header("t").Names({"A_TEXT"}).Segment(4, 2).End().bytes, {bad}},
        {"data beyond the segment's length", Module(4).Data(1, 0, "abcdef").End().bytes, {bad}},
        {"a gap beyond the segment's length", Module(4).Data(1, 8, "a").End().bytes, {bad}},
        {"iterated data beyond the segment's length", Module(4).Iterated(1, 0, 3, "ab").End().bytes, {bad}},
        {"a repeat count of 0", Module().Iterated(1, 0, 0, "ab").End().bytes, {bad}},
        {"an external index beyond the externals",
         Module().Extern({"Ext"}).Data(1, 0, "abcd").Fix(0, false, true, 2).End().bytes,
         {bad}},
        {"a segment target that does not exist", Module().Data(1, 0, "abcd").Fix(0, true, false, 7).End().bytes, {bad}},
        {"a location other than a 32-bit offset",
         Module().Data(1, 0, "abcd").Record(0x9D, B().B(0x84).B(0).B(0x54).B(2)).End().bytes,
         {bad}},
        {"a thread subrecord", Module().Data(1, 0, "abcd").Record(0x9D, B().B(0x00).B(1)).End().bytes, {bad}},
        {"a frame method of its own",
         Module().Data(1, 0, "abcd").Record(0x9D, B().B(0xE4).B(0).B(0x24).B(2)).End().bytes,
         {bad}},
        {"a public of no segment", Module().Record(0x91, B().B(0).B(0).W(0).Name("X").L(0).B(0)).End().bytes, {}},
    };
    // Whole message lists are compared, so a second message after the expected one fails the case
    // too.
    for (const Case& c : cases) EXPECT_EQ(Load(c.bytes), c.messages) << c.what;
}

TEST_F(OmfObjectsTest, SegmentKindsAndAlignmentsFollowTheRecord) {
    // The underscore decides between the data kinds: FOO_DATA is initialised data while MYDATA is
    // BSS. TEXT without an underscore gives no kind, and case does not matter, as mycode and dseg
    // show.
    struct Name {
        const char* name;
        std::uint8_t kind;
    } names[] = {{"FOO_TEXT", kObjSegCode},  {"mycode", kObjSegCode}, {"XCSEG", kObjSegCode}, {"MYDATA", kObjSegBss},
                 {"_BSS", kObjSegBss},       {"dseg", kObjSegBss},    {"CONST", kObjSegData}, {"FOO_DATA", kObjSegData},
                 {"$$SYMBOLS", kObjSegNone}, {"TEXT", kObjSegNone}};
    for (const Name& n : names) EXPECT_EQ(OmfSegmentKind(n.name, std::string(n.name).size()), n.kind) << n.name;
    // Indexed by the three-bit field; fields 0, 5 and 7 all give 4. Field 3 makes the attribute
    // 0x61 and must give 16, with the 32-bit flag in bit 0 left out of account.
    const std::int64_t alignments[8] = {4, 1, 2, 16, 256, 4, 4096, 4};
    for (std::uint8_t field = 0; field < 8; ++field)
        EXPECT_EQ(OmfSegmentAlignment(static_cast<std::uint8_t>(field << 5 | 1)), alignments[field]) << int(field);
}

TEST_F(OmfObjectsTest, DataGapsIteratedBytesAndFixupsBecomeTheUnitsCode) {
    // $$SYMBOLS is dropped: MYDATA becomes segment 2.
    OmfImage m;
    m.Header("t.asm").Names({"FOO_TEXT", "$$SYMBOLS", "MYDATA", "X_DATA"});
    // Later records count only the segments kept: the fixup's target 2 is MYDATA with 8 bytes, and
    // the iterated record's 3 is X_DATA with 12.
    m.Segment(24, 1).Segment(64, 2).Segment(8, 3).Segment(12, 4);
    // Leaves bytes 8 to 15 as a gap between the records and 20 to 23 as a tail; both must come out
    // as zeros.
    m.Data(1, 0, "\x01\x02\x03\x04\x05\x06\x07\x08").Data(1, 16, std::string(4, '\0'));
    // Offset 0 counts from the last data record, which begins at 16, hence the start + 16 expected
    // below.
    m.Fix(0, true, false, 2);
    // An outer block repeated twice holds two inner ones, "a" twice and "bc" once: 2 * (2 + 2) = 8
    // bytes, which leaves 4 of the segment's 12.
    m.Record(0xA3, B().B(3).L(0).L(2).W(2).L(2).W(0).Name("a").L(1).W(0).Name("bc"));
    m.End();
    std::int32_t start = CodeOffset();
    EXPECT_EQ(Load(m.bytes), std::vector<std::string>{});
    std::vector<std::uint8_t> code = Code();
    // Only a lower bound: the code segment is read from the front and X_DATA from the back, so
    // bytes between the two would not matter.
    ASSERT_GE(code.size(), static_cast<std::size_t>(start) + 24 + 12);
    std::vector<std::uint8_t> text(code.begin() + start, code.begin() + start + 24);
    EXPECT_EQ(text,
              (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    // The iterated block: twice (a, a, bc), then the rest of the segment zero.
    std::vector<std::uint8_t> data(code.end() - 12, code.end());
    EXPECT_EQ(data, (std::vector<std::uint8_t>{'a', 'a', 'b', 'c', 'a', 'a', 'b', 'c', 0, 0, 0, 0}));
    // BSS emits no block start, so its symbol can be reached only as the target of the one
    // absolute fixup.
    Symbol* bss = nullptr;
    std::vector<Symbol*> starts;
    for (const Fix& f : Fixes()) {
        if (f.kind == fixBlockStart && f.target) starts.push_back(f.target);
        if (f.kind == fixAbs32) {
            EXPECT_EQ(f.offset, start + 16);
            bss = f.target;
        }
    }
    ASSERT_NE(bss, nullptr);
    EXPECT_STREQ(bss->name, "..");
    EXPECT_EQ(bss->kind, kSymVar);
    ASSERT_EQ(starts.size(), 2u);  // the code and the initialised data; BSS has no bytes
    EXPECT_STREQ(starts[0]->name, "..");
    EXPECT_EQ(starts[0]->kind, kSymProc);
    EXPECT_EQ(starts[1]->kind, kSymTypedConst);
    ASSERT_NE(bss->type, nullptr);
    EXPECT_EQ(bss->type->size, 8);
}

TEST_F(OmfObjectsTest, AModuleWithErrorsEmitsNothing) {
    std::int32_t start = CodeOffset();
    // The first record is good and the second goes back to 2, inside its four bytes, so the fault
    // comes when data has already been read.
    EXPECT_EQ(Load(Module().Data(1, 0, "abcd").Data(1, 2, "x").End().bytes).size(), 1u);
    EXPECT_EQ(CodeOffset(), start);
}

}  // namespace
