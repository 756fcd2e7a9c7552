// The shared-memory client against the scripted server: start-up, the bytes of each message, a
// large reply, caller pools, DESTRUCT once, and a server that dies in the middle of a command.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "AssertCapture.h"
#include "WMCShMemPCntrl.h"
#include "WireBytes.h"

namespace {

std::string exeDir() {
    char buf[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, buf, sizeof buf);
    std::string s(buf, n);
    return s.substr(0, s.find_last_of("\\/") + 1);
}

// Points the scripted server at a script and a log of its own for one test.
class ScriptedServer {
public:
    explicit ScriptedServer(const std::string& name, const std::vector<std::string>& lines) {
        char tmp[MAX_PATH];
        GetTempPathA(sizeof tmp, tmp);
        script = std::string(tmp) + "pcntrl_" + name + "_" + std::to_string(GetCurrentProcessId()) + ".txt";
        log = script + ".log";
        std::ofstream out(script);
        for (auto& l : lines) out << l << "\n";
        SetEnvironmentVariableA("PCNTRL_FIXTURE_SCRIPT", script.c_str());
        SetEnvironmentVariableA("PCNTRL_FIXTURE_LOG", log.c_str());
    }
    ~ScriptedServer() {
        DeleteFileA(script.c_str());
        DeleteFileA(log.c_str());
    }
    // Every message the server recorded, its command line first.
    std::vector<std::vector<uint8_t>> messages() const {
        std::vector<std::vector<uint8_t>> out;
        std::ifstream in(log, std::ios::binary);
        uint32_t n;
        while (in.read(reinterpret_cast<char*>(&n), 4)) {
            std::vector<uint8_t> m(n);
            in.read(reinterpret_cast<char*>(m.data()), n);
            out.push_back(std::move(m));
        }
        return out;
    }
    std::string script, log;
};

std::string hexOf(const Wire& w) {
    std::string s = "hex";
    char b[4];
    for (uint8_t c : w.b) {
        std::snprintf(b, sizeof b, " %02x", c);
        s += b;
    }
    return s;
}

}  // namespace

TEST(ShMemPCntrl, StartsTheServerSendsInitAndCarriesCommandsAndReplies) {
    Wire func;
    func.u({34, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0}).u({1, 2, 3, 4, 5}).blk("counter", 8).blk("\x08", 1).u(0);
    Wire path = Wire().u({31, 0, 0, 0}).s("c:\\app\\m.dll").u({0, 0});
    ScriptedServer server("main", {"ok", "ok", "big 204800", hexOf(func), hexOf(path)});
    StringPool mine;
    const char* localName = nullptr;
    {
        WMCShMemPCntrl client(reinterpret_cast<void*>(uintptr_t(0x1234)));
        ASSERT_FALSE(client.serverGone);
        std::unique_ptr<WMCGenericReply> stop(client.procStop(5));
        ASSERT_TRUE(stop);
        EXPECT_EQ(stop->code, uint32_t(PCS_PROC_STOP));

        std::unique_ptr<WMCValueReply> big(client.procGetCachedVal(5, 11, 8, 0));
        ASSERT_TRUE(big);
        ASSERT_EQ(big->value.size, 204800);
        auto* bytes = static_cast<const uint8_t*>(big->value.data);
        bool intact = true;
        for (int i = 0; i < 204800; ++i) intact = intact && bytes[i] == uint8_t(i * 7 + 3);
        EXPECT_TRUE(intact);
        EXPECT_EQ(big->refAddr, 0x1000u);

        std::unique_ptr<WMCFuncReply> fn(client.funcInfo(5, 2, 0x06000001, &mine));
        ASSERT_TRUE(fn);
        ASSERT_EQ(fn->locals.size(), 1u);
        localName = static_cast<const char*>(fn->locals[0].name.data);
        std::unique_ptr<WMCPathReply> p(client.modulePath(5, 2));
        ASSERT_TRUE(p);
        EXPECT_STREQ(p->path, "c:\\app\\m.dll");
        EXPECT_STREQ(localName, "counter");

        client.destruct();
        client.destruct();
    }
    EXPECT_STREQ(localName, "counter");

    auto msgs = server.messages();
    ASSERT_EQ(msgs.size(), 8u);  // command line, start-up word, INIT, four commands, DESTRUCT
    std::string cl(msgs[0].begin(), msgs[0].end());
    std::string expectedStart =
        "\"" + exeDir() + "rellisten26.exe\" -shmem " + std::to_string(GetCurrentProcessId()) + " ";
    EXPECT_EQ(cl.substr(0, expectedStart.size()), expectedStart) << cl;
    EXPECT_TRUE(std::regex_match(cl.substr(std::min(cl.size(), expectedStart.size())),
                                 std::regex("-?[0-9]+ -?[0-9]+ -?[0-9]+")))
        << cl;
    EXPECT_EQ(msgs[1], Wire().u(123456789).b);
    EXPECT_EQ(msgs[2], Wire().u({1, 0, 0x1234}).b);
    EXPECT_EQ(msgs[3], Wire().u({5, 5}).b);
    EXPECT_EQ(msgs[4], Wire().u({13, 5, 11, 8, 0}).b);
    EXPECT_EQ(msgs[5], Wire().u({34, 5, 2, 0x06000001}).b);
    EXPECT_EQ(msgs[6], Wire().u({31, 5, 2}).b);
    EXPECT_EQ(msgs[7], Wire().u({2, 0}).b);
}

TEST(ShMemPCntrl, AReplyWhoseCountExceedsTheMessageGivesNoReplyAndTheChannelGoesOn) {
    ScriptedServer server("count", {"ok", hexOf(Wire().u({18, 0, 0, 0, 100000}).u({1, 2})), "ok"});
    WMCShMemPCntrl client(nullptr);
    EXPECT_EQ(client.threadGetStack(5, 1), nullptr);
    std::unique_ptr<WMCGenericReply> next(client.procStop(5));
    ASSERT_TRUE(next);
    EXPECT_TRUE(next->rc.isOk());
    client.destruct();
}

TEST(ShMemPCntrl, AServerThatDiesMidCommandIsReportedAndAnswersNothingMore) {
    ScriptedServer server("death", {"ok", "die 7"});
    AssertCapture cap;
    {
        WMCShMemPCntrl client(reinterpret_cast<void*>(uintptr_t(0x42)));
        ASSERT_TRUE(cap.messages.empty());
        EXPECT_EQ(client.procStop(5), nullptr);
        ASSERT_EQ(cap.messages.size(), 2u);
        EXPECT_NE(cap.messages[0].text.find("in pcntrlsrv.cpp at line 7"), std::string::npos) << cap.messages[0].text;
        EXPECT_EQ(cap.conditions()[1], "flushOk");
        // The server is gone: the next command returns at once, without another report.
        EXPECT_EQ(client.procTerminate(5), nullptr);
        EXPECT_EQ(cap.messages.size(), 2u);
        client.destruct();
    }
    EXPECT_EQ(cap.messages.size(), 2u);
    auto msgs = server.messages();
    ASSERT_EQ(msgs.size(), 4u);
    EXPECT_EQ(msgs[3], Wire().u({5, 5}).b);
}
