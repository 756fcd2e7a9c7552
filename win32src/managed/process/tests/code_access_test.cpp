// Reading a managed function's code, converting its addresses and finding its start.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ManagedCodeFixtures.h"
#include "WMCCodeAccess.h"
#include "WMCRefusedOps.h"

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

// The process's methods run in the session's API frame over the same operations.
TEST_F(ManagedCodeTest, ProcessMethodsHoldTheSessionLock) {
    scriptStandardMap();
    setMark();
    uint8_t buf[10];
    std::memset(buf, 0x55, sizeof buf);
    int32_t got = -1;
    DbkProcAddr_t at = managedAt(30);
    EXPECT_EQ(managedGetMemApi(s, cs, &at, 10, buf, &got), S_OK);
    EXPECT_EQ(got, 6);
    EXPECT_EQ(buf[5], 0xA0 + 35);
    EXPECT_EQ(buf[6], 0x55);
    at = managedAt(13);
    DbkProcAddr_t dst{};
    EXPECT_EQ(managedConvertAddrApi(s, cs, &at, &dst), S_OK);
    EXPECT_EQ(dst.u.wmcil.off, 0x80000004u);
    EXPECT_EQ(managedEnclosingProcedureApi(s, cs, &at, &dst), S_OK);
    EXPECT_EQ(dst.u.wmcil.off, 0x80000000u);
    EXPECT_EQ(managedGetMemApi(s, cs, nullptr, 10, buf, &got), codeAccessRefused);
    EXPECT_EQ(managedConvertAddrApi(s, cs, nullptr, &dst), codeAccessRefused);
    EXPECT_EQ(managedEnclosingProcedureApi(s, cs, nullptr, &dst), codeAccessRefused);
    EXPECT_EQ(dst.u.wmcil.funcTok, 0u);
    std::vector<std::string> lines = linesSinceMark();
    for (const char* name : {"WMCProc::getMem", "WMCProc::convertAddr()", "WMCProc::addrOfEnclosingProcedure"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(anyContains(lines, std::string("[API-> ") + name));
        EXPECT_TRUE(anyContains(lines, std::string("<-API] ") + name));
    }

    // An ended session answers at once and writes nothing.
    s->sessionAbort = true;
    got = -1;
    int32_t put = -1;
    at = managedAt(0);
    dst = managedAt(0x1234);
    EXPECT_EQ(managedGetMemApi(s, cs, &at, 4, buf, &got), HRESULT(0xE000001Au));
    EXPECT_EQ(got, -1);
    EXPECT_EQ(managedSetMemApi(s, &put), HRESULT(0xE000001Au));
    EXPECT_EQ(managedConvertAddrApi(s, cs, &at, &dst), HRESULT(0xE000001Au));
    EXPECT_EQ(managedEnclosingProcedureApi(s, cs, &at, &dst), HRESULT(0xE000001Au));
    EXPECT_EQ(dst.u.wmcil.off, 0x1234u);
    s->sessionAbort = false;
}

// Writes and plain-address accesses are refused: never a success, never the assertion report
// (which would end the session), and each refusal names its operation in the trace.
TEST_F(ManagedCodeTest, MemoryWritesAndPlainAddressesAreRefused) {
    scriptStandardMap();
    setMark();
    int32_t put = -7;
    EXPECT_EQ(managedSetMemApi(s, &put), codeAccessRefused);
    EXPECT_EQ(put, -7);
    EXPECT_EQ(refuseManagedSetMem(nullptr), codeAccessRefused);
    EXPECT_EQ(refuseManagedMemInternal("WMCProc::getMem"), 0);
    EXPECT_EQ(refuseManagedMemInternal("WMCProc::setMem"), 0);
    // The base's four-byte read goes through the internal read and so yields 0.
    EXPECT_EQ(p->getMemAddr(0x1000), 0u);
    uint8_t word[4] = {1, 2, 3, 4};
    EXPECT_EQ(p->setMemInternal(0x1000, word, 4), 0);
    std::vector<std::string> lines = linesSinceMark();
    EXPECT_TRUE(anyContains(lines, "[API-> WMCProc::setMem"));
    EXPECT_TRUE(anyContains(lines, "WMCProc::setMem: a managed process has no writable memory"));
    EXPECT_TRUE(anyContains(lines, "WMCProc::getMem: a managed process has no plain addresses"));
    EXPECT_TRUE(anyContains(lines, "WMCProc::setMem: a managed process has no plain addresses"));
    EXPECT_FALSE(anyContains(lines, "Assertion"));
}

// Restart, link names and ORB event breakpoints: refused in the API frame, never a success, never
// the assertion report; an ended session answers NOT_CONNECTED at once.
TEST_F(ManagedCodeTest, OperationsAManagedProcessLacksAreRefused) {
    for (const char* name : {"WMCProc::reStart", "WMCProc::getLinkName", "WMCProc::setOrbEvBkPt"}) {
        SCOPED_TRACE(name);
        setMark();
        EXPECT_EQ(refuseManagedProcOp(s, name), codeAccessRefused);
        std::vector<std::string> lines = linesSinceMark();
        EXPECT_TRUE(anyContains(lines, std::string("[API-> ") + name));
        EXPECT_TRUE(anyContains(lines, std::string(name) + ": not supported for a managed process"));
        EXPECT_FALSE(anyContains(lines, "Assertion"));
        s->sessionAbort = true;
        EXPECT_EQ(refuseManagedProcOp(s, name), HRESULT(0xE000001Au));
        s->sessionAbort = false;
    }
}

}  // namespace
