// Managed addresses to source lines and back, over one function with a prolog and an epilog.
#include <gtest/gtest.h>

#include <vector>

#include "ManagedCodeFixtures.h"
#include "PCntrlCodes.h"
#include "WMCCodePos.h"
#include "WMCSrcLines.h"

namespace {

// Offsets with the top bit set are IL offsets and the others native ones, and the range found
// comes back in the kind that was asked for.
TEST_F(ManagedCodeTest, AddressesToLines) {
    struct Case {
        uint32_t off;
        bool found;
        uint32_t line;
        uint32_t start;
        uint32_t length;
    };
    // An IL range runs to the next record, so IL 4 has length 9 - 4 = 5, and the last record
    // counts as 1. A native range comes from the map: 13 lies in 12 to 20, length 8.
    const Case cases[] = {
        {0x80000004, true, 11, 0x80000004, 5},
        {0x80000006, true, 11, 0x80000004, 5},
        {0x80000014, true, 13, 0x80000009, 1},  // beyond the last record
        {0x80000000, true, 10, 0x80000000, 4},
        {2, true, 10, 5, 7},    // prolog: IL 0
        {13, true, 11, 12, 8},  // inside IL 4's range
        {33, true, 13, 20, 1},  // epilog: the largest IL offset
        {36, false, 0, 0, 0},   // past the code
    };
    scriptStandardMap();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.off);
        DbkProcAddr_t start{};
        uint32_t length = 0;
        // 7 is none of the expected values, so a field the lookup fails to set shows up.
        CodePos cp{7, 7, 7};
        ASSERT_EQ(wmcFindSourceLine(cs, managedAt(c.off), &start, &length, &cp), c.found);
        if (!c.found) continue;
        EXPECT_EQ(cp.line_no, c.line);
        EXPECT_EQ(cp.file_index, 1u);
        EXPECT_EQ(cp.symtab_no, 0x80000001u);
        EXPECT_EQ(start.form, uint32_t(DAF_WMCIL));
        EXPECT_EQ(start.u.wmcil.modId, 1u);
        EXPECT_EQ(start.u.wmcil.funcTok, managedCodeTok);
        EXPECT_EQ(start.u.wmcil.off, c.start);
        EXPECT_EQ(length, c.length);
    }
    // The details were fetched once for all native lookups.
    size_t infoRequests = 0;
    for (const auto& cmd : p->client.commands)
        if (!cmd.empty() && cmd[0] == PCS_FUNC_INFO) ++infoRequests;
    EXPECT_EQ(infoRequests, 1u);

    CodePos cp{};
    EXPECT_FALSE(wmcFindSourceLine(cs, managedAt(0x80000004), nullptr, nullptr, nullptr));
    DbkProcAddr_t other = managedAt(0x80000004);
    other.u.wmcil.funcTok = 0x06000009;
    EXPECT_FALSE(wmcFindSourceLine(cs, other, nullptr, nullptr, &cp));
}

TEST_F(ManagedCodeTest, BeforeTheFirstRecordAndWithoutNativeCode) {
    // The first number of each three is the line and the third its IL offset, so no record covers
    // IL 0 and 1.
    addFunction(0x06000002, {20, 1, 2, 21, 1, 6});
    DbkProcAddr_t a = managedAt(0x80000000);
    a.u.wmcil.funcTok = 0x06000002;
    DbkProcAddr_t start{};
    uint32_t length = 9;
    CodePos cp{};
    ASSERT_TRUE(wmcFindSourceLine(cs, a, &start, &length, &cp));
    EXPECT_EQ(cp.line_no, 20u);
    EXPECT_EQ(start.u.wmcil.off, 0x80000002u);
    EXPECT_EQ(length, 0u);

    // A native address of a function the server gives no code for.
    scriptInfo({}, 0);
    a.u.wmcil.off = 4;
    EXPECT_FALSE(wmcFindSourceLine(cs, a, &start, &length, &cp));
    EXPECT_EQ(cp.symtab_no, 0x80000001u);
}

