// The process's one-instruction disassembly: size, call bit, text and its cutting, failures,
// the API form's lock and assertion, and its log lines.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "AssertCapture.h"
#include "FakeDebuggee.h"
#include "LogCapture.h"
#include "W64DisasmAt.h"

using w64::IDisasm;
using w64::w64DisasmAt;
using w64::w64DisasmAtApi;
using w64test::FakeProcess;

namespace {

constexpr uint64_t kCode = 0x1'4000'1000ull;
// call rax / jmp rax / mov rax,0x1122334455667788 / call [rip+0x10]
const char* const kBytes = "FF D0 FF E0 48 B8 88 77 66 55 44 33 22 11 FF 15 10 00 00 00";

struct Result {
    uint32_t hr;
    int32_t size;
    uint32_t type;
    std::string text;
};

Result run(IDisasm& cursor, uint64_t addr, uint32_t type = 0, int32_t bufSz = 256) {
    char buf[256];
    std::memset(buf, 'x', sizeof buf);
    buf[sizeof buf - 1] = 0;
    Result r{0, -1, type, ""};
    r.hr = w64DisasmAt(cursor, DbkProcAddr64(addr), &r.size, &r.type, buf, bufSz, TRUE);
    r.text = buf;
    return r;
}

}  // namespace

TEST(W64DisasmAt, SizeCallBitAndText) {
    FakeProcess proc;
    proc.place(kCode, kBytes);
    IDisasm cursor(proc);
    struct Case {
        uint64_t addr;
        uint32_t typeBefore;
        int32_t size;
        uint32_t typeAfter;
        const char* text;
    } cases[] = {
        {kCode, 0, 2, 1, "call rax"},
        {kCode, 0x30, 2, 0x31, "call rax"},  // other bits stay
        {kCode + 2, 0, 2, 0, "jmp rax"},
        {kCode + 2, 0x30, 2, 0x30, "jmp rax"},
        {kCode + 4, 0, 10, 0, "mov rax,0x1122334455667788"},
        {kCode + 14, 0, 6, 1, "call qword ptr [rel 0x00000010]"},
    };
    for (const Case& c : cases) {
        Result r = run(cursor, c.addr, c.typeBefore);
        EXPECT_EQ(r.hr, 0u) << c.text;
        EXPECT_EQ(r.size, c.size) << c.text;
        EXPECT_EQ(r.type, c.typeAfter) << c.text;
        EXPECT_EQ(r.text, c.text);
    }
}

TEST(W64DisasmAt, TextIsCutToTheCallersBuffer) {
    FakeProcess proc;
    proc.place(kCode, kBytes);
    IDisasm cursor(proc);
    // size 10: at most nine characters and the terminator
    Result r = run(cursor, kCode + 4, 0, 10);
    EXPECT_EQ(r.text, "mov rax,0");
    EXPECT_EQ(r.size, 10);
    // size 2: one character
    EXPECT_EQ(run(cursor, kCode + 4, 0, 2).text, "m");

    // size 1 and 0: no text is written; the size and the call bit are still answered
    for (int32_t size : {1, 0}) {
        char buf[4] = {'x', 'y', 'z', 0};
        int32_t instrSize = 0;
        uint32_t type = 0;
        EXPECT_EQ(uint32_t(w64DisasmAt(cursor, DbkProcAddr64(kCode), &instrSize, &type, buf, size, FALSE)), 0u);
        EXPECT_STREQ(buf, "xyz");
        EXPECT_EQ(instrSize, 2);
        EXPECT_EQ(type, 1u);
    }
    // no buffer at all
    int32_t instrSize = 0;
    uint32_t type = 0;
    EXPECT_EQ(uint32_t(w64DisasmAt(cursor, DbkProcAddr64(kCode), &instrSize, &type, nullptr, 64, FALSE)), 0u);
    EXPECT_EQ(instrSize, 2);
}

