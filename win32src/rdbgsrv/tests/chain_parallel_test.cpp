// Several clients debugging Win64 programs through one machine at once: sixteen clients of the same
// listener, each with its own worker and root kernel, create their debuggees at the same moment
// (so that their root kernels start the Win64 kernel host together: one serves them all); then
// each stops its own debuggee at a breakpoint and runs it to its end with its own exit code.
#include "ChainTest.h"

#include <algorithm>
#include <thread>

#include "DbkRetVal.h"
#include "DebuggeeListing.h"

namespace {

// One more client of the listener: its session object, connection and debuggee.
struct ParallelClient {
    RemoteTestSession* session = new RemoteTestSession;
    std::unique_ptr<DbkRemoteManager> manager;
    RDbgConn* conn = nullptr;
    SessionClient sessionClient;
    ChainProcClient procClient;
    ChainBkPtClient bk;
    DbkProcId_t pid = 0;
    HRESULT created = E_FAIL;
    LP_IDbkProc* proc = nullptr;
    HANDLE os = nullptr;

    ~ParallelClient() {
        if (os) CloseHandle(os);
        manager.reset();
        session->Release();
    }
    int stops() const {
        std::string stop = "thread " + std::to_string(unsigned(DbkThreadEv_STOP));
        return int(std::count(procClient.events.begin(), procClient.events.end(), stop));
    }
    bool pumpUntil(const std::function<bool()>& done) {
        for (int i = 0; i < 12000 && !done(); ++i) {
            MSG m{};
            if (PeekMessageW(&m, session->wnd, DBK_EV_REMOTE_EVENT_MESSAGE, DBK_EV_REMOTE_EVENT_MESSAGE, PM_REMOVE))
                onRemoteEventMessage(*session, manager.get(), m.wParam, m.lParam);
            else
                Sleep(10);
        }
        return done();
    }
};

class ChainParallel : public ChainTest {
protected:
    static constexpr int kClients = 16;

    // A client connected to the listener as the fixture's own is.
    std::unique_ptr<ParallelClient> connectClient() {
        auto c = std::make_unique<ParallelClient>();
        c->manager = std::make_unique<DbkRemoteManager>(c->session, c->session->wnd);
        std::string text = "tcp://127.0.0.1:" + std::to_string(debugPort);
        DbkRemoteHost* host = nullptr;
        for (int i = 0; i < 300 && !host; ++i)
            if (!(host = c->manager->connectToHost(1, text.c_str(), ""))) Sleep(200);
        EXPECT_NE(host, nullptr) << traces();
        if (!host) return nullptr;
        c->conn = host->rdbgConn;
        c->conn->sessionProxy->clntOps = &c->sessionClient;
        return c;
    }
};

TEST_F(ChainParallel, SixteenClientsEachDebugTheirOwnWin64ProgramAtOnce) {
    DebuggeeListing listing;
    listing.load(narrow(tarn::testing::TestProgramDir()) + "chain_fixture\\");
    ASSERT_NE(listing.at("chainFirst"), 0u);
    std::vector<std::unique_ptr<ParallelClient>> clients;
    for (int i = 0; i < kClients; ++i) {
        clients.push_back(connectClient());
        ASSERT_NE(clients.back(), nullptr) << "client " << i;
    }
    // Every client asks for its debuggee at the same moment.
    std::string path = folder + "dbgee_chain.exe";
    std::vector<std::thread> creating;
    for (auto& c : clients) {
        ParallelClient* client = c.get();
        creating.emplace_back([client, path] {
            std::string own = path;
            client->created = client->conn->sessionProxy->createProcess(
                &client->pid, &client->procClient, DbkHostId_local, own.data(), nullptr, nullptr, nullptr, nullptr,
                nullptr, DbkDebugAs_WIN64_NATIVE);
        });
    }
    for (auto& t : creating) t.join();

    std::vector<DWORD> osPids;
    for (int i = 0; i < kClients; ++i) {
        SCOPED_TRACE("client " + std::to_string(i));
        ParallelClient& c = *clients[i];
        ASSERT_EQ(c.created, S_OK) << traces();
        ASSERT_TRUE(c.pumpUntil([&] { return c.stops() >= 1 || c.procClient.gone > 0; })) << traces();
        ASSERT_EQ(c.procClient.gone, 0);
        c.proc = dynamic_cast<LP_IDbkProc*>(c.conn->findProxy(2));
        ASSERT_NE(c.proc, nullptr);
        uint32_t osPid = 0;
        DbkProcAddr_t start{};
        ASSERT_EQ(c.proc->procOsInfo(nullptr, &osPid, &start), S_OK);
        ASSERT_NE(osPid, 0u);
        osPids.push_back(osPid);
        c.os = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, osPid);
        ASSERT_NE(c.os, nullptr);
    }
    std::sort(osPids.begin(), osPids.end());
    EXPECT_EQ(std::unique(osPids.begin(), osPids.end()), osPids.end()) << "each client has a debuggee of its own";

