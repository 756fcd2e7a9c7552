// The served process end to end: the process proxy drives a worker over real sockets, the worker
// serves the scripted kernel's process, and the process's callbacks reach the client's callbacks.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "DbkMethodCodes.h"
#include "RemoteFixtures.h"
#include "SessionClients.h"
#include "WorkerClientTest.h"

namespace {

// Answers each process callback with a result of its own and records what it got.
class RecordingProcClient : public ProcClient {
public:
    HRESULT DBK_CALL ntfyNewThread(DbkThreadId_t id, IDbkThreadClntOps**) override {
        newThreads.push_back(id);
        return HRESULT(41);
    }
    HRESULT DBK_CALL addrToString(const DbkProcAddr_t* addr, uint32_t word, LPSTR buf, uint32_t size,
                                  int32_t* value) override {
        uint32_t a = 0;
        std::memcpy(&a, addr, 4);
        words.push_back(word);
        // Nine bytes of text, cut to the kernel's buffer.
        if (buf) std::snprintf(buf, size, "addr%x", a);
        *value = 77;
        return HRESULT(42);
    }
    HRESULT DBK_CALL ntfyEvaluatorDelta(DbkEvalTy_t kind, BOOL added, IDbkEvaluatorClntOps**) override {
        evaluators.push_back(std::to_string(kind) + (added ? "+" : "-"));
        return HRESULT(43);
    }
    HRESULT DBK_CALL ntfyModulePreLoad(LPSTR path, BOOL* ignore, LPSTR* dirs) override {
        modules.push_back(path);
        *ignore = TRUE;
        *dirs = symDirs;
        return HRESULT(44);
    }
    HRESULT DBK_CALL stopOnFirstAddr(const DbkProcAddr_t*, IDbkThread* thread, DbkShouldStop_t* stop) override {
        firstAddrThread = thread;
        *stop = DbkShouldStop_STOP;
        return HRESULT(45);
    }
    HRESULT DBK_CALL ntfyThreadGone(DbkThreadId_t id) override {
        goneThreads.push_back(id);
        return HRESULT(46);
    }
    HRESULT DBK_CALL ntfyProcGone() override { return HRESULT(47); }
    HRESULT DBK_CALL ntfyNewEventLogData() override { return HRESULT(48); }

    std::vector<DbkThreadId_t> newThreads, goneThreads;
    std::vector<uint32_t> words;
    std::vector<std::string> evaluators, modules;
    IDbkThread* firstAddrThread = nullptr;
    char symDirs[8] = "c:\\sym";
};

class ServedProcess : public WorkerClientTest {
protected:
    void start(const std::vector<std::string>& script = {}) {
        connect(&sessionClient, script);
        if (HasFatalFailure()) return;
        createProcess(&client);
    }