TEST(W64DisasmAt, NothingThereIsAnInvalidRequest) {
    FakeProcess proc;
    proc.place(kCode, kBytes);
    IDisasm cursor(proc);
    const uint32_t invalidRequest = DbkRetVal(DbkErr_INVALID_REQUEST, false);
    for (uint64_t addr : {uint64_t(0), uint64_t(0x5000)}) {
        Result r = run(cursor, addr, 0x31);
        EXPECT_EQ(r.hr, invalidRequest) << addr;
        EXPECT_EQ(r.size, 0);
        EXPECT_EQ(r.type, 0u);  // cleared
        EXPECT_EQ(r.text, "");
        // a one-byte buffer still has room for the empty text
        char one[2] = {'x', 0};
        int32_t size = 5;
        uint32_t type = 0;
        w64DisasmAt(cursor, DbkProcAddr64(addr), &size, &type, one, 1, FALSE);
        EXPECT_STREQ(one, "");
    }
    // The address 0 is not even read.
    proc.reads.clear();
    run(cursor, 0);
    EXPECT_TRUE(proc.reads.empty());
}

TEST(W64DisasmAt, ApiFormTakesTheLockAndReportsANullAddress) {
    FakeProcess proc;
    proc.place(kCode, kBytes);
    IDisasm cursor(proc);
    AssertCapture asserts;
    DbkProcAddr_t addr = DbkProcAddr64(kCode);
    int32_t size = 0;
    uint32_t type = 0;
    char buf[32];
    EXPECT_EQ(w64DisasmAtApi(cursor, &addr, &size, &type, buf, sizeof buf, TRUE), S_OK);
    EXPECT_EQ(size, 2);
    EXPECT_EQ(type, 1u);
    EXPECT_STREQ(buf, "call rax");
    ASSERT_EQ(proc.lockEntries.size(), 1u);
    EXPECT_EQ(proc.lockEntries[0], "W64Proc::disasmAt");
    EXPECT_TRUE(asserts.messages.empty());

    // Reported, then answered as for the address 0.
    size = 9;
    EXPECT_EQ(uint32_t(w64DisasmAtApi(cursor, nullptr, &size, &type, buf, sizeof buf, TRUE)),
              uint32_t(DbkRetVal(DbkErr_INVALID_REQUEST, false)));
    ASSERT_EQ(asserts.conditions().size(), 1u);
    EXPECT_EQ(asserts.conditions()[0], "addr != nullptr");
    EXPECT_EQ(size, 0);
    EXPECT_EQ(proc.lockEntries.size(), 2u);

    proc.refuse = HRESULT(0xE000001Au);
    size = 9;
    EXPECT_EQ(uint32_t(w64DisasmAtApi(cursor, &addr, &size, &type, buf, sizeof buf, TRUE)), 0xE000001Au);
    EXPECT_EQ(size, 9);
}

TEST(W64DisasmAt, LogLines) {
    std::string log = w64test::logOf([] {
        FakeProcess proc;
        proc.place(kCode, kBytes);
        IDisasm cursor(proc);
        run(cursor, kCode, 0, 64);
        run(cursor, kCode + 2, 0, 64);
    });

    char expect[160];
    std::snprintf(expect, sizeof expect, "W64Proc::disasmAt(addr %p, bufSz 64)", (void*)(uintptr_t)kCode);
    EXPECT_NE(log.find(expect), std::string::npos) << log;
    std::snprintf(expect, sizeof expect, "IDisasm::GetDisassemblyAt(a 0x%x, s ", unsigned(kCode));
    EXPECT_NE(log.find(expect), std::string::npos) << log;
    std::snprintf(expect, sizeof expect, "W64Proc::disasmAt(%p)->call rax size 2 ISCALL", (void*)(uintptr_t)kCode);
    EXPECT_NE(log.find(expect), std::string::npos) << log;
    std::snprintf(expect, sizeof expect, "W64Proc::disasmAt(%p)->jmp rax size 2  [CL=", (void*)(uintptr_t)(kCode + 2));
    EXPECT_NE(log.find(expect), std::string::npos) << log;
}
