// IL listing lines and the type, signature and token texts inside them; the fake program's
// method bodies listed through its own metadata.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "FakeMetaNames.h"
#include "ILDis.h"
#include "IlText.h"
#include "MetadataTables.h"
#include "ProgramMetaNames.h"
#include "StringPool.h"

namespace {

struct IlListing : rellisten::IlDisLines {
    int countCalls = 0;
    uint32_t count = 0;
    std::vector<uint32_t> offsets;
    std::vector<std::string> lines;
    void setCount(uint32_t n) override {
        ++countCalls;
        count = n;
    }
    void addLine(uint32_t offset, const char* text) override {
        offsets.push_back(offset);
        lines.push_back(text);
    }
};

IlListing ilList(const std::vector<uint8_t>& code, rellisten::ClrMetaNames* names) {
    // An exact-size copy, so that a read past the end is seen by the address sanitizer.
    std::unique_ptr<uint8_t[]> exact(new uint8_t[code.size() ? code.size() : 1]);
    std::copy(code.begin(), code.end(), exact.get());
    IlListing out;
    StringPool pool;
    uint32_t n = rellisten::ILDis(exact.get(), uint32_t(code.size()), names, &out, pool);
    EXPECT_EQ(n, out.lines.size());
    return out;
}

FakeMetaNames& ilTextNames() {
    static FakeMetaNames n = [] {
        FakeMetaNames f;
        f.userStrings[0x70000001] = u"a\"b\n";
        f.memberRefs[0x0A000001] = {"Run", {0x20, 0x00, 0x01}};
        f.memberRefs[0x0A000002] = {std::string(200, 'x'), {0x00, 0x00, 0x01}};
        f.memberRefs[0x0A000003] = {"Cut", {0x00, 0x02, 0x08, 0x08}};
        f.memberRefs[0x0A000004] = {"count", {0x06, 0x08}};
        f.enclosing[0x02000005] = 0x02000003;
        f.typeSpecs[0x1B000001] = {0x1D, 0x12, 0x09};
        f.moduleRefs[0x1A000001] = "nat\\lib";
        return f;
    }();
    return n;
}

TEST(ILDis, InstructionLines) {
    const struct {
        std::vector<uint8_t> code;
        const char* line;
    } cases[] = {
        {{0xFE, 0x01}, "IL_0000:\tceq "},
        {{0x22, 0, 0, 0xC0, 0x3F}, "IL_0000:\tldc.r4 InlineR"},
        {{0x72, 0x01, 0, 0, 0x70}, "IL_0000:\tldstr InlineString(0x70000001) \"a\\\"b\\n\" "},
        {{0x72, 0x09, 0, 0, 0x70}, "IL_0000:\tldstr InlineString(0x70000009) \"\" "},
        {{0x28, 0x01, 0, 0, 0x0A}, "IL_0000:\tcall <InlineMethod>instance void Run()"},
        {{0x28, 0x03, 0, 0, 0x0A}, "IL_0000:\tcall <InlineMethod>int32 Cut(int32 <SIG ENDED PREMATURELY>)"},
        {{0x28, 0x01, 0, 0, 0x06}, "IL_0000:\tcall <InlineMethod>"},
        {{0x11, 0x05}, "IL_0000:\tldloc.s InlineVar"},
        {{0x1F, 0x05}, "IL_0000:\tldc.i4.s InlineI"},
        {{0x2B, 0x05}, "IL_0000:\tbr.s InlineBrTarget"},
        {{0x21, 1, 2, 3, 4, 5, 6, 7, 8}, "IL_0000:\tldc.i8 InlineI8"},
        {{0x23, 0, 0, 0, 0, 0, 0, 0, 0}, "IL_0000:\tldc.r8 InlineR"},
        {{0x7B, 1, 0, 0, 4}, "IL_0000:\tldfld InlineField"},
        {{0x8C, 1, 0, 0, 2}, "IL_0000:\tbox InlineType"},
        {{0x29, 1, 0, 0, 0x11}, "IL_0000:\tcalli InlineSig"},
        {{0xD0, 1, 0, 0, 2}, "IL_0000:\tldtoken InlineTok"},
        {{0x45, 0, 0, 0, 0}, "IL_0000:\tswitch InlineSwitch"},
        {{0xFE, 0x0C, 1, 0}, "IL_0000:\tldloc InlineVar"},
        {{0xFE, 0x16, 1, 0, 0, 2}, "IL_0000:\tconstrained. InlineType"},
        {{0xA5, 1, 0, 0, 2}, "IL_0000:\tunbox.any InlineType"},
        {{0x2A}, "IL_0000:\tret "},
        // Cut operands and codes beyond the table.
        {{0x20, 0x01, 0x02}, "IL_0000:\tldc.i4 "},
        {{0xFE}, "IL_0000:\tprefix1 "},
        {{0xFE, 0x23}, "IL_0000:\tunused "},
    };
    for (const auto& c : cases) {
        IlListing l = ilList(c.code, &ilTextNames());
        ASSERT_EQ(l.lines.size(), 1u) << c.line;
        EXPECT_EQ(l.count, 1u);
        EXPECT_EQ(l.lines[0], c.line);
    }
}

TEST(ILDis, ListingOffsetsCountsAndCuts) {
    // A switch of three targets takes 17 bytes; the ret after it is the second instruction.
    IlListing sw = ilList({0x45, 3, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 0x2A}, nullptr);
    EXPECT_EQ(sw.countCalls, 1);
    EXPECT_EQ(sw.count, 2u);
    ASSERT_EQ(sw.lines.size(), 2u);
    EXPECT_EQ(sw.offsets[1], 17u);
    EXPECT_EQ(sw.lines[1], "IL_0011:\tret ");

    // Nothing to list: no count, no lines.
    IlListing empty = ilList({}, nullptr);
    EXPECT_EQ(empty.countCalls, 0);
    EXPECT_TRUE(empty.lines.empty());

    // A cut operand ends the listing.
    IlListing cut = ilList({0x00, 0x20, 0x01}, nullptr);
    EXPECT_EQ(cut.count, 2u);
    EXPECT_EQ(cut.lines.back(), "IL_0001:\tldc.i4 ");

    // FE 23 is one two-byte instruction.
    IlListing high = ilList({0xFE, 0x23, 0x2A}, nullptr);
    ASSERT_EQ(high.lines.size(), 2u);
    EXPECT_EQ(high.offsets[1], 2u);

    // A long line is cut at 127 characters.
    IlListing longName = ilList({0x28, 0x02, 0, 0, 0x0A}, &ilTextNames());
    ASSERT_EQ(longName.lines.size(), 1u);
    EXPECT_EQ(longName.lines[0].size(), 127u);
    EXPECT_EQ(longName.lines[0].substr(0, 37), "IL_0000:\tcall <InlineMethod>void xxxx");
}

std::string ilTypeText(const std::vector<uint8_t>& sig) {
    std::unique_ptr<uint8_t[]> exact(new uint8_t[sig.size() ? sig.size() : 1]);
    std::copy(sig.begin(), sig.end(), exact.get());
    rellisten::IlSigText out;
    out.import = &ilTextNames();
    rellisten::printType(exact.get(), exact.get() + sig.size(), out);
    return out.text;
}

std::string ilMethodText(const std::vector<uint8_t>& sig, const char* name) {
    std::unique_ptr<uint8_t[]> exact(new uint8_t[sig.size() ? sig.size() : 1]);
    std::copy(sig.begin(), sig.end(), exact.get());
    rellisten::IlSigText out;
    out.import = &ilTextNames();
    rellisten::printMethodSig(exact.get(), exact.get() + sig.size(), name, out);
    return out.text;
}

TEST(IlText, TypeTexts) {
    const struct {
        std::vector<uint8_t> sig;
        const char* text;
    } cases[] = {
        {{0x1D, 0x0F, 0x08}, "int32*[]"},
        {{0x10, 0x08}, "int32&"},
        {{0x45, 0x10, 0x0E}, "string& pinned"},
        {{0x14, 0x08, 0x02, 0x02, 0x03, 0x04, 0x02, 0x00, 0x02}, "int32[3,1...4]"},
        {{0x14, 0x08, 0x01, 0x00, 0x00}, "int32[...]"},
        {{0x14, 0x08, 0x00}, "int32[BAD: RANK == 0!]"},
        {{0x14, 0x08, 0x02, 0x00, 0x00}, "int32[,]"},
        {{0x14, 0x08, 0x01, 0x00, 0x01, 0x7F}, "int32[-1...]"},
        {{0x1B, 0x00, 0x01, 0x08, 0x08}, "method int32 *(int32)"},
        {{0x12, 0x14}, "class $TD$3/$TD$5"},
        {{0x11, 0x09}, "valuetype $TR$2"},
        {{0x12, 0x06}, "class class $TR$2[]"},  // the TypeSpec row's own text after the tag's
        {{0x1F, 0x09, 0x08}, "int32 modreq($TR$2)"},
        {{0x20, 0x09, 0x1D, 0x08}, "int32 modopt($TR$2)[]"},
        {{0x13}, "/* UNKNOWN TYPE (0x13)*/"},
        {{0x00}, ""},
        {{0x05}, "unsigned int8"},
        {{0x0B}, "unsigned int64"},
        {{0x0C}, "float32"},
        {{0x16}, "typedref"},
        {{0x18}, "native int"},
        {{0x19}, "native unsigned int"},
        {{0x1C}, "object"},
        {{0x02}, "bool"},
        {{0x03}, "char"},
        {{0x1D}, " <SIG ENDED PREMATURELY>[]"},
        {{0x12}, " <SIG ENDED PREMATURELY>"},
        {{0x14, 0x08, 0x02, 0x02}, "int32 <SIG ENDED PREMATURELY>"},
    };
    for (const auto& c : cases) EXPECT_EQ(ilTypeText(c.sig), c.text);
}

TEST(IlText, DeepNestingEndsTheTextNotTheStack) {
    std::vector<uint8_t> arrays(200000, 0x14);
    EXPECT_EQ(ilTypeText(arrays), " <SIG ENDED PREMATURELY>");
    std::vector<uint8_t> pointers(200000, 0x0F);
    pointers.push_back(0x08);
    EXPECT_EQ(ilTypeText(pointers), "int32" + std::string(1024, '*'));  // the suffix keeps 1024 bytes
}

TEST(IlText, MethodSignaturesTokensAndEscapes) {
    const struct {
        std::vector<uint8_t> sig;
        const char* name;
        const char* text;
    } cases[] = {
        {{0x00, 0x02, 0x08, 0x08, 0x0E}, "Add", "int32 Add(int32,string)"},
        {{0x20, 0x00, 0x01}, "", "instance void()"},
        {{0x60, 0x00, 0x01}, "E", "explicit instance void E()"},
        {{0x01, 0x00, 0x01}, "C", "unmanaged cdecl void C()"},
        {{0x02, 0x00, 0x01}, "S", "unmanaged stdcall void S()"},
        {{0x03, 0x00, 0x01}, "T", "unmanaged thiscall void T()"},
        {{0x04, 0x00, 0x01}, "F", "unmanaged fastcall void F()"},
        {{0x05, 0x02, 0x01, 0x08, 0x41, 0x0E}, "V", "vararg void V(int32,...,string)"},
        {{0x06, 0x08}, "count", "int32 count"},
        {{0x06, 0x08}, "", "int32"},
        {{0x00, 0x03, 0x01, 0x08}, "Cut", "void Cut(int32 <SIG ENDED PREMATURELY>)"},
        {{0x00}, "Cut", " <SIG ENDED PREMATURELY>"},
        {{0x10, 0x01, 0x01, 0x01, 0x13}, "G", "void G(/* UNKNOWN TYPE (0x13)*/)"},
    };
    for (const auto& c : cases) EXPECT_EQ(ilMethodText(c.sig, c.name), c.text);

    const struct {
        uint32_t token;
        const char* text;
    } tokens[] = {
        {0x01000005, "$TR$5"},
        {0x020000AB, "$TD$AB"},
        {0x02000005, "$TD$3/$TD$5"},
        {0x1A000001, "[.module nat\\\\lib]"},
        {0x1A000002, ""},
        {0x20000001, "[Assembly]"},
        {0x06000001, ""},
    };
    for (const auto& t : tokens) {
        rellisten::IlSigText out;
        out.import = &ilTextNames();
        rellisten::printToken(out, t.token);
        EXPECT_EQ(out.text, t.text);
    }

    EXPECT_EQ(rellisten::escapeStr(""), "");
    EXPECT_EQ(rellisten::escapeStr("\a\b\t\n\v\f\r\"'\\x"), "\\a\\b\\t\\n\\v\\f\\r\\\"\\'\\\\x");
}

TEST(ILDis, FakeProgramBodies) {
    bool sawTwice = false, sawString = false;
    size_t nBodies = 0;
    for (const char* file : {"Calc.exe", "Lib.dll", "mscorlib.dll"}) {
        MetadataTables tables(std::string(CLR_FAKE_PROGRAM_DIR) + "/" + file);
        ASSERT_TRUE(tables.ok()) << file;
        ProgramMetaNames names(tables);
        for (const std::vector<uint8_t>& body : programBodies(tables)) {
            ++nBodies;
            IlListing l = ilList(body, &names);
            for (const std::string& line : l.lines) {
                EXPECT_LT(line.size(), 128u);
                if (std::string(file) == "Calc.exe" && line.find("Twice") != std::string::npos) {
                    EXPECT_NE(line.find("\tcall <InlineMethod>int32 Twice(int32)"), std::string::npos) << line;
                    sawTwice = true;
                }
                if (line.find("\tldstr ") != std::string::npos && line.find("\"negative\" ") != std::string::npos)
                    sawString = true;
                EXPECT_EQ(line.find("<SIG ENDED PREMATURELY>"), std::string::npos) << line;
            }
            // Every prefix lists without reading past it.
            for (size_t n = 0; n < body.size(); ++n)
                ilList(std::vector<uint8_t>(body.begin(), body.begin() + long(n)), &names);
        }
    }
    EXPECT_GT(nBodies, 3u);
    EXPECT_TRUE(sawTwice);
    EXPECT_TRUE(sawString);  // Calc's user string, read from its own heap
}

}  // namespace
