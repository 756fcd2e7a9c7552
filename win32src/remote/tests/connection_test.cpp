// The connection against a scripted listener and worker: both live handshakes, the API and
// event handshakes on the wire, request framing, callbacks before a reply and nested requests,
// renumbering after close, the held-event round, and broken or aborted connections.
#include <gtest/gtest.h>

#include "DbkRemoteManager.h"
#include "RemoteEventMessages.h"
#include "RemoteFixtures.h"

namespace {

// Runs a real connection on the test's thread against a peer whose script runs on another. The
// session proxy takes callback id 1, so the first proxy a test makes is number 2, the marker the
// scripts use for callbacks. Variables captured by a script are shared between both threads, so
// what a script writes is read only after peer.join(). Tests that break or abort the connection
// also check that no further bytes reached the peer.
class Connection : public RemoteFixture {};

TEST_F(Connection, LiveAnswerWithoutPortSendsApiConnectionsToTheHostPort) {
    uint32_t seenConnId = 0;
    connect("LIVE", [&](ScriptedPeer& p) { seenConnId = p.connId; });
    EXPECT_EQ(peer.join(), "");
    EXPECT_EQ(conn->apiStreamPort, -1);
    EXPECT_TRUE(conn->liveStream) << "the live connection stays without an API port";
    // The connection id on the wire is the client's own socket handle value.
    SOCKET apiSock = static_cast<DbkSocketStream*>(conn->apiStream->getStream())->getSock();
    EXPECT_EQ(seenConnId, uint32_t(uintptr_t(apiSock)));
    EXPECT_EQ(conn->newCallbackId, 1u) << "the session proxy is number 1";
}

TEST_F(Connection, LiveAnswerWithPortSendsApiConnectionsThereAndDropsTheLiveConnection) {
    Bytes afterApi;
    // recvToEnd returns only when the client closes the live connection, so the script could not
    // end if the client kept it open.
    connect("LIVP", [&](ScriptedPeer& p) { afterApi = p.live.recvToEnd(); });
    EXPECT_EQ(peer.join(), "") << "the API connection reached the announced port";
    // The port is kept in network byte order, as it was sent: port 5000, 0x1388, is held as
    // 0x8813, or 34835.
    EXPECT_EQ(conn->apiStreamPort, int32_t(htons(peer.apiListener.port())));
    EXPECT_FALSE(conn->liveStream);
    EXPECT_TRUE(afterApi.empty());
}

TEST_F(Connection, AnswerNotStartingWithLivLeavesNoLiveConnection) {
    peer.run([](ScriptedPeer& p) {
        p.live = p.hostListener.accept();
        p.live.expect({'L', 'I', 'V', 'E'}, "live greeting");
        p.live.send({'N', 'O', 'P', 'E'});
    });
    conn = new RDbgConn(session, session->wnd, nullptr, hostAddress());
    conn->mkLiveStream();
    EXPECT_EQ(peer.join(), "");
    EXPECT_FALSE(conn->liveStream);
}

TEST_F(Connection, RequestWithoutArgumentsCarriesCountEight) {
    connect("LIVE", [](ScriptedPeer& p) {
        // The count covers the number and the code, four bytes each, but not itself. An argument
        // of four bytes would make it 12.
        p.api.expect({0x02, 0, 0, 0, 0x11, 0, 0, 0, 0x08, 0, 0, 0}, "bare request");
        p.sendReply(0x1234);
    });
    auto* proxy = new RecordingProxy(conn, 2);
    EXPECT_EQ(callNoArgs(proxy, 0x11), HRESULT(0x1234));
    EXPECT_EQ(peer.join(), "");
}

TEST_F(Connection, CallbacksBeforeTheReplyAreServedAndAnsweredWithoutCount) {
    RecordingProxy* first = nullptr;
    RecordingProxy* second = nullptr;
    connect("LIVE", [&](ScriptedPeer& p) {
        p.expectRequest(2, 40, u32le(9));
        // The marker 2 picks the proxy that receives the callback. It answers with the value plus
        // one, here 101, and the field 0x55.
        p.sendCallback(2, 7, u32le(100));
        p.expectCallbackAnswer(101, u32le(0x55));
        p.sendCallback(3, 7, u32le(200));
        // The nested request inside the second callback carries its own count.
        p.expectRequest(2, 41);
        p.sendReply(0);
        p.expectCallbackAnswer(201, u32le(0x55));
        p.sendReply(5, u32le(0xCAFE));
    });
    first = new RecordingProxy(conn, 2);
    second = new RecordingProxy(conn, 3);
    // Set before the call below, during which it runs: the second proxy's callback sends a request
    // through the first one while that proxy still waits for its own reply.
    second->nested = [&] { EXPECT_EQ(callNoArgs(first, 41), S_OK); };
    static DbkTimingInfo timing("test call", __FILE__, __LINE__);
    uint32_t out = 0;
    HRESULT hr = first->remoteCall(
        timing, 40, [](RDBGSocketStream& s) { return s.writeAll(u32le(9).data(), 4); },
        [&](RDBGSocketStream& s) { return s.readAll(&out, 4); });
    EXPECT_EQ(peer.join(), "");
    EXPECT_EQ(hr, HRESULT(5));
    EXPECT_EQ(out, 0xCAFEu);
    EXPECT_EQ(first->received, std::vector<uint32_t>{100});
    EXPECT_EQ(second->received, std::vector<uint32_t>{200});
    EXPECT_TRUE(capture->messages.empty());
}

TEST_F(Connection, CloseEndsTheWorkerAndTheNextApiConnectionNumbersFromTwo) {
    connect("LIVE", [](ScriptedPeer& p) {
        p.live.expect({'D', 'T', 'O', 'R'}, "worker shutdown");
        p.live.send({'D', 'T', 'O', 'R'});
        p.acceptApi(false);
        p.expectRequest(2, 12);
        p.sendReply(0);
    });
    // Takes number 2 before the close. That the next proxy gets 2 again shows the numbering has
    // started over.
    new RecordingProxy(conn, 2);
    conn->close();
    EXPECT_EQ(conn->newCallbackId, 0u);
    EXPECT_TRUE(conn->objIdMap.empty());
    // Puts the session proxy back in the table as number 1, so it has to come before any new proxy
    // is made.
    conn->mkApiStream();
    auto* fresh = new RecordingProxy(conn, 2);
    EXPECT_EQ(fresh->callbackId, 2u);
    EXPECT_EQ(conn->findProxy(1), static_cast<LP_Base*>(conn->sessionProxy));
    EXPECT_EQ(callNoArgs(fresh, 12), S_OK);
    EXPECT_EQ(peer.join(), "");
}

TEST_F(Connection, EventRecordIsPostedAndTheHeldEventRoundServesCallbacksUntilItsEnd) {
    RecordingProxy* proxy = nullptr;
    connect("LIVE", [&](ScriptedPeer& p) {
        p.sendEventRecord(1827);
        p.expectHeldEventRequest();
        p.sendCallback(2, 7, u32le(1));
        p.expectCallbackAnswer(2, u32le(0x55));
        p.sendHeldEventEnd();
    });
    proxy = new RecordingProxy(conn, 2);
    MSG msg{};
    ASSERT_TRUE(session->waitMessage(DBK_EV_REMOTE_EVENT_MESSAGE, DBK_EV_REMOTE_EVENT_MESSAGE, msg));
    // The message has the form of a WinSock notification: the socket in wParam, and in lParam
    // FD_READ, which is 1, with no error code in the upper half.
    EXPECT_EQ(SOCKET(msg.wParam), conn->eventStream->getSock());
    EXPECT_EQ(msg.lParam, 1);

    DbkRemoteManager manager(session, session->wnd);
    auto host = std::make_unique<DbkRemoteHost>(session, "x", "");
    // The host only borrows the connection. It is passed to the handler through the manager, which
    // is given the socket from the message.
    host->rdbgConn = conn;
    manager.hosts.push_back(std::move(host));
    EXPECT_EQ(onRemoteEventMessage(*session, &manager, msg.wParam, msg.lParam).hr(), 0u);
    manager.hosts.front()->rdbgConn = nullptr;  // the fixture owns the connection
    EXPECT_EQ(peer.join(), "");
    EXPECT_EQ(proxy->received, std::vector<uint32_t>{1});
    EXPECT_FALSE(conn->isBroken());
}

// One record, one announcement: looking for the record must not re-arm the socket's read
// notification while the record is still unread (a worker holds and passes on every
// announcement, so a second one costs its client a needless held-event round).
TEST_F(Connection, AnEventRecordIsAnnouncedOnce) {
    connect("LIVE", [&](ScriptedPeer& p) {
        p.sendEventRecord(1827);
        p.expectHeldEventRequest();
        p.sendHeldEventEnd();
        p.expectRequest(2, 30);
        p.sendReply(0);
    });
    auto* proxy = new RecordingProxy(conn, 2);
    MSG msg{};
    ASSERT_TRUE(session->waitMessage(DBK_EV_REMOTE_EVENT_MESSAGE, DBK_EV_REMOTE_EVENT_MESSAGE, msg));
    EXPECT_EQ(conn->fetchHeldEvent().hr(), 0u);
    // A whole exchange with the peer later, no second announcement of the record is queued.
    EXPECT_EQ(callNoArgs(proxy, 30), S_OK);
    EXPECT_EQ(peer.join(), "");
    // PeekMessage does not wait, so the request and reply above are needed to give a second
    // announcement time to arrive.
    EXPECT_FALSE(PeekMessageW(&msg, session->wnd, DBK_EV_REMOTE_EVENT_MESSAGE, DBK_EV_REMOTE_EVENT_MESSAGE, PM_REMOVE));
    EXPECT_FALSE(conn->isBroken());
}

TEST_F(Connection, ConnectionBrokenInMidReplyAnswersNotConnectedThenAndLater) {
    Bytes afterBreak;
    connect("LIVE", [&](ScriptedPeer& p) {
        p.expectRequest(2, 30);
        // A callback whose trailer counts one byte too many.
        p.api.send(u32le(2) + u32le(7) + u32le(1) + u32le(13));
        afterBreak = p.api.recvToEnd();
    });
    auto* proxy = new RecordingProxy(conn, 2);
    EXPECT_EQ(callNoArgs(proxy, 30), NOT_CONNECTED);
    EXPECT_TRUE(conn->isBroken());
    EXPECT_EQ(callNoArgs(proxy, 31), NOT_CONNECTED);
    // Nothing more reached the wire before the connection went.
    delete conn->apiStream;
    // The stream was deleted by hand, so the pointer is cleared to keep later code from using it.
    conn->apiStream = nullptr;
    // The script is reading until the connection closes, so this join would not return if the
    // stream were still open.
    EXPECT_EQ(peer.join(), "");
    EXPECT_TRUE(afterBreak.empty()) << hexOf(afterBreak);
    ASSERT_FALSE(capture->conditions().empty());
    EXPECT_EQ(capture->conditions().front(), "nWritten == nRead");
}

TEST_F(Connection, UnknownMarkerBreaksTheConnection) {
    connect("LIVE", [](ScriptedPeer& p) {
        p.expectRequest(2, 30);
        // As a marker, -7 is neither a proxy's number nor the -2 that ends a held-event round.
        p.api.sendU32(uint32_t(-7));
    });
    auto* proxy = new RecordingProxy(conn, 2);
    EXPECT_EQ(callNoArgs(proxy, 30), NOT_CONNECTED);
    // The script has no second request, so this call must fail on the broken connection and not
    // wait for an answer.
    EXPECT_EQ(callNoArgs(proxy, 30), NOT_CONNECTED);
    EXPECT_EQ(peer.join(), "");
}

TEST_F(Connection, AbortedSessionSendsNothing) {
    Bytes sent;
    connect("LIVE", [&](ScriptedPeer& p) { sent = p.api.recvToEnd(); });
    auto* proxy = new RecordingProxy(conn, 2);
    // Set after the handshakes, so the connection itself is intact and it is the abort that stops
    // both calls below.
    session->setSessionAbort();
    EXPECT_EQ(callNoArgs(proxy, 30), NOT_CONNECTED);
    EXPECT_EQ(conn->fetchHeldEvent().hr(), uint32_t(NOT_CONNECTED));
    // Closing the stream ends the peer's recvToEnd, so it must come before the join.
    delete conn->apiStream;
    conn->apiStream = nullptr;
    EXPECT_EQ(peer.join(), "");
    EXPECT_TRUE(sent.empty()) << hexOf(sent);
}

}  // namespace
