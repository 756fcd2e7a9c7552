// The listing of a rewritten routine: its name, labels, comments, one line per instruction with
// offset and bytes, jump targets by label name, fixup targets by symbol name, plain values in
// hexadecimal, CR LF line ends; nothing without the option or the stream; the code reader.

#include <gtest/gtest.h>

#include <string>

#include "branch_records.h"
#include "code_emitters.h"
#include "code_listing.h"
#include "compiler_files.h"
#include "emission_fixture.h"
#include "fixups.h"
#include "listing_decoder_fixture.h"
#include "listing_writer.h"
#include "options.h"
#include "symbol.h"

namespace {

class CodeListingTest : public EmissionTest {
protected:
    void SetUp() override {
        EmissionTest::SetUp();
        codeListingDecoder.disassembleInstruction = ListingTestDecoder;
        compOptions.outputFlags |= kOutputListing;
    }
    void TearDown() override {
        codeListingDecoder = {};
        SetDisassemblyStream(kInvalidFileHandle);
        EmissionTest::TearDown();
    }
    // A routine R whose label lands at code offset 42.
    void ListedRoutine() {
        Symbol* routine = Sym("R", kSymProc);
        Symbol* target = Sym("Target");
        StartProc(routine, 0);
        Label* head = NewLabel();
        GenByte(0xB8);  // mov eax, 42
        GenLong(42);
        GenByte(0xE8);  // call Target
        GenFixup(fixRel32, target);
        GenLong(0);
        GenComment("loop head");
        GenBcc(4, head);
        for (int i = 0; i < 30; ++i) GenByte(0x90);
        SetLabel(head);
        Gen2Bytes(0xFF, 0xC9);  // dec ecx
        GenBra(head);
        GenByte(0xC3);
        EndProcInTable(routine, 0, nullptr);
    }
    std::string Listed(const char* name) {
        FileHandle f = FileCreate(name);
        SetDisassemblyStream(f);
        ListedRoutine();
        FileClose(f);
        return host.files[name];
    }
};

TEST_F(CodeListingTest, ARoutineIsListedAfterItsRewrite) {
    std::string listing = Listed("R.lst");
    const char* expected[] = {
        "Disassembly of 'R':\r\n",
        "   0: B82A000000       mov eax,0000002Ah\r\n",
        "   5: E800000000       call Target\r\n",
        "\t\t\t# loop head\r\n",
        "_L42:\r\n",
        "  42: FFC9             dec ecx\r\n",
        "  46: C3               ret \r\n",
    };
    std::size_t at = 0;
    for (const char* line : expected) {
        std::size_t found = listing.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << listing;
        at = found;
    }
    EXPECT_NE(listing.find("  10: 741E             "), std::string::npos) << listing;
    EXPECT_NE(listing.find(" _L42\r\n  12: 90"), std::string::npos) << "the conditional jump names its label\n"
                                                                    << listing;
    EXPECT_NE(listing.find("  44: EBFC             jmp _L42\r\n"), std::string::npos) << listing;
    for (std::size_t i = 0; i < listing.size(); ++i)
        if (listing[i] == '\n') ASSERT_TRUE(i > 0 && listing[i - 1] == '\r') << "a bare line end at " << i;
}

TEST_F(CodeListingTest, NothingIsListedWithoutTheOptionOrAStream) {
    compOptions.outputFlags &= static_cast<std::uint8_t>(~kOutputListing);
    EXPECT_EQ(Listed("Off.lst"), "");
    compOptions.outputFlags |= kOutputListing;
    FreeCode();
    StartUnit();
    SetDisassemblyStream(kInvalidFileHandle);
    // Without a stream the routine is not even decoded.
    static int decoded;
    decoded = 0;
    codeListingDecoder.disassembleInstruction = [](char* text, std::size_t size, std::int32_t offset) {
        ++decoded;
        return ListingTestDecoder(text, size, offset);
    };
    ListedRoutine();
    EXPECT_EQ(decoded, 0);
}

TEST_F(CodeListingTest, TheCodeReaderTakesOneTwoOrFourBytes) {
    GenLong(0x11223344);
    EXPECT_EQ(_readPtr(0, 1), 0x44u);
    EXPECT_EQ(_readPtr(0, 2), 0x3344u);
    EXPECT_EQ(_readPtr(0, 4), 0x11223344u);
    EXPECT_EQ(ErrorOf([] { _readPtr(0, 3); }), "F2084 Internal Error: O3129");
}

// Long text is written whole, every line end widened, across the 16 KB blocks.
TEST_F(CodeListingTest, TheWriterWidensLineEndsAcrossItsBlocks) {
    FileHandle f = FileCreate("W.lst");
    ListingWriter writer{};
    FBInit(&writer, f);
    std::string line(99, 'x');
    for (int i = 0; i < 400; ++i) FBPrintf(&writer, "%s\n", line.c_str());
    FBFlush(&writer);
    FileClose(f);
    std::string expected;
    for (int i = 0; i < 400; ++i) expected += line + "\r\n";
    EXPECT_EQ(host.files["W.lst"], expected);
}

}  // namespace
