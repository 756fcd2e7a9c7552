// Every code of the protocol's method table against the stub classes: each class accepts exactly
// its interface's codes, serves each of them except the few that are not carried, and reads
// nothing of a code that is not its own, so a code no stub serves is caught here.
#include <gtest/gtest.h>

#include <winsock2.h>

#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "AssertCapture.h"
#include "DbkMethodCodes.h"
#include "ScriptedPeer.h"
#include "StubClasses.h"
#include "StubOnLoopback.h"

namespace {

// A stub class by the interface it serves, made without a kernel object.
using MakeStub = std::function<RS_Stub*(RDbgSrv*)>;

const std::map<std::string, MakeStub>& stubClasses() {
    static const std::map<std::string, MakeStub> classes = {
#define SERVED_CODES_MAKER(I)                                                                         \
    {#I, [](RDbgSrv* srv) -> RS_Stub* {                                                               \
         const char* name = std::strncmp(#I, "IDbkTContext", 12) == 0 ? "RS_IDbkTContext" : "RS_" #I; \
         return rdbgSrvObjFactory().make_RS_##I(srv, 0, name);                                        \
     }},
        RDBGSRV_STUB_CLASSES(SERVED_CODES_MAKER)
#undef SERVED_CODES_MAKER
    };
    return classes;
}

// The codes a stub class accepts but does not carry: they are answered as not offered.
const std::set<std::pair<std::string, std::string>> notCarried = {
    {"IDbkSession", "connectToHost"},
    {"IDbkSession", "evaluate"},
    {"IDbkSession", "getConnectionInfo"},
    {"IDbkSession", "getProc"},
    {"IDbkSession", "getProcIds"},
    {"IDbkSession", "processEvents"},
    {"IDbkSession", "start"},
    {"IDbkSession", "waitForNextCallback"},
    {"IDbkProc", "setClntOps"},
    {"IDbkLinkUnit", "setClntOps"},
};

// What one stub class does with the codes of the method table.
struct Group {
    std::string interfaceName;
    std::vector<uint32_t> codes;
};

std::vector<Group> servedGroups() {
    std::map<std::string, Group> byName;
    for (uint32_t i = 0; i < DBK_METHOD_CODE_COUNT; ++i) {
        const DbkMethodCode& c = dbkMethodCodes()[i];
        if (!stubClasses().count(c.interfaceName)) continue;
        Group& g = byName[c.interfaceName];
        g.interfaceName = c.interfaceName;
        g.codes.push_back(c.code);
    }
    std::vector<Group> groups;
    for (auto& [name, g] : byName) groups.push_back(g);
    return groups;
}

// A server in this process on a loopback connection whose peer sends one batch and then closes
// its sending side, so a handler that reads past the batch ends the worker instead of waiting.
struct OneBatch : LoopbackServer {
    void sendAndClose(const Bytes& batch) {
        peer.send(batch);
        shutdown(peer.sock(), SD_SEND);
    }
    // Serves one request; false when the worker ended on it.
    bool serveOne() {
        try {
            srv->handleApi();
            return true;
        } catch (const RDbgSrv::Ended&) {
            return false;
        }
    }
};

const std::string invalidApi = "!\"invalid remote api\"";

TEST(ServedCodes, EveryStubClassHasAGroupAndEveryGroupAStubClass) {
    std::vector<Group> groups = servedGroups();
    EXPECT_EQ(groups.size(), stubClasses().size());
    // The codes no stub accepts are the callbacks the stubs send.
    std::set<std::string> callbackInterfaces;
    for (uint32_t i = 0; i < DBK_METHOD_CODE_COUNT; ++i) {
        const DbkMethodCode& c = dbkMethodCodes()[i];
        if (!stubClasses().count(c.interfaceName)) callbackInterfaces.insert(c.interfaceName);
    }
    for (const std::string& name : callbackInterfaces)
        EXPECT_NE(name.find("ClntOps"), std::string::npos) << name << " has codes but no stub class";
}

TEST(ServedCodes, EachStubClassAcceptsItsInterfacesCodesAndNoOther) {
    for (const Group& g : servedGroups()) {
        SCOPED_TRACE(g.interfaceName);
        OneBatch b;
        RS_Stub* stub = stubClasses().at(g.interfaceName)(b.srv.get());
        EXPECT_EQ(stub->codes.first, g.codes.front());
        EXPECT_EQ(stub->codes.last, g.codes.back());
        EXPECT_EQ(g.codes.back() - g.codes.front() + 1, g.codes.size());
    }
}

TEST(ServedCodes, EveryCodeIsServedByItsStubClassOrReportedAsNotCarried) {
    for (const Group& g : servedGroups()) {
        for (uint32_t code : g.codes) {
            const char* method = dbkMethodByCode(code)->method;
            SCOPED_TRACE(g.interfaceName + "::" + method + " " + std::to_string(code));
            // A served code gets the request's head only: its handler reads on, finds the
            // connection closed and ends the worker. One that is not carried gets its trailer too:
            // it is read to the trailer and answered 0xE0000009 with no out values.
            OneBatch b;
            RS_Stub* stub = stubClasses().at(g.interfaceName)(b.srv.get());
            bool carried = !notCarried.count({g.interfaceName, method});
            b.sendAndClose(u32le(stub->srvId) + u32le(code) + (carried ? Bytes{} : u32le(8)));
            AssertCapture capture;
            bool answered = b.serveOne();
            if (!carried) {
                EXPECT_TRUE(answered);
                EXPECT_EQ(capture.conditions(), std::vector<std::string>{});
                b.peer.expect(u32le(0) + u32le(0xE0000009u), "not offered");
            } else {
                EXPECT_FALSE(answered);
                EXPECT_EQ(capture.exitCodes, (std::vector<int>{1}));
                EXPECT_EQ(capture.conditions(), std::vector<std::string>{});
            }
        }
    }
}

TEST(ServedCodes, AStubReadsNothingOfACodeNotItsOwn) {
    for (const Group& g : servedGroups()) {
        SCOPED_TRACE(g.interfaceName);
        OneBatch b;
        RS_Stub* stub = stubClasses().at(g.interfaceName)(b.srv.get());
        // Every other code of the table and one past it, each as a bare [objId][code]: a stub that
        // took any of them would read the following heads as its arguments.
        std::vector<uint32_t> others;
        for (uint32_t code = 0; code <= DBK_METHOD_CODE_COUNT + 1; ++code)
            if (code < g.codes.front() || code > g.codes.back()) others.push_back(code);
        Bytes batch;
        for (uint32_t code : others) batch = batch + u32le(stub->srvId) + u32le(code);
        b.sendAndClose(batch);
        AssertCapture capture;
        for (uint32_t code : others) {
            SCOPED_TRACE(code);
            ASSERT_TRUE(b.serveOne());
            ASSERT_EQ(capture.conditions(), (std::vector<std::string>{invalidApi}));
            capture.messages.clear();
        }
        EXPECT_TRUE(capture.exitCodes.empty());
    }
}

}  // namespace
