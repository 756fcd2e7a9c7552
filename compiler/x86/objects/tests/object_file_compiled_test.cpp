// Units compiled through the library's start under -J: each writes its object file, which the
// test's record walker reads back. The records are checked against the unit's own tables, and
// capstone decodes every routine's code with its fixups in place.

#include <gtest/gtest.h>

#include <capstone/capstone.h>

#include <cstdint>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "classic_link_names.h"
#include "code_gen_hooks.h"
#include "command_output.h"
#include "compile_fixture.h"
#include "MissingPrerequisite.h"
#include "omf_module.h"
#include "options.h"
#include "runtime_helpers_fixture.h"
#include "symbol.h"
#include "type_records.h"
#include "unit.h"
#include "unit_code_tables.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes FromHex(const std::string& hex) {
    Bytes out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return out;
}

std::vector<std::string> Words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// What the walker read: its lines, and each segment's bytes and fixups by position.
struct Walk {
    std::vector<std::string> lines;
    std::string fault;
    std::map<std::uint32_t, Bytes> segments;
    std::map<std::uint32_t, std::map<std::uint32_t, std::vector<std::string>>> fixups;  // segment, offset
    std::vector<std::string> Of(const std::string& type) const {
        std::vector<std::string> out;
        for (const std::string& l : lines)
            if (l.compare(0, type.size() + 1, type + " ") == 0) out.push_back(l.substr(type.size() + 1));
        return out;
    }
};

// A unit symbol's link name as the object writer names it.
std::string LinkNameOf(Symbol* s, UnitRecord* unit) {
    char text[classic::kLinkNameBufferSize];
    std::int32_t length = 0;
    classic::MangleName(s, static_cast<std::int8_t>(s->kind), unit, classic::ObjectNameFlags(compOptions.objOutput),
                        &length, text);
    return text;
}

class ObjectFileCompiledTest : public CompileTest {
protected:
    void SetUp() override {
        CompileTest::SetUp();
        saved_ = defOptions;
        // The library's start fills the hook; the fixture starts from an empty engine table.
        InstallObjectFileOutput();
        InitCodeGen();
        AddRuntimeUnits();
        Source("System",
               "unit System; interface type TObject = class end; IInterface = interface end; "
               "var IsConsole: Boolean; " QX_TEST_HELPER_DECLARATIONS "implementation " QX_TEST_HELPER_BODIES "end.");
        dir_ = std::filesystem::temp_directory_path() / ("omf_" + std::to_string(getpid()));
        std::filesystem::create_directories(dir_);
        std::snprintf(defOptions.objOutputDir, sizeof defOptions.objOutputDir, "%s", dir_.string().c_str());
        std::snprintf(defOptions.hppOutputDir, sizeof defOptions.hppOutputDir, "%s", dir_.string().c_str());
        defOptions.objOutput = 0x09;
    }
    void TearDown() override {
        defOptions = saved_;
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
        CompileTest::TearDown();
    }
    // The walker's reading of the file; a fault fails the test.
    Walk Read(const std::filesystem::path& file) {
        Walk walk;
        std::string out;
        int status = CommandOutput(
            std::string("'") + PYTHON3_EXECUTABLE + "' '" + OMF_WALKER + "' '" + file.string() + "' 2>&1", &out);
        if (CommandMissing(status)) {
            missing_ = true;
            return walk;
        }
        EXPECT_EQ(status, 0) << out;
        std::istringstream in(out);
        for (std::string line; std::getline(in, line);) {
            walk.lines.push_back(line);
            std::vector<std::string> w = Words(line);
            if (w.empty()) continue;
            if (w[0] == "FAULT") walk.fault = line;
            if (w[0] == "DATA") {
                std::uint32_t seg = static_cast<std::uint32_t>(std::stoul(w[1]));
                std::uint32_t at = static_cast<std::uint32_t>(std::stoul(w[2]));
                Bytes bytes = FromHex(w.size() > 3 && w[3] != "wide" ? w[3] : "");
                Bytes& s = walk.segments[seg];
                if (s.size() < at + bytes.size()) s.resize(at + bytes.size());
                std::copy(bytes.begin(), bytes.end(), s.begin() + at);
            }
            if (w[0] == "FIXUP")
                walk.fixups[static_cast<std::uint32_t>(std::stoul(w[1]))]
                           [static_cast<std::uint32_t>(std::stoul(w[2]))] = w;
        }
        return walk;
    }
    std::filesystem::path ObjFile(const char* name) const { return dir_ / (std::string(name) + ".obj"); }
    OptionsRecord saved_;
    std::filesystem::path dir_;
    bool missing_ = false;
};

