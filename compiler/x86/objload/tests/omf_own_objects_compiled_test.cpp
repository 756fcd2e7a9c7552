// A unit's own object module, as the x86 build writes it under -J, loaded back through $L by
// another unit in a whole compile through the library's start.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "code_gen_hooks.h"
#include "compile_fixture.h"
#include "compiler_library.h"
#include "dependency_files.h"
#include "dir_search.h"
#include "fixups.h"
#include "options.h"
#include "string_buffers.h"
#include "symbol.h"
#include "type_records.h"
#include "unit.h"
#include "unit_code_tables.h"

namespace {

std::string ReadObjectFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// What the test reads of the unit's object module, apart from the reader under test: the publics of
// the code segment (number 1), its length and bytes, the fixups in it and its line numbers.
struct ObjectModuleFacts {
    std::map<std::string, std::uint32_t> publics;
    std::uint32_t textLength = 0;
    std::string text;
    struct Fixup {
        std::uint32_t offset;
        bool absolute;
        std::uint32_t targetSegment;
    };
    std::vector<Fixup> fixups;
    std::vector<std::pair<std::int32_t, std::uint32_t>> lines;  // line, offset
};

ObjectModuleFacts ReadFacts(const std::string& bytes) {
    ObjectModuleFacts facts;
    auto at = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes.at(i)); };
    auto word = [&](std::size_t i) { return static_cast<std::uint32_t>(at(i) | at(i + 1) << 8); };
    auto dword = [&](std::size_t i) { return word(i) | word(i + 2) << 16; };
    std::uint32_t segments = 0, dataSegment = 0, dataOffset = 0;
    for (std::size_t r = 0; r + 3 <= bytes.size();) {
        std::uint8_t type = at(r);
        std::size_t length = word(r + 1), body = r + 3, end = body + length - 1;  // without the checksum
        if (type == 0x98 || type == 0x99) {
            if (++segments == 1) facts.textLength = type == 0x99 ? dword(body + 1) : word(body + 1);
        } else if (type == 0x91 && at(body + 1) == 1) {
            for (std::size_t p = body + 2; p < end;) {
                std::string name = bytes.substr(p + 1, at(p));
                p += 1 + at(p);
                facts.publics[name] = dword(p);
                p += 5;  // offset and type index
            }
        } else if (type == 0xA0 || type == 0xA1) {
            dataSegment = at(body);
            dataOffset = type == 0xA1 ? dword(body + 1) : word(body + 1);
            std::size_t data = body + (type == 0xA1 ? 5 : 3);
            if (dataSegment == 1) facts.text += bytes.substr(data, end - data);
        } else if (type == 0x9D && dataSegment == 1) {
            // Each subrecord: locat, fix data 0x54 (frame of the target, segment target), the segment.
            for (std::size_t p = body; p < end; p += 4) {
                std::uint32_t locat = at(p) << 8 | at(p + 1);
                EXPECT_EQ(at(p + 2), 0x54) << "a fixup form the test does not read";
                facts.fixups.push_back({dataOffset + (locat & 0x3FF), (locat & 0x4000) != 0, at(p + 3)});
            }
        } else if (type == 0x95 && at(body + 1) == 1) {
            for (std::size_t p = body + 2; p + 6 <= end; p += 6)
                facts.lines.emplace_back(static_cast<std::int16_t>(word(p)), dword(p + 2));
        }
        if (type == 0x8A || type == 0x8B) break;
        r = body + length;
    }
    return facts;
}

// The unit's line records as (file, line, code offset), through its line stretches.
struct PlacedLine {
    std::string file;
    std::int32_t line;
    std::int32_t offset;
    bool operator==(const PlacedLine& o) const { return file == o.file && line == o.line && offset == o.offset; }
};

