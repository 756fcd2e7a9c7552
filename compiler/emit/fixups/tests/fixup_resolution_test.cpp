// One link section of a hand-made program written with its fixups patched: the fields against
// values worked out by hand, the padding between routines and between constants, the relocations
// recorded on the way, the resource string's record, and the error of data a package holds.

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base_relocations.h"
#include "compiler_files.h"
#include "compiler_fixture.h"
#include "constant_values.h"
#include "fixup_resolution.h"
#include "fixups.h"
#include "indirection_cells.h"
#include "link_fixture_units.h"
#include "link_sections.h"
#include "linker_output.h"
#include "lookup_services.h"
#include "memory.h"
#include "needed_symbols.h"
#include "options.h"
#include "resource_files.h"
#include "symbol.h"
#include "symbol_placement.h"
#include "type_records.h"
#include "unit_code_tables.h"
#include "unit_list.h"

namespace {

std::uint32_t Le32(const std::string& s, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<std::uint8_t>(s.at(at + i));
    return v;
}

[[maybe_unused]] std::uint64_t Le64(const std::string& s, std::size_t at) {
    return static_cast<std::uint64_t>(Le32(s, at + 4)) << 32 | Le32(s, at);
}

}  // namespace

// The x64 image's layout: 8-byte fields and 16-byte resource-string records.
#ifndef QX_TARGET_X86
namespace {

constexpr std::uint32_t kBase = 0x400000;
constexpr std::uint32_t kText = 0x401000;
constexpr std::uint32_t kData = 0x405000;
constexpr std::uint32_t kBss = 0x408000;

class FixupResolutionTest : public CompilerTest {
protected:
    void SetUp() override {
        CompilerTest::SetUp();
        host.Install();
        ResetIndirCells();
        ResetPEFixups();
        compOptions.imageBase = kBase;
    }
    void TearDown() override {
        ShutdownLinkerIO();
        ResetPEFixups();
        ResetIndirCells();
        stringResource = nullptr;
        CompilerTest::TearDown();
    }

