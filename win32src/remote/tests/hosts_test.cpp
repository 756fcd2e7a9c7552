// Remote hosts: the host text rule, matching of texts, one host per distinct text pair with
// ids from one counter, and finding hosts by id and by event socket.
#include <gtest/gtest.h>

#include "DbkRemoteManager.h"
#include "RemoteFixtures.h"
#include "RemoteHostAddress.h"

namespace {

TEST(RemoteHostText, PrefixBlanksAndPortsFollowTheRule) {
    startWinsock();
    struct Case {
        const char* text;
        bool ok;
        uint16_t port;
    } cases[] = {
        {"tcp://127.0.0.1", true, 64447}, {" \tlocalhost:7000", true, 7000},
        {"127.0.0.1:9", true, 9},         {"a:b:c", false, 0},
        {"127.0.0.1:1:2", false, 0},      {"::1", false, 0},
    };
    for (const Case& c : cases) {
        sockaddr_in a{};
        EXPECT_EQ(parseRemoteHostAddress(c.text, a), c.ok) << c.text;
        if (!c.ok) continue;
        EXPECT_EQ(a.sin_family, AF_INET) << c.text;
        EXPECT_EQ(ntohs(a.sin_port), c.port) << c.text;
        EXPECT_EQ(ntohl(a.sin_addr.s_addr), 0x7F000001u) << c.text;
    }
}

TEST(RemoteHostText, MatchingIsExactAndAbsentNeverMatchesGiven) {
    DbkRemoteHost host(nullptr, "Host", "");
    DbkRemoteHost bare(nullptr, nullptr, nullptr);
    EXPECT_TRUE(host.matches("Host", ""));
    EXPECT_FALSE(host.matches("host", ""));
    EXPECT_FALSE(host.matches("Host", "x"));
    EXPECT_FALSE(host.matches(nullptr, ""));
    EXPECT_FALSE(host.matches("Host", nullptr));
    EXPECT_TRUE(bare.matches(nullptr, nullptr));
    EXPECT_FALSE(bare.matches("Host", nullptr));
    EXPECT_FALSE(bare.matches(nullptr, ""));
}

class Hosts : public RemoteFixture {};

TEST_F(Hosts, SameTextsGiveOneHostAndAnotherNameTheNextId) {
    peer.run([](ScriptedPeer& p) {
        // Exactly two hosts connect: the second name makes its own connection.
        p.acceptLive("LIVE");
        p.acceptApi(false);
        p.live.close();
        p.api.close();
        p.event.close();
        p.acceptLive("LIVE");
        p.acceptApi(false);
    });
    DbkRemoteManager manager(session, session->wnd);
    std::string text = "127.0.0.1:" + std::to_string(peer.hostListener.port());
    DbkRemoteHost* a = manager.connectToHost(1, text.c_str(), "");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(manager.connectToHost(1, text.c_str(), ""), a);
    DbkRemoteHost* b = manager.connectToHost(1, text.c_str(), "other");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(peer.join(), "");
    EXPECT_NE(a->hostId, DbkHostId_local);
    EXPECT_EQ(b->hostId, a->hostId + 1);
    EXPECT_EQ(manager.hosts.size(), 2u);
    EXPECT_EQ(manager.findHost(b->hostId), b);
    EXPECT_EQ(manager.findHost(b->hostId + 1), nullptr);
    EXPECT_EQ(manager.findConnBySocket(b->rdbgConn->eventStream->getSock()), b->rdbgConn);
    EXPECT_EQ(manager.findConnBySocket(INVALID_SOCKET), nullptr);
    EXPECT_EQ(manager.connectToHost(0, text.c_str(), "third"), nullptr) << "kind 0 is never chosen";
    peer.live.close();  // the worker shutdown round of close then ends at once
    for (auto& h : manager.hosts) h->rdbgConn->close();
}

TEST_F(Hosts, RefusedTextsAndFailedHandshakesGiveNoHost) {
    peer.run([](ScriptedPeer& p) {
        p.live = p.hostListener.accept();
        p.live.expect({'L', 'I', 'V', 'E'}, "live greeting");
        p.live.send({'X', 'X', 'X', 'X'});
    });
    DbkRemoteManager manager(session, session->wnd);
    EXPECT_EQ(manager.connectToHost(1, const_cast<char*>("a:b:c"), ""), nullptr);
    std::string text = "127.0.0.1:" + std::to_string(peer.hostListener.port());
    EXPECT_EQ(manager.connectToHost(1, text.c_str(), ""), nullptr);
    EXPECT_EQ(peer.join(), "");
    EXPECT_TRUE(manager.hosts.empty());
}

}  // namespace
