// Reading a managed function's code, converting its addresses and finding its start.
#include <gtest/gtest.h>

#include <vector>

#include "ManagedCodeFixtures.h"
#include "WMCCodeAccess.h"

namespace {

constexpr HRESULT codeAccessRefused = HRESULT(0xE0000009u);

TEST_F(ManagedCodeTest, ReadsTheFunctionsNativeCode) {
    scriptStandardMap();
    struct Case {
        uint32_t off;
        int32_t count;
        int32_t got;
        uint8_t first;
    };
    const Case cases[] = {
        {30, 10, 6, 0xA0 + 30},  // only what is left of the code
        {0, 4, 4, 0xA0},
        {40, 10, 0, 0},                // past the code: success, nothing read
        {0x80000002, 2, 2, 0xA0 + 2},  // an IL offset reads at its value as a native offset
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.off);
        std::vector<uint8_t> buf(16, 0x55);
        int32_t got = -1;
        EXPECT_EQ(readManagedCode(cs, managedAt(c.off), c.count, buf.data(), &got), S_OK);
        EXPECT_EQ(got, c.got);
        if (c.got) {
            EXPECT_EQ(buf[0], c.first);
        }
        EXPECT_EQ(buf[size_t(c.got)], 0x55);  // nothing beyond what was reported
    }

    uint8_t buf[4] = {};
    int32_t got = -1;
    DbkProcAddr_t unknown = managedAt(0);
    unknown.u.wmcil.funcTok = 0x06000077;
    EXPECT_EQ(readManagedCode(cs, unknown, 4, buf, &got), codeAccessRefused);
    EXPECT_EQ(got, -1);
    EXPECT_EQ(readManagedCode(cs, managedAt(0), 0, buf, &got), codeAccessRefused);
    EXPECT_EQ(readManagedCode(cs, managedAt(0), 4, nullptr, &got), codeAccessRefused);
    EXPECT_EQ(readManagedCode(cs, managedAt(0), 4, buf, nullptr), codeAccessRefused);
}

TEST_F(ManagedCodeTest, ConvertsBetweenILAndNativeOffsets) {
    scriptStandardMap();
    struct Case {
        uint32_t from;
        HRESULT rc;
        uint32_t to;
    };
    const Case cases[] = {
        {13, S_OK, 0x80000004},     {0x80000004, S_OK, 12},
        {0x80000000, S_OK, 5},      {2, S_OK, 0xFFFFFFFE},  // the prolog's marker, as an IL offset
        {36, codeAccessRefused, 0}, {0x80000005, codeAccessRefused, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        DbkProcAddr_t dst = managedAt(0x1234);
        EXPECT_EQ(convertManagedAddr(cs, managedAt(c.from), &dst), c.rc);
        EXPECT_EQ(dst.u.wmcil.off, c.rc == S_OK ? c.to : 0x1234u);
        EXPECT_EQ(dst.u.wmcil.funcTok, managedCodeTok);
    }
    DbkProcAddr_t flat{};
    flat.form = 1;
    flat.u.wmcil = {1, managedCodeTok, 13};
    DbkProcAddr_t dst = managedAt(0x1234);
    EXPECT_EQ(convertManagedAddr(cs, flat, &dst), codeAccessRefused);
    EXPECT_EQ(dst.u.wmcil.off, 0x1234u);
    EXPECT_EQ(convertManagedAddr(cs, managedAt(13), nullptr), codeAccessRefused);
}

TEST_F(ManagedCodeTest, EnclosingProcedureIsILOffsetZero) {
    DbkProcAddr_t out{};
    EXPECT_EQ(managedEnclosingProcedure(cs, managedAt(17), &out), S_OK);
    EXPECT_EQ(out.form, uint32_t(DAF_WMCIL));
    EXPECT_EQ(out.u.wmcil.modId, 1u);
    EXPECT_EQ(out.u.wmcil.funcTok, managedCodeTok);
    EXPECT_EQ(out.u.wmcil.off, 0x80000000u);
    DbkProcAddr_t unknown = managedAt(17);
    unknown.u.wmcil.modId = 9;
    out = managedAt(5);
    EXPECT_EQ(managedEnclosingProcedure(cs, unknown, &out), codeAccessRefused);
    EXPECT_EQ(out.form, uint32_t(DAF_WMCIL));
    EXPECT_EQ(out.u.wmcil.modId, 0u);
    EXPECT_EQ(out.u.wmcil.funcTok, 0u);
    EXPECT_EQ(out.u.wmcil.off, 0u);
}

}  // namespace
