// The compiled-unit image: its header and format flags, the unit-level entries coming back as
// they were written (checked against the independent walker too), and images that are refused
// without a read past their end.

#include <cstring>
#include <random>

#include "attributes.h"
#include "dependency_files.h"
#include "export_sections.h"
#include "header_symbols.h"
#include "memory.h"
#include "symbol.h"
#include "symbol_table.h"
#include "type_records.h"
#include "unit.h"
#include "unit_image.h"
#include "unit_image_fixture.h"
#include "unit_symbols.h"

namespace {

// Writes units to image bytes, reads them back and compares a text dump of both, then repeats the
// reading with images that were altered by hand or at random. RichUnit supplies a unit with many
// kinds of entry for the round trip and the damage tests; the others start from a nearly empty
// unit. Read returns null for a refused image, and trapResult with LastText tells a quiet refusal
// from an internal error. An edit that changes the size must also rewrite the length word at
// offset 4, unless the mismatch is what the case tests.
class UnitImageFileTest : public UnitImageTest {
protected:
    // A unit with every kind of unit-level entry.
    UnitRecord* RichUnit() {
        UnitRecord* unit = MakeImageUnit("Acme.Tools");
        unit->flags = 0x2B87 | 0x40;  // 0x40 stays out of the image
        unit->flags2 = 0x1234;
        unit->storedValue = -7;
        AttachDepFile(kDepSource, 0x11111111, "Acme.Tools.pas");
        AttachDepFile(kDepInclude, 0x22222222, "defs.inc");
        AttachDepFile(kDepSourceOnDemand, 0x33333333, "more.pas");

        Symbol* sys = AddUsed(unit, "System");
        Symbol* intType = AddImport(sys, kSymType, "Integer", 0xAAAA0001);
        Symbol* hdrType = AddImport(sys, kSymType, "TObject", 0xAAAA0002);
        hdrType->flags = 0x88;  // flags less the top bit 8: the import carries the header word
        hdrType->type->rttiFlag = static_cast<std::uint32_t>(-3);
        Symbol* writeLn = AddImport(sys, kSymVar, "WriteLn", 0xAAAA0003);
        SetImportInlineVersionAttr(unit, writeLn, 0x0BADF00D);
        AddUsed(unit, "SysUtils");
        // Taken at this point on purpose: the list head is SysUtils now, and Classes, added next,
        // belongs to unitSyms but not to the interface uses.
        unit->interfaceUses = unit->unitSyms;
        Symbol* impl = AddUsed(unit, "Classes");
        AddImport(impl, kSymVar, "TList", 0xBBBB0001);

        Symbol* kernel = AddModule(unit, "kernel32.dll", false, 0xCCCC0001);
        AddImport(kernel, kSymClassVarStorage, "Sleep", 0xCCCC0002);
        Symbol* delayed = AddModule(unit, "late.dll", true, 0xDDDD0001);

        Symbol* counter = AddVar(unit, "Counter", 0x40 | 0x10, intType->type);
        // A negative value in the unsigned field checks that all its bits survive the image.
        counter->value = static_cast<std::uint64_t>(-1000);
        versions[counter] = 0x77770001;
        Symbol* hidden = AddVar(unit, "Hidden", 0, hdrType->type);
        hidden->extraFlags = 0x08;
        hidden->extraFlags2 = 0x02;
        Symbol* late = AddImport(delayed, kSymClassVarStorage, "LateCall", 0xDDDD0002);
        // Links an import from the delayed module to a symbol of the unit itself, so the image has
        // to carry a reference between the two lists.
        late->symLink = hidden;

        NewExport(unit, hidden, 0, "HiddenExport");
        NewExport(unit, counter, 12, "Counter");
        NewHPPEmit(unit, "#include <first>", 0);
        NewHPPEmit(unit, "#include <second>", 1);
        ReverseHPPEmit(unit);  // in declaration order, as a finished unit keeps them
        for (auto [sym, kind] : {std::pair{counter, std::uint8_t{4}}, std::pair{hidden, std::uint8_t{40}}}) {
            auto* info = static_cast<SpecialSymInfo*>(HZAllocAlignedZ(unit->zone, sizeof(SpecialSymInfo)));
            info->kind = kind;
            info->symbol = sym;
            // Each record goes in at the front, so the entry for hidden (kind 40) ends up ahead of
            // the one for counter (kind 4). The dump comparison depends on the reader keeping that
            // order.
            info->next = unit->specialSyms;
            unit->specialSyms = info;
        }
        return unit;
    }
};

TEST_F(UnitImageFileTest, AUnitHoldingOnlyItsSymbol) {
    UnitRecord* unit = MakeImageUnit("Solo");
    ImageBytes image = Write(unit);
    ASSERT_EQ(trapResult, 0) << LastText();
    ASSERT_GT(image.size(), 20u);
    EXPECT_EQ(ImageWord(image, 0), unit->magic);
    // The length word counts the whole image, header included; tests that insert or remove bytes
    // have to keep it in step.
    EXPECT_EQ(ImageWord(image, 4), image.size());
    EXPECT_EQ(ImageWord(image, 8), 0x5A5A1234u);
    EXPECT_EQ(ImageWord(image, 12), 0xC0FFEE01u);
    EXPECT_EQ(image[16], 0x00);  // the empty string
    // Small integers are stored doubled, so index 1 appears as 0x02.
    EXPECT_EQ(image[17], 0x02);  // the unit's own symbol, index 1
#ifdef QX_TARGET_X86
    const ImageBytes flags = {0xFE, 0x13, 0xFF, 0x73};  // 0xE7FE2
#else
    // After the 0xFE tag the value takes three bytes, little-endian, with its low three bits used
    // by the encoding: 0x77FF13 >> 3 is 0xEFFE2.
    const ImageBytes flags = {0xFE, 0x13, 0xFF, 0x77};  // 0xEFFE2
#endif
    EXPECT_NE(std::search(image.begin(), image.end(), flags.begin(), flags.end()), image.end());
    // 0x61 is tag 97, which ends the image. Other tests insert their extra bytes just before it so
    // that the reader still reaches them.
    EXPECT_EQ(image.back(), 0x61);

    UnitRecord* back = Read(image);
    ASSERT_NE(back, nullptr) << LastText();
    EXPECT_STREQ(back->unitSym->name, "Solo");
    EXPECT_EQ(back->unitScope->symList, back->unitSym);
    EXPECT_EQ(back->zone, GetUnitHZ(back));
    EXPECT_EQ(back->storedValue, 30);
    EXPECT_EQ(Dump(back), Dump(unit));
}

TEST_F(UnitImageFileTest, CompileStateImagesCarryTheirFlavourBit) {
    UnitRecord* unit = MakeImageUnit("Solo");
    ImageBytes image = Write(unit, kSectAll);
#ifdef QX_TARGET_X86
    const ImageBytes flags = {0xFE, 0x13, 0xFF, 0x7B};  // 0xF7FE2
#else
    // Compared with the plain image only 0x08 in the last byte is new. That is bit 19 of the
    // stored number and, after the shift by three, format bit 0x10000.
    const ImageBytes flags = {0xFE, 0x13, 0xFF, 0x7F};  // 0xFFFE2
#endif
    EXPECT_NE(std::search(image.begin(), image.end(), flags.begin(), flags.end()), image.end());
}

TEST_F(UnitImageFileTest, UnitLevelEntriesComeBackInWriterOrder) {
    UnitRecord* unit = RichUnit();
    // Dumped before writing, so a change that the writer makes to the unit would show up as a
    // difference too.
    std::string before = Dump(unit);
    UnitRecord* back = RoundTrip(unit);
    ASSERT_NE(back, nullptr);
    std::string after = Dump(back);
    EXPECT_EQ(after, before);
    // A few values the dump leaves to the lists' shape.
    EXPECT_EQ(back->flags, 0x2B87u);
    ASSERT_NE(back->interfaceUses, nullptr);
    EXPECT_STREQ(back->interfaceUses->name, "SysUtils");
    // Three units are used, and the head of the list is expected at level -3.
    EXPECT_EQ(back->unitSyms->level, -3);
    EXPECT_STREQ(back->nsName, "Acme");
    EXPECT_EQ(back->symHash, back->unitSym->hash);
}

TEST_F(UnitImageFileTest, ATypeImportWithHeaderFlagAndOthersIsAnInternalError) {
    UnitRecord* unit = MakeImageUnit("Bad");
    Symbol* sys = AddUsed(unit, "System");
    // RichUnit's 0x88 is accepted because the top bit is left out of the check and 0x08 then
    // stands alone. Here 0x10 remains beside 0x08, a combination the writer refuses.
    AddImport(sys, kSymType, "T", 1)->flags = 0x08 | 0x10;
    Write(unit);
    EXPECT_EQ(trapResult, 1);
    EXPECT_EQ(LastText(), "F2084 Internal Error: URW105");
}

TEST_F(UnitImageFileTest, LongNamesTakeTheFiveByteLength) {
    UnitRecord* unit = MakeImageUnit("Names");
    // 254 is the longest name whose length fits in one byte, since 0xFF is the mark for the long
    // form. A name of 255 is therefore the first to need 0xFF followed by a four-byte
    // little-endian length.
    std::string n254(254, 'a');
    std::string n255(255, 'b');
    AttachDepFile(kDepSource, 1, n254.c_str());
    AttachDepFile(kDepInclude, 2, n255.c_str());
    ImageBytes image = Write(unit);
    ImageBytes one = {112, 254, 'a'};  // kind 0, one length byte
    ImageBytes five = {113, 0xFF, 0xFF, 0x00, 0x00, 0x00, 'b'};
    EXPECT_NE(std::search(image.begin(), image.end(), one.begin(), one.end()), image.end());
    EXPECT_NE(std::search(image.begin(), image.end(), five.begin(), five.end()), image.end());
    UnitRecord* back = Read(image);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(Dump(back), Dump(unit));
}

// Each case gives an altered image with the trap and message expected for it. Structural errors in
// an image with this compiler's magic raise an internal error, while the same damage under a
// foreign major version is refused quietly. A few kinds of damage, such as an undefined tag, are
// refused quietly even with the right magic.
TEST_F(UnitImageFileTest, RefusedImages) {
    UnitRecord* unit = MakeImageUnit("Solo");
    const ImageBytes good = Write(unit);
    ASSERT_NE(Read(good), nullptr);
    std::uint32_t foreign = unit->magic ^ 0x01000000;  // another major version

    struct Case {
        const char* what;
        ImageBytes image;
        int trap;
        const char* message;
    };
    ImageBytes longer = good;
    // The length word keeps the old value, so it disagrees with the real size by one byte.
    longer.push_back(0);
    ImageBytes after97 = good;
    after97.push_back(0x61);
    // With the length word corrected, the byte after the end tag is the only thing left to object
    // to.
    SetImageWord(&after97, 4, static_cast<std::uint32_t>(after97.size()));
    ImageBytes undefined = good;
    undefined.insert(undefined.end() - 1, 93);
    SetImageWord(&undefined, 4, static_cast<std::uint32_t>(undefined.size()));
    ImageBytes foreignLonger = longer;
    SetImageWord(&foreignLonger, 0, foreign);
    ImageBytes minorLonger = longer;  // another minor version is still this compiler's format
    // Only the third byte of the magic changes, so the image still counts as this compiler's own
    // and the internal error is still expected.
    SetImageWord(&minorLonger, 0, unit->magic | 0x00050000);
    // No entry for index 1: the unit's own entry (158 1, 100 "Solo" ... 99) removed.
    ImageBytes noUnit = good;
    const ImageBytes ownEntry = {158, 0x02, 100, 4, 'S', 'o', 'l', 'o'};
    auto at = std::search(noUnit.begin(), noUnit.end(), ownEntry.begin(), ownEntry.end());
    ASSERT_NE(at, noUnit.end());
    // The first 99 after the entry's start closes it. The name has no byte of that value ('c'), so
    // the search cannot stop inside "Solo".
    auto close = std::find(at, noUnit.end(), std::uint8_t{99});
    noUnit.erase(at, close + 1);
    SetImageWord(&noUnit, 4, static_cast<std::uint32_t>(noUnit.size()));
    ImageBytes foreignNoUnit = noUnit;
    SetImageWord(&foreignNoUnit, 0, foreign);
    ImageBytes unbalanced = good;
    // Placed before the end tag, at top level, where no list is open for it to close.
    unbalanced.insert(unbalanced.end() - 1, 99);
    SetImageWord(&unbalanced, 4, static_cast<std::uint32_t>(unbalanced.size()));
    ImageBytes skipPast = good;
    skipPast.insert(skipPast.end() - 1, {157, 0x7E});  // skip 63 bytes of the 1 left
    SetImageWord(&skipPast, 4, static_cast<std::uint32_t>(skipPast.size()));

    const Case cases[] = {
        {"length word above the size", longer, 1, "F2084 Internal Error: URW201"},
        {"length word above the size, foreign magic", foreignLonger, 0, ""},
        {"length word above the size, minor version 5", minorLonger, 1, "F2084 Internal Error: URW201"},
        {"a byte after tag 97", after97, 0, ""},
        {"an undefined tag", undefined, 0, ""},
        {"no symbol index 1", noUnit, 1, "F2084 Internal Error: URW202"},
        {"no symbol index 1, foreign magic", foreignNoUnit, 0, ""},
        {"a 99 without an open list", unbalanced, 1, "F2084 Internal Error: URW203"},
        {"a skipped block past the end", skipPast, 0, ""},
        {"shorter than a header", ImageBytes(good.begin(), good.begin() + 12), 0, ""},
    };
    for (const Case& c : cases) {
        // Without this, a quiet refusal would still show the message of the case before it.
        host.messages.clear();
        EXPECT_EQ(Read(c.image), nullptr) << c.what;
        EXPECT_EQ(trapResult, c.trap) << c.what;
        EXPECT_EQ(LastText(), c.message) << c.what;
    }
}

// Far more than the first 16 KB: the buffer doubles and nothing is lost on the way.
TEST_F(UnitImageFileTest, ALargeImageGrowsItsBuffer) {
    UnitRecord* unit = MakeImageUnit("Large");
    for (int i = 0; i < 400; ++i) {
        // Names run from 100 to 401 characters, so both the one-byte and the five-byte length
        // forms occur. They add up to about 90 KB, which takes a 16 KB buffer through three
        // doublings, to 32, 64 and 128 KB.
        std::string name = "Variable_" + std::to_string(i) + std::string(static_cast<std::size_t>(90 + i % 300), 'x');
        AddVar(unit, name.c_str(), static_cast<std::uint8_t>(i % 2 ? 0x50 : 0))->value = static_cast<std::uint64_t>(i);
    }
    ImageBytes image;
    UnitRecord* back = RoundTrip(unit, &image);
    ASSERT_NE(back, nullptr);
    EXPECT_GT(image.size(), 64u * 1024);
    EXPECT_EQ(Dump(back), Dump(unit));
}

TEST_F(UnitImageFileTest, SkippedBlocksAreJumpedOver) {
    UnitRecord* unit = MakeImageUnit("Skip");
    const ImageBytes good = Write(unit);
    // The length after tag 157 is doubled as well: 0x00 is an empty block and 0x06 is three bytes.
    // Those three include 97 and 99, which would end the image or close a list if the reader
    // parsed them instead of jumping over them.
    for (const ImageBytes& block : {ImageBytes{157, 0x00}, ImageBytes{157, 0x06, 97, 99, 0xFF}}) {
        ImageBytes image = good;
        image.insert(image.end() - 1, block.begin(), block.end());
        SetImageWord(&image, 4, static_cast<std::uint32_t>(image.size()));
        UnitRecord* back = Read(image);
        ASSERT_NE(back, nullptr) << testing::PrintToString(block);
        EXPECT_EQ(Dump(back), Dump(unit));
    }
}

// Every truncation (with its length word made to agree) and random damage is refused or read,
// never read past: the reader gets exact heap copies.
TEST_F(UnitImageFileTest, TruncatedAndDamagedImagesNeverReadPastTheirEnd) {
    UnitRecord* unit = RichUnit();
    const ImageBytes good = Write(unit);
    ASSERT_EQ(trapResult, 0);
    for (std::size_t n = 0; n < good.size(); ++n) {
        ImageBytes part(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
        // The length word occupies bytes 4 to 7, so a shorter piece has no room for it and is
        // passed as it is.
        if (n >= 8) SetImageWord(&part, 4, static_cast<std::uint32_t>(n));
        host.messages.clear();
        EXPECT_EQ(Read(part), nullptr) << n;
        if (trapResult) {
            EXPECT_EQ(LastText().rfind("F2084 Internal Error: URW", 0), 0u) << n << LastText();
        }
    }
    // The fixed seed makes every run produce the same damage, so a failure can be repeated.
    std::mt19937 rng(20);
    for (int i = 0; i < 1000; ++i) {
        ImageBytes bad = good;
        int flips = 1 + static_cast<int>(rng() % 4);
        for (int f = 0; f < flips; ++f) {
            // Damage starts at offset 8 to keep the magic and the length word intact; otherwise
            // many images would be turned away before their entries were parsed.
            std::size_t at = 8 + rng() % (bad.size() - 8);
            bad[at] = static_cast<std::uint8_t>(rng());
        }
        Read(bad);  // accepted or not, it stays inside the bytes
        EXPECT_TRUE(trapResult == 0 || LastText().rfind("F2084 Internal Error: URW", 0) == 0) << LastText();
    }
}

// Read as a file's, the same damage never ends in an internal error: the image is refused (its
// loader reports a bad unit format) or read whole. What the compiler wrote is still read.
TEST_F(UnitImageFileTest, ADamagedFileIsRefusedNeverAnInternalError) {
    UnitRecord* unit = RichUnit();
    const ImageBytes good = Write(unit);
    ASSERT_EQ(trapResult, 0);
    // The origin decides how errors are reported: as a file's image, damage must give a null
    // result with no trap, where the default origin may raise an internal error. The undamaged
    // image has to read the same either way.
    UnitRecord* back = Read(good, ImageOrigin::kFile);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(Dump(back), Dump(unit));

    ImageBytes longer = good;
    longer.push_back(0);
    ImageBytes unbalanced = good;
    unbalanced.insert(unbalanced.end() - 1, 99);
    SetImageWord(&unbalanced, 4, static_cast<std::uint32_t>(unbalanced.size()));
    // Both images raise an internal error in RefusedImages; with the file origin they must leave
    // no trap and no message.
    const std::pair<const char*, ImageBytes> internalFromCompiler[] = {{"length word above the size", longer},
                                                                       {"a 99 without an open list", unbalanced}};
    for (const auto& [what, image] : internalFromCompiler) {
        host.messages.clear();
        EXPECT_EQ(Read(image, ImageOrigin::kFile), nullptr) << what;
        EXPECT_EQ(trapResult, 0) << what << ": " << LastText();
        EXPECT_TRUE(host.messages.empty()) << what << ": " << LastText();
    }
    for (std::size_t n = 0; n < good.size(); ++n) {
        ImageBytes part(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
        if (n >= 8) SetImageWord(&part, 4, static_cast<std::uint32_t>(n));
        // Every shorter length must be refused, and unlike the earlier truncation test no trap is
        // accepted.
        EXPECT_EQ(Read(part, ImageOrigin::kFile), nullptr) << n;
        EXPECT_EQ(trapResult, 0) << n << ": " << LastText();
    }
    std::mt19937 rng(21);
    for (int i = 0; i < 2000; ++i) {
        ImageBytes bad = good;
        // About a third of the changed bytes become zero, so empty lengths and null references
        // turn up far more often than random values alone would give.
        for (int f = 1 + static_cast<int>(rng() % 4); f > 0; --f)
            bad[8 + rng() % (bad.size() - 8)] = static_cast<std::uint8_t>(rng() % 3 == 0 ? 0 : rng());
        Read(bad, ImageOrigin::kFile);
        EXPECT_EQ(trapResult, 0) << i << ": " << LastText();
    }
}

TEST_F(UnitImageFileTest, DisplayNamesOfMagicWords) {
    // In these rows the second-lowest byte splits in two: its top three bits select the
    // architecture and the rest the platform, with 0x10 adding "NX Language". 0x91 is 100 10001,
    // so ARM64 and Linux with the suffix. The top byte is the version, and 0x14 and 0x15 override
    // the platform: 0x61 would otherwise be Linux. From 0x16 on, the platform bits count again.
    const struct {
        std::uint32_t magic;
        const char* architecture;
        const char* platform;
    } cases[] = {
        {0x2000234D, "x64", "Windows Unicode"}, {0x2000004D, "x86", "Windows Ansi"},
        {0x2000414D, "CIL", "Linux"},           {0x2000914D, "ARM64", "Linux NX Language"},
        {0x2000A74D, "Unk", "Android"},         {0x2000134D, "x86", "Windows NX Language"},
        {0x2000164D, "x86", "iOS NX Language"}, {0x2000184D, "x86", "Unk"},
        {0x1400004D, "x86", "Windows Unicode"},  // versions 20 and 21 are Windows Unicode
        {0x1500614D, "ARM", "Windows Unicode"}, {0x1600004D, "x86", "Windows Ansi"},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(CompilerArchitecture(c.magic), c.architecture) << std::hex << c.magic;
        EXPECT_STREQ(CompilerPlatform(c.magic), c.platform) << std::hex << c.magic;
    }
}

}  // namespace
