// The disassembler proxy on the wire: request and reply fields of every method in their order,
// texts copied into the caller's buffers with at most the size the request sent, and the
// count of getPrevAddr going both ways.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "RemoteFixtures.h"
#include "WireValues.h"

namespace {

class DisasmProxy : public RemoteFixture {
protected:
    // The disassembler proxy: callback id 2 (the session proxy holds 1), server id 50.
    IDbkDisasm* makeDisasm() { return proxyObjFactory().make_LP_IDbkDisasm(conn, 50, "LP_IDbkDisasm"); }
};

struct DisasmWordCase {
    uint32_t code;
    const char* method;
    std::function<HRESULT(IDbkDisasm*, uint32_t*)> call;
};
const std::vector<DisasmWordCase>& disasmWordCases() {
    static const std::vector<DisasmWordCase> cases = {
        {39, "getCpuTy", [](IDbkDisasm* d, uint32_t* o) { return d->getCpuTy(reinterpret_cast<DbkCpuTy_t*>(o)); }},
        {43, "getLength", [](IDbkDisasm* d, uint32_t* o) { return d->getLength(reinterpret_cast<int32_t*>(o)); }},
        {47, "getNumArgs", [](IDbkDisasm* d, uint32_t* o) { return d->getNumArgs(reinterpret_cast<int32_t*>(o)); }},
        {51, "isCallLike", [](IDbkDisasm* d, uint32_t* o) { return d->isCallLike(reinterpret_cast<int32_t*>(o)); }},
        {52, "isConditionTrue",
         [](IDbkDisasm* d, uint32_t* o) { return d->isConditionTrue(reinterpret_cast<int32_t*>(o)); }},
        {53, "isConditional",
         [](IDbkDisasm* d, uint32_t* o) { return d->isConditional(reinterpret_cast<int32_t*>(o)); }},
        {54, "isValid", [](IDbkDisasm* d, uint32_t* o) { return d->isValid(reinterpret_cast<int32_t*>(o)); }},
    };
    return cases;
}

struct AddrCase {
    uint32_t code;
    const char* method;
    std::function<HRESULT(IDbkDisasm*, DbkProcAddr_t*)> call;
};
const std::vector<AddrCase>& addrCases() {
    static const std::vector<AddrCase> cases = {
        {46, "getNextAddr", [](IDbkDisasm* d, DbkProcAddr_t* o) { return d->getNextAddr(o); }},
        {50, "getXferAddr", [](IDbkDisasm* d, DbkProcAddr_t* o) { return d->getXferAddr(o); }},
        {56, "toNext", [](IDbkDisasm* d, DbkProcAddr_t* o) { return d->toNext(o); }},
        {57, "toPrev", [](IDbkDisasm* d, DbkProcAddr_t* o) { return d->toPrev(o); }},
        {58, "toTarget", [](IDbkDisasm* d, DbkProcAddr_t* o) { return d->toTarget(o); }},
    };
    return cases;
}

// The methods whose request is the buffer size alone.
struct DisasmTextCase {
    uint32_t code;
    const char* method;
    std::function<HRESULT(IDbkDisasm*, LPSTR, uint32_t)> call;
};
const std::vector<DisasmTextCase>& disasmTextCases() {
    static const std::vector<DisasmTextCase> cases = {
        {38, "getArguments", [](IDbkDisasm* d, LPSTR b, uint32_t n) { return d->getArguments(b, n); }},
        {41, "getIL", [](IDbkDisasm* d, LPSTR b, uint32_t n) { return d->getIL(b, n); }},
        {45, "getMnemonic", [](IDbkDisasm* d, LPSTR b, uint32_t n) { return d->getMnemonic(b, n); }},
        {48, "getPrefix", [](IDbkDisasm* d, LPSTR b, uint32_t n) { return d->getPrefix(b, n); }},
    };
    return cases;
}

TEST_F(DisasmProxy, WordAddressAndTextMethodsWithTheirCodes) {
    connect("LIVE", [](ScriptedPeer& p) {
        uint32_t n = 0;
        for (const auto& c : disasmWordCases()) {
            p.expectRequest(50, c.code);
            p.sendReply(n, u32le(0x200 + n));
            ++n;
        }
        for (const auto& c : addrCases()) {
            p.expectRequest(50, c.code);
            p.sendReply(n, addrBytes(0x401000 + n));
            ++n;
        }
        for (const auto& c : disasmTextCases()) {
            p.expectRequest(50, c.code, u32le(32));
            p.sendReply(n, str(c.method));
            ++n;
        }
        // Without out-pointers the replies are read all the same.
        p.expectRequest(50, 54);
        p.sendReply(0, u32le(1));
        p.expectRequest(50, 56);
        p.sendReply(0, addrBytes(7));
        p.expectRequest(50, 45, u32le(16));
        p.sendReply(0, str("mov"));
        p.expectRequest(50, 43);
        p.sendReply(0, u32le(5));
    });
    IDbkDisasm* api = makeDisasm();
    uint32_t n = 0;
    for (const auto& c : disasmWordCases()) {
        uint32_t out = 0;
        EXPECT_EQ(c.call(api, &out), HRESULT(n)) << c.method;
        EXPECT_EQ(out, 0x200 + n) << c.method;
        ++n;
    }
    for (const auto& c : addrCases()) {
        DbkProcAddr_t out{};
        EXPECT_EQ(c.call(api, &out), HRESULT(n)) << c.method;
        EXPECT_EQ(lowWord(out), 0x401000 + n) << c.method;
        ++n;
    }
    for (const auto& c : disasmTextCases()) {
        char buf[32] = {};
        EXPECT_EQ(c.call(api, buf, 32), HRESULT(n)) << c.method;
        EXPECT_STREQ(buf, c.method);
        ++n;
    }
    EXPECT_EQ(api->isValid(nullptr), S_OK);
    EXPECT_EQ(api->toNext(nullptr), S_OK);
    EXPECT_EQ(api->getMnemonic(nullptr, 16), S_OK);
    int32_t length = 0;
    ASSERT_EQ(api->getLength(&length), S_OK);
    EXPECT_EQ(length, 5) << "the stream stays in step";
    EXPECT_EQ(peer.join(), "");
}

TEST_F(DisasmProxy, ArgumentsOperandsAndAddressesFieldsInOrder) {
    connect("LIVE", [](ScriptedPeer& p) {
        p.expectRequest(50, 36, u32le(1) + u32le(16));
        p.sendReply(0, str("[ebp-8]"));
        p.expectRequest(50, 37, u32le(2));
        p.sendReply(0, u32le(0x23) + u32le(0xDEAD));
        p.expectRequest(50, 40, addrBytes(0x401000) + u32le(64));
        p.sendReply(0, str("push ebp"));
        p.expectRequest(50, 42);
        p.sendReply(0, u32le(12) + u32le(34));
        // The operand's byte count is not sent: the request carries no field.
        p.expectRequest(50, 44);
        p.sendReply(0, addrBytes(0x500000) + u32le(4) + u32le(1));
        p.expectRequest(50, 49, u32le(3));
        p.sendReply(0, u32le(2) + addrBytes(0x400FF8));
        p.expectRequest(50, 55, addrBytes(0x402000));
        p.sendReply(0x80000004u, addrBytes(0x402001));
        p.expectRequest(50, 39);
        p.sendReply(0, u32le(1));
    });
    IDbkDisasm* api = makeDisasm();
    char arg[16] = {};
    ASSERT_EQ(api->getArgString(1, arg, 16), S_OK);
    EXPECT_STREQ(arg, "[ebp-8]");
    int32_t seg = 0;
    uint32_t argValue = 0;
    ASSERT_EQ(api->getArgValue(2, &seg, &argValue), S_OK);
    EXPECT_EQ(seg, 0x23);
    EXPECT_EQ(argValue, 0xDEADu);
    DbkProcAddr_t at = addrOf(0x401000);
    char text[64] = {};
    ASSERT_EQ(api->getDisassemblyAt(&at, text, 64), S_OK);
    EXPECT_STREQ(text, "push ebp");
    uint32_t offset = 0, word2 = 0;
    ASSERT_EQ(api->getILOffset(&offset, &word2), S_OK);
    EXPECT_EQ(offset, 12u);
    EXPECT_EQ(word2, 34u);
    DbkProcAddr_t operand{};
    uint32_t nBytes = 0x77;
    BOOL isMem = FALSE;
    ASSERT_EQ(api->getMemoryOperand(&operand, &nBytes, &isMem), S_OK);
    EXPECT_EQ(lowWord(operand), 0x500000u);
    EXPECT_EQ(nBytes, 4u);
    EXPECT_EQ(isMem, TRUE);
    uint32_t back = 3;
    DbkProcAddr_t prev{};
    ASSERT_EQ(api->getPrevAddr(&back, &prev), S_OK);
    EXPECT_EQ(back, 2u) << "n comes back as the count the far side stepped";
    EXPECT_EQ(lowWord(prev), 0x400FF8u);
    DbkProcAddr_t target = addrOf(0x402000), landed{};
    EXPECT_EQ(api->toAddress(&target, &landed), HRESULT(0x80000004u)) << "the reply is read whatever the result";
    EXPECT_EQ(lowWord(landed), 0x402001u);
    DbkCpuTy_t cpu{};
    ASSERT_EQ(api->getCpuTy(&cpu), S_OK);
    EXPECT_EQ(cpu, DbkCpu_IA32);
    EXPECT_EQ(peer.join(), "");
}

TEST_F(DisasmProxy, TextsIntoCallerBuffersAtMostTheSentSize) {
    connect("LIVE", [](ScriptedPeer& p) {
        // Size 0 sends 0 and copies nothing, the text is read all the same.
        p.expectRequest(50, 36, u32le(0) + u32le(0));
        p.sendReply(0, str("eax"));
        // A full buffer takes size bytes and no terminator.
        p.expectRequest(50, 45, u32le(3));
        p.sendReply(0, str("push"));
        p.expectRequest(50, 40, addrBytes(0x10) + u32le(8));
        p.sendReply(0, str("nop"));
        p.expectRequest(50, 38, u32le(8));
        p.sendReply(0, str(""));
        p.expectRequest(50, 48, u32le(0));
        p.sendReply(0, str("lock"));
        p.expectRequest(50, 47);
        p.sendReply(0, u32le(2));
    });
    IDbkDisasm* api = makeDisasm();
    char none[8] = "zzzzzzz";
    ASSERT_EQ(api->getArgString(0, none, 0), S_OK);
    EXPECT_STREQ(none, "zzzzzzz");
    char mnemonic[8] = "zzzzzzz";
    ASSERT_EQ(api->getMnemonic(mnemonic, 3), S_OK);
    EXPECT_EQ(std::string(mnemonic, 7), "puszzzz");
    char text[8] = "zzzzzzz";
    DbkProcAddr_t at = addrOf(0x10);
    ASSERT_EQ(api->getDisassemblyAt(&at, text, 8), S_OK);
    EXPECT_EQ(std::string(text, 7), std::string("nop\0zzz", 7));
    char args[8] = "zzzzzzz";
    ASSERT_EQ(api->getArguments(args, 8), S_OK);
    EXPECT_STREQ(args, "") << "an empty text is copied as its terminator";
    ASSERT_EQ(api->getPrefix(nullptr, 0), S_OK);
    int32_t numArgs = 0;
    ASSERT_EQ(api->getNumArgs(&numArgs), S_OK);
    EXPECT_EQ(numArgs, 2);
    EXPECT_EQ(peer.join(), "");
}

// Callers must pass n and the start address; without them zeroes go, and the exchange stays
// whole.
TEST_F(DisasmProxy, MissingInputsSendZeroes) {
    connect("LIVE", [](ScriptedPeer& p) {
        p.expectRequest(50, 49, u32le(0));
        p.sendReply(0, u32le(0) + addrBytes(0x20));
        p.expectRequest(50, 55, addrBytes(0));
        p.sendReply(0, addrBytes(0x30));
        p.expectRequest(50, 40, addrBytes(0) + u32le(4));
        p.sendReply(0, str("???"));
    });
    IDbkDisasm* api = makeDisasm();
    DbkProcAddr_t prev{}, landed{};
    ASSERT_EQ(api->getPrevAddr(nullptr, &prev), S_OK);
    EXPECT_EQ(lowWord(prev), 0x20u);
    ASSERT_EQ(api->toAddress(nullptr, &landed), S_OK);
    EXPECT_EQ(lowWord(landed), 0x30u);
    char text[4] = {};
    ASSERT_EQ(api->getDisassemblyAt(nullptr, text, 4), S_OK);
    EXPECT_STREQ(text, "???");
    EXPECT_EQ(peer.join(), "");
}

}  // namespace
