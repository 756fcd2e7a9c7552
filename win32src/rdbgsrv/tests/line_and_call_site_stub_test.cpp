// The source-line and call-site iterators served: batches of the client's maximum sent whole,
// entries past the count zero, no array for a maximum of 0, and skipping; both also through the
// real proxies of the client.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "RemoteFixtures.h"
#include "ServedThreadFixture.h"
#include "SessionClients.h"
#include "StubOnLoopback.h"
#include "WorkerProcess.h"

namespace {

// Two call sites whose words are 10 * site + word, then none.
class TwoCallSites : public IDbkStackCallSites {
public:
    HRESULT DBK_CALL QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG DBK_CALL AddRef() override { return 2; }
    ULONG DBK_CALL Release() override { return 1; }
    HRESULT DBK_CALL next(DbkCallSite* buf, int32_t nMax, int32_t* nCopied) override {
        calls.push_back("next " + std::to_string(nMax));
        *nCopied = 0;
        for (; *nCopied < nMax && *nCopied < 2; ++*nCopied)
            for (uint32_t w = 0; w < 7; ++w) buf[*nCopied].words[w] = 10 * uint32_t(*nCopied + 1) + w;
        return 0x41;
    }
    HRESULT DBK_CALL skip(int32_t n) override {
        calls.push_back("skip " + std::to_string(n));
        return 0x42;
    }
    std::vector<std::string> calls;
};

Bytes site(uint32_t n) {
    Bytes b;
    for (uint32_t w = 0; w < 7; ++w) b = b + u32le(10 * n + w);
    return b;
}

using CallSiteStub = StubOnLoopback;

TEST_F(CallSiteStub, BatchesGoOutWholeAsTwentyEightByteRecords) {
    TwoCallSites kernel;
    RS_IDbkStackCallSites* stub = f.make_RS_IDbkStackCallSites(srv.get(), 0, "RS_IDbkStackCallSites");
    stub->apiPtr = &kernel;
    struct Row {
        uint32_t code;
        Bytes args;
        uint32_t result;
        Bytes out;
        const char* call;
    };
    const Row rows[] = {
        {229, u32le(3), 0x41, u32le(2) + site(1) + site(2) + Bytes(28, 0), "next 3"},
        {229, u32le(1), 0x41, u32le(1) + site(1), "next 1"},
        // A maximum of 0: the count and no array.
        {229, u32le(0), 0x41, u32le(0), "next 0"},
        {230, u32le(4), 0x42, {}, "skip 4"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.call);
        serve(stub->srvId, r.code, r.args);
        expectReply(r.result, r.out);
        ASSERT_FALSE(kernel.calls.empty());
        EXPECT_EQ(kernel.calls.back(), r.call);
    }
}

TEST_F(CallSiteStub, AnIteratorWithoutKernelObjectAnswersInvalidWithEntriesZero) {
    RS_IDbkStackCallSites* sites = f.make_RS_IDbkStackCallSites(srv.get(), 0, "RS_IDbkStackCallSites");
    RS_IDbkSrcLines* lines = f.make_RS_IDbkSrcLines(srv.get(), 0, "RS_IDbkSrcLines");
    serve(sites->srvId, 229, u32le(1));
    expectReply(0xE0000009u, u32le(0) + Bytes(28, 0));
    serve(lines->srvId, 227, u32le(2));
    expectReply(0xE0000009u, u32le(0) + u32le(0) + u32le(0));
}

// A maximum beyond what the worker serves is refused, nothing sent after the error, and the next
// request is served.
TEST_F(CallSiteStub, AMaximumBeyondTheBoundIsRefusedAndTheWorkerGoesOn) {
    TwoCallSites kernel;
    RS_IDbkStackCallSites* stub = f.make_RS_IDbkStackCallSites(srv.get(), 0, "RS_IDbkStackCallSites");
    stub->apiPtr = &kernel;
    AssertCapture capture;
    EXPECT_NO_THROW(serve(stub->srvId, 229, u32le(RS_Stub::maxArrayElems + 1)));
    expectReply(0xE0000009u);
    EXPECT_TRUE(kernel.calls.empty());
    serve(stub->srvId, 229, u32le(1));
    expectReply(0x41, u32le(1) + site(1));
}

// The client's real connection and call-site proxy against a server of the test's own, which
// serves the proxy's requests on the peer's thread over the accepted API connection.
using CallSitesThroughTheProxy = RemoteFixture;

TEST_F(CallSitesThroughTheProxy, RecordsArriveWholeInTheCallersArray) {
    TwoCallSites kernel;
    connect("LIVE", [&](ScriptedPeer& p) {
        WSAPROTOCOL_INFOW info{};
        if (WSADuplicateSocketW(p.api.sock(), GetCurrentProcessId(), &info) != 0) throw PeerFault("duplicate");
        SOCKET own = WSASocketW(FROM_PROTOCOL_INFO, FROM_PROTOCOL_INFO, FROM_PROTOCOL_INFO, &info, 0, 0);
        RDbgSrv srv(new DbkSocketStream(own));
        RS_IDbkStackCallSites* stub = rdbgSrvObjFactory().make_RS_IDbkStackCallSites(&srv, 0, "RS_IDbkStackCallSites");
        stub->apiPtr = &kernel;
        srv.handleApi();
        srv.handleApi();
    });
    LP_IDbkStackCallSites* sites = proxyObjFactory().make_LP_IDbkStackCallSites(conn, 1, "LP_IDbkStackCallSites");
    DbkCallSite got[3];
    std::memset(got, 0xFF, sizeof got);
    int32_t n = 0;
    EXPECT_EQ(sites->next(got, 3, &n), HRESULT(0x41));
    EXPECT_EQ(n, 2);
    for (uint32_t w = 0; w < 7; ++w) {
        EXPECT_EQ(got[0].words[w], 10 + w);
        EXPECT_EQ(got[1].words[w], 20 + w);
        EXPECT_EQ(got[2].words[w], 0u);
    }
    EXPECT_EQ(sites->skip(4), HRESULT(0x42));
    EXPECT_EQ(peer.join(), "");
    EXPECT_EQ(kernel.calls, (std::vector<std::string>{"next 3", "skip 4"}));
}

TEST(ServedSourceLines, TheProxyReadsTheWholeBatch) {
    startWinsock();
    WorkerProcess worker;
    auto* session = new RemoteTestSession;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(worker.port());
    auto* conn = new RDbgConn(session, session->wnd, nullptr, a);
    conn->mkLiveStream();
    conn->mkSessionProxy();
    SessionClient sessionClient;
    ProcClient procClient;
    conn->sessionProxy->clntOps = &sessionClient;
    conn->mkApiStream();
    ASSERT_TRUE(conn->apiStream);
    DbkProcId_t pid = 0;
    ASSERT_EQ(conn->sessionProxy->attachProcess(&pid, &procClient, 0, 100, 0, nullptr, DbkDebugAs_t(1)), S_OK);
    auto* proc = dynamic_cast<LP_IDbkProc*>(conn->findProxy(2));
    ASSERT_NE(proc, nullptr);

    IDbkSrcLines* lines = nullptr;
    ASSERT_EQ(proc->getSrcLines(CodePos{3, 17, 2}, &lines), S_OK);
    ASSERT_NE(lines, nullptr);
    EXPECT_TRUE(worker.logHas("getSrcLines file=3 line=17 table=2"));
    uint32_t got[5];
    std::memset(got, 0xFF, sizeof got);
    int32_t n = 0;
    EXPECT_EQ(lines->next(got, 5, &n), HRESULT(0x3E));
    EXPECT_EQ(n, 3);
    EXPECT_EQ(std::vector<uint32_t>(got, got + 5), (std::vector<uint32_t>{7, 9, 12, 0, 0}));
    EXPECT_EQ(lines->skip(2), HRESULT(0x3F));
    EXPECT_TRUE(worker.logHas("lines skip 2"));
    lines->Release();

    conn->close();
    delete conn;
    EXPECT_EQ(worker.wait(), 0u) << worker.stderrText();
    session->Release();
}

// A thread's call sites from a real worker: the iterator the thread stub hands out serves the
// real proxy, whose records arrive whole, 28 bytes each, with the entries past the count zero.
using ServedCallSites = ServedThreadTest;

TEST_F(ServedCallSites, AThreadsCallSitesArriveThroughItsIterator) {
    start();
    IDbkStackCallSites* sites = nullptr;
    ASSERT_EQ(thread->getStackCallSites(&sites), S_OK);
    ASSERT_NE(dynamic_cast<LP_IDbkStackCallSites*>(sites), nullptr);
    auto word = [](uint32_t site, uint32_t w) { return 1000 + 10 * site + w; };

    DbkCallSite got[4];
    std::memset(got, 0xFF, sizeof got);
    int32_t n = 0;
    ASSERT_EQ(sites->next(got, 1, &n), S_OK);
    EXPECT_EQ(n, 1);
    for (uint32_t w = 0; w < 7; ++w) EXPECT_EQ(got[0].words[w], word(1, w)) << w;
    EXPECT_TRUE(logHas("callsites 10 next max=1 buf=zeroed"));

    ASSERT_EQ(sites->skip(1), S_OK);
    EXPECT_TRUE(logHas("callsites 10 skip 1"));

    // Four asked, one left: the other three records come back zero.
    std::memset(got, 0xFF, sizeof got);
    ASSERT_EQ(sites->next(got, 4, &n), S_OK);
    EXPECT_EQ(n, 1);
    for (uint32_t w = 0; w < 7; ++w) EXPECT_EQ(got[0].words[w], word(3, w)) << w;
    std::vector<uint8_t> rest(3 * sizeof(DbkCallSite), 0);
    EXPECT_EQ(std::memcmp(&got[1], rest.data(), rest.size()), 0);
    EXPECT_TRUE(logHas("callsites 10 next max=4 buf=zeroed"));

    // A maximum of 0 leaves the caller's array alone.
    std::memset(got, 0xFF, sizeof got);
    ASSERT_EQ(sites->next(got, 0, &n), S_OK);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(got[0].words[0], 0xFFFFFFFFu);
    sites->Release();
}

}  // namespace