    Symbol* Sym(Symbol* s) {
        syms[s->name] = s;
        return s;
    }
    void Code(FixtureUnit& u, std::uint32_t offset, std::uint32_t value) {
        auto* code = static_cast<std::uint8_t*>(u.unit->emitted[kEmitCode].data);
        for (int i = 0; i < 4; ++i) code[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }

    // Main: main (16-aligned) refers to the others; R1 puts R2 0x100 bytes behind main's first field;
    // R3 is 16-aligned behind the 3 bytes of R2; tc1 (3 bytes) and tc2 (4-aligned) are data; rs is a
    // resource string whose record points at HInst. Pk holds PD, data of a run-time package.
    void MakeProgram() {
        main = std::make_unique<FixtureUnit>("Main", kUnitMain);
        FixtureUnit& m = *main;
        Symbol* mainBlock = Sym(m.Add(kSymProc, "main", m.Type(0, 4, kFormProcedure)));
        Symbol* r1 = Sym(m.Add(kSymProc, "R1", m.Type(0, 0, kFormProcedure)));
        Symbol* r2 = Sym(m.Add(kSymProc, "R2", m.Type(0, 0, kFormProcedure)));
        Symbol* r3 = Sym(m.Add(kSymProc, "R3", m.Type(0, 4, kFormProcedure)));
        Symbol* cls = Sym(m.Add(kSymClassVmt, "C", m.Type(0x18, 3, 0)));
        Symbol* rs = Sym(m.Add(kSymResString, "SErr"));
        Symbol* text = m.Add(kSymConst, ".", m.Type(8, 3, kFormUnicodeString));
        const char16_t chars[] = u"Bad \"x\"";
        auto* value = static_cast<UnicodeStringVal*>(HZAllocAlignedZ(m.unit->zone, sizeof(UnicodeStringVal) + 32));
        value->codePage = 1200;
        value->elementSize = 2;
        value->refCount = -1;
        value->length = 7;
        std::memcpy(value->text, chars, sizeof chars);
        text->value = reinterpret_cast<std::uintptr_t>(value);
        Symbol* tc1 = Sym(m.Add(kSymTypedConst, "tc1", m.Type(3, 0)));
        Symbol* tc2 = Sym(m.Add(kSymTypedConst, "tc2", m.Type(4, 2)));
        Sym(m.Add(kSymThreadVar, "tv0", m.Type(4, 2)));
        Symbol* tv = Sym(m.Add(kSymThreadVar, "tv", m.Type(4, 2)));
        Symbol* hinst = Sym(m.Add(kSymVar, "HInst", m.Type(8, 3)));

        pk = std::make_unique<FixtureUnit>("Pk", kUnitInPackage);
        Symbol* held = Sym(pk->Add(kSymVar, "PDcell", pk->Type(8, 3)));
        Symbol* pd = Sym(pk->Add(kSymVar, "PD", pk->Type(4, 2)));
        pd->memberFlags |= kLinkSymPackageData;
        pd->value = reinterpret_cast<std::uintptr_t>(held);
        pk->Finish();
        Symbol* pdEntry = m.Entry(kSymVar, "PD");
        pdEntry->level = -1;
        pdEntry->value = reinterpret_cast<std::uintptr_t>(pd);

        m.Block(mainBlock, 0x20,
                {{1, fixRel32, r2},
                 {8, fixWeakAbs64, cls},
                 {16, fixAbs32, tv},
                 {20, fixAbs32, tc2},
                 {24, fixAbs32, pdEntry},
                 {28, fixAbs32, pdEntry}});
        m.Block(r1, 0xE1, {{0, fixRel32, r3}, {8, fixImportAbs64, tc1}});
        m.Block(r2, 3);
        m.Block(r3, 0x10, {{4, fixSectionRel32, r2}, {8, fixImageRel32, r3}});
        m.Block(cls, 0x18);
        m.Block(rs, 8, {{0, fixAbs64, hinst}});
        m.Block(tc1, 3, {{0, fixRefOnly, r1}});
        m.Block(tc2, 4);
        m.Finish();
        Code(m, 1, 0x01020304);
        // The constants' bytes (tc1 at 0x134, tc2 behind it), so that padding shows.
        Code(m, 0x134, 0xBBAAAAAA);
        Code(m, 0x137, 0xBBBBBBBB);

        sysinit = std::make_unique<FixtureUnit>("SysInit");
        Sym(sysinit->Add(kSymTypedConst, "PtrToNil", sysinit->Type(8, 3)));
        sysinit->Block(syms["PtrToNil"], 8);
        sysinit->Finish();
        sysinitUnit = sysinit->unit;
        for (UnitRecord* u = unitList; u; u = u->next) InitUnitBlocks(u);
        MarkNeeded(mainBlock);
        MarkNeeded(r1);
        MarkNeeded(rs);
        MarkNeeded(tc1);
        MarkNeeded(syms["tv0"]);
        CalculateSectionSizes();
        std::uint32_t bases[kUnitSections] = {kText, 0, kData, kBss, 0, 0, 0, 0, 0, 0, 0};
        LocateLocalSymbols(bases, false);
    }

    // The section written from start, and the address after it.
    std::string Write(std::uint32_t start, int section, std::uint32_t* end) {
        FileHandle file = FileCreate("section.bin");
        ResetLinkerIO();
        InitLinkerIO(file, "section.bin");
        *end = FixReferences(start, section);
        FlushBuffer();
        ShutdownLinkerIO();
        FileClose(file);
        return host.files["section.bin"];
    }

    // The relocation entries recorded so far, as (page, entries) per block.
    std::vector<std::pair<std::uint32_t, std::vector<std::uint16_t>>> Blocks() {
        TerminatePEFixups();
        std::string bytes;
        for (BuffBlock* b = reloHead; b; b = b->next) bytes.append(reinterpret_cast<char*>(b->data), b->used);
        std::vector<std::pair<std::uint32_t, std::vector<std::uint16_t>>> out;
        for (std::size_t at = 0; at + 8 <= bytes.size();) {
            std::uint32_t size = Le32(bytes, at + 4);
            std::vector<std::uint16_t> entries;
            for (std::size_t e = at + 8; e + 2 <= at + size; e += 2)
                entries.push_back(static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes.at(e)) |
                                                             static_cast<std::uint8_t>(bytes.at(e + 1)) << 8));
            out.emplace_back(Le32(bytes, at), entries);
            at += size;
        }
        return out;
    }

    std::vector<std::string> Messages() const {
        std::vector<std::string> out;
        for (const HostMessage& msg : host.messages) out.push_back(msg.text);
        return out;
    }

    RecordingHost host;
    std::unique_ptr<FixtureUnit> main, pk, sysinit;
    std::map<std::string, Symbol*> syms;
};

