// The stub family in one process: ids in creation order, the factory's classes and their client
// ops, lookups by id and by kernel interface, the scope map and the port word.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "AssertCapture.h"
#include "DbkMethodCodes.h"
#include "RDbgSrvObjFactory.h"
#include "ScriptedPeer.h"
#include "StubClasses.h"
#include "StubOnLoopback.h"

namespace {

struct StubFamily : ::testing::Test {
    RDbgSrv srv{new DbkSocketStream()};
    RDbgSrvObjFactory& f = rdbgSrvObjFactory();
};

TEST_F(StubFamily, IdsCountFromOneInCreationOrder) {
    RS_IDbkSession* session = f.make_RS_IDbkSession(&srv, 1, "RS_IDbkSession");
    RS_IDbkProc* proc = f.make_RS_IDbkProc(&srv, 0, "RS_IDbkProc");
    RS_IDbkTContextIA64* ctx = f.make_RS_IDbkTContextIA64(&srv, 0, "RS_IDbkTContext");
    EXPECT_EQ(session->srvId, 1u);
    EXPECT_EQ(proc->srvId, 2u);
    EXPECT_EQ(ctx->srvId, 3u);
    EXPECT_STREQ(ctx->name(), "RS_IDbkTContext");
    EXPECT_EQ(srv.findObj(2), proc);
    EXPECT_EQ(srv.findObj(4), nullptr);
    // A new server numbers from 1 again.
    RDbgSrv second{new DbkSocketStream()};
    EXPECT_EQ(f.make_RS_IDbkIterator(&second, 0, "RS_IDbkIterator")->srvId, 1u);
}

TEST_F(StubFamily, EveryClassIsMadeWithItsNameAndClientOpsStubsKeepTheValue) {
    struct Row {
        RS_Base* stub;
        const char* name;
        const IID* ops;  // the client-ops interface, or null for a plain stub
    };
    const Row rows[] = {
        {f.make_RS_IDbkAddrBkPt(&srv, 11, "RS_IDbkAddrBkPt"), "RS_IDbkAddrBkPt", &IID_IDbkBkPtClntOps},
        {f.make_RS_IDbkBkPt(&srv, 11, "RS_IDbkBkPt"), "RS_IDbkBkPt", &IID_IDbkBkPtClntOps},
        {f.make_RS_IDbkBkPt70(&srv, 11, "RS_IDbkBkPt70"), "RS_IDbkBkPt70", nullptr},
        {f.make_RS_IDbkHLEvBkPt(&srv, 11, "RS_IDbkHLEvBkPt"), "RS_IDbkHLEvBkPt", &IID_IDbkBkPtClntOps},
        {f.make_RS_IDbkCompUnitEntries(&srv, 11, "RS_IDbkCompUnitEntries"), "RS_IDbkCompUnitEntries", nullptr},
        {f.make_RS_IDbkCompUnits(&srv, 11, "RS_IDbkCompUnits"), "RS_IDbkCompUnits", nullptr},
        {f.make_RS_IDbkDisasm(&srv, 11, "RS_IDbkDisasm"), "RS_IDbkDisasm", nullptr},
        {f.make_RS_IDbkEvaluator(&srv, 11, "RS_IDbkEvaluator"), "RS_IDbkEvaluator", &IID_IDbkEvaluatorClntOps},
        {f.make_RS_IDbkFuncEntries(&srv, 11, "RS_IDbkFuncEntries"), "RS_IDbkFuncEntries", nullptr},
        {f.make_RS_IDbkInspect(&srv, 11, "RS_IDbkInspect"), "RS_IDbkInspect", nullptr},
        {f.make_RS_IDbkIterator(&srv, 11, "RS_IDbkIterator"), "RS_IDbkIterator", nullptr},
        {f.make_RS_IDbkLinkUnit(&srv, 11, "RS_IDbkLinkUnit"), "RS_IDbkLinkUnit", &IID_IDbkLinkUnitClntOps},
        {f.make_RS_IDbkOrbEvBkPt(&srv, 11, "RS_IDbkOrbEvBkPt"), "RS_IDbkOrbEvBkPt", &IID_IDbkBkPtClntOps},
        {f.make_RS_IDbkOsProcInfo(&srv, 11, "RS_IDbkOsProcInfo"), "RS_IDbkOsProcInfo", nullptr},
        {f.make_RS_IDbkProc(&srv, 11, "RS_IDbkProc"), "RS_IDbkProc", &IID_IDbkProcClntOps},
        {f.make_RS_IDbkRemote(&srv, 11, "RS_IDbkRemote"), "RS_IDbkRemote", nullptr},
        {f.make_RS_IDbkScopeInfo(&srv, 11, "RS_IDbkScopeInfo"), "RS_IDbkScopeInfo", nullptr},
        {f.make_RS_IDbkScopeItemIter(&srv, 11, "RS_IDbkScopeItemIter"), "RS_IDbkScopeItemIter", nullptr},
        {f.make_RS_IDbkSession(&srv, 11, "RS_IDbkSession"), "RS_IDbkSession", &IID_IDbkSessionClntOps},
        {f.make_RS_IDbkSrcBkPt(&srv, 11, "RS_IDbkSrcBkPt"), "RS_IDbkSrcBkPt", &IID_IDbkSrcBkPtClntOps},
        {f.make_RS_IDbkSrcLines(&srv, 11, "RS_IDbkSrcLines"), "RS_IDbkSrcLines", nullptr},
        {f.make_RS_IDbkStackCallSites(&srv, 11, "RS_IDbkStackCallSites"), "RS_IDbkStackCallSites", nullptr},
        {f.make_RS_IDbkTContext(&srv, 11, "RS_IDbkTContext"), "RS_IDbkTContext", nullptr},
        {f.make_RS_IDbkTContextIA32(&srv, 11, "RS_IDbkTContext"), "RS_IDbkTContext", nullptr},
        {f.make_RS_IDbkTContextIA64(&srv, 11, "RS_IDbkTContext"), "RS_IDbkTContext", nullptr},
        {f.make_RS_IDbkThread(&srv, 11, "RS_IDbkThread"), "RS_IDbkThread", &IID_IDbkThreadClntOps},
        {f.make_RS_IDbkXEvBkPt(&srv, 11, "RS_IDbkXEvBkPt"), "RS_IDbkXEvBkPt", &IID_IDbkBkPtClntOps},
    };
    uint32_t id = 0;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.stub->srvId, ++id);
        EXPECT_STREQ(r.stub->name(), r.name);
        EXPECT_EQ(r.stub->api(), nullptr);
        auto* com = dynamic_cast<DbkCom*>(r.stub);
        ASSERT_EQ(com != nullptr, r.ops != nullptr);
        if (!r.ops) {
            EXPECT_EQ(r.stub->callbackId, 0u);
            continue;
        }
        EXPECT_EQ(r.stub->callbackId, 11u);
        // The creation reference and the stub's own.
        EXPECT_EQ(com->refCount(), 2u);
        void* ops = nullptr;
        ASSERT_EQ(com->QueryInterface(*r.ops, &ops), S_OK);
        EXPECT_NE(ops, nullptr);
        static_cast<IUnknown*>(ops)->Release();
        void* other = nullptr;
        EXPECT_NE(com->QueryInterface(IID_IDbkSession, &other), S_OK);
        EXPECT_EQ(other, nullptr);
    }
}

