// The local metadata reader's portable core on the fake program's files: classes, tokens,
// namespaces, nesting and method ranges against Debian's monodis (golden files beside the
// program), the PE32+ build read like the PE32 one, damaged copies and random mutations refused
// or described consistently, and one mapping per file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "LMDImageLayout.h"
#include "LMDModuleReader.h"
#include "MetadataTables.h"
#include "StringPool.h"
#include "WMCPCntrlReply.h"

namespace {

const std::string programDir = CLR_FAKE_PROGRAM_DIR;

// A scope over the file's own tables (the stand-in's reader of them), with the source files and
// method lines a test gives.
class TablesScope : public LMDScope {
public:
    bool open(const char* path) override {
        ++opened;
        md = std::make_unique<MetadataTables>(path);
        return md->ok();
    }
    bool describeTables(std::vector<LMDTable>& tables, const char*& strings, uint32_t& stringsSize) override {
        for (uint32_t t = 0; t < 0x2D; ++t) {
            LMDTable d;
            d.rowSize = md->rowBytes(t);
            d.nRows = md->rowCount(t);
            d.nCols = md->columnCount(t);
            for (uint32_t c = 0; c < d.nCols; ++c) {
                LMDColumn col;
                col.offset = md->columnOffset(t, c);
                col.size = md->columnWidth(t, c);
                d.cols.push_back(col);
                d.stride += col.size;
            }
            d.rows = md->firstRow(t);
            tables.push_back(d);
        }
        strings = md->stringHeap(stringsSize);
        return true;
    }
    bool sourceFiles(const char*, const char* symPath, WMCModuleReply& reply, StringPool& pool) override {
        askedSymPath = symPath;
        for (const std::string& s : sources) reply.sources.push_back(pool.addString(s.c_str()));
        return !sources.empty();
    }
    void methodLines(uint32_t token, WMCMethodRec& rec) override {
        auto it = lines.find(token);
        if (it == lines.end()) return;
        rec.w[2] = 0;
        rec.entries = it->second;
    }
    void close() override {
        ++closed;
        md.reset();
    }
    std::unique_ptr<MetadataTables> md;
    std::vector<std::string> sources;
    std::map<uint32_t, std::vector<uint32_t>> lines;
    std::string askedSymPath;
    int opened = 0, closed = 0;
};

std::vector<std::string> goldenLines(const std::string& file) {
    std::ifstream in(programDir + "/golden/" + file);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// The description monodis gives: per type row its full name, flags and first method; the method
// names by row; the nested rows with their enclosing rows.
struct Oracle {
    struct Type {
        std::string fullName;
        uint32_t flags = 0, mlist = 0;
    };
    std::vector<Type> types;
    std::map<uint32_t, std::string> methodNames;
    std::map<uint32_t, uint32_t> enclosing;
    uint32_t nMethods = 0;
};

Oracle readOracle(const std::string& golden) {
    Oracle o;
    for (const std::string& line : goldenLines(golden + ".typedef")) {
        unsigned row = 0, flist = 0, mlist = 0, flags = 0;
        char name[256] = "";
        if (std::sscanf(line.c_str(), "%u: %255s (flist=%u, mlist=%u, flags=0x%x", &row, name, &flist, &mlist,
                        &flags) == 5)
            o.types.push_back({name, flags, mlist});
    }
    for (const std::string& line : goldenLines(golden + ".method")) {
        unsigned row = 0, first = 0, last = 0;
        if (std::sscanf(line.c_str(), "Method Table (%u..%u)", &first, &last) == 2) o.nMethods = last;
        if (std::sscanf(line.c_str(), "%u: ", &row) != 1) continue;
        size_t paren = line.find(" (");
        size_t start = line.rfind(' ', paren - 1);
        std::string name = line.substr(start + 1, paren - start - 1);
        if (name.size() > 1 && name.front() == '\'') name = name.substr(1, name.size() - 2);
        o.methodNames[row] = name;
    }
    for (const std::string& line : goldenLines(golden + ".nested")) {
        unsigned row = 0, inner = 0, outer = 0;
        if (std::sscanf(line.c_str(), "%u: %u %u:", &row, &inner, &outer) == 3) o.enclosing[inner] = outer;
    }
    return o;
}

std::vector<uint8_t> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class LMDReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("lmd_reader_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
    }
    void TearDown() override {
        // Mapped files cannot be removed on Windows: the reader lets go of them first.
        reader.reset();
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    std::string writeFile(const std::string& name, const std::vector<uint8_t>& bytes) {
        std::string path = (dir / name).string();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }
    std::unique_ptr<WMCModuleReply> describe(const std::string& path, const char* symPath = "") {
        return std::unique_ptr<WMCModuleReply>(reader->describe(&scope, path.c_str(), symPath, pool));
    }
    std::filesystem::path dir;
    TablesScope scope;
    StringPool pool;
    std::unique_ptr<LMDModuleReader> reader = std::make_unique<LMDModuleReader>();
};

// Every class of the reply as the oracle has it: token from its row, name and namespace, flags,
// nesting, and its methods' tokens and names from its MethodList range.
void expectOracle(const WMCModuleReply& reply, const Oracle& o, const std::string& what) {
    ASSERT_EQ(reply.classes.size(), o.types.size()) << what;
    EXPECT_EQ(reply.methods.size(), o.nMethods) << what;
    EXPECT_EQ(reply.words[2], 0u) << what << ": language";
    for (size_t i = 0; i < o.types.size(); ++i) {
        const WMCClassRec& c = reply.classes[i];
        const Oracle::Type& t = o.types[i];
        uint32_t row = uint32_t(i + 1);
        SCOPED_TRACE(what + " row " + std::to_string(row) + " " + t.fullName);
        EXPECT_EQ(c.token, 0x02000000u | row);
        EXPECT_EQ(c.w[4], t.flags);
        auto outer = o.enclosing.find(row);
        if (outer != o.enclosing.end()) {
            EXPECT_EQ(c.w[0], 0u);
            EXPECT_EQ(c.w[1], 0x02000000u | outer->second);
            EXPECT_EQ(t.fullName.substr(t.fullName.rfind('/') + 1), c.name);
        } else {
            EXPECT_EQ(c.w[1], 0u);
            ASSERT_GE(c.w[0], 1u);
            ASSERT_LE(c.w[0], reply.namespaces.size());
            std::string ns = reply.namespaces[c.w[0] - 1];
            std::string full = ns.empty() ? c.name : ns + "." + c.name;
            EXPECT_EQ(t.fullName == "(null)" ? std::string("<Module>") : t.fullName, full);
        }
        uint32_t end = row < o.types.size() ? o.types[row].mlist : o.nMethods + 1;
        uint32_t count = o.types[i].mlist < end ? end - o.types[i].mlist : 0;
        ASSERT_EQ(c.w[3], count);
        for (uint32_t k = 0; k < count; ++k) {
            const WMCMethodRec& m = reply.methods[c.w[2] + k];
            uint32_t methodRow = o.types[i].mlist + k;
            EXPECT_EQ(m.w[0], 0x06000000u | methodRow);
            ASSERT_GE(m.w[1], 1u);
            ASSERT_LE(m.w[1], reply.third.size());
            EXPECT_EQ(std::string(reply.third[m.w[1] - 1]), o.methodNames.at(methodRow));
        }
    }
    // Each namespace once.
    for (size_t a = 0; a < reply.namespaces.size(); ++a)
        for (size_t b = a + 1; b < reply.namespaces.size(); ++b) EXPECT_STRNE(reply.namespaces[a], reply.namespaces[b]);
}

TEST_F(LMDReaderTest, TheFakeProgramsModulesEqualTheOracle) {
    const std::pair<const char*, const char*> files[] = {{"Calc.exe", "Calc.exe"},
                                                         {"Lib.dll", "Lib.dll"},
                                                         {"mscorlib.dll", "mscorlib.dll"},
                                                         {"x64/Calc.exe", "x64_Calc.exe"}};
    for (const auto& [file, golden] : files) {
        auto reply = describe(programDir + "/" + file);
        ASSERT_TRUE(reply) << file;
        EXPECT_EQ(std::string(reply->name), programDir + "/" + file);
        EXPECT_FALSE(reply->symsPresent);
        expectOracle(*reply, readOracle(golden), file);
    }
    EXPECT_EQ(scope.opened, 4);
    EXPECT_EQ(scope.closed, 4);
}

TEST_F(LMDReaderTest, ThePe32PlusBuildReadsLikeThePe32One) {
    LMDImageLayout narrow, wide;
    std::vector<uint8_t> a = fileBytes(programDir + "/Calc.exe"), b = fileBytes(programDir + "/x64/Calc.exe");
    ASSERT_TRUE(lmdReadImageLayout(a.data(), a.size(), narrow));
    ASSERT_TRUE(lmdReadImageLayout(b.data(), b.size(), wide));
    EXPECT_EQ(narrow.mdVersion, wide.mdVersion);
    EXPECT_EQ(narrow.stringsSize, wide.stringsSize);
    auto r32 = describe(programDir + "/Calc.exe");
    auto r64 = describe(programDir + "/x64/Calc.exe");
    ASSERT_TRUE(r32 && r64);
    ASSERT_EQ(r32->classes.size(), r64->classes.size());
    for (size_t i = 0; i < r32->classes.size(); ++i) {
        EXPECT_STREQ(r32->classes[i].name, r64->classes[i].name);
        for (int w = 0; w < 5; ++w) EXPECT_EQ(r32->classes[i].w[w], r64->classes[i].w[w]) << i;
    }
    ASSERT_EQ(r32->third.size(), r64->third.size());
    for (size_t i = 0; i < r32->third.size(); ++i) EXPECT_STREQ(r32->third[i], r64->third[i]);
}

TEST_F(LMDReaderTest, SourcesAndLinesComeFromTheScopeAndTheSymbolPathIsHandedOn) {
    MetadataTables md(programDir + "/Calc.exe");
    scope.sources = {"D:\\build\\Calc\\Calc.cs"};
    scope.lines[0x06000006] = {24, 13, 0, 25, 13, 8};
    auto reply = describe(programDir + "/Calc.exe", "C:\\syms");
    ASSERT_TRUE(reply);
    EXPECT_TRUE(reply->symsPresent);
    EXPECT_EQ(scope.askedSymPath, "C:\\syms");
    ASSERT_EQ(reply->sources.size(), 1u);
    EXPECT_STREQ(reply->sources[0], "D:\\build\\Calc\\Calc.cs");
    for (const WMCMethodRec& m : reply->methods) {
        if (m.w[0] == 0x06000006) {
            EXPECT_EQ(m.w[2], 0u);
            EXPECT_EQ(m.entries, (std::vector<uint32_t>{24, 13, 0, 25, 13, 8}));
        } else {
            EXPECT_EQ(int32_t(m.w[2]), -1);
            EXPECT_TRUE(m.entries.empty());
        }
    }
}

TEST_F(LMDReaderTest, OneMappingPerFileKeptAndReused) {
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(describe(programDir + "/Calc.exe"));
    EXPECT_EQ(reader->mappingCount(), 1u);
    ASSERT_TRUE(describe(programDir + "/Lib.dll"));
    EXPECT_EQ(reader->mappingCount(), 2u);
    // A missing file and a missing dispenser give nothing and keep no mapping.
    EXPECT_FALSE(describe((dir / "none.dll").string()));
    EXPECT_EQ(reader->mappingCount(), 2u);
    int opened = scope.opened;
    EXPECT_FALSE(reader->describe(nullptr, (programDir + "/Lib.dll").c_str(), "", pool));
    EXPECT_EQ(scope.opened, opened);
}

// Byte positions of Calc.exe's structures, found as the reader finds them.
struct CalcPlaces {
    explicit CalcPlaces(const std::vector<uint8_t>& b) : bytes(b), md(programDir + "/Calc.exe") {
        LMDImageLayout layout;
        lmdReadImageLayout(b.data(), b.size(), layout);
        stringsAt = layout.stringsOffset;
        stringsSize = layout.stringsSize;
    }
    size_t rowAt(uint32_t table, uint32_t row) const {
        return size_t(md.firstRow(table) - md.firstRow(0)) + firstTableAt() + size_t(md.rowBytes(table)) * (row - 1);
    }
    size_t firstTableAt() const {
        // The Module table's first row: its bytes in the file, found by content.
        const uint8_t* first = md.firstRow(0);
        auto it = std::search(bytes.begin(), bytes.end(), first, first + md.rowBytes(0));
        return size_t(it - bytes.begin());
    }
    void put(std::vector<uint8_t>& b, size_t at, uint32_t value, uint32_t width) const {
        for (uint32_t i = 0; i < width; ++i) b[at + i] = uint8_t(value >> (8 * i));
    }
    const std::vector<uint8_t>& bytes;
    MetadataTables md;
    uint32_t stringsAt = 0, stringsSize = 0;
};

TEST_F(LMDReaderTest, DamagedCopiesOfCalcGiveNoDescription) {
    std::vector<uint8_t> good = fileBytes(programDir + "/Calc.exe");
    CalcPlaces places(good);
    ASSERT_NE(places.stringsAt, 0u);
    uint32_t nTypes = places.md.rowCount(2), nMethods = places.md.rowCount(6);
    uint32_t peAt = uint32_t(good[0x3C]) | uint32_t(good[0x3D]) << 8;
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
    };
    const Case cases[] = {
        {"bad e_lfanew", [&](auto& b) { places.put(b, 0x3C, uint32_t(b.size() - 8), 4); }},
        {"e_lfanew far past the end", [&](auto& b) { places.put(b, 0x3C, 0xFFFFFFF0u, 4); }},
        {"no COM descriptor", [&](auto& b) { places.put(b, peAt + 24 + 96 + 14 * 8, 0, 4); }},
        {"section count past the headers", [&](auto& b) { places.put(b, peAt + 6, 0xFFFF, 2); }},
        {"nested class row past the types",
         [&](auto& b) { places.put(b, places.rowAt(41, 1), nTypes + 5, places.md.columnWidth(41, 0)); }},
        {"enclosing class row past the types",
         [&](auto& b) {
             places.put(b, places.rowAt(41, 1) + places.md.columnOffset(41, 1), nTypes + 1,
                        places.md.columnWidth(41, 1));
         }},
        {"type name past the string heap",
         [&](auto& b) {
             places.put(b, places.rowAt(2, 2) + places.md.columnOffset(2, 1), places.stringsSize + 3,
                        places.md.columnWidth(2, 1));
         }},
        {"method name past the string heap",
         [&](auto& b) {
             places.put(b, places.rowAt(6, 1) + places.md.columnOffset(6, 3), places.stringsSize,
                        places.md.columnWidth(6, 3));
         }},
        {"method list past the methods",
         [&](auto& b) {
             places.put(b, places.rowAt(2, 3) + places.md.columnOffset(2, 5), nMethods + 2,
                        places.md.columnWidth(2, 5));
         }},
        {"string heap without its end", [&](auto& b) { std::memset(&b[places.stringsAt], 'x', places.stringsSize); }},
        {"no #Strings stream",
         [&](auto& b) {
             const char name[] = "#Strings";
             auto it = std::search(b.begin(), b.end(), name, name + 8);
             if (it != b.end()) *(it + 1) = 'X';
         }},
        {"truncated", [&](auto& b) { b.resize(b.size() / 2); }},
        {"empty", [&](auto& b) { b.clear(); }},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        c.damage(bytes);
        ASSERT_NE(bytes, good) << c.name;
        std::string path = writeFile(std::string("damaged_") + std::to_string(&c - cases) + ".exe", bytes);
        EXPECT_FALSE(describe(path)) << c.name;
    }
    // The undamaged copy still reads.
    EXPECT_TRUE(describe(writeFile("good.exe", good)));
}

// Whatever a mutation does, the reply is null or holds only indexes inside itself and names
// inside its file.
TEST_F(LMDReaderTest, RandomMutationsOfCalcGiveNoReplyOrAConsistentOne) {
    std::vector<uint8_t> good = fileBytes(programDir + "/Calc.exe");
    std::mt19937 rng(155);
    int described = 0;
    const int rounds = 1500;
    for (int round = 0; round < rounds; ++round) {
        std::vector<uint8_t> bytes = good;
        int flips = 1 + int(rng() % 8);
        for (int i = 0; i < flips; ++i) {
            size_t at = rng() % bytes.size();
            // Mostly the headers and metadata, where damage matters.
            bytes[at] = uint8_t(rng() % 3 == 0 ? 0xFF : rng());
        }
        if (rng() % 10 == 0) bytes.resize(rng() % bytes.size());
        // A file per round: the reader keeps each mapping until it goes.
        LMDModuleReader fresh;
        std::string path = writeFile("mutant.exe", bytes);
        std::unique_ptr<WMCModuleReply> reply(fresh.describe(&scope, path.c_str(), "", pool));
        if (!reply) continue;
        ++described;
        for (const WMCClassRec& c : reply->classes) {
            ASSERT_NE(c.name, nullptr);
            EXPECT_LE(c.w[0], reply->namespaces.size());
            EXPECT_LE(uint64_t(c.w[2]) + c.w[3], reply->methods.size());
            if (c.w[1]) {
                EXPECT_LE(c.w[1] & 0xFFFFFF, reply->classes.size());
            }
        }
        for (const WMCMethodRec& m : reply->methods) {
            ASSERT_GE(m.w[1], 1u);
            ASSERT_LE(m.w[1], reply->third.size());
            EXPECT_NE(reply->third[m.w[1] - 1], nullptr);
        }
    }
    // Most mutants leave the metadata alone.
    EXPECT_GT(described, rounds / 4);
}

}  // namespace
