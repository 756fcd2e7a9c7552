// Whole compiles through the library's start-up: a unit's import and delay-load stubs, its
// abstract method's stub and its pooled string constants as the unit's tables hold them; the
// delay-load thunk run in unicorn keeps the argument registers and calls its helper on an aligned
// stack; a package's body; a routine ended through the branch records in the unit's listing file.

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "MissingPrerequisite.h"
#include "block_services.h"
#include "branch_records.h"
#include "code_emitters.h"
#include "code_listing.h"
#include "compile_fixture.h"
#include "fixups.h"
#include "listing_decoder_fixture.h"
#include "options.h"
#include "symbol.h"
#include "type_records.h"
#include "unit.h"
#include "unit_code_tables.h"

#if __has_include(<unicorn/unicorn.h>) && !defined(_WIN32)
#include <unicorn/unicorn.h>
#define STUB_TESTS_UNICORN 1
#endif

namespace {

using Bytes = std::vector<std::uint8_t>;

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

struct Block {
    std::string name;
    std::string section;
    std::int32_t offset;
    std::int32_t size;
    std::uint8_t alignCode;
};
struct UnitFix {
    std::int32_t offset;
    std::uint8_t kind;
    const Symbol* target;
};

class CodeGenerationCompileTest : public CompileTest {
protected:
    void SetUp() override {
        CompileTest::SetUp();
        Source("System", kSystem);
        Source("SysInit", kSysInit);
    }
    static std::vector<Block> Blocks(const UnitRecord* unit) {
        std::vector<Block> blocks;
        auto* ls = static_cast<const LinkSymbolRecord*>(unit->emitted[kEmitLinkSymbols].data);
        auto* sections = static_cast<const SectionRecord*>(unit->emitted[kEmitSections].data);
        std::size_t n = static_cast<std::size_t>(unit->emitted[kEmitLinkSymbols].length) / sizeof(LinkSymbolRecord);
        for (std::size_t i = 0; i < n; ++i)
            blocks.push_back({ls[i].symbol ? ls[i].symbol->name : "", sections[ls[i].section].name,
                              static_cast<std::int32_t>(ls[i].codeOffset), static_cast<std::int32_t>(ls[i].size),
                              ls[i].alignCode});
        return blocks;
    }
    static std::vector<UnitFix> Fixups(const UnitRecord* unit) {
        std::vector<UnitFix> fixes;
        auto* f = static_cast<const FixupRecord*>(unit->emitted[kEmitFixups].data);
        std::size_t n = static_cast<std::size_t>(unit->emitted[kEmitFixups].length) / sizeof(FixupRecord);
        std::int32_t at = 0;
        for (std::size_t i = 0; i < n; ++i) {
            at += static_cast<std::int32_t>(FixupDelta(f[i].deltaAndKind));
            fixes.push_back({at, FixupKindOf(f[i].deltaAndKind), f[i].target});
        }
        return fixes;
    }
    static Bytes CodeOf(const UnitRecord* unit, const Block& b) {
        const auto* code = static_cast<const std::uint8_t*>(unit->emitted[kEmitCode].data);
        return Bytes(code + b.offset, code + b.offset + b.size);
    }
    // The fixups inside a block, counted from its start, with their targets' names.
    static std::vector<std::pair<std::int32_t, std::string>> FixupsIn(const UnitRecord* unit, const Block& b) {
        std::vector<std::pair<std::int32_t, std::string>> in;
        for (const UnitFix& f : Fixups(unit))
            if (f.kind == fixRel32 && f.offset >= b.offset && f.offset < b.offset + b.size)
                in.push_back({f.offset - b.offset, f.target ? f.target->name : "-"});
        return in;
    }
    static const Block* Find(const std::vector<Block>& blocks, std::int32_t size, const char* section) {
        for (const Block& b : blocks)
            if (b.size == size && b.section == section) return &b;
        return nullptr;
    }
    static const Block* Named(const std::vector<Block>& blocks, const std::string& name) {
        for (const Block& b : blocks)
            if (b.name == name) return &b;
        return nullptr;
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
    EXPECT_EQ(tailFixups[1].second, "@DelayLoadHelper2");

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

#ifdef STUB_TESTS_UNICORN
// The thunk entry of Late and its library's tail, linked at an address of the test's choosing,
// with a helper that records the stack and the registers it got and clobbers the argument
// registers.
TEST_F(CodeGenerationCompileTest, TheDelayLoadThunkKeepsTheArgumentRegisters) {
    Source("U", kStubbed);
    UnitRecord* unit = Compile("U");
    ASSERT_NE(unit, nullptr) << ::testing::PrintToString(Messages());
    std::vector<Block> blocks = Blocks(unit);
    const Block* entry = Find(blocks, 13, ".text");
    ASSERT_NE(entry, nullptr);
    const std::uint64_t base = 0x100000, helper = 0x180000, resolved = 0x190000, data = 0x1A0000;
    const std::uint64_t record = 0x3000, stack = 0x200000;
    Bytes code(static_cast<const std::uint8_t*>(unit->emitted[kEmitCode].data),
               static_cast<const std::uint8_t*>(unit->emitted[kEmitCode].data) + unit->emitted[kEmitCode].length);
    std::map<const Symbol*, std::uint64_t> at;
    for (const Block& b : blocks)
        for (const UnitFix& f : Fixups(unit))
            if (f.target && f.target->name == b.name && b.section == ".text") at[f.target] = base + b.offset;
    std::uint64_t nextData = data;
    for (const UnitFix& f : Fixups(unit)) {
        if (f.kind != fixRel32) continue;
        std::uint64_t target;
        if (std::strcmp(f.target->name, "@DelayLoadHelper2") == 0)
            target = helper;
        else if (at.count(f.target))
            target = at[f.target];
        else
            target = at[f.target] = (nextData += 0x100);
        auto rel = static_cast<std::int32_t>(target - (base + static_cast<std::uint64_t>(f.offset) + 4));
        std::memcpy(&code[static_cast<std::size_t>(f.offset)], &rel, 4);
    }
    const Bytes helperCode = {0x48, 0x89, 0x24, 0x25, 0x00, 0x30, 0x00, 0x00,              // mov [0x3000], rsp
                              0x48, 0x89, 0x0C, 0x25, 0x08, 0x30, 0x00, 0x00,              // mov [0x3008], rcx
                              0x48, 0x89, 0x14, 0x25, 0x10, 0x30, 0x00, 0x00,              // mov [0x3010], rdx
                              0x31, 0xC9, 0x31, 0xD2, 0x4D, 0x31, 0xC0, 0x4D, 0x31, 0xC9,  // rcx, rdx, r8, r9 = 0
                              0x0F, 0x57, 0xC0, 0x0F, 0x57, 0xC9, 0x0F, 0x57, 0xD2, 0x0F,
                              0x57, 0xDB,                    // xmm0 to xmm3 = 0
                              0xB8, 0x00, 0x00, 0x19, 0x00,  // mov eax, resolved
                              0xC3};
    uc_engine* uc = nullptr;
    ASSERT_EQ(uc_open(UC_ARCH_X86, UC_MODE_64, &uc), UC_ERR_OK);
    uc_mem_map(uc, 0, 0x10000, UC_PROT_ALL);
    uc_mem_map(uc, base, 0x200000, UC_PROT_ALL);
    uc_mem_map(uc, stack, 0x10000, UC_PROT_ALL);
    uc_mem_write(uc, base, code.data(), code.size());
    uc_mem_write(uc, helper, helperCode.data(), helperCode.size());
    std::uint8_t hlt = 0xF4;
    uc_mem_write(uc, resolved, &hlt, 1);
    // As at a routine's entry: the return address pushed on a 16-byte aligned stack.
    std::uint64_t rsp = stack + 0x8000 - 8;
    std::uint64_t regs[4] = {0x1111, 0x2222, 0x3333, 0x4444};
    int ids[4] = {UC_X86_REG_RCX, UC_X86_REG_RDX, UC_X86_REG_R8, UC_X86_REG_R9};
    uc_reg_write(uc, UC_X86_REG_RSP, &rsp);
    for (int i = 0; i < 4; ++i) uc_reg_write(uc, ids[i], &regs[i]);
    int xmms[4] = {UC_X86_REG_XMM0, UC_X86_REG_XMM1, UC_X86_REG_XMM2, UC_X86_REG_XMM3};
    for (int i = 0; i < 4; ++i) {
        std::uint8_t value[16];
        for (int k = 0; k < 16; ++k) value[k] = static_cast<std::uint8_t>(0x10 * (i + 1) + k);
        uc_reg_write(uc, xmms[i], value);
    }
    uc_err err = uc_emu_start(uc, base + static_cast<std::uint64_t>(entry->offset), resolved, 0, 10000);
    EXPECT_EQ(err, UC_ERR_OK) << uc_strerror(err);
    std::uint64_t pc = 0, seenRsp = 0, seenRcx = 0, seenRdx = 0, endRsp = 0;
    uc_reg_read(uc, UC_X86_REG_RIP, &pc);
    EXPECT_EQ(pc, resolved) << "the tail jumps to what the helper returned";
    uc_mem_read(uc, record, &seenRsp, 8);
    uc_mem_read(uc, record + 8, &seenRcx, 8);
    uc_mem_read(uc, record + 16, &seenRdx, 8);
    EXPECT_EQ((seenRsp + 8) % 16, 0u) << "RSP is 16-byte aligned at the call";
    EXPECT_NE(seenRcx, regs[0]) << "the helper gets the module descriptor";
    EXPECT_NE(seenRdx, regs[1]) << "and the routine's descriptor";
    for (int i = 0; i < 4; ++i) {
        std::uint64_t v = 0;
        uc_reg_read(uc, ids[i], &v);
        EXPECT_EQ(v, regs[i]) << "register " << i;
        std::uint8_t value[16] = {};
        uc_reg_read(uc, xmms[i], value);
        for (int k = 0; k < 16; ++k) EXPECT_EQ(value[k], 0x10 * (i + 1) + k) << "xmm" << i;
    }
    uc_reg_read(uc, UC_X86_REG_RSP, &endRsp);
    EXPECT_EQ(endRsp, rsp) << "the stack is as at the entry";
    uc_close(uc);
}
#endif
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
