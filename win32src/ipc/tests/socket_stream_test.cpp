// The socket stream over loopback TCP: resolution, listening on a chosen port, counters, closing,
// a peer's close and reset, and records crossing a real connection.
#include <gtest/gtest.h>
#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstring>
#include <string>

#include "AssertCapture.h"
#include "DbkSocketStream.h"
#include "RDBGSocketStream.h"

namespace {

class SocketStream : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        WSADATA data;
        ASSERT_EQ(WSAStartup(MAKEWORD(2, 0), &data), 0);
    }

    // A listener on a free loopback port, a client connected to it and the accepted end.
    void connectPair() {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_TRUE(listener.openListener(addr));
        port = ntohs(addr.sin_port);
        ASSERT_NE(port, 0);
        ASSERT_TRUE(client->openConnection("127.0.0.1", std::to_string(port).c_str()));
        SOCKET s = accept(listener.getSock(), nullptr, nullptr);
        ASSERT_NE(s, INVALID_SOCKET);
        server = new DbkSocketStream(s);
    }

    void TearDown() override {
        delete client;
        delete server;
        DbkSocketStream::reportsDisconnect = false;
    }

    DbkSocketStream listener;
    DbkSocketStream* client = new DbkSocketStream;
    DbkSocketStream* server = nullptr;
    int port = 0;
};

// Closes the accepted end with a reset instead of an orderly shutdown: a socket closed with
// bytes unread, and lingering for no time, resets its connection.
void resetConnection(DbkSocketStream* client, DbkSocketStream*& server) {
    ASSERT_TRUE(client->writeAll("ping", 4));
    SOCKET s = server->getSock();
    u_long pending = 0;
    fd_set set;
    FD_ZERO(&set);
    FD_SET(s, &set);
    select(0, &set, nullptr, nullptr, nullptr);
    ioctlsocket(s, FIONREAD, &pending);
    ASSERT_GT(pending, 0u);
    linger hard{1, 0};
    setsockopt(s, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&hard), sizeof hard);
    closesocket(s);
    delete server;  // its socket is gone already; its close fails harmlessly
    server = nullptr;
}

TEST_F(SocketStream, ResolvesPortsAndDottedAddresses) {
    sockaddr_in addr{};
    ASSERT_TRUE(DbkSocketStream::resolveServicePort(addr, "64447"));
    uint8_t bytes[2];
    std::memcpy(bytes, &addr.sin_port, 2);
    EXPECT_EQ(bytes[0], 0xFB);
    EXPECT_EQ(bytes[1], 0xBF);
    EXPECT_FALSE(DbkSocketStream::resolveServicePort(addr, "no-such-service-here"));

    ASSERT_TRUE(DbkSocketStream::resolveHostAddress(addr, "127.0.0.1"));
    EXPECT_EQ(ntohl(addr.sin_addr.s_addr), 0x7F000001u);
}

TEST_F(SocketStream, ListensOnAChosenPortAndMovesBytes) {
    connectPair();
    const char hello[] = "hello";
    ASSERT_TRUE(client->writeAll(hello, 6));
    char got[6];
    ASSERT_TRUE(server->readAll(got, 6));
    EXPECT_STREQ(got, "hello");
    EXPECT_EQ(client->nSent, 6);
    EXPECT_EQ(server->nReceived, 6);
    EXPECT_EQ(client->nReceived, 0);

    // A peer that closes makes read answer 0.
    EXPECT_TRUE(client->close());
    EXPECT_TRUE(client->close());
    EXPECT_EQ(client->getSock(), INVALID_SOCKET);
    EXPECT_EQ(server->read(got, 6), 0);
}

TEST_F(SocketStream, RefusedConnectionLeavesTheStreamClosed) {
    connectPair();
    ASSERT_TRUE(listener.close());  // nobody listens on that port any more
    ASSERT_NE(client->getSock(), INVALID_SOCKET);
    EXPECT_FALSE(client->openConnection("127.0.0.1", std::to_string(port).c_str()));
    EXPECT_EQ(client->getSock(), INVALID_SOCKET);
}

TEST_F(SocketStream, StreamWithoutSocketClosesAtOnce) {
    DbkSocketStream none;
    EXPECT_TRUE(none.close());
    EXPECT_TRUE(none.close());
}