TEST_F(FixupResolutionTest, TheTextSectionCarriesEveryFieldPatchedAndItsRelocations) {
    MakeProgram();
    ResFile* strings = CreateResFile("Main", ".sres", kResModeNoDependency);
    stringResource = MakeResource(strings, kResKindStrings, 0, "STRINGS");
    // Placement as the fields below assume it.
    ASSERT_EQ(syms["main"]->value, kText);
    ASSERT_EQ(syms["R2"]->value, kText + 0x101);
    ASSERT_EQ(syms["R3"]->value, kText + 0x110);
    ASSERT_EQ(syms["SErr"]->value, kText + 0x120);
    ASSERT_EQ(syms["tv"]->value, 4u);

    std::uint32_t end = 0;
    std::string text = Write(kText, kLinkSecText, &end);
    EXPECT_EQ(end, kText + 0x130);
    ASSERT_EQ(text.size(), 0x130u);
    struct Field {
        const char* what;
        std::size_t at;
        int size;
        std::uint64_t value;
    } fields[] = {
        {"relative: 0x100 past the field adds 0xFC", 1, 4, 0x01020304 + 0xFC},
        {"weak to an unused class: PtrToNil", 8, 8, syms["PtrToNil"]->value},
        {"thread variable: its offset", 16, 4, 4},
        {"absolute", 20, 4, syms["tc2"]->value},
        {"package data: left as it was", 24, 4, 0},
        {"package data again", 28, 4, 0},
        {"R1's call of R3", 0x20, 4, 0x110 - 0x20 - 4},
        {"through tc1's cell", 0x28, 8, IndirCellAddress(GetIndirCell(syms["tc1"]))},
        {"section-relative", 0x114, 4, 0x101},
        {"image-relative", 0x118, 4, 0x1110},
        {"resource string's module", 0x120, 8, kBss},
        {"resource string's identifier", 0x128, 4, 65520},
        {"resource string's last bytes", 0x12C, 4, 0},
    };
    for (const Field& f : fields) EXPECT_EQ(f.size == 8 ? Le64(text, f.at) : Le32(text, f.at), f.value) << f.what;
    // Padding before a routine is int3, before a table zero.
    EXPECT_EQ(text.substr(0x104, 0xC), std::string(0xC, '\xCC'));

    // One block for the page, in the order the fields were written.
    auto blocks = Blocks();
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].first, 0x1000u);
    EXPECT_EQ(blocks[0].second, (std::vector<std::uint16_t>{0xA008, 0x3014, 0xA028, 0xA120}));

    // Reported once, however many fixups reach it.
    EXPECT_EQ(Messages(),
              (std::vector<std::string>{"E2201 Need imported data reference ($G) to access 'PD' from unit 'Main'"}));
    // The string went into the table under its unit-qualified identifier.
    ASSERT_NE(stringResource->blocks, nullptr);
    EXPECT_STREQ(stringResource->blocks->entries[0].identifier, "Main_SErr");
    EXPECT_EQ(stringResource->blocks->entries[0].charSize, 2);
    EXPECT_EQ(stringResource->blocks->entries[0].length, 7);
    CloseResFile(strings, false);
}

TEST_F(FixupResolutionTest, TypedConstantsArePaddedWithZeros) {
    MakeProgram();
    std::uint32_t end = 0;
    std::string data = Write(kData, kLinkSecData, &end);
    ASSERT_EQ(syms["tc2"]->value, kData + 4);
    ASSERT_EQ(syms["PtrToNil"]->value, kData + 8);
    EXPECT_EQ(end, kData + 0x10);
    EXPECT_EQ(data.substr(0, 8), std::string("\xAA\xAA\xAA\0\xBB\xBB\xBB\xBB", 8));
    EXPECT_EQ(data.substr(8), std::string(8, '\0'));
    EXPECT_TRUE(Messages().empty());
}

TEST_F(FixupResolutionTest, TheCellsHoldTheirTargetsAddressesBehindTheData) {
    MakeProgram();
    ASSERT_EQ(IndirCellCount(), 1u);
    std::uint32_t cell = IndirCellAddress(GetIndirCell(syms["tc1"]));
    EXPECT_EQ(cell, kData + 0x10);
    FileHandle file = FileCreate("cells.bin");
    ResetLinkerIO();
    InitLinkerIO(file, "cells.bin");
    GenIndirections(cell, 0);
    FlushBuffer();
    ShutdownLinkerIO();
    FileClose(file);
    const std::string& bytes = host.files["cells.bin"];
    ASSERT_EQ(bytes.size(), 8u);
    EXPECT_EQ(Le64(bytes, 0), kData);
    auto blocks = Blocks();
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].first, 0x5000u);
    EXPECT_EQ(blocks[0].second, (std::vector<std::uint16_t>{0xA010, 0}));
}

