// The local metadata reader over the stand-in runtime's dispenser and symbol binder, handed to it
// directly: the tables through the table interface, source files listed once each, method lines
// without their hidden points, the binder asked with or without the symbol path, modules without
// symbols, and every interface given back.
#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <string>

#include "LMDRdr.h"
#include "MetadataTables.h"
#include "StandInDispenser.h"
#include "StandInObjects.h"
#include "StringPool.h"
#include "WMCPCntrlReply.h"

namespace {

const std::string rdrProgramDir = CLR_FAKE_PROGRAM_DIR;

std::wstring rdrWide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

class LMDRdrTest : public ::testing::Test {
protected:
    void SetUp() override {
        calc = rdrProgramDir + "/Calc.exe";
        StandInImport meta(calc);
        addTok = meta.findToken(0x06, "Add");
        mainTok = meta.findToken(0x06, "Main");
        ASSERT_NE(addTok, 0u);
        ASSERT_NE(mainTok, 0u);
        for (const wchar_t* url :
             {L"D:\\build\\Calc\\Calc.cs", L"D:\\build\\Calc\\CalcMembers.cs", L"D:\\build\\Calc\\Calc.cs"})
            reader.docs.push_back(std::make_unique<FakeDocument>(url));
        auto add = std::make_unique<FakeSymMethod>();
        // A hidden point first, one between, then the statements.
        add->points = {{0, 0xFEEFEE, 0, reader.docs[0].get()},
                       {2, 24, 13, reader.docs[0].get()},
                       {5, 0xFEEFED, 0, reader.docs[0].get()},
                       {8, 25, 13, reader.docs[0].get()}};
        reader.methods[addTok] = std::move(add);
        auto main = std::make_unique<FakeSymMethod>();
        main->points = {{0, 29, 13, reader.docs[1].get()}, {6, 30, 9, reader.docs[1].get()}};
        reader.methods[mainTok] = std::move(main);
        binder.readers[rdrWide(calc)] = &reader;
    }
    std::unique_ptr<WMCModuleReply> read(LMDRdr& rdr, const std::string& path, const char* symPath) {
        return std::unique_ptr<WMCModuleReply>(rdr.localModInfo(path.c_str(), symPath, pool));
    }
    const WMCMethodRec* method(const WMCModuleReply& reply, uint32_t tok) {
        for (const WMCMethodRec& m : reply.methods)
            if (m.w[0] == tok) return &m;
        return nullptr;
    }
    std::string calc;
    uint32_t addTok = 0, mainTok = 0;
    FakeLog log;
    FakeReader reader{log};
    FakeBinder binder{log, true};
    StandInDispenser dispenser;
    StringPool pool;
};

TEST_F(LMDRdrTest, TablesSourcesAndLinesComeThroughTheRuntimesInterfaces) {
    {
        LMDRdr rdr(&dispenser, &binder, true);
        auto reply = read(rdr, calc, "C:\\syms");
        ASSERT_TRUE(reply);
        MetadataTables md(calc);
        ASSERT_EQ(reply->classes.size(), md.rowCount(2));
        ASSERT_EQ(reply->methods.size(), md.rowCount(6));
        for (uint32_t m = 1; m <= md.rowCount(6); ++m) {
            EXPECT_EQ(reply->methods[m - 1].w[0], 0x06000000u | m);
            EXPECT_EQ(reply->third[m - 1], md.string(md.cell(6, m, 3)));
        }
        EXPECT_EQ(reply->words[2], 0u);
        EXPECT_TRUE(reply->symsPresent);
        EXPECT_EQ(log.calls, (std::vector<std::string>{"GetReaderForFile2 12", "Initialize"}));
        EXPECT_EQ(binder.lastSearchPath, L"C:\\syms");
        // The repeated document is listed once.
        ASSERT_EQ(reply->sources.size(), 2u);
        EXPECT_STREQ(reply->sources[0], "D:\\build\\Calc\\Calc.cs");
        EXPECT_STREQ(reply->sources[1], "D:\\build\\Calc\\CalcMembers.cs");
        const WMCMethodRec* add = method(*reply, addTok);
        const WMCMethodRec* main = method(*reply, mainTok);
        ASSERT_TRUE(add && main);
        EXPECT_EQ(add->w[2], 0u);
        EXPECT_EQ(add->entries, (std::vector<uint32_t>{24, 13, 2, 25, 13, 8}));
        EXPECT_EQ(main->w[2], 1u);
        EXPECT_EQ(main->entries, (std::vector<uint32_t>{29, 13, 0, 30, 9, 6}));
        // A method without sequence points has no file and no lines.
        const WMCMethodRec* other = method(*reply, 0x06000001);
        ASSERT_TRUE(other);
        EXPECT_EQ(int32_t(other->w[2]), -1);
        EXPECT_TRUE(other->entries.empty());
        // The scope, its tables and the reader are given back after the read.
        ASSERT_EQ(dispenser.scopes.size(), 1u);
        EXPECT_EQ(dispenser.scopes[0]->import.refs, 1);
        EXPECT_EQ(dispenser.scopes[0]->tables.refs, 1);
        EXPECT_EQ(reader.refs, 1);
        for (const auto& d : reader.docs) EXPECT_EQ(d->refs, 1);
        // Reading it again keeps its one mapping.
        ASSERT_TRUE(read(rdr, calc, ""));
        EXPECT_EQ(rdr.mappingCount(), 1u);
        EXPECT_GT(dispenser.refs, 1);
    }
    EXPECT_EQ(dispenser.refs, 1);
    EXPECT_EQ(binder.refs, 1);
}

TEST_F(LMDRdrTest, TheBinderIsAskedWithTheSymbolPathOnlyWhenGivenOneAndNewerBinder) {
    struct Case {
        bool v2;
        const char* symPath;
        const char* call;
        const wchar_t* searchPath;
    };
    const Case cases[] = {{true, "C:\\syms", "GetReaderForFile2 12", L"C:\\syms"},
                          {true, "", "GetReaderForFile", L""},
                          {false, "C:\\syms", "GetReaderForFile", L""}};
    for (const Case& c : cases) {
        log.calls.clear();
        LMDRdr rdr(&dispenser, &binder, c.v2);
        auto reply = read(rdr, calc, c.symPath);
        ASSERT_TRUE(reply) << c.call;
        EXPECT_TRUE(reply->symsPresent) << c.call;
        ASSERT_FALSE(log.calls.empty());
        EXPECT_EQ(log.calls[0], c.call);
        EXPECT_EQ(binder.lastSearchPath, c.searchPath) << c.call;
    }
}

TEST_F(LMDRdrTest, WithoutSymbolsOrInterfacesTheModuleHasNoSourcesOrNoDescription) {
    // No symbol file for Lib.dll: described, without symbols or sources.
    {
        LMDRdr rdr(&dispenser, &binder, true);
        auto reply = read(rdr, rdrProgramDir + "/Lib.dll", "C:\\syms");
        ASSERT_TRUE(reply);
        EXPECT_FALSE(reply->symsPresent);
        EXPECT_TRUE(reply->sources.empty());
        for (const WMCMethodRec& m : reply->methods) EXPECT_TRUE(m.entries.empty());
    }
    // A reader that cannot be initialised gives no symbols either.
    {
        log.failing.insert("Initialize");
        LMDRdr rdr(&dispenser, &binder, true);
        auto reply = read(rdr, calc, "");
        ASSERT_TRUE(reply);
        EXPECT_FALSE(reply->symsPresent);
        EXPECT_EQ(reader.refs, 1);
        log.failing.clear();
    }
    // No binder: classes without symbols; no dispenser: nothing.
    {
        LMDRdr rdr(&dispenser, nullptr, false);
        auto reply = read(rdr, calc, "");
        ASSERT_TRUE(reply);
        EXPECT_FALSE(reply->symsPresent);
    }
    {
        LMDRdr rdr(nullptr, &binder, true);
        EXPECT_FALSE(read(rdr, calc, ""));
        // A file that is no image.
        LMDRdr withDispenser(&dispenser, &binder, true);
        EXPECT_FALSE(read(withDispenser, rdrProgramDir + "/Calc.cs", ""));
    }
}

}  // namespace
