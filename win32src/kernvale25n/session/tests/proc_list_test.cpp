// The session's list of processes as the back end uses it: lookups, the end of a process and the
// processes the session lets go at its end.
#include <gtest/gtest.h>

#include "Fixtures.h"
#include "NatRecordingClient.h"

namespace {

// A process of the back end with no platform work, of a given kind and OS id.
class NatStubProc : public TestProc {
public:
    NatStubProc(IDbk* s, DbkProcId_t id, uint32_t osPid, DbkProcTy_t kind) : TestProc(s, id, nullptr), pid(osPid) {
        _procType = kind;
    }
    uint32_t osProcId() override { return pid; }

private:
    uint32_t pid;
};

class NatProcListTest : public ::testing::Test {
protected:
    void SetUp() override {
        session = new kvn::NatSession;
        kvn::NatSession::setCurrent(session);
        ASSERT_EQ(session->start(&client, DbkEventSync_POLL, nullptr), S_OK);
    }
    void TearDown() override {
        session->destruct();
        session->Release();
    }
    NatStubProc* add(DbkProcId_t id, uint32_t osPid, DbkProcTy_t kind) {
        auto* p = new NatStubProc(session, id, osPid, kind);
        session->procList.append(p);
        return p;
    }
    NatRecordingClient client;
    kvn::NatSession* session = nullptr;
};

TEST_F(NatProcListTest, ProcessesAreFoundByOsIdAndKind) {
    EXPECT_FALSE(session->anyNativeProc());
    NatStubProc* managed = add(1, 0x100, DbkProcTy_WIN32_MANAGED);
    EXPECT_FALSE(session->anyNativeProc());
    NatStubProc* native = add(2, 0x200, DbkProcTy_WIN32_NATIVE);
    EXPECT_TRUE(session->anyNativeProc());
    EXPECT_EQ(session->findProcByOsId(0x200), native);
    EXPECT_EQ(session->findProcByOsId(0x100), managed);
    EXPECT_EQ(session->findProcByOsId(0x300), nullptr);
    int32_t n = 0;
    DbkProcId_t ids[2] = {};
    ASSERT_EQ(session->getProcIds(ids, 2, &n), S_OK);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(ids[1], 2u);
}

TEST_F(NatProcListTest, AFinishedProcessIsReportedUnlinkedAndLetGo) {
    NatStubProc* first = add(1, 0x100, DbkProcTy_WIN32_NATIVE);
    NatStubProc* second = add(2, 0x200, DbkProcTy_WIN32_NATIVE);
    second->AddRef();  // the test keeps it to look at it
    session->removeProc(second);
    ASSERT_EQ(client.deleted.size(), 1u);
    EXPECT_EQ(client.deleted[0], static_cast<IDbkProc*>(second));
    EXPECT_EQ(session->findProcByOsId(0x200), nullptr);
    EXPECT_EQ(session->findProcByOsId(0x100), first);
    EXPECT_TRUE(second->orphaned());
    EXPECT_EQ(second->Release(), 0u);
    EXPECT_TRUE(client.boxes.empty());
}

TEST_F(NatProcListTest, DestructLetsEveryProcessGo) {
    NatStubProc* p = add(1, 0x100, DbkProcTy_WIN32_NATIVE);
    p->AddRef();
    ASSERT_EQ(session->destruct(), S_OK);
    EXPECT_EQ(session->procList.first(), nullptr);
    EXPECT_TRUE(p->orphaned());
    EXPECT_EQ(p->Release(), 0u);
}

}  // namespace