TEST_F(FixupResolutionTest, AnAddressWrittenOutOfPlaceIsAnInternalError) {
    MakeProgram();
    syms["R3"]->value += 4;
    std::uint32_t end = 0;
    EXPECT_NE(Protected([&] { Write(kText, kLinkSecText, &end); }), 0);
    ASSERT_FALSE(Messages().empty());
    EXPECT_EQ(Messages().back(), "F2084 Internal Error: L1322");
}

}  // namespace
#endif

// The x86 image: 4-byte fields, 8-byte resource-string records, HIGHLOW relocations.
#ifdef QX_TARGET_X86
namespace {

class X86FixupResolutionTest : public CompilerTest {
protected:
    void SetUp() override {
        CompilerTest::SetUp();
        host.Install();
        ResetIndirCells();
        ResetPEFixups();
        compOptions.imageBase = 0x400000;
    }
    void TearDown() override {
        ResetPEFixups();
        ResetIndirCells();
        stringResource = nullptr;
        CompilerTest::TearDown();
    }
    RecordingHost host;
};

TEST_F(X86FixupResolutionTest, TheResourceStringRecordHoldsTheModuleAndTheIdentifier) {
    FixtureUnit m("Main", kUnitMain);
    Symbol* mainBlock = m.Add(kSymProc, "main", m.Type(0, 2, kFormProcedure));
    Symbol* rs = m.Add(kSymResString, "SErr");
    Symbol* text = m.Add(kSymConst, ".", m.Type(4, 2, kFormAnsiString));
    auto* value = static_cast<AnsiStringVal*>(HZAllocAlignedZ(m.unit->zone, sizeof(AnsiStringVal) + 8));
    value->elementSize = 1;
    value->refCount = -1;
    value->length = 3;
    std::memcpy(value->text, "Bad", 3);
    text->value = reinterpret_cast<std::uintptr_t>(value);
    Symbol* tv = m.Add(kSymThreadVar, "tv", m.Type(4, 2));
    Symbol* hinst = m.Add(kSymVar, "HInst", m.Type(4, 2));
    m.Block(mainBlock, 8, {{0, fixAbs32, rs}, {4, fixAbs32, tv}});
    m.Block(rs, 4, {{0, fixAbs32, hinst}});
    m.Finish();
    InitUnitBlocks(m.unit);
    MarkNeeded(mainBlock);
    CalculateSectionSizes();
    std::uint32_t bases[kUnitSections] = {0x401000, 0, 0x405000, 0x408000, 0, 0, 0, 0, 0, 0, 0};
    LocateLocalSymbols(bases, false);
    ASSERT_EQ(rs->value, 0x401008u);

    ResFile* strings = CreateResFile("Main", ".sres", kResModeNoDependency);
    stringResource = MakeResource(strings, kResKindStrings, 0, "STRINGS");
    FileHandle file = FileCreate("section.bin");
    ResetLinkerIO();
    InitLinkerIO(file, "section.bin");
    EXPECT_EQ(FixReferences(0x401000, kLinkSecText), 0x401010u);
    FlushBuffer();
    ShutdownLinkerIO();
    FileClose(file);
    const std::string& bytes = host.files["section.bin"];
    ASSERT_EQ(bytes.size(), 0x10u);
    EXPECT_EQ(Le32(bytes, 0), 0x401008u);
    EXPECT_EQ(Le32(bytes, 4), 0u) << "the thread variable's offset";
    EXPECT_EQ(Le32(bytes, 8), 0x408000u);
    EXPECT_EQ(Le32(bytes, 12), 65520u);
    EXPECT_STREQ(stringResource->blocks->entries[0].identifier, "Main_SErr");
    EXPECT_EQ(stringResource->blocks->entries[0].charSize, 1);
    CloseResFile(strings, false);

    TerminatePEFixups();
    ASSERT_NE(reloHead, nullptr);
    std::string relocs(reinterpret_cast<char*>(reloHead->data), reloHead->used);
    // Two HIGHLOW entries (main's field and the record's module), none for the thread variable.
    EXPECT_EQ(relocs, std::string("\0\x10\0\0\x0c\0\0\0\0\x30\x08\x30", 12));
}

}  // namespace
#endif