TEST_F(SocketStream, ResetConnectionEndsReads) {
    connectPair();
    resetConnection(client, server);
    char buf[4];
    EXPECT_LE(client->read(buf, 4), 0);
}

// wine reports a reset connection as its end, so the failed receive's report is driven directly.
TEST_F(SocketStream, ResetOrAbortTellsOnlyTheClientUser) {
    AssertCapture cap;
    for (int err : {WSAECONNRESET, WSAECONNABORTED, WSAENOTCONN}) DbkSocketStream::noteFailedRead(err);
    EXPECT_TRUE(cap.messages.empty());

    DbkSocketStream::reportsDisconnect = true;
    for (int err : {WSAECONNRESET, WSAECONNABORTED, WSAENOTCONN, 0}) DbkSocketStream::noteFailedRead(err);
    ASSERT_EQ(cap.messages.size(), 2u);
    for (auto& m : cap.messages) {
        EXPECT_EQ(m.title, "debugger internal error");
        EXPECT_EQ(m.text, "disconnected session");
        EXPECT_EQ(m.extra, "");
        EXPECT_EQ(m.buttons, 0u);
    }
}

TEST_F(SocketStream, RecordsCrossAConnection) {
    connectPair();
    RDBGSocketStream out(client);
    RDBGSocketStream in(server);
    client = nullptr;
    server = nullptr;
    DbkErrInfo e{};
    e.errVal = 3;
    e.errInfoTy = DbkErrInfoTy_MODIFY_RESULT;
    e.errInfo.modifyResultInfo = {2, const_cast<char*>("x"), const_cast<char*>("7")};
    std::string big(100000, 'q');
    ASSERT_TRUE(out.streamOut_DbkErrInfo(&e, nullptr));
    ASSERT_TRUE(out.streamOut_String(big.c_str()));
    ASSERT_TRUE(out.flush());
    StringPool pool;
    DbkErrInfo b{};
    ASSERT_TRUE(in.streamIn_DbkErrInfo(&b, nullptr, pool));
    EXPECT_STREQ(b.errInfo.modifyResultInfo.resultStr, "7");
    char* s = in.streamIn_String(pool);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(std::string(s), big);
    EXPECT_EQ(in.nRBuffered(), 0);
}

}  // namespace

// Taking what waits never waits: nothing waiting answers 0 and buffers nothing, bytes waiting are
// buffered whole (counted as received) and read from the buffer, bytes already buffered are not
// added to, and a connection the peer has closed answers an end.
TEST_F(SocketStream, TakingWhatWaitsNeverWaits) {
    connectPair();
    u_long nonBlocking = 1;
    ASSERT_EQ(ioctlsocket(server->getSock(), FIONBIO, &nonBlocking), 0);
    DbkSocketStream* accepted = server;
    DbkBufferedIPCStream buffered(accepted);
    server = nullptr;  // the buffered stream owns it now

    EXPECT_EQ(buffered.takeWaiting(), 0);
    EXPECT_EQ(buffered.nRBuffered(), 0);

    ASSERT_TRUE(client->writeAll("request!", 8));
    fd_set set;
    FD_ZERO(&set);
    FD_SET(accepted->getSock(), &set);
    timeval wait{60, 0};
    ASSERT_EQ(select(0, &set, nullptr, nullptr, &wait), 1);
    accepted->nReceived = 0;
    EXPECT_EQ(buffered.takeWaiting(), 8);
    EXPECT_EQ(accepted->nReceived, 8);
    char word[4];
    ASSERT_TRUE(buffered.readAll(word, 4));
    EXPECT_EQ(std::string(word, 4), "requ");
    EXPECT_EQ(buffered.takeWaiting(), 4);
    ASSERT_TRUE(buffered.readAll(word, 4));
    EXPECT_EQ(std::string(word, 4), "est!");

    client->close();
    FD_ZERO(&set);
    FD_SET(accepted->getSock(), &set);
    ASSERT_EQ(select(0, &set, nullptr, nullptr, &wait), 1);
    EXPECT_LT(buffered.takeWaiting(), 0);
}