std::vector<PlacedLine> PlacedLines(UnitRecord* unit) {
    std::vector<PlacedLine> out;
    const auto* records = static_cast<const LineRecord*>(unit->emitted[kEmitLines].data);
    const auto* stretches = static_cast<const CorrespondenceRecord*>(unit->emitted[kEmitCorrespondence].data);
    std::size_t stretchCount =
        static_cast<std::size_t>(unit->emitted[kEmitCorrespondence].length) / sizeof(CorrespondenceRecord);
    std::int32_t line = 0, offset = 0;
    for (std::size_t i = 0; i < static_cast<std::size_t>(unit->emitted[kEmitLines].length) / sizeof(LineRecord); ++i) {
        line += records[i].line;
        offset += records[i].offset;
        std::int32_t first = 1;
        for (std::size_t k = 0; k < stretchCount; ++k) {
            std::int32_t count = static_cast<std::int32_t>(stretches[k].second);
            if (line >= first && line < first + count) {
                out.push_back({FileNameOfIndex(unit, stretches[k].third),
                               static_cast<std::int32_t>(stretches[k].first) + line - first, offset});
                break;
            }
            first += count;
        }
    }
    return out;
}

class OwnObjectsCompiledTest : public CompileTest {
protected:
    void SetUp() override {
        CompileTest::SetUp();
        saved_ = defOptions;
        InstallCompilerLibraryServices();
        InitCodeGen();
        AddRuntimeUnits();
        dir_ =
            (std::filesystem::temp_directory_path() / ("own_obj_" + std::to_string(::getpid()) + "_" +
                                                       ::testing::UnitTest::GetInstance()->current_test_info()->name()))
                .string();
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        defOptions = saved_;
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
        CompileTest::TearDown();
    }
    // The object module of the unit, written without communals; empty when the compile failed.
    std::string ObjectOf(const char* name, const std::string& source, bool debug) {
        Source(name, source);
        defOptions.objOutput = 0x01;
        if (debug) defOptions.debugInfoFlags |= 0x02;
        strmaxcpy(defOptions.objOutputDir, dir_.c_str(), sizeof defOptions.objOutputDir);
        UnitRecord* unit = Compile(name);
        defOptions = saved_;
        EXPECT_NE(unit, nullptr) << ::testing::PrintToString(Messages());
        return unit ? ReadObjectFile(dir_ + "/" + name + ".obj") : "";
    }
    // Compiles the unit with the object as C:\objs\code.obj; its messages.
    UnitRecord* CompileWith(const char* name, const std::string& source, const std::string& object) {
        ReleaseCompiledUnits();
        Source(name, source);
        host.Add("C:\\objs\\code.obj", object);
        NewDir(2, "C:\\objs");
        host.messages.clear();
        return Compile(name);
    }

    OptionsRecord saved_;
    std::string dir_;
};

const char kUnitU[] =
    "unit U;\n"
    "interface\n"
    "function Five: Integer; stdcall;\n"
    "function Six: Integer; stdcall;\n"
    "implementation\n"
    "var Cell: Integer = 6;\n"
    "function Five: Integer; stdcall;\n"
    "begin\n"
    "  Result := 5;\n"
    "end;\n"
    "function Six: Integer; stdcall;\n"
    "begin\n"
    "  Result := Cell + Five - 5;\n"
    "end;\n"
    "end.\n";

const char kUnitL[] =
    "unit L; interface function Sum: Integer; implementation\n"
    "function Five: Integer; stdcall; external;\n"
    "function Six: Integer; stdcall; external;\n"
    "{$L code.obj}\n"
    "function Sum: Integer; begin Result := Five + Six; end; end.\n";