constexpr char kUnit[] =
    "unit U; interface\n"
    "var G: Integer; H: Byte;\n"
    "const TC: Integer = 5;\n"
    "procedure P; function F(a: Integer): Integer;\n"
    "implementation\n"
    "const Loc: array[0..1] of Integer = (1, 2);\n"
    "procedure P; begin if G = 0 then begin end; while H <> 0 do begin end; end;\n"
    "function F(a: Integer): Integer; begin end;\n"
    "procedure Q; begin end;\n"
    "threadvar T: Integer;\n"
    "end.";

// The unit's blocks with bytes, as its link symbols give them.
struct UnitBlock {
    Symbol* symbol;
    std::uint32_t offset;
    std::uint32_t size;
    std::uint8_t alignCode;
    std::uint32_t segment;  // where the module holds it
    std::uint32_t at;
};
std::vector<UnitBlock> CodeBlocks(const UnitRecord* unit) {
    std::vector<UnitBlock> out;
    const auto* ls = static_cast<const LinkSymbolRecord*>(unit->emitted[kEmitLinkSymbols].data);
    const auto* sections = static_cast<const SectionRecord*>(unit->emitted[kEmitSections].data);
    std::size_t n = static_cast<std::size_t>(unit->emitted[kEmitLinkSymbols].length) / sizeof(LinkSymbolRecord);
    for (std::size_t i = 0; i < n; ++i) {
        std::string section = sections[ls[i].section].name;
        if (ls[i].symbol && section != ".bss" && section != ".tls")
            out.push_back({ls[i].symbol, ls[i].codeOffset, ls[i].size, ls[i].alignCode, 0, 0});
    }
    return out;
}

// The unit's fixups by code position.
std::map<std::uint32_t, std::pair<std::uint8_t, Symbol*>> UnitFixups(const UnitRecord* unit) {
    std::map<std::uint32_t, std::pair<std::uint8_t, Symbol*>> out;
    const auto* f = static_cast<const FixupRecord*>(unit->emitted[kEmitFixups].data);
    std::size_t n = static_cast<std::size_t>(unit->emitted[kEmitFixups].length) / sizeof(FixupRecord);
    std::uint32_t at = 0;
    for (std::size_t i = 0; i < n; ++i) {
        at += f[i].deltaAndKind & 0xFFFFFF;
        std::uint8_t kind = static_cast<std::uint8_t>(f[i].deltaAndKind >> 24);
        if (kind > 2 && kind != 20) out[at] = {kind, f[i].target};
    }
    return out;
}