TEST_F(StubFamily, AKernelPointerMapsToTheFirstStubServingIt) {
    int kernelObject = 0, otherObject = 0;
    RS_IDbkOsProcInfo* a = f.make_RS_IDbkOsProcInfo(&srv, 0, "RS_IDbkOsProcInfo");
    RS_IDbkOsProcInfo* b = f.make_RS_IDbkOsProcInfo(&srv, 0, "RS_IDbkOsProcInfo");
    a->apiPtr = reinterpret_cast<IDbkOsProcInfo*>(&kernelObject);
    b->apiPtr = a->apiPtr;
    EXPECT_EQ(srv.findObjByIntf(nullptr), nullptr);
    EXPECT_EQ(srv.findObjByIntf(&kernelObject), a);
    EXPECT_EQ(srv.apiMap.count(&kernelObject), 1u);
    EXPECT_EQ(srv.findObjByIntf(&kernelObject), a);
    EXPECT_EQ(srv.findObjByIntf(&otherObject), nullptr);
}

TEST_F(StubFamily, AReturnedInterfaceIsFoundOrMadeOnceAndNoneIsZero) {
    RS_IDbkSession* session = f.make_RS_IDbkSession(&srv, 1, "RS_IDbkSession");
    int kernelObject = 0;
    auto* iter = reinterpret_cast<IDbkOsProcInfo*>(&kernelObject);
    uint32_t first = session->idOf(iter, &RDbgSrvObjFactory::make_RS_IDbkOsProcInfo, "RS_IDbkOsProcInfo");
    uint32_t again = session->idOf(iter, &RDbgSrvObjFactory::make_RS_IDbkOsProcInfo, "RS_IDbkOsProcInfo");
    EXPECT_EQ(first, 2u);
    EXPECT_EQ(again, 2u);
    EXPECT_STREQ(srv.findObj(2)->name(), "RS_IDbkOsProcInfo");
    EXPECT_EQ(session->idOf(static_cast<IDbkOsProcInfo*>(nullptr), &RDbgSrvObjFactory::make_RS_IDbkOsProcInfo,
                            "RS_IDbkOsProcInfo"),
              0u);
}

TEST_F(StubFamily, ACallbacksThreadMustHaveAStub) {
    RS_IDbkProc* proc = f.make_RS_IDbkProc(&srv, 4, "RS_IDbkProc");
    RS_IDbkThread* thread = f.make_RS_IDbkThread(&srv, 5, "RS_IDbkThread");
    int kernelThread = 0, unknownThread = 0;
    thread->apiPtr = reinterpret_cast<IDbkThread*>(&kernelThread);
    EXPECT_EQ(proc->threadStubId(&kernelThread), thread->srvId);
    AssertCapture capture;
    EXPECT_EQ(proc->threadStubId(&unknownThread), 0u);
    EXPECT_EQ(capture.conditions(), (std::vector<std::string>{"threadBase"}));
}