    for (int i = 0; i < kClients; ++i) {
        SCOPED_TRACE("client " + std::to_string(i));
        ParallelClient& c = *clients[i];
        uint64_t base = 0;
        for (const auto& ev : drainEventLog(c.proc))
            if (ev.evTy == DbkEv_MOD_LOAD && std::string(ev.data.modLoad.modName) == "dbgee_chain")
                base = ev.data.modLoad.baseAddress.u.a64.off;
        ASSERT_NE(base, 0u);
        DbkProcAddr_t at{};
        at.form = DAF_64;
        at.u.a64.off = base + listing.at("chainFirst");
        IDbkAddrBkPt* bp = nullptr;
        ASSERT_EQ(c.proc->newAddrBkPt(&c.bk, &at, 1, DbkMemAcc_EXECUTE, &bp), S_OK);
        int stops = c.stops();
        HRESULT hr = c.proc->run();
        ASSERT_TRUE(SUCCEEDED(hr) || DbkRetVal(uint32_t(hr)).isDeferred()) << std::hex << hr;
        ASSERT_TRUE(c.pumpUntil([&] { return c.stops() > stops || c.procClient.gone > 0; })) << traces();
        EXPECT_EQ(c.bk.hits, std::vector<uint64_t>{at.u.a64.off});
        // The spinning loop waits for the debugger: released here, with the exit code written.
        EXPECT_EQ(c.proc->delBkPt(bp), S_OK);
        DbkProcAddr_t release{};
        release.form = DAF_64;
        release.u.a64.off = base + listing.at("chainSpinRelease");
        int32_t one = 1, moved = 0;
        EXPECT_EQ(c.proc->setMem(&release, 4, reinterpret_cast<uint8_t*>(&one), &moved), S_OK);
        DbkProcAddr_t global{};
        global.form = DAF_64;
        global.u.a64.off = base + listing.at("chainGlobal");
        int32_t code = 100 + i;
        EXPECT_EQ(c.proc->setMem(&global, 4, reinterpret_cast<uint8_t*>(&code), &moved), S_OK);
        hr = c.proc->run();
        EXPECT_TRUE(SUCCEEDED(hr) || DbkRetVal(uint32_t(hr)).isDeferred()) << std::hex << hr;
    }
    for (int i = 0; i < kClients; ++i) {
        SCOPED_TRACE("client " + std::to_string(i));
        ParallelClient& c = *clients[i];
        // Each debuggee may stop once more at its own exception (reported, then run on).
        for (int round = 0; round < 4 && c.procClient.gone == 0; ++round) {
            int stops = c.stops();
            c.pumpUntil([&] { return c.stops() > stops || c.procClient.gone > 0; });
            if (c.procClient.gone == 0) c.proc->run();
        }
        ASSERT_GT(c.procClient.gone, 0) << traces();
        ASSERT_EQ(WaitForSingleObject(c.os, 120000), DWORD(WAIT_OBJECT_0));
        DWORD exitCode = 0;
        EXPECT_TRUE(GetExitCodeProcess(c.os, &exitCode));
        EXPECT_EQ(exitCode, DWORD(100 + i));
        EXPECT_TRUE(c.sessionClient.boxes.empty());
    }
}

}  // namespace