// Each block's bytes at its place in the module, with every fixup of the unit in place: the field
// holds the target's offset in _BSS (G at 0, H at 4, the initialization counter at 8) plus the
// stored value, and a subrecord names the target's segment. Capstone decodes each routine whole,
// and every fixup field is the displacement or the immediate of an instruction.
void CheckCode(Walk& walk, UnitRecord* unit, const std::vector<UnitBlock>& blocks) {
    const auto* image = static_cast<const std::uint8_t*>(unit->emitted[kEmitCode].data);
    auto fixups = UnitFixups(unit);
    csh capstone;
    ASSERT_EQ(cs_open(CS_ARCH_X86, CS_MODE_32, &capstone), CS_ERR_OK);
    cs_option(capstone, CS_OPT_DETAIL, CS_OPT_ON);
    std::size_t fixupsSeen = 0;
    for (const UnitBlock& b : blocks) {
        const Bytes& segment = walk.segments[b.segment];
        ASSERT_LE(b.at + b.size, segment.size()) << b.symbol->name;
        Bytes got(segment.begin() + b.at, segment.begin() + b.at + b.size);
        Bytes expected(image + b.offset, image + b.offset + b.size);
        const auto& placed = walk.fixups[b.segment];
        std::vector<std::uint32_t> wanted;
        for (const auto& [at, fix] : fixups) {
            if (at < b.offset || at >= b.offset + b.size) continue;
            ++fixupsSeen;
            std::uint32_t inBlock = at - b.offset;
            wanted.push_back(inBlock);
            ASSERT_TRUE(placed.count(b.at + inBlock)) << b.symbol->name << " " << inBlock;
            const std::vector<std::string>& sub = placed.at(b.at + inBlock);
            EXPECT_EQ(sub[3], "1") << b.symbol->name;
            EXPECT_EQ(sub[5], "54") << b.symbol->name;
            EXPECT_EQ(sub[7], "3") << fix.second->name;
            std::uint32_t value, field;
            std::memcpy(&value, image + at, 4);
            std::memcpy(&field, got.data() + inBlock, 4);
            const std::string target = fix.second->name;
            EXPECT_EQ(field - value, target == "G" ? 0u : target == "H" ? 4u : 8u) << target;
            std::memcpy(&expected[inBlock], got.data() + inBlock, 4);
        }
        for (const auto& [at, sub] : placed)
            if (at >= b.at && at < b.at + b.size)
                EXPECT_NE(std::find(wanted.begin(), wanted.end(), at - b.at), wanted.end()) << b.symbol->name;
        EXPECT_EQ(got, expected) << b.symbol->name;
        if (b.symbol->kind != kSymProc) continue;
        cs_insn* insns = nullptr;
        std::size_t count = cs_disasm(capstone, got.data(), got.size(), 0, 0, &insns);
        std::size_t decoded = 0;
        std::vector<std::uint32_t> fields;
        for (std::size_t i = 0; i < count; ++i) {
            decoded += insns[i].size;
            const cs_x86& x = insns[i].detail->x86;
            auto start = static_cast<std::uint32_t>(insns[i].address);
            if (x.encoding.disp_offset) fields.push_back(start + x.encoding.disp_offset);
            if (x.encoding.imm_offset && x.encoding.imm_size == 4) fields.push_back(start + x.encoding.imm_offset);
        }
        cs_free(insns, count);
        EXPECT_EQ(decoded, got.size()) << b.symbol->name;
        for (std::uint32_t at : wanted)
            EXPECT_NE(std::find(fields.begin(), fields.end(), at), fields.end()) << b.symbol->name << " " << at;
    }
    cs_close(&capstone);
    EXPECT_GT(fixupsSeen, 0u);
}

std::vector<std::string> Lines(std::initializer_list<const char*> items) { return {items.begin(), items.end()}; }

std::uintmax_t FileSize(const std::filesystem::path& file) {
    std::error_code ignored;
    return std::filesystem::file_size(file, ignored);
}