TEST_F(StubFamily, AScopeHandleAddedTwiceGetsTwoIdsBothFound) {
    uint32_t a = srv.scopeMap.add(DbkScope(uintptr_t(0x5000)));
    uint32_t b = srv.scopeMap.add(DbkScope(uintptr_t(0x5000)));
    EXPECT_NE(a, b);
    EXPECT_EQ(srv.scopeMap.find(a), 0x5000u);
    EXPECT_EQ(srv.scopeMap.find(b), 0x5000u);
    AssertCapture capture;
    EXPECT_EQ(srv.scopeMap.find(b + 100), 0u);
    EXPECT_EQ(capture.conditions(), (std::vector<std::string>{"!\"RDbgSrv::ScopeMap::find()\""}));
}

TEST(EventPort, TheWordCarriesThePortHighByteFirst) {
    uint32_t word = RDbgSrv::eventPortWord(htons(50000));
    uint8_t bytes[4];
    std::memcpy(bytes, &word, 4);
    EXPECT_EQ(bytes[0], 0xC3);
    EXPECT_EQ(bytes[1], 0x50);
    EXPECT_EQ(bytes[2], 0x00);
    EXPECT_EQ(bytes[3], 0x00);
}

TEST(SessionCodes, TheServedCodesAreTheProtocolsCodes) {
    const std::pair<const char*, uint32_t> served[] = {
        {"attachProcess", 190}, {"createProcess", 192},  {"destroyProcess", 193},
        {"destruct", 194},      {"getLastErrInfo", 197}, {"getOpt", 198},
        {"getOsProcs", 199},    {"setOpt", 203},         {"start", 204}};
    for (const auto& [method, code] : served) EXPECT_EQ(dbkMethodCode("IDbkSession", method), code) << method;
    const std::pair<const char*, uint32_t> callbacks[] = {
        {"apiComplete", 206}, {"evalDllHandle", 207},        {"eventsPending", 208},
        {"msgBox", 210},      {"ntfyHostDisconnected", 211}, {"ntfyProcObjectDeleted", 212}};
    for (const auto& [method, code] : callbacks) EXPECT_EQ(dbkMethodCode("IDbkSessionClntOps", method), code) << method;
}

}  // namespace

namespace {

// A server whose API connection is a loopback socket, to see what the helpers put on the wire.
struct StubWire : ::testing::Test, LoopbackServer {
    void SetUp() override { stub = rdbgSrvObjFactory().make_RS_IDbkSession(srv.get(), 1, "RS_IDbkSession"); }
    RS_IDbkSession* stub = nullptr;
};

TEST_F(StubWire, AResultBufferGoesOutUpToItsFirstZeroAndNeverPastItsSize) {
    auto buffer = RS_Stub::resultBuffer(8);
    for (int i = 0; i <= 8; ++i) EXPECT_EQ(buffer[i], 0) << i;
    std::memcpy(buffer.get(), "abc", 3);
    stub->writeResultText(buffer.get(), 8);
    // A kernel that filled every byte: the text stops at the buffer's size.
    char full[4] = {'w', 'x', 'y', 'z'};
    stub->writeResultText(full, 4);
    ASSERT_TRUE(srv->api().flush());
    peer.expect(u32le(4) + Bytes{'a', 'b', 'c', 0} + u32le(5) + Bytes{'w', 'x', 'y', 'z', 0}, "result texts");
}

TEST_F(StubWire, ASizeWithinItsBoundIsRead) {
    peer.send(u32le(RS_Stub::maxArrayElems));
    EXPECT_EQ(stub->readBounded(RS_Stub::maxArrayElems, "array maximum"), RS_Stub::maxArrayElems);
}

// Beyond its bound a size is refused, not the worker ended: readSize answers false (its caller
// answers the request with an error), readBounded leaves the request to its dispatch's refusal
// (ServedProcessWire.SizesBeyondWhatTheWorkerServesAreRefusedAndTheSessionGoesOn has the replies).
TEST_F(StubWire, ASizeBeyondItsBoundIsRefusedAndTheWorkerGoesOn) {
    peer.send(u32le(RS_Stub::maxResultBytes + 1) + u32le(RS_Stub::maxResultBytes + 1));
    AssertCapture capture;
    uint32_t size = 7;
    EXPECT_FALSE(stub->readSize(RS_Stub::maxResultBytes, "result size", size));
    EXPECT_EQ(size, 0u);
    bool refused = false;
    try {
        stub->readBounded(RS_Stub::maxResultBytes, "result size");
    } catch (const RDbgSrv::Ended&) {
        ADD_FAILURE() << "the worker ended";
    } catch (...) {
        refused = true;
    }
    EXPECT_TRUE(refused);
    EXPECT_TRUE(capture.exitCodes.empty());
}

}  // namespace
