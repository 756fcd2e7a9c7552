// Whole compiles through the library's start-up: a unit's import and delay-load stubs, its
// abstract method's stub and its pooled string constants as the unit's tables hold them; a
// package's body and entries; a routine ended through the branch records in the unit's listing file.

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "block_services.h"
#include "branch_records.h"
#include "code_emitters.h"
#include "code_listing.h"
#include "compile_fixture.h"
#include "fixups.h"
#include "listing_decoder_fixture.h"
#include "unit_blocks.h"
#include "options.h"
#include "symbol.h"
#include "type_records.h"
#include "unit.h"
#include "unit_code_tables.h"

namespace {

const char kSystem[] = "unit System; interface type TObject = class end; implementation end.";
const char kSysInit[] = "unit SysInit; interface implementation end.";
const char kStubbed[] =
    "unit U;\n"
    "interface\n"
    "type TA = class procedure Run; virtual; abstract; end;\n"
    "procedure Ext; external 'lib.dll';\n"
    "procedure Late; external 'lib.dll' delayed;\n"
    "const A: AnsiString = 'abc'; B: AnsiString = 'abc';\n"
    "implementation\n"
    "end.\n";

class CodeGenerationCompileTest : public CompileTest {
protected:
    void SetUp() override {
        CompileTest::SetUp();
        Source("System", kSystem);
        Source("SysInit", kSysInit);
    }
};

#ifndef QX_TARGET_X86
TEST_F(CodeGenerationCompileTest, AUnitsStubsAndPooledConstantsAreInItsTables) {
    Source("U", kStubbed);
    UnitRecord* unit = Compile("U");
    ASSERT_NE(unit, nullptr) << ::testing::PrintToString(Messages());
    std::vector<Block> blocks = Blocks(unit);
    const Block* ext = Named(blocks, "Ext");
    ASSERT_NE(ext, nullptr);
    EXPECT_EQ(ext->section, ".text");
    EXPECT_EQ(ext->alignCode, 4);
    EXPECT_EQ(CodeOf(unit, *ext), (Bytes{0xFF, 0x25, 0, 0, 0, 0}));
    ASSERT_EQ(FixupsIn(unit, *ext).size(), 1u);
    EXPECT_EQ(FixupsIn(unit, *ext)[0].first, 2);
    const Block* late = Named(blocks, "Late");
    ASSERT_NE(late, nullptr);
    Bytes lateCode = CodeOf(unit, *late);
    EXPECT_EQ(lateCode, (Bytes{0xFF, 0x25, 0, 0, 0, 0, 0x90, 0x90}));
    const Block* entry = Find(blocks, 13, ".text");
    const Block* tail = Find(blocks, 81, ".text");
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(tail, nullptr);
    auto entryFixups = FixupsIn(unit, *entry);
    ASSERT_EQ(entryFixups.size(), 2u);
    EXPECT_EQ(entryFixups[1].second, tail->name) << "the entry thunk goes to its library's tail";
    auto tailFixups = FixupsIn(unit, *tail);
    ASSERT_EQ(tailFixups.size(), 2u);
    EXPECT_EQ(tailFixups[0].first, 4);
    EXPECT_EQ(tailFixups[1], (std::pair<std::int32_t, std::string>{41, "@DelayLoadHelper2"}));
    const Bytes tailBytes = {
        0x51, 0x48, 0x8D, 0x0D, 0,    0,    0,    0,    0x41, 0x50, 0x41, 0x51,
        0x48, 0x83, 0xEC, 0x68,                                                   // pushes, sub rsp
        0x66, 0x0F, 0x29, 0x44, 0x24, 0x20, 0x66, 0x0F, 0x29, 0x4C, 0x24, 0x30,   // xmm0, xmm1 saved
        0x66, 0x0F, 0x29, 0x54, 0x24, 0x40, 0x66, 0x0F, 0x29, 0x5C, 0x24, 0x50,   // xmm2, xmm3 saved
        0xE8, 0,    0,    0,    0,                                                // call the helper
        0x66, 0x0F, 0x28, 0x5C, 0x24, 0x50, 0x66, 0x0F, 0x28, 0x54, 0x24, 0x40,   // xmm3, xmm2 back
        0x66, 0x0F, 0x28, 0x4C, 0x24, 0x30, 0x66, 0x0F, 0x28, 0x44, 0x24, 0x20,   // xmm1, xmm0 back
        0x48, 0x83, 0xC4, 0x68, 0x41, 0x59, 0x41, 0x58, 0x59, 0x5A, 0xFF, 0xE0};  // pops, jmp rax
    EXPECT_EQ(CodeOf(unit, *tail), tailBytes);

    const Block* abstract = Named(blocks, "TA.Run");
    if (!abstract) abstract = Named(blocks, "Run");
    ASSERT_NE(abstract, nullptr);
    EXPECT_EQ(CodeOf(unit, *abstract), (Bytes{0xE9, 0, 0, 0, 0}));
    ASSERT_EQ(FixupsIn(unit, *abstract).size(), 1u);
    EXPECT_EQ(FixupsIn(unit, *abstract)[0].second, "@AbstractError");

    // Both constants point 12 bytes into one 16-byte entry of the string pool.
    const Block* a = Named(blocks, "A");
    const Block* b = Named(blocks, "B");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(CodeOf(unit, *a), CodeOf(unit, *b));
    EXPECT_EQ(CodeOf(unit, *a)[0], 12);
    const Block* pool = nullptr;
    for (const Block& x : blocks)
        if (x.section == ".rdata" && x.size == 16) pool = &x;
    ASSERT_NE(pool, nullptr);
    Bytes poolBytes = CodeOf(unit, *pool);
    EXPECT_EQ(std::string(poolBytes.begin() + 12, poolBytes.end()), std::string("abc\0", 4));
}

// A package's own unit has its body, a jump to the run-time library's package initialisation, its
// package information getter and its two entries, and the stubs of its units' imported routines.
TEST_F(CodeGenerationCompileTest, APackageHasItsBodyEntriesAndImportStubs) {
    Source("U", kStubbed);
    Source("Pk", "package Pk; contains U; end.");
    UnitRecord* unit = Compile("Pk");
    ASSERT_NE(unit, nullptr) << ::testing::PrintToString(Messages());
    std::vector<Block> blocks = Blocks(unit);
    std::string all;
    for (const Block& b : blocks) all += b.name + ":" + b.section + ":" + std::to_string(b.size) + " ";
    const Block* body = Named(blocks, unit->unitSym->name);
    ASSERT_NE(body, nullptr) << all;
    EXPECT_EQ(CodeOf(unit, *body), (Bytes{0xE9, 0, 0, 0, 0}));
    ASSERT_EQ(FixupsIn(unit, *body).size(), 1u);
    EXPECT_EQ(FixupsIn(unit, *body)[0], (std::pair<std::int32_t, std::string>{1, "@InitPkg"}));
    const Block* info = Named(blocks, "@GetPackageInfoTable");
    ASSERT_NE(info, nullptr) << all;
    EXPECT_EQ(CodeOf(unit, *info), (Bytes{0x48, 0x8D, 0x05, 0, 0, 0, 0, 0xC3}));
    for (const char* entry : {"@PackageLoad", "@PackageUnload"}) {
        const Block* b = Named(blocks, entry);
        ASSERT_NE(b, nullptr) << entry << " " << all;
        EXPECT_EQ(CodeOf(unit, *b), (Bytes{0x48, 0x8D, 0x0D, 0, 0, 0, 0, 0xE9, 0, 0, 0, 0})) << entry;
        auto fixups = FixupsIn(unit, *b);
        ASSERT_EQ(fixups.size(), 2u) << entry;
        EXPECT_EQ(fixups[1].second, entry) << "the entry jumps to SysInit's helper of its own name";
    }
}

#endif

// With the listing option the unit driver's listing file receives every routine whose end runs
// through the branch records; here the body hook ends one as the assemblers will.
TEST_F(CodeGenerationCompileTest, ARoutineEndedThroughTheBranchRecordsIsInTheUnitsListing) {
    codeListingDecoder.disassembleInstruction = ListingTestDecoder;
    blockServices.genBody = [](Node*, Symbol* routine, std::uint8_t) {
        if (std::strcmp(routine->name, "Run") != 0) return;
        StartProc(routine, 0);
        Label* done = NewLabel();
        GenBcc(4, done);
        GenByte(0x40);
        SetLabel(done);
        GenByte(0xC3);
        EndProcInTable(routine, 0, nullptr);
    };
    defOptions.outputFlags |= 0x40;
    Source("L", "unit L; interface procedure Run; implementation procedure Run; begin end; end.");
    UnitRecord* unit = Compile("L");
    defOptions.outputFlags &= static_cast<std::uint8_t>(~0x40);
    codeListingDecoder = {};
    ASSERT_NE(unit, nullptr) << ::testing::PrintToString(Messages());
    ASSERT_TRUE(host.files.count("L.lst"));
    const std::string& listing = host.files["L.lst"];
    EXPECT_NE(listing.find("Disassembly of 'Run':\r\n"), std::string::npos) << listing;
    EXPECT_NE(listing.find("   0: 7401             "), std::string::npos) << listing;
    EXPECT_NE(listing.find("   2: 40               "), std::string::npos) << listing;
}

}  // namespace
