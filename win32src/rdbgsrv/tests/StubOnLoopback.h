// A server in the test's own process whose API connection is a loopback socket: stubs made by
// the test over kernel objects of the test serve the requests the peer end sends, one by one.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "ScriptedPeer.h"
#include "StubClasses.h"
#include "WireValues.h"

// The server and the peer end of its API connection; no stub made yet.
struct LoopbackServer {
    LoopbackServer() {
        auto* sock = new DbkSocketStream();
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(listener.port());
        EXPECT_TRUE(sock->openConnection(a));
        peer = listener.accept();
        srv = std::make_unique<RDbgSrv>(sock);
    }

    PeerListener listener;
    PeerSocket peer;
    std::unique_ptr<RDbgSrv> srv;
};

struct StubOnLoopback : ::testing::Test, LoopbackServer {
    void SetUp() override { rdbgSrvObjFactory().make_RS_IDbkSession(srv.get(), 1, "RS_IDbkSession"); }
    // Sends [objId][code][args][trailer] and serves it.
    void serve(uint32_t objId, uint32_t code, const Bytes& args = {}) {
        peer.send(u32le(objId) + u32le(code) + args + u32le(uint32_t(8 + args.size())));
        srv->handleApi();
    }
    void expectReply(uint32_t result, const Bytes& out = {}) { peer.expect(u32le(0) + u32le(result) + out, "reply"); }

    RDbgSrvObjFactory& f = rdbgSrvObjFactory();
};