// The module's publics define the externals with the sizes their offsets give, its code becomes
// the unit's with every fixup at its place (the data and BSS segments' targets their ".." starts),
// and its line numbers stand for lines of the unit's source, registered as a file of its own.
TEST_F(OwnObjectsCompiledTest, AUnitsObjectLoadsBackWithItsPublicsCodeFixupsAndLines) {
    const std::string object = ObjectOf("U", kUnitU, true);
    ASSERT_FALSE(object.empty());
    ObjectModuleFacts facts = ReadFacts(object);
    ASSERT_EQ(facts.publics.count("Five"), 1u) << ::testing::PrintToString(facts.publics);
    ASSERT_EQ(facts.publics.count("Six"), 1u);
    ASSERT_LT(facts.publics["Five"], facts.publics["Six"]);
    ASSERT_EQ(facts.text.size(), facts.textLength);
    ASSERT_FALSE(facts.fixups.empty());
    ASSERT_FALSE(facts.lines.empty());

    UnitRecord* l = CompileWith("L", kUnitL, object);
    ASSERT_NE(l, nullptr) << ::testing::PrintToString(Messages());
    EXPECT_EQ(Messages(), std::vector<std::string>{});
    Symbol* five = Own(l, "Five");
    Symbol* six = Own(l, "Six");
    ASSERT_NE(five, nullptr);
    ASSERT_NE(six, nullptr);
    EXPECT_EQ(five->kind, kSymProc);
    EXPECT_EQ(six->kind, kSymProc);
    // The last one reaches the segment's end: the module's other publics define nothing here.
    EXPECT_EQ(five->type->size, static_cast<std::int64_t>(facts.publics["Six"] - facts.publics["Five"]));
    EXPECT_EQ(six->type->size, static_cast<std::int64_t>(facts.textLength - facts.publics["Six"]));

    // Where the segment starts in the unit's code, and what the unit's fixups say inside it.
    std::int32_t start = -1, offset = 0;
    std::map<std::int32_t, std::pair<std::uint8_t, Symbol*>> inside;
    const auto* fixups = static_cast<const FixupRecord*>(l->emitted[kEmitFixups].data);
    for (std::size_t i = 0; i < static_cast<std::size_t>(l->emitted[kEmitFixups].length) / sizeof(FixupRecord); ++i) {
        offset += static_cast<std::int32_t>(FixupDelta(fixups[i].deltaAndKind));
        std::uint8_t kind = FixupKindOf(fixups[i].deltaAndKind);
        if (kind == fixBlockStart && fixups[i].target == five) start = offset;
        if (start >= 0 && offset >= start && offset < start + static_cast<std::int32_t>(facts.textLength) &&
            kind != fixBlockStart)
            inside[offset - start] = {kind, fixups[i].target};
    }
    ASSERT_GE(start, 0);
    ASSERT_LE(start + facts.textLength, static_cast<std::uint32_t>(l->emitted[kEmitCode].length));
    EXPECT_EQ(std::string(static_cast<const char*>(l->emitted[kEmitCode].data) + start, facts.textLength), facts.text);
    ASSERT_EQ(inside.size(), facts.fixups.size());
    for (const ObjectModuleFacts::Fixup& f : facts.fixups) {
        SCOPED_TRACE(f.offset);
        ASSERT_EQ(inside.count(static_cast<std::int32_t>(f.offset)), 1u);
        auto [kind, target] = inside[static_cast<std::int32_t>(f.offset)];
        EXPECT_EQ(kind, f.absolute ? fixAbs32 : fixRel32);
        ASSERT_NE(target, nullptr);
        EXPECT_STREQ(target->name, "..");
        EXPECT_EQ(target->kind, f.targetSegment == 2 ? kSymTypedConst : kSymVar);  // _DATA or _BSS
    }

    // The module's file, at time 0, and its lines at their offsets.
    bool registered = false;
    for (DepFile* d = l->depFiles; d; d = d->next)
        if (d->kind == 3 && std::string(d->name) == "U.pas" && d->timeStamp == 0) registered = true;
    EXPECT_TRUE(registered);
    std::vector<PlacedLine> expected, placed;
    // A line 0 (the writer's mark of a routine's end) places nothing.
    for (const auto& [line, at] : facts.lines)
        if (line != 0) expected.push_back({"U.pas", line, start + static_cast<std::int32_t>(at)});
    for (const PlacedLine& p : PlacedLines(l))
        if (p.offset >= start && p.offset < start + static_cast<std::int32_t>(facts.textLength)) placed.push_back(p);
    EXPECT_EQ(placed.size(), expected.size());
    for (std::size_t i = 0; i < placed.size() && i < expected.size(); ++i) {
        EXPECT_EQ(placed[i].file, expected[i].file) << i;
        EXPECT_EQ(placed[i].line, expected[i].line) << i;
        EXPECT_EQ(placed[i].offset, expected[i].offset) << i;
    }
    // Without debug information the module has no line numbers, and no file is registered for it.
    const std::string plain = ObjectOf("U", kUnitU, false);
    ASSERT_FALSE(plain.empty());
    EXPECT_TRUE(ReadFacts(plain).lines.empty());
    l = CompileWith("L", kUnitL, plain);
    ASSERT_NE(l, nullptr) << ::testing::PrintToString(Messages());
    for (DepFile* d = l->depFiles; d; d = d->next) EXPECT_NE(d->kind, 3) << d->name;
}

}  // namespace