Bytes FileBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The module of a unit with routines, typed constants, variables and a thread variable.
TEST_F(ObjectFileCompiledTest, ModuleHoldsTheUnitsNamesSegmentsAndCode) {
    Source("U", kUnit);
    UnitRecord* unit = Compile("U");
    ASSERT_NE(unit, nullptr) << ::testing::PrintToString(Messages());
    Walk walk = Read(ObjFile("U"));
    if (missing_) SKIP_OR_FAIL_MISSING("python3 (the OMF record walker)");
    ASSERT_EQ(walk.fault, "");
    ASSERT_FALSE(walk.lines.empty());
    EXPECT_EQ(walk.lines[0], std::string("THEADR ") + "U.pas");
    EXPECT_EQ(walk.Of("COMENT 00"), Lines({"- Ostrel Pascal V32.0"}));
    // The flags comment: 0x4000 and, as neither section has anything to run, bit 0.
    EXPECT_EQ(walk.Of("COMENT FB"),
              Lines({"0C 0101400000", "0A 552e6f626a00", "08 537973496e69742e6f626a00", "08 53797374656d2e6f626a00"}));
    std::vector<std::string> lnames = walk.Of("LNAME");
    EXPECT_EQ(lnames, Lines({"1 ",        "2 _TEXT",     "3 CODE",    "4 _DATA",       "5 DATA",    "6 _BSS",
                             "7 BSS",     "8 $$BSYMS",   "9 DEBSYM",  "10 $$BTYPES",   "11 DEBTYP", "12 $$BNAMES",
                             "13 DEBNAM", "14 $$BROWSE", "15 DEBSYM", "16 $$BROWFILE", "17 DEBSYM", "18 DGROUP",
                             "19 _TLS",   "20 TLS",      "21 _INIT_", "22 INITDATA",   "23 _EXIT_", "24 EXITDATA"}));
    // Every routine and typed constant is a communal under -J: _TEXT and _DATA stay empty. _BSS
    // holds G, H and the initialization counter (at 8, aligned to 4), _TLS the thread variable.
    EXPECT_EQ(walk.Of("SEGDEF"), Lines({"1 A9 0 _TEXT CODE", "2 A9 0 _DATA DATA", "3 A9 12 _BSS BSS", "4 A9 4 _TLS TLS",
                                        "5 49 0 _INIT_ INITDATA", "6 49 0 _EXIT_ EXITDATA"}));
    EXPECT_EQ(walk.Of("GRPDEF"), Lines({"DGROUP 2 3"}));
    // Each public variable once, by its link name, at its offset in _BSS.
    EXPECT_EQ(walk.Of("PUBDEF"), (std::vector<std::string>{"1 3 " + LinkNameOf(Own(unit, "G"), unit) + " 0",
                                                           "1 3 " + LinkNameOf(Own(unit, "H"), unit) + " 4"}));
    EXPECT_EQ(walk.Of("LIDATA"), Lines({"3 12", "4 4"}));
    EXPECT_EQ(walk.lines[walk.lines.size() - 2], "MODEND 00");
    // No data for the empty initialization tables.
    EXPECT_EQ(walk.segments.count(5) + walk.segments.count(6), 0u);

    // Each block of the unit is one communal: public ones by their link names, the others by
    // "@U@_" and their segment, in the order of the blocks.
    std::map<std::string, std::uint32_t> communalOf;
    for (const std::string& c : walk.Of("COMDEF")) {
        std::vector<std::string> w = Words(c);
        communalOf[w[1]] = 0x4000 + static_cast<std::uint32_t>(std::stoul(w[0]));
    }
    std::vector<UnitBlock> blocks = CodeBlocks(unit);
    ASSERT_EQ(blocks.size(), communalOf.size());
    std::uint32_t next = 0x4001;
    for (UnitBlock& b : blocks) {
        std::string name =
            b.symbol->flags & kSymFlagInterface ? LinkNameOf(b.symbol, unit) : "@U@_" + std::to_string(next);
        ASSERT_EQ(communalOf[name], next) << b.symbol->name;
        b.segment = next++;
        b.at = 0;
    }
    CheckCode(walk, unit, blocks);

    // The dry run measures the file; a second module is the same bytes, so the first gave every
    // symbol back what it held.
    EXPECT_EQ(static_cast<std::uintmax_t>(omf::WriteObjModule(nullptr, unit)), FileSize(ObjFile("U")));
    std::filesystem::path again = dir_ / "again.obj";
    std::FILE* f = std::fopen(again.string().c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::int32_t size = omf::WriteObjModule(f, unit);
    std::fclose(f);
    EXPECT_EQ(static_cast<std::uintmax_t>(size), FileSize(again));
    EXPECT_EQ(FileBytes(again), FileBytes(ObjFile("U")));
}

// Without communals (the object option byte without bit 0x08) the routines go to _TEXT and the
// typed constants to _DATA, each aligned as its block asks, padded with 0x90; public ones get
// their PUBDEF at their offset.
TEST_F(ObjectFileCompiledTest, WithoutCommunalsCodeAndDataFillTheirSegments) {
    Source("U", kUnit);
    UnitRecord* unit = Compile("U");
    ASSERT_NE(unit, nullptr) << ::testing::PrintToString(Messages());
    std::uint8_t options = compOptions.objOutput;
    compOptions.objOutput = 0x01;
    std::filesystem::path file = dir_ / "plain.obj";
    std::FILE* f = std::fopen(file.string().c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::int32_t size = omf::WriteObjModule(f, unit);
    std::fclose(f);
    EXPECT_EQ(omf::WriteObjModule(nullptr, unit), size);
    Walk walk = Read(file);
    if (missing_) SKIP_OR_FAIL_MISSING("python3 (the OMF record walker)");
    ASSERT_EQ(walk.fault, "");
    EXPECT_EQ(static_cast<std::uintmax_t>(size), FileSize(file));
    std::vector<UnitBlock> blocks = CodeBlocks(unit);
    std::sort(blocks.begin(), blocks.end(), [](const UnitBlock& a, const UnitBlock& b) { return a.offset < b.offset; });
    std::uint32_t text = 0, data = 0;
    std::vector<std::string> publics{"1 3 " + LinkNameOf(Own(unit, "G"), unit) + " 0",
                                     "1 3 " + LinkNameOf(Own(unit, "H"), unit) + " 4"};
    for (UnitBlock& b : blocks) {
        std::uint32_t* fill = b.symbol->kind == kSymTypedConst ? &data : &text;
        std::uint32_t align = 1u << b.alignCode;
        *fill = (*fill + align - 1) & ~(align - 1);
        b.segment = b.symbol->kind == kSymTypedConst ? 2 : 1;
        b.at = *fill;
        *fill += b.size;
        if (b.symbol->flags & kSymFlagInterface)
            publics.push_back(std::string(b.segment == 2 ? "1 2 " : "0 1 ") + LinkNameOf(b.symbol, unit) + " " +
                              std::to_string(b.at));
    }
    compOptions.objOutput = options;
    ASSERT_GT(text, 0u);
    ASSERT_GT(data, 0u);
    std::vector<std::string> segdefs = walk.Of("SEGDEF");
    ASSERT_GE(segdefs.size(), 2u);
    EXPECT_EQ(segdefs[0], "1 A9 " + std::to_string(text) + " _TEXT CODE");
    EXPECT_EQ(segdefs[1], "2 A9 " + std::to_string(data) + " _DATA DATA");
    EXPECT_EQ(walk.Of("COMDEF"), std::vector<std::string>{});
    std::vector<std::string> got = walk.Of("PUBDEF");
    std::sort(got.begin(), got.end());
    std::sort(publics.begin(), publics.end());
    EXPECT_EQ(got, publics);
    ASSERT_EQ(walk.segments[1].size(), text);
    // The gaps are padding.
    std::vector<bool> covered(text, false);
    for (const UnitBlock& b : blocks)
        if (b.segment == 1)
            for (std::uint32_t i = 0; i < b.size; ++i) covered[b.at + i] = true;
    for (std::uint32_t i = 0; i < text; ++i)
        if (!covered[i]) EXPECT_EQ(walk.segments[1][i], 0x90) << i;
    CheckCode(walk, unit, blocks);
}

// Hex of a counted name.
std::string CountedHex(const std::string& name) {
    char b[3];
    std::snprintf(b, sizeof b, "%02x", static_cast<unsigned>(name.size()));
    std::string out = b;
    for (unsigned char c : name) {
        std::snprintf(b, sizeof b, "%02x", c);
        out += b;
    }
    return out;
}

// A routine of the export list is named by its export name, its link name the internal one; under
// -JPE every public communal is exported under its link name.
TEST_F(ObjectFileCompiledTest, ExportsFollowTheirCommunals) {
    const struct {
        const char* source;
        std::uint8_t options;
        std::vector<std::pair<const char*, const char*>> exported;  // routine, export name ("" for its link name)
    } rows[] = {
        {"unit X; interface implementation procedure P; begin end; procedure R; begin end; "
         "exports P name 'Q', R; end.",
         0x09,
         {{"P", "Q"}, {"R", "R"}}},
        {"unit X; interface procedure P; implementation procedure P; begin end; procedure R; begin end; end.",
         0x0A | 0x10,
         {{"P", ""}, {"X", ""}, {"Finalization", ""}}},
    };
    for (const auto& row : rows) {
        defOptions.objOutput = row.options;
        Source("X", row.source);
        UnitRecord* unit = Compile("X");
        ASSERT_NE(unit, nullptr) << ::testing::PrintToString(Messages());
        Walk walk = Read(ObjFile("X"));
        if (missing_) SKIP_OR_FAIL_MISSING("python3 (the OMF record walker)");
        ASSERT_EQ(walk.fault, "");
        std::vector<std::string> expected;
        for (const auto& [routine, name] : row.exported) {
            Symbol* s = nullptr;
            for (const UnitBlock& b : CodeBlocks(unit))
                if (std::string(b.symbol->name) == routine) s = b.symbol;
            ASSERT_NE(s, nullptr) << routine;
            std::string link = LinkNameOf(s, unit);
            expected.push_back(*name ? "02 00" + CountedHex(name) + CountedHex(link)
                                     : "02 00" + CountedHex(link) + CountedHex(""));
        }
        std::vector<std::string> got = walk.Of("COMENT A0");
        std::sort(got.begin(), got.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(got, expected) << row.source;
        // Each follows its COMDEF.
        for (std::size_t i = 0; i < walk.lines.size(); ++i)
            if (walk.lines[i].compare(0, 9, "COMENT A0") == 0) EXPECT_EQ(walk.lines[i - 1].compare(0, 6, "COMDEF"), 0);
        ReleaseCompiledUnits();
    }
}

// A generic class's template has no code of its own: only its instance's class table and type
// information become communals, beside the record type's.
TEST_F(ObjectFileCompiledTest, GenericTemplatesAreLeftOut) {
    Source("X",
           "unit X; interface type TG<T> = class F: T; end; TR = record A: Integer; end; var V: TG<Integer>;\n"
           "implementation end.");
    UnitRecord* unit = Compile("X");
    ASSERT_NE(unit, nullptr) << ::testing::PrintToString(Messages());
    Walk walk = Read(ObjFile("X"));
    if (missing_) SKIP_OR_FAIL_MISSING("python3 (the OMF record walker)");
    ASSERT_EQ(walk.fault, "");
    std::vector<std::string> communals;
    for (const std::string& c : walk.Of("COMDEF")) communals.push_back(Words(c)[1]);
    std::vector<std::string> expected;
    bool templateSeen = false;
    for (const UnitBlock& b : CodeBlocks(unit)) {
        if (std::string(b.symbol->name) == ".TG`1") {
            templateSeen = true;
            continue;
        }
        expected.push_back(b.symbol->flags & kSymFlagInterface ? LinkNameOf(b.symbol, unit)
                                                               : "@X@_" + std::to_string(0x4001 + expected.size()));
    }
    EXPECT_TRUE(templateSeen);
    EXPECT_EQ(communals, expected);
}

// A resource string is a communal of 8 bytes, its module's instance and the address of its
// text, which has a communal of its own named by a 0x0D comment. Outside communal mode it cannot
// be written.
TEST_F(ObjectFileCompiledTest, ResourceStringsCarryTheirText) {
    Source("System",
           "unit System; interface type TObject = class end; IInterface = interface end; "
           "var IsConsole: Boolean; HInstance: LongWord; " QX_TEST_HELPER_DECLARATIONS
           "implementation " QX_TEST_HELPER_BODIES "end.");
    Source("X", "unit X; interface resourcestring S = 'abc'; implementation end.");
    UnitRecord* unit = Compile("X");
    ASSERT_NE(unit, nullptr) << ::testing::PrintToString(Messages());
    Walk walk = Read(ObjFile("X"));
    if (missing_) SKIP_OR_FAIL_MISSING("python3 (the OMF record walker)");
    ASSERT_EQ(walk.fault, "");
    std::vector<std::string> communals = walk.Of("COMDEF");
    ASSERT_GE(communals.size(), 2u);
    EXPECT_EQ(communals[0], "1 " + LinkNameOf(Own(unit, "S"), unit) + " 1 8");
    EXPECT_EQ(communals[1], "2 @X@_16386 1 4");
    EXPECT_EQ(walk.Of("COMENT FB")[4], "0D c002");
    std::string instance;
    for (const std::string& e : walk.Of("EXTDEF"))
        if (Words(e)[1] == "_HInstance") instance = Words(e)[0];
    ASSERT_NE(instance, "");
    EXPECT_EQ(walk.segments[0x4001], Bytes(8, 0));
    EXPECT_EQ(walk.fixups[0x4001].at(0), Words("FIXUP 16385 0 1 9 56 - " + instance));
    EXPECT_EQ(walk.fixups[0x4001].at(4), Words("FIXUP 16385 4 1 9 54 - 16386"));
    EXPECT_EQ(walk.segments[0x4002], (Bytes{'a', 'b', 'c', 0}));
    ReleaseCompiledUnits();

    // The error is reported and the module still written, the string's bytes in _TEXT.
    defOptions.objOutput = 0x01;
    std::error_code ignored;
    std::filesystem::remove(ObjFile("X"), ignored);
    Compile("X");
    EXPECT_EQ(Messages(), std::vector<std::string>{"E2241 C++ obj files must be generated (-jp)"});
    walk = Read(ObjFile("X"));
    ASSERT_EQ(walk.fault, "");
    EXPECT_EQ(walk.Of("SEGDEF")[0], "1 A9 20 _TEXT CODE");
}

// A program's module starts at its main block's communal; every external its code reaches has
// its index.
TEST_F(ObjectFileCompiledTest, AProgramStartsAtItsMainBlock) {
    Source("P", "program P; begin end.");
    UnitRecord* unit = Compile("P");
    ASSERT_NE(unit, nullptr) << ::testing::PrintToString(Messages());
    Walk walk = Read(ObjFile("P"));
    if (missing_) SKIP_OR_FAIL_MISSING("python3 (the OMF record walker)");
    ASSERT_EQ(walk.fault, "");
    std::uint32_t communal = 0;
    std::vector<UnitBlock> blocks = CodeBlocks(unit);
    for (std::size_t i = 0; i < blocks.size(); ++i)
        if (blocks[i].symbol->kind == kSymProc && std::string(blocks[i].symbol->name) == "P")
            communal = 0x4001 + static_cast<std::uint32_t>(i);
    ASSERT_NE(communal, 0u);
    char index[8];
    std::snprintf(index, sizeof index, "%02x%02x", 0x80 | communal >> 8, communal & 0xFF);
    // Type 0xC1, frame F0 and target T0, frame datum 1, the communal in two bytes, displacement 0.
    EXPECT_EQ(walk.lines[walk.lines.size() - 2], std::string("MODEND c10001") + index + "00000000");
    // The main block's calls reach System's start-up through externals.
    std::size_t external = 0;
    for (const auto& [at, fix] : walk.fixups[communal]) external += fix[5] == "56";
    EXPECT_GT(external, 0u);
}

// With entries to run, _INIT_ holds the unit's initialization and _EXIT_ its finalization, each
// a 6-byte entry whose address is a fixup to the routine's communal.
TEST_F(ObjectFileCompiledTest, InitializationTablesNameTheUnitsEntries) {
    Source("U", kUnit);
    UnitRecord* unit = Compile("U");
    ASSERT_NE(unit, nullptr) << ::testing::PrintToString(Messages());
    std::uint16_t flags = unit->flags2;
    unit->flags2 = 0;
    std::filesystem::path file = dir_ / "entries.obj";
    std::FILE* f = std::fopen(file.string().c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::int32_t size = omf::WriteObjModule(f, unit);
    std::fclose(f);
    EXPECT_EQ(omf::WriteObjModule(nullptr, unit), size);
    unit->flags2 = flags;
    Walk walk = Read(file);
    if (missing_) SKIP_OR_FAIL_MISSING("python3 (the OMF record walker)");
    ASSERT_EQ(walk.fault, "");
    std::string init, finalization;
    for (const std::string& c : walk.Of("COMDEF")) {
        std::vector<std::string> w = Words(c);
        std::string index = std::to_string(0x4000 + std::stoul(w[0]));
        if (w[1] == LinkNameOf(Own(unit, "Finalization"), unit)) finalization = index;
        for (const UnitBlock& b : CodeBlocks(unit))
            if (b.symbol->kind == kSymProc && std::string(b.symbol->name) == "U" && w[1] == LinkNameOf(b.symbol, unit))
                init = index;
    }
    ASSERT_NE(init, "");
    ASSERT_NE(finalization, "");
    std::vector<std::string> segdefs = walk.Of("SEGDEF");
    ASSERT_EQ(segdefs.size(), 6u);
    EXPECT_EQ(segdefs[4], "5 49 6 _INIT_ INITDATA");
    EXPECT_EQ(segdefs[5], "6 49 6 _EXIT_ EXITDATA");
    EXPECT_EQ(walk.segments[5], (Bytes{0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(walk.segments[6], (Bytes{0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(walk.fixups[5].at(2), Words("FIXUP 5 2 1 9 54 - " + init));
    EXPECT_EQ(walk.fixups[6].at(2), Words("FIXUP 6 2 1 9 54 - " + finalization));
    // Flags without bit 0.
    EXPECT_EQ(walk.Of("COMENT FB")[0], "0C 0100400000");
}

// {$OLDOBJWARN} under -JPH: the header is written, the object file is not.
TEST_F(ObjectFileCompiledTest, OldObjWarnLeavesTheHeaderAlone) {
    defOptions.objOutput = 0x0A;
    defOptions.featureFlags |= kFeatureHpp;
    const struct {
        const char* source;
        bool object;
    } rows[] = {
        {"unit W; {$OLDOBJWARN} interface procedure P; implementation procedure P; begin end; end.", false},
        {"unit W; interface procedure P; implementation procedure P; begin end; end.", true},
    };
    for (const auto& row : rows) {
        std::error_code ignored;
        std::filesystem::remove(ObjFile("W"), ignored);
        std::filesystem::remove(dir_ / "W.hpp", ignored);
        Source("W", row.source);
        ASSERT_NE(Compile("W"), nullptr) << ::testing::PrintToString(Messages());
        EXPECT_TRUE(std::filesystem::exists(dir_ / "W.hpp")) << row.source;
        EXPECT_EQ(std::filesystem::exists(ObjFile("W")), row.object) << row.source;
        ReleaseCompiledUnits();
    }
}

// A file that cannot be created ends the compile, naming it.
TEST_F(ObjectFileCompiledTest, AnUncreatableFileIsFatal) {
    std::filesystem::path missing = dir_ / "missing" / "deeper";
    std::snprintf(defOptions.objOutputDir, sizeof defOptions.objOutputDir, "%s", missing.string().c_str());
    Source("U", kUnit);
    EXPECT_EQ(Compile("U"), nullptr);
    std::vector<std::string> messages = Messages();
    ASSERT_EQ(messages.size(), 1u) << ::testing::PrintToString(messages);
    // The first unit finished, System, names the file it could not create.
    std::string prefix = "F2039 Could not create output file '" + missing.string();
    EXPECT_EQ(messages[0].substr(0, prefix.size()), prefix);
    EXPECT_EQ(messages[0].substr(messages[0].size() - 11), "System.obj'");
}

// With debug information the three debug segments follow, each as long as its SEGDEF says.
TEST_F(ObjectFileCompiledTest, DebugInformationFillsItsThreeSegments) {
    defOptions.debugInfoFlags = 1;
    defOptions.switches['D' - 'A'] = 1;
    // A variable of System's class gives the symbols a type of another unit.
    std::string source = kUnit;
    source.replace(source.find("var G: Integer;"), 15, "var G: Integer; O: TObject;");
    Source("U", source);
    UnitRecord* unit = Compile("U");
    ASSERT_NE(unit, nullptr) << ::testing::PrintToString(Messages());
    Walk walk = Read(ObjFile("U"));
    if (missing_) SKIP_OR_FAIL_MISSING("python3 (the OMF record walker)");
    ASSERT_EQ(walk.fault, "");
    std::vector<std::string> segdefs = walk.Of("SEGDEF");
    ASSERT_EQ(segdefs.size(), 9u) << ::testing::PrintToString(walk.lines);
    const char* names[] = {"$$BSYMS DEBSYM", "$$BTYPES DEBTYP", "$$BNAMES DEBNAM"};
    for (int i = 0; i < 3; ++i) {
        std::vector<std::string> w = Words(segdefs[static_cast<std::size_t>(6 + i)]);
        EXPECT_EQ(w[3] + " " + w[4], names[i]);
        EXPECT_EQ(std::stoul(w[2]), walk.segments[static_cast<std::uint32_t>(7 + i)].size()) << names[i];
    }
    EXPECT_EQ(Bytes(walk.segments[7].begin(), walk.segments[7].begin() + 4), (Bytes{2, 0, 0, 0}));
    EXPECT_EQ(Bytes(walk.segments[8].begin(), walk.segments[8].begin() + 4), (Bytes{2, 0, 0, 0}));
    EXPECT_EQ(walk.segments[9].back(), 0);
    // The types of other units the symbols refer to are named in 0x05 lists of counted names.
    bool externalTypes = false;
    for (const std::string& c : walk.Of("COMENT FB")) {
        std::vector<std::string> w = Words(c);
        if (w[0] != "05") continue;
        externalTypes = true;
        Bytes names = FromHex(w.size() > 1 ? w[1] : "");
        std::size_t at = 0;
        while (at < names.size()) {
            ASSERT_GT(names[at], 0) << c;
            at += 1 + names[at];
        }
        EXPECT_EQ(at, names.size()) << c;
    }
    EXPECT_TRUE(externalTypes);
    // Each routine's lines follow its code in its communal, closed by line 0 at its end.
    std::vector<std::string> linnums = walk.Of("LINNUM");
    EXPECT_FALSE(linnums.empty());
    for (const std::string& l : linnums) {
        std::vector<std::string> w = Words(l);
        std::uint32_t segment = static_cast<std::uint32_t>(std::stoul(w[0]));
        ASSERT_GT(segment, 0x4000u) << l;
        const std::string& last = w.back();
        EXPECT_EQ(last, "0:" + std::to_string(walk.segments[segment].size())) << l;
        for (std::size_t i = 1; i + 1 < w.size(); ++i) EXPECT_NE(w[i].substr(0, 2), "0:") << l;
    }
    EXPECT_EQ(static_cast<std::uintmax_t>(omf::WriteObjModule(nullptr, unit)), FileSize(ObjFile("U")));
}

}  // namespace
