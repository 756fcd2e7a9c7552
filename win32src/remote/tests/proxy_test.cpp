// Proxies and their factory: interface identity, interface results from server ids, the
// factory's process proxy, methods the proxy does not carry, unknown callback codes and the
// association of new remote processes.
#include <gtest/gtest.h>

#include "Custom_LP_IDbkProc.h"
#include "RemoteFixtures.h"

namespace {

class Proxies : public RemoteFixture {
protected:
    void SetUp() override {
        RemoteFixture::SetUp();
        conn = new RDbgConn(session, session->wnd, nullptr, sockaddr_in{});
    }
};

TEST_F(Proxies, ContextProxyAnswersOnlyItsOwnInterfaceAndIUnknown) {
    LP_IDbkTContextIA32* ctx = proxyObjFactory().make_LP_IDbkTContextIA32(conn, 4, "LP_IDbkTContext");
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(ctx->QueryInterface(IID_IDbkTContext, &out), HRESULT(0x80004002u));
    EXPECT_EQ(out, nullptr);
    ASSERT_EQ(ctx->QueryInterface(IID_IDbkTContextIA32, &out), S_OK);
    EXPECT_EQ(out, static_cast<IDbkTContextIA32*>(ctx));
    static_cast<IUnknown*>(out)->Release();
    ASSERT_EQ(ctx->QueryInterface(IID_IUnknown, &out), S_OK);
    static_cast<IUnknown*>(out)->Release();
    EXPECT_STREQ(ctx->className(), "LP_IDbkTContext");
    auto* iter = proxyObjFactory().make_LP_IDbkScopeItemIter(conn, 5, "LP_IDbkScopeItemIter");
    EXPECT_EQ(iter->QueryInterface(IID_IDbkIterator, &out), HRESULT(0x80004002u));
}

TEST_F(Proxies, ServerIdsBecomeProxiesOnceAndZeroBecomesNull) {
    LP_Base* owner = new RecordingProxy(conn, 1);
    IDbkThread* t = reinterpret_cast<IDbkThread*>(1);
    ASSERT_TRUE(owner->resolveObj(0, &ProxyObjFactory::make_LP_IDbkThread, "LP_IDbkThread", &t));
    EXPECT_EQ(t, nullptr);
    EXPECT_EQ(conn->newCallbackId, 1u) << "no proxy for id 0";

    IDbkThread* first = nullptr;
    IDbkThread* again = nullptr;
    ASSERT_TRUE(owner->resolveObj(2, &ProxyObjFactory::make_LP_IDbkThread, "LP_IDbkThread", &first));
    auto* proxy = dynamic_cast<LP_IDbkThread*>(first);
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(proxy->callbackId, 2u);
    EXPECT_EQ(proxy->remoteSrvId, 2u);
    // Its own, the table's and the caller's reference.
    EXPECT_EQ(proxy->refCount(), 3u);
    ASSERT_TRUE(owner->resolveObj(2, &ProxyObjFactory::make_LP_IDbkThread, "LP_IDbkThread", &again));
    EXPECT_EQ(again, first);
    EXPECT_EQ(proxy->refCount(), 4u);
    // An id that names an object of another class is refused.
    IDbkDisasm* d = nullptr;
    EXPECT_FALSE(owner->resolveObj(2, &ProxyObjFactory::make_LP_IDbkDisasm, "LP_IDbkDisasm", &d));
    EXPECT_EQ(d, nullptr);
}

TEST_F(Proxies, FactoryMakesTheConnectionsOwnProcessProxy) {
    LP_IDbkProc* p = proxyObjFactory().make_LP_IDbkProc(conn, 3, "LP_IDbkProc");
    auto* custom = dynamic_cast<Custom_LP_IDbkProc*>(p);
    ASSERT_NE(custom, nullptr);
    EXPECT_EQ(custom->lId, 0);
    EXPECT_EQ(custom->browserProcess, nullptr);
    void* out = nullptr;
    ASSERT_EQ(custom->QueryInterface(IID_IDbkProc, &out), S_OK);
    EXPECT_EQ(out, static_cast<IDbkProc*>(p));
    custom->Release();
}

// A method the protocol does not carry answers 0xE0000009 without an assertion and sends nothing.
TEST_F(Proxies, MethodNotCarriedAnswersNotOfferedWithoutSending) {
    auto* proc = proxyObjFactory().make_LP_IDbkProc(conn, 2, "LP_IDbkProc");
    EXPECT_EQ(uint32_t(static_cast<IDbkProc*>(proc)->setClntOps(nullptr)), 0xE0000009u);
    auto* session = proxyObjFactory().make_LP_IDbkSession(conn, 3, "LP_IDbkSession");
    EXPECT_EQ(uint32_t(static_cast<IDbkSession*>(session)->getProc(1, nullptr)), 0xE0000009u);
    EXPECT_TRUE(capture->conditions().empty()) << capture->conditions().front();
}

TEST_F(Proxies, NoApiConnectionAnswersNotConnected) {
    auto* proxy = new RecordingProxy(conn, 2);
    EXPECT_EQ(callNoArgs(proxy, 5), NOT_CONNECTED);
}

TEST_F(Proxies, FailedCreationGoesToTheFirstUnassociatedProcessProxy) {
    auto* a = dynamic_cast<Custom_LP_IDbkProc*>(proxyObjFactory().make_LP_IDbkProc(conn, 2, "LP_IDbkProc"));
    auto* b = dynamic_cast<Custom_LP_IDbkProc*>(proxyObjFactory().make_LP_IDbkProc(conn, 3, "LP_IDbkProc"));
    a->lId = 4;
    conn->findNewProc(0, -1);
    EXPECT_EQ(b->lId, -1);
    EXPECT_EQ(conn->findProc(-1), nullptr) << "a failed creation is not a listed process";
}

class ProxiesOnTheWire : public RemoteFixture {};

TEST_F(ProxiesOnTheWire, UnknownCallbackCodeDumpsTheTableAndBreaksTheConnection) {
    connect("LIVE", [](ScriptedPeer& p) {
        p.expectRequest(2, 9);
        p.sendCallback(2, 99, {});
    });
    auto* proxy = new RecordingProxy(conn, 2);
    EXPECT_EQ(callNoArgs(proxy, 9), NOT_CONNECTED);
    EXPECT_EQ(peer.join(), "");
    ASSERT_FALSE(capture->conditions().empty());
    EXPECT_EQ(capture->conditions().front(), "invalid remote api");
}

TEST_F(ProxiesOnTheWire, NewProcessIsAssociatedByItsRemoteId) {
    connect("LIVE", [](ScriptedPeer& p) {
        p.expectRequest(2, 135);
        p.sendReply(0, u32le(70));
        p.expectRequest(3, 135);
        p.sendReply(0, u32le(71));
    });
    auto* a = dynamic_cast<Custom_LP_IDbkProc*>(proxyObjFactory().make_LP_IDbkProc(conn, 2, "LP_IDbkProc"));
    auto* b = dynamic_cast<Custom_LP_IDbkProc*>(proxyObjFactory().make_LP_IDbkProc(conn, 3, "LP_IDbkProc"));
    conn->findNewProc(71, 12);
    EXPECT_EQ(peer.join(), "");
    EXPECT_EQ(a->lId, 0);
    EXPECT_EQ(b->lId, 12);
    EXPECT_EQ(conn->findProc(12), static_cast<IDbkProc*>(b));
    EXPECT_TRUE(capture->messages.empty());
}

}  // namespace