    SessionClient sessionClient;
    RecordingProcClient client;
};

TEST_F(ServedProcess, ArraysAndBlocksComeWholeWithEntriesPastTheCountZero) {
    start();
    DbkThreadId_t ids[5];
    std::memset(ids, 0xFF, sizeof ids);
    int32_t n = 0;
    ASSERT_EQ(proc->getThreadIds(ids, 5, &n), S_OK);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(std::vector<DbkThreadId_t>(ids, ids + 5), (std::vector<DbkThreadId_t>{10, 20, 0, 0, 0}));
    EXPECT_TRUE(logHas("getThreadIds max=5"));

    DbkProcAddr_t lines[4];
    std::memset(lines, 0xFF, sizeof lines);
    ASSERT_EQ(proc->findLineCodes(CodePos{3, 17, 2}, lines, 4, &n), S_OK);
    EXPECT_EQ(n, 1);
    std::vector<uint8_t> first(16, 0x11), rest(48, 0);
    EXPECT_EQ(std::memcmp(&lines[0], first.data(), 16), 0);
    EXPECT_EQ(std::memcmp(&lines[1], rest.data(), 48), 0);
    EXPECT_TRUE(logHas("findLineCodes file=3 line=17 table=2 max=4"));

    uint8_t mem[4] = {};
    DbkProcAddr_t at = addrOf(0x100);
    ASSERT_EQ(proc->getMem(&at, 4, mem, &n), S_OK);
    EXPECT_EQ(n, 4);
    EXPECT_EQ(std::vector<uint8_t>(mem, mem + 4), (std::vector<uint8_t>{0xA0, 0xA1, 0xA2, 0xA3}));

    // Every data byte the client sends reaches the kernel.
    uint8_t data[4] = {1, 2, 3, 4};
    ASSERT_EQ(proc->setMem(&at, 4, data, &n), S_OK);
    EXPECT_EQ(n, 4);
    EXPECT_TRUE(logHas("setMem addr=0x100 count=4 bytes=01020304"));
}

TEST_F(ServedProcess, TextsRecordsAndReturnedInterfaces) {
    start();
    DbkProcAddr_t at = addrOf(0x200);
    char name[64];
    BOOL found = FALSE;
    ASSERT_EQ(proc->getLinkName(&at, name, sizeof name, &found), S_OK);
    EXPECT_STREQ(name, "main.pas");
    EXPECT_TRUE(found);
    EXPECT_TRUE(logHas("getLinkName addr=0x200 size=64"));

    DbkLogEvent ev{};
    BOOL more = FALSE;
    ASSERT_EQ(proc->getNextEvent(&ev, &more), S_OK);
    EXPECT_EQ(ev.evNum, 5u);
    EXPECT_TRUE(more);
    EXPECT_TRUE(logHas("getNextEvent size=2064"));

    DbkProcTy_t type{};
    DbkPCreate_t create{};
    DbkDebugAs_t dbgAs{};
    ASSERT_EQ(proc->procType(&type, &create, &dbgAs), S_OK);
    EXPECT_EQ(uint32_t(type), 1u);
    EXPECT_EQ(uint32_t(create), 2u);
    EXPECT_EQ(uint32_t(dbgAs), 3u);

    // The same kernel thread is served by one stub; an unknown one gives the status and none.
    IDbkThread *t1 = nullptr, *t2 = nullptr, *none = reinterpret_cast<IDbkThread*>(1);
    ASSERT_EQ(proc->getThread(10, &t1), S_OK);
    ASSERT_EQ(proc->getThread(10, &t2), S_OK);
    ASSERT_NE(t1, nullptr);
    EXPECT_EQ(dynamic_cast<LP_Base*>(t1)->remoteSrvId, dynamic_cast<LP_Base*>(t2)->remoteSrvId);
    EXPECT_EQ(proc->getThread(99, &none), HRESULT(0xE0000009u));
    EXPECT_EQ(none, nullptr);

    IDbkEvaluator* evaluator = nullptr;
    ASSERT_EQ(proc->getEvaluator(DbkEvalTy_t(4), &evaluator), S_OK);
    EXPECT_NE(evaluator, nullptr);

    // A kernel operation the scripted process lacks answers its own status.
    EXPECT_EQ(proc->run(), E_NOTIMPL);
}

TEST_F(ServedProcess, BreakpointsAreMadeWithTheClientsCallbacksAndDeletedByTheirProxy) {
    start();
    DbkProcAddr_t at = addrOf(0x300);
    IDbkAddrBkPt* bkPt = nullptr;
    ASSERT_EQ(proc->newAddrBkPt(nullptr, &at, 4, DbkMemAcc_t(2), &bkPt), S_OK);
    ASSERT_NE(bkPt, nullptr);
    EXPECT_NE(dynamic_cast<LP_Base*>(bkPt)->remoteSrvId, 0u);
    EXPECT_TRUE(logHas("newAddrBkPt addr=0x300 len=4 access=2 ops=given"));
    ASSERT_EQ(proc->delBkPt(bkPt), S_OK);
    EXPECT_TRUE(logHas("delBkPt known"));
    // The kernel's breakpoint is gone: its stub no longer reaches it (a kernel object made later at
    // its address is not taken for it), and the session goes on.
    EXPECT_EQ(uint32_t(bkPt->setEnable(FALSE)), 0xE0000009u);
    EXPECT_FALSE(logHas("addr setEnable 0"));
    DbkThreadId_t ids[5] = {};
    int32_t n = 0;
    EXPECT_EQ(proc->getThreadIds(ids, 5, &n), S_OK);
}

TEST_F(ServedProcess, AFailedBreakpointStillNamesItsStub) {
    start({"newAddrBkPt.result=0xE0000001"});
    DbkProcAddr_t at = addrOf(0x300);
    IDbkAddrBkPt* bkPt = nullptr;
    EXPECT_EQ(proc->newAddrBkPt(nullptr, &at, 4, DbkMemAcc_t(2), &bkPt), HRESULT(0xE0000001u));
    ASSERT_NE(bkPt, nullptr);
    EXPECT_NE(dynamic_cast<LP_Base*>(bkPt)->remoteSrvId, 0u);
}

TEST_F(ServedProcess, KernelCallbacksReachTheClientAndTheirAnswersTheKernel) {
    start();
    ASSERT_EQ(proc->terminate(2001), S_OK);
    EXPECT_EQ(client.newThreads, (std::vector<DbkThreadId_t>{10}));
    EXPECT_TRUE(logHas("ntfyNewThread result=41 ops=given"));

    // The answer is cut to the kernel's 8-byte buffer and stays terminated.
    ASSERT_EQ(proc->terminate(2002), S_OK);
    EXPECT_EQ(client.words, (std::vector<uint32_t>{0x55}));
    EXPECT_TRUE(logHas("addrToString result=42 text=addr123 value=77")) << worker->log().back();

    ASSERT_EQ(proc->terminate(2003), S_OK);
    ASSERT_EQ(proc->terminate(2004), S_OK);
    EXPECT_EQ(client.evaluators, (std::vector<std::string>{"4+", "4-"}));
    EXPECT_TRUE(logHas("ntfyEvaluatorDelta result=43 ops=given"));
    EXPECT_TRUE(logHas("ntfyEvaluatorDelta result=43 ops=null"));

    ASSERT_EQ(proc->terminate(2005), S_OK);
    EXPECT_EQ(client.modules, (std::vector<std::string>{"m.dll"}));
    EXPECT_TRUE(logHas("ntfyModulePreLoad result=44 ignore=1 dirs=c:\\sym"));

    // The thread announced by ntfyNewThread is the one stopOnFirstAddr names.
    ASSERT_EQ(proc->terminate(2006), S_OK);
    ASSERT_NE(client.firstAddrThread, nullptr);
    EXPECT_EQ(dynamic_cast<LP_IDbkThread*>(client.firstAddrThread),
              conn->findProxy(dynamic_cast<LP_Base*>(client.firstAddrThread)->callbackId));
    EXPECT_TRUE(logHas("stopOnFirstAddr result=45 decision=1"));

    ASSERT_EQ(proc->terminate(2007), S_OK);
    EXPECT_EQ(client.goneThreads, (std::vector<DbkThreadId_t>{20}));
    EXPECT_TRUE(logHas("ntfyThreadGone=46 ntfyProcGone=47 ntfyNewEventLogData=48"));
}

TEST_F(ServedProcess, OsProcessListsComeInTheClientsBatches) {
    start();
    IDbkOsProcInfo* procs = nullptr;
    ASSERT_EQ(conn->sessionProxy->getOsProcs(0, DbkDebugAs_t(1), &procs), S_OK);
    ASSERT_NE(procs, nullptr);
    DbkOsProcInfo got[3]{};
    int32_t n = -1;
    ASSERT_EQ(procs->next(got, 3, &n), S_OK);
    ASSERT_EQ(n, 2);
    EXPECT_STREQ(got[0].exePath, "a.exe");
    EXPECT_EQ(got[0].osPid, 100u);
    EXPECT_EQ(uint32_t(got[1].procTy), 2u);
    EXPECT_STREQ(got[1].exePath, "b.exe");
    // A batch of none carries no records.
    ASSERT_EQ(procs->next(got, 0, &n), S_OK);
    EXPECT_EQ(n, 0);
    EXPECT_TRUE(logHas("osprocs next max=0"));
    EXPECT_EQ(procs->skip(5), HRESULT(0xE0000003u));
    EXPECT_TRUE(logHas("osprocs skip 5"));
    procs->Release();
}

// The bytes of a few requests, replies and callbacks on the wire.
TEST(ServedProcessWire, RequestsRepliesAndCallbacksCarryTheirBytes) {
    WorkerProcess w;
    RawClient c(w.port(), 7);
    c.eventHandshake();
    // attachProcess with client-ops id 9 gives process 1, served by stub 2.
    c.request(1, 190, u32le(9) + u32le(0) + u32le(1) + u32le(0) + str("") + u32le(1));
    c.expectReply(0, u32le(1) + u32le(2));
    c.request(2, 153, u32le(5));
    c.expectReply(0, u32le(2) + u32le(10) + u32le(20) + u32le(0) + u32le(0) + u32le(0));
    c.request(2, 153, u32le(0));
    c.expectReply(0, u32le(2));
    c.request(2, 147, addrBytes(0x100) + u32le(3));
    c.expectReply(0, u32le(3) + Bytes{0xA0, 0xA1, 0xA2});
    c.request(2, 166, addrBytes(0x100) + u32le(2) + Bytes{7, 8});
    c.expectReply(0, u32le(2));
    EXPECT_TRUE(w.logHas("setMem addr=0x100 count=2 bytes=0708"));
    // A buffer of size 0 gives the empty string.
    c.request(2, 145, addrBytes(0x200) + u32le(0));
    c.expectReply(0, u32le(1) + str(""));

    // ntfyNewThread sends the thread id and its new stub 3; the client's id answers.
    c.request(2, 171, u32le(2001));
    Bytes newThread = u32le(9) + u32le(176) + u32le(10) + u32le(3);
    c.api.expect(newThread + u32le(uint32_t(newThread.size())), "ntfyNewThread");
    c.api.send(u32le(0) + u32le(41) + u32le(7));
    c.expectReply(0);
    EXPECT_TRUE(w.logHas("ntfyNewThread result=41 ops=given"));
    c.request(2, 171, u32le(2006));
    Bytes firstAddr = u32le(9) + u32le(179) + addrBytes(0x40) + u32le(3);
    c.api.expect(firstAddr + u32le(uint32_t(firstAddr.size())), "stopOnFirstAddr");
    c.api.send(u32le(0) + u32le(45) + u32le(1));
    c.expectReply(0);
    EXPECT_TRUE(w.logHas("stopOnFirstAddr result=45 decision=1"));
    // addrToString is answered with the value before the text.
    c.request(2, 171, u32le(2002));
    Bytes toString = u32le(9) + u32le(172) + addrBytes(0x1234) + u32le(0x55) + u32le(8);
    c.api.expect(toString + u32le(uint32_t(toString.size())), "addrToString");
    c.api.send(u32le(0) + u32le(42) + u32le(77) + str("abc"));
    c.expectReply(0);
    EXPECT_TRUE(w.logHas("addrToString result=42 text=abc value=77"));
}

// A result size or array maximum beyond what the worker serves (16 MB of bytes, 65536 entries) is
// refused, whichever way the request reads it, and the session goes on: each refusal is followed
// by a request that is still served.
TEST(ServedProcessWire, SizesBeyondWhatTheWorkerServesAreRefusedAndTheSessionGoesOn) {
    WorkerProcess w;
    RawClient c(w.port(), 7);
    c.eventHandshake();
    c.request(1, 190, u32le(9) + u32le(0) + u32le(1) + u32le(0) + str("") + u32le(1));
    c.expectReply(0, u32le(1) + u32le(2));
    auto code = [](const char* method) { return dbkMethodCode("IDbkProc", method); };
    struct Row {
        const char* method;
        Bytes args;
        Bytes out;  // what follows the refusal's result
    };
    const Row rows[] = {
        // Sizes the request gives first: answered with their empty results.
        {"getMem", addrBytes(0x100) + u32le((16u << 20) + 1), u32le(0)},
        {"getMem", addrBytes(0x100) + u32le(0x7FFFFFFFu), u32le(0)},
        {"getThreadIds", u32le(65537), u32le(0)},
        {"getLinkName", addrBytes(0x200) + u32le(0x40000000u), u32le(0) + str("")},
        // Data beyond it is read past.
        {"setMem", addrBytes(0x100) + u32le((16u << 20) + 1) + Bytes((16u << 20) + 1, 0xCC), u32le(0)},
        // Sizes read among other arguments: the rest is skipped, nothing follows the result.
        {"disasmAt", addrBytes(0x100) + u32le((16u << 20) + 1) + u32le(1), {}},
        {"findLineCodes", u32le(3) + u32le(17) + u32le(2) + u32le(0x10000000u), {}},
    };
    for (const Row& row : rows) {
        c.request(2, code(row.method), row.args);
        c.expectReply(0xE0000009u, row.out);
        c.request(2, code("getThreadIds"), u32le(5));
        c.expectReply(0, u32le(2) + u32le(10) + u32le(20) + u32le(0) + u32le(0) + u32le(0));
    }
}

// The client refuses such a size itself: the request never leaves, and the session goes on.
TEST_F(ServedProcess, TheClientRefusesSizesBeyondWhatTheWorkerServes) {
    start();
    std::vector<uint8_t> big((16u << 20) + 1);
    DbkProcAddr_t at = addrOf(0x100);
    int32_t n = 0;
    EXPECT_EQ(uint32_t(proc->getMem(&at, int32_t(big.size()), big.data(), &n)), 0xE0000009u);
    std::vector<DbkThreadId_t> ids(65537);
    EXPECT_EQ(uint32_t(proc->getThreadIds(ids.data(), int32_t(ids.size()), &n)), 0xE0000009u);
    std::vector<char> text(big.size());
    int32_t size = 0;
    uint32_t type = 0;
    EXPECT_EQ(uint32_t(proc->disasmAt(&at, &size, &type, text.data(), int32_t(text.size()), FALSE)), 0xE0000009u);
    EXPECT_FALSE(logHas("getMem addr=0x100 count=16777217"));
    DbkThreadId_t few[5] = {};
    ASSERT_EQ(proc->getThreadIds(few, 5, &n), S_OK);
    EXPECT_EQ(n, 2);
}

}  // namespace
