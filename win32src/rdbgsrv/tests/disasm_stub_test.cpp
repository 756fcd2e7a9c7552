// The served disassembler: every code's fields on the wire against the scripted kernel's cursor,
// texts from buffers of exactly the requested size, the in-out count of getPrevAddr, and the same
// methods through the real proxy.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ServedThreadFixture.h"
#include "WorkerProcess.h"

namespace {

struct DisasmRow {
    const char* what;
    uint32_t code;
    Bytes args, out;
    const char* logLine;  // the kernel's record of the call
};

const DisasmRow disasmRows[] = {
    {"getArgString", 36, u32le(1) + u32le(16), str("arg1"), "disasm getArgString size=16 buf=zeroed"},
    {"getArgValue", 37, u32le(2), u32le(3) + u32le(0x1234), "disasm getArgValue arg=2"},
    {"getArguments cut to its buffer", 38, u32le(4), str("eax"), "disasm getArguments size=4 buf=zeroed"},
    {"getCpuTy", 39, {}, u32le(1), "disasm getCpuTy"},
    {"getDisassemblyAt", 40, addrBytes(0x401000) + u32le(8), str("nop"), "disasm getDisassemblyAt size=8 buf=zeroed"},
    {"getIL", 41, u32le(32), str("ldarg.0"), "disasm getIL size=32 buf=zeroed"},
    {"getILOffset", 42, {}, u32le(7) + u32le(8), "disasm getILOffset"},
    {"getLength", 43, {}, u32le(3), "disasm getLength"},
    {"getMemoryOperand", 44, {}, addrBytes(0x800) + u32le(4) + u32le(1), "disasm getMemoryOperand"},
    {"getMnemonic", 45, u32le(8), str("mov"), "disasm getMnemonic size=8 buf=zeroed"},
    {"getMnemonic size 0", 45, u32le(0), Bytes{1, 0, 0, 0, 0}, "disasm getMnemonic size=0 buf=null"},
    {"getNextAddr", 46, {}, addrBytes(0x702), "disasm getNextAddr"},
    {"getNumArgs", 47, {}, u32le(2), "disasm getNumArgs"},
    {"getPrefix", 48, u32le(8), str("lock"), "disasm getPrefix size=8 buf=zeroed"},
    {"getPrevAddr sends back the kernel's count", 49, u32le(5), u32le(4) + addrBytes(0x6F0), "disasm getPrevAddr n=5"},
    {"getXferAddr", 50, {}, addrBytes(0x700), "disasm getXferAddr"},
    {"isCallLike", 51, {}, u32le(4), "disasm isCallLike"},
    {"isConditionTrue", 52, {}, u32le(5), "disasm isConditionTrue"},
    {"isConditional", 53, {}, u32le(1), "disasm isConditional"},
    {"isValid", 54, {}, u32le(1), "disasm isValid"},
    {"toAddress", 55, addrBytes(0x1000), addrBytes(0x1001), "disasm toAddress at=0x1000"},
    {"toNext", 56, {}, addrBytes(0x702), "disasm toNext"},
    {"toPrev", 57, {}, addrBytes(0x6FE), "disasm toPrev"},
    {"toTarget", 58, {}, addrBytes(0x900), "disasm toTarget"},
};

// A worker with process 1 (stub 2), its thread 10 (stub 3) and the thread's disassembler (stub 4).
struct DisasmWire {
    explicit DisasmWire(const std::vector<std::string>& script = {}) : w(script), c(w.port(), 7) {
        c.eventHandshake();
        c.request(1, 190, u32le(9) + u32le(0) + u32le(1) + u32le(0) + str("") + u32le(1));
        c.expectReply(0, u32le(1) + u32le(2));
        c.request(2, 152, u32le(10));
        c.expectReply(0, u32le(3));
        c.request(3, 256);
        c.expectReply(0, u32le(4));
    }
    WorkerProcess w;
    RawClient c;
};

TEST(DisasmStubWire, EveryCodeCarriesItsFieldsInOrder) {
    DisasmWire d;
    for (const auto& r : disasmRows) {
        SCOPED_TRACE(r.what);
        d.c.request(4, r.code, r.args);
        d.c.expectReply(0, r.out);
        EXPECT_TRUE(d.w.logHas(r.logLine)) << r.logLine;
    }
}

TEST(DisasmStubWire, AFailedCallStillSendsWhatTheKernelLeft) {
    DisasmWire d({"disasm.result=0xE0000007"});
    d.c.request(4, 56);
    d.c.expectReply(0xE0000007u, addrBytes(0x702));
    d.c.request(4, 45, u32le(8));
    d.c.expectReply(0xE0000007u, str("mov"));
}

TEST(DisasmStubWire, ACodeOfAnotherInterfaceEndsTheWorker) {
    DisasmWire d;
    d.c.request(4, 59);
    DWORD code = d.w.wait();
    std::string err = d.w.stderrText();
    EXPECT_NE(err.find("Debugger Assertion Failure: \"!\"invalid remote api\"\""), std::string::npos) << err;
    EXPECT_EQ(int(code), d.w.reportedLine()) << err;
}

using ServedDisasm = ServedThreadTest;

TEST_F(ServedDisasm, EveryMethodReturnsTheKernelsValues) {
    start();
    IDbkDisasm* d = nullptr;
    ASSERT_EQ(thread->getDisasm(&d), S_OK);
    ASSERT_NE(d, nullptr);
    auto text = [&](const char* want, const std::function<HRESULT(LPSTR, uint32_t)>& call) {
        char buf[16] = "untouched";
        ASSERT_EQ(call(buf, sizeof buf), S_OK);
        EXPECT_STREQ(buf, want);
    };
    auto addr = [&](uint32_t want, HRESULT (DBK_CALL IDbkDisasm::*op)(DbkProcAddr_t*)) {
        DbkProcAddr_t a{};
        ASSERT_EQ((d->*op)(&a), S_OK);
        EXPECT_EQ(lowWord(a), want);
    };
    auto word = [&](int32_t want, HRESULT (DBK_CALL IDbkDisasm::*op)(int32_t*)) {
        int32_t v = -1;
        ASSERT_EQ((d->*op)(&v), S_OK);
        EXPECT_EQ(v, want);
    };
    struct Row {
        const char* what;
        std::function<void()> call;
    };
    const Row rows[] = {
        {"getArgString", [&] { text("arg2", [&](LPSTR b, uint32_t n) { return d->getArgString(2, b, n); }); }},
        {"getArguments", [&] { text("eax, ebx", [&](LPSTR b, uint32_t n) { return d->getArguments(b, n); }); }},
        {"getMnemonic", [&] { text("mov", [&](LPSTR b, uint32_t n) { return d->getMnemonic(b, n); }); }},
        {"getPrefix", [&] { text("lock", [&](LPSTR b, uint32_t n) { return d->getPrefix(b, n); }); }},
        {"getIL", [&] { text("ldarg.0", [&](LPSTR b, uint32_t n) { return d->getIL(b, n); }); }},
        {"getDisassemblyAt",
         [&] {
             DbkProcAddr_t at = addrOf(0x401000);
             text("nop", [&](LPSTR b, uint32_t n) { return d->getDisassemblyAt(&at, b, n); });
         }},
        {"addresses",
         [&] {
             addr(0x700, &IDbkDisasm::getXferAddr);
             addr(0x702, &IDbkDisasm::getNextAddr);
             addr(0x702, &IDbkDisasm::toNext);
             addr(0x6FE, &IDbkDisasm::toPrev);
             addr(0x900, &IDbkDisasm::toTarget);
         }},
        {"words",
         [&] {
             word(1, &IDbkDisasm::isValid);
             word(2, &IDbkDisasm::getNumArgs);
             word(3, &IDbkDisasm::getLength);
             word(1, &IDbkDisasm::isConditional);
             word(4, &IDbkDisasm::isCallLike);
             word(5, &IDbkDisasm::isConditionTrue);
             DbkCpuTy_t cpu{};
             ASSERT_EQ(d->getCpuTy(&cpu), S_OK);
             EXPECT_EQ(cpu, DbkCpu_IA32);
         }},
        {"getPrevAddr",
         [&] {
             uint32_t n = 3;
             DbkProcAddr_t a{};
             ASSERT_EQ(d->getPrevAddr(&n, &a), S_OK);
             EXPECT_EQ(n, 2u);
             EXPECT_EQ(lowWord(a), 0x6F0u);
         }},
        {"toAddress",
         [&] {
             DbkProcAddr_t at = addrOf(0x2000), moved{};
             ASSERT_EQ(d->toAddress(&at, &moved), S_OK);
             EXPECT_EQ(lowWord(moved), 0x2001u);
         }},
        {"operands",
         [&] {
             int32_t seg = 0;
             uint32_t value = 0, nBytes = 0, off = 0, word2 = 0;
             BOOL found = FALSE;
             DbkProcAddr_t operand{};
             ASSERT_EQ(d->getArgValue(1, &seg, &value), S_OK);
             EXPECT_EQ(seg, 2);
             EXPECT_EQ(value, 0x1234u);
             ASSERT_EQ(d->getMemoryOperand(&operand, &nBytes, &found), S_OK);
             EXPECT_EQ(lowWord(operand), 0x800u);
             EXPECT_EQ(nBytes, 4u);
             EXPECT_TRUE(found);
             ASSERT_EQ(d->getILOffset(&off, &word2), S_OK);
             EXPECT_EQ(off, 7u);
             EXPECT_EQ(word2, 8u);
         }},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        r.call();
    }
    d->Release();
}

}  // namespace