TEST_F(ManagedCodeTest, LinesToAddresses) {
    WMCFunction* second = addFunction(0x06000003, {11, 1, 7});
    WMCSourceFile* file = module->sourceFile(1);
    ASSERT_EQ(file->funcs.size(), 2u);
    DbkProcAddr_t addrs[2] = {};
    EXPECT_EQ(findLineCodes(cs, CodePos{1, 11, 1}, addrs, 2, false), 1);
    EXPECT_EQ(addrs[0].u.wmcil.off, 0x80000004u);
    EXPECT_EQ(addrs[0].u.wmcil.funcTok, managedCodeTok);  // the first function with the line only
    EXPECT_EQ(addrs[1].form, 0u);

    scriptStandardMap();
    // The link unit is accepted with or without its top bit. The last argument asks for native
    // offsets, here the start of the range for IL 4.
    EXPECT_EQ(findLineCodes(cs, CodePos{1, 11, 0x80000001}, addrs, 1, true), 1);
    EXPECT_EQ(addrs[0].u.wmcil.off, 12u);
    EXPECT_EQ(findLineCodes(cs, CodePos{1, 12, 1}, addrs, 1, false), 0);

    // Without native code for the function the search ends.
    file->funcs = {second->symInfo, func->symInfo};
    scriptInfo({}, 0);
    EXPECT_EQ(findLineCodes(cs, CodePos{1, 11, 1}, addrs, 1, true), 0);

    const CodePos refused[] = {{0, 11, 1}, {2, 11, 1}, {1, 11, 5}};
    for (const CodePos& cp : refused) EXPECT_EQ(findLineCodes(cs, cp, addrs, 1, false), 0);
    EXPECT_EQ(findLineCodes(cs, CodePos{1, 11, 1}, addrs, 0, false), 0);

    EXPECT_EQ(getSrcLines(cs, CodePos{0, 11, 1}), nullptr);
    EXPECT_EQ(getSrcLines(cs, CodePos{2, 11, 1}), nullptr);
    EXPECT_EQ(getSrcLines(cs, CodePos{1, 11, 4}), nullptr);
    WMCSrcLines* lines = getSrcLines(cs, CodePos{1, 11, 1});
    ASSERT_NE(lines, nullptr);
    EXPECT_EQ(lines->srcFile, file);
    EXPECT_EQ(lines->cursor, 11u);
    lines->DbkRelease();
}

TEST_F(ManagedCodeTest, MapLookups) {
    // Each entry is an IL offset, a native start and an exclusive native end; 14 to 16 lies nested
    // in 12 to 20.
    scriptInfo({{-2, 0, 5}, {0, 5, 30}, {4, 12, 20}, {4, 14, 16}, {9, 20, 31}});
    func->loadAuxInfo();
    const WMCFuncAuxInfo* aux = func->auxInfo;
    struct Case {
        uint32_t nat;
        int32_t start;  // of the innermost range, -1 none
    };
    // 15 is in both ranges of IL 4 and gets the inner one; 16 is past the inner end and falls back
    // to 12; 31 is the end of the last range and gets none.
    for (Case c : {Case{3, 0}, Case{13, 12}, Case{15, 14}, Case{16, 12}, Case{25, 20}, Case{31, -1}}) {
        const WMCNamedWords* item = natToILMapItem(aux, c.nat);
        EXPECT_EQ(item ? int32_t(item->w[1]) : -1, c.start) << c.nat;
    }
    const WMCNamedWords* four = findILMapItem(aux, 4);
    ASSERT_NE(four, nullptr);
    EXPECT_EQ(four->w[1], 12u);
    EXPECT_EQ(findILMapItem(aux, 5), nullptr);
    EXPECT_EQ(findILMapItem(nullptr, 4), nullptr);

    // Below, inside and past the range give -1, 0 and 1; the end, 20, already counts as past.
    EXPECT_EQ(matchNatOffset(11, four), -1);
    EXPECT_EQ(matchNatOffset(12, four), 0);
    EXPECT_EQ(matchNatOffset(19, four), 0);
    EXPECT_EQ(matchNatOffset(20, four), 1);

    // 9 is the IL offset of a line record, while 5 falls inside the one that starts at 4.
    EXPECT_TRUE(offStartsILrange(func->symInfo, 9));
    EXPECT_FALSE(offStartsILrange(func->symInfo, 5));
}

}  // namespace
