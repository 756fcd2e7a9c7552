// The served breakpoints: every request code of every breakpoint kind on the wire against the
// scripted kernel, the kernel's calls on a breakpoint's client ops, and the same through the
// real proxies of the client; the kinds no request hands out, served in the test's process.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AssertCapture.h"
#include "DbkMethodCodes.h"
#include "RemoteFixtures.h"
#include "ScriptedBreakpoints.h"
#include "SessionClients.h"
#include "StubOnLoopback.h"
#include "WorkerClientTest.h"

namespace {

constexpr uint32_t invalidRequest = 0xE0000009u;

Bytes zeros(size_t n) { return Bytes(n, 0); }

// The objects the wire tests make, in order: process 2, thread 10 as 3, then one breakpoint of
// each kind with the client's callback ids 21 to 25, then the source lines of a file.
enum Stub : uint32_t { procStub = 2, threadStub, addrStub, hlevStub, orbStub, srcStub, xevStub, linesStub };

void makeBreakpoints(RawClient& c) {
    c.request(1, 190, u32le(9) + u32le(0) + u32le(1) + u32le(0) + str("") + u32le(1));
    c.expectReply(0, u32le(1) + u32le(procStub));
    c.request(procStub, 152, u32le(10));
    c.expectReply(0, u32le(threadStub));
    c.request(procStub, 155, u32le(21) + addrBytes(0x300) + u32le(4) + u32le(2));
    c.expectReply(0, u32le(addrStub));
    c.request(procStub, 164, u32le(22));
    c.expectReply(0, u32le(hlevStub));
    c.request(procStub, 168, u32le(23));
    c.expectReply(0, u32le(orbStub));
    c.request(procStub, 156, u32le(24) + u32le(1));
    c.expectReply(0, u32le(srcStub));
    c.request(procStub, 169, u32le(25));
    c.expectReply(0, u32le(xevStub));
    c.request(procStub, 151, pos(3, 17, 2));
    c.expectReply(0, u32le(linesStub));
}

struct BkPtWireRow {
    uint32_t obj, code;
    Bytes args;
    uint32_t result;
    Bytes out;
    std::string log;  // the kernel's last log line after the request; empty: no kernel call
};

// The codes of the shared requests for each kind, as the protocol numbers them.
struct Kind {
    const char* name;
    const char* interfaceName;
    uint32_t obj;
    uint32_t getFlags, setOpt, setEnable, isVerified, isInvalid, setCondition, conditionResult;
};
const Kind kinds[] = {
    {"addr", "IDbkAddrBkPt", addrStub, 4, 5, 6, 7, 8, 2, 3},
    {"hlev", "IDbkHLEvBkPt", hlevStub, 27, 28, 29, 30, 31, 25, 26},
    {"orbev", "IDbkOrbEvBkPt", orbStub, 124, 125, 126, 127, 128, 122, 123},
    {"src", "IDbkSrcBkPt", srcStub, 218, 219, 220, 221, 222, 216, 217},
    {"xev", "IDbkXEvBkPt", xevStub, 284, 285, 286, 287, 288, 282, 283},
};

std::vector<BkPtWireRow> sharedRows(const Kind& k) {
    std::string n = k.name;
    return {
        {k.obj, k.getFlags, {}, getFlagsResult, u32le(1) + u32le(5), n + " getFlags"},
        {k.obj, k.setOpt, u32le(4), setOptResult, {}, n + " setOpt 4"},
        {k.obj, k.setEnable, u32le(1), setEnableResult, {}, n + " setEnable 1"},
        {k.obj, k.isVerified, {}, isVerifiedResult, u32le(1), n + " isVerified"},
        {k.obj, k.isInvalid, {}, isInvalidResult, u32le(1), n + " isInvalid"},
        {k.obj, k.setCondition, str("x > 5"), setConditionResult, {}, n + " setCondition [x > 5]"},
        // The empty string reaches the kernel as an empty condition.
        {k.obj, k.setCondition, str(""), setConditionResult, {}, n + " setCondition []"},
        {k.obj, k.conditionResult, u32le(64), conditionResultResult, u32le(1) + str("x > 5"),
         n + " conditionResult size=64 buffer=clear"},
        // No buffer for size 0: the text goes out as the empty string.
        {k.obj, k.conditionResult, u32le(0), conditionResultResult, u32le(1) + Bytes{1, 0, 0, 0, 0},
         n + " conditionResult size=0 buffer=null"},
        // The text the kernel cut to 3 bytes goes out up to its terminator.
        {k.obj, k.conditionResult, u32le(3), conditionResultResult, u32le(1) + str("x "),
         n + " conditionResult size=3 buffer=clear"},
    };
}

const BkPtWireRow ownRows[] = {
    {addrStub, 1, {}, occurInfoResult, addrBytes(0x900) + u32le(1) + u32le(0), "addr occurInfo"},
    {hlevStub,
     24,
     {},
     occurInfoResult,
     u32le(0x100) + u32le(0x101) + u32le(0x102) + u32le(0x103) + u32le(0x104) + u32le(0x105),
     "hlev occurInfo"},
    {hlevStub, 23, u32le(32), eventMessageResult, str("heap overrun"), "hlev eventMessage size=32 buffer=clear"},
    {hlevStub, 23, u32le(0), eventMessageResult, str(""), "hlev eventMessage size=0 buffer=null"},
    // Refused after the whole request is read; the kernel is not asked.
    {orbStub, 121, {}, invalidRequest, {}, ""},
    {srcStub, 215, {}, nLocationsResult, u32le(1), "src nLocations"},
    {srcStub, 214, u32le(4), getLocsResult, u32le(1) + addrBytes(0x401000) + zeros(48), "src getLocs max=4"},
    {srcStub, 214, u32le(0), getLocsResult, u32le(1), "src getLocs max=0"},
    {xevStub, 281, u32le(threadStub), occurInfoResult,
     u32le(2) + u32le(1) + addrBytes(0x700) + addrBytes(0x800) + str("EAccessViolation"), "xev occurInfo thread=10"},
    {xevStub, 279, u32le(threadStub), clearExceptionResult, {}, "xev clearException thread=10"},
    // An id no thread stub has gives the kernel no thread.
    {xevStub, 279, u32le(99), clearExceptionResult, {}, "xev clearException thread=null"},
    {xevStub, 279, u32le(addrStub), clearExceptionResult, {}, "xev clearException thread=null"},
    // The inspector gets the next stub, and keeps it when it comes again.
    {xevStub, 280, u32le(threadStub), inspXObjResult, u32le(linesStub + 1), "xev inspXObj thread=10"},
    {xevStub, 280, u32le(threadStub), inspXObjResult, u32le(linesStub + 1), "xev inspXObj thread=10"},
    {xevStub, 280, u32le(99), inspXObjResult, u32le(0), "xev inspXObj thread=null"},
    {linesStub, 227, u32le(5), 0x3E, u32le(3) + u32le(7) + u32le(9) + u32le(12) + zeros(8), "lines next max=5"},
    {linesStub, 227, u32le(0), 0x3E, u32le(0), "lines next max=0"},
    {linesStub, 228, u32le(2), 0x3F, {}, "lines skip 2"},
};

TEST(ServedBreakpointWire, TheSharedCodesAreTheProtocolsForEachKind) {
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(dbkMethodCode(k.interfaceName, "getFlags"), k.getFlags);
        EXPECT_EQ(dbkMethodCode(k.interfaceName, "setOpt"), k.setOpt);
        EXPECT_EQ(dbkMethodCode(k.interfaceName, "setEnable"), k.setEnable);
        EXPECT_EQ(dbkMethodCode(k.interfaceName, "isVerified"), k.isVerified);
        EXPECT_EQ(dbkMethodCode(k.interfaceName, "isInvalid"), k.isInvalid);
        EXPECT_EQ(dbkMethodCode(k.interfaceName, "setCondition"), k.setCondition);
        EXPECT_EQ(dbkMethodCode(k.interfaceName, "conditionResult"), k.conditionResult);
    }
}

TEST(ServedBreakpointWire, EveryRequestCodeCarriesItsBytesAndReachesTheKernel) {
    WorkerProcess w;
    RawClient c(w.port(), 7);
    c.eventHandshake();
    makeBreakpoints(c);
    EXPECT_TRUE(w.logHas("newSrcBkPt disabled=1 ops=given"));
    EXPECT_TRUE(w.logHas("setHLEvBkPt ops=given"));
    EXPECT_TRUE(w.logHas("setOrbEvBkPt ops=given"));
    EXPECT_TRUE(w.logHas("setXEvBkPt ops=given"));
    EXPECT_TRUE(w.logHas("getSrcLines file=3 line=17 table=2"));

    std::vector<BkPtWireRow> rows;
    for (const Kind& k : kinds) {
        auto shared = sharedRows(k);
        rows.insert(rows.end(), shared.begin(), shared.end());
    }
    rows.insert(rows.end(), std::begin(ownRows), std::end(ownRows));
    for (const BkPtWireRow& r : rows) {
        SCOPED_TRACE("code " + std::to_string(r.code) + " " + r.log);
        size_t before = w.log().size();
        c.request(r.obj, r.code, r.args);
        c.expectReply(r.result, r.out);
        auto log = w.log();
        if (r.log.empty())
            EXPECT_EQ(log.size(), before);
        else
            EXPECT_EQ(log.back(), r.log);
    }
}

// A breakpoint whose kernel call failed still has a stub; it answers as invalid, its outs zero.
TEST(ServedBreakpointWire, ABreakpointTheKernelDidNotMakeAnswersInvalid) {
    WorkerProcess w({"newAddrBkPt.result=0xE0000001"});
    RawClient c(w.port(), 7);
    c.eventHandshake();
    c.request(1, 190, u32le(9) + u32le(0) + u32le(1) + u32le(0) + str("") + u32le(1));
    c.expectReply(0, u32le(1) + u32le(2));
    c.request(2, 155, u32le(21) + addrBytes(0x300) + u32le(4) + u32le(2));
    c.expectReply(0xE0000001u, u32le(3));
    c.request(3, 4);
    c.expectReply(invalidRequest, u32le(0) + u32le(0));
    c.request(3, 3, u32le(16));
    c.expectReply(invalidRequest, u32le(0) + str(""));
    c.request(3, 1);
    c.expectReply(invalidRequest, zeros(16) + u32le(0) + u32le(0));
}

// [callbackId][code][args] and its trailer, as the worker sends a callback.
void expectCallback(RawClient& c, const Bytes& head, const char* what) {
    c.api.expect(head + u32le(uint32_t(head.size())), what);
}

TEST(ServedBreakpointWire, KernelCallsOnClientOpsGoToTheClientUnderTheirInterfacesCodes) {
    WorkerProcess w;
    RawClient c(w.port(), 7);
    c.eventHandshake();
    makeBreakpoints(c);

    // A source breakpoint's occurrence under its own interface's code; the client reads the
    // thread and the breakpoint before it decides.
    c.request(srcStub, 219, u32le(3001));
    expectCallback(c, u32le(24) + u32le(225) + addrBytes(0x500) + u32le(threadStub), "source whenOccurs");
    c.request(procStub, 152, u32le(10));
    c.expectReply(0, u32le(threadStub));
    c.request(srcStub, 215);
    c.expectReply(nLocationsResult, u32le(1));
    c.api.send(u32le(0) + u32le(0x51) + u32le(1));
    c.expectReply(setOptResult);
    EXPECT_TRUE(w.logHas("src whenOccurs result=81 decision=1"));

    // The other kinds use the codes of the breakpoint client ops.
    c.request(xevStub, 285, u32le(3001));
    expectCallback(c, u32le(25) + u32le(22) + addrBytes(0x500) + u32le(threadStub), "exception whenOccurs");
    c.api.send(u32le(0) + u32le(0x52) + u32le(0));
    c.expectReply(setOptResult);
    EXPECT_TRUE(w.logHas("xev whenOccurs result=82 decision=0"));

    // Without an out parameter the decision is read and dropped.
    c.request(addrStub, 5, u32le(3002));
    expectCallback(c, u32le(21) + u32le(22) + addrBytes(0x500) + u32le(threadStub), "address whenOccurs");
    c.api.send(u32le(0) + u32le(0x53) + u32le(1));
    c.expectReply(setOptResult);
    EXPECT_TRUE(w.logHas("addr whenOccurs result=83"));

    c.request(hlevStub, 28, u32le(3003));
    expectCallback(c, u32le(22) + u32le(21) + u32le(1) + u32le(0), "onVerified");
    c.api.send(u32le(0) + u32le(0x54));
    c.expectReply(setOptResult);
    EXPECT_TRUE(w.logHas("hlev onVerified result=84"));

    c.request(srcStub, 219, u32le(3003));
    expectCallback(c, u32le(24) + u32le(226) + u32le(1) + u32le(0), "source onVerified");
    c.api.send(u32le(0) + u32le(0x55));
    c.expectReply(setOptResult);
    EXPECT_TRUE(w.logHas("src onVerified result=85"));

    // The first file name stays valid while later answers arrive.
    c.request(srcStub, 219, u32le(3004));
    expectCallback(c, u32le(24) + u32le(223), "getFn");
    c.api.send(u32le(0) + u32le(0x56) + str("main.pas"));
    expectCallback(c, u32le(24) + u32le(224), "getLn");
    c.api.send(u32le(0) + u32le(0x57) + u32le(42));
    expectCallback(c, u32le(24) + u32le(223), "getFn again");
    c.api.send(u32le(0) + u32le(0x58) + str("unit2.pas"));
    c.expectReply(setOptResult);
    EXPECT_TRUE(
        w.logHas("src getFn result=86 getLn result=87 line=42 getFn result=88 first=main.pas second=unit2.pas"));

    c.request(srcStub, 219, u32le(3005));
    expectCallback(c, u32le(24) + u32le(223), "getFn unasked");
    c.api.send(u32le(0) + u32le(1) + str("x.pas"));
    expectCallback(c, u32le(24) + u32le(224), "getLn unasked");
    c.api.send(u32le(0) + u32le(2) + u32le(5));
    c.expectReply(setOptResult);
    EXPECT_TRUE(w.logHas("src unasked getFn result=1 getLn result=2"));
}

// An occurrence the kernel's event handling makes reaches the client while the worker dispatches
// the held kernel message the client asked for; the client's nested requests are served first.
TEST(ServedBreakpointWire, AnOccurrenceInAHeldMessageIsAnsweredAfterNestedRequests) {
    WorkerProcess w;
    RawClient c(w.port(), 7);
    c.eventHandshake();
    makeBreakpoints(c);
    c.request(srcStub, 219, u32le(3006));
    c.expectReply(setOptResult);
    c.event.expect(u32le(7) + u32le(1814), "event record");
    EXPECT_FALSE(w.logHas("occurrence message"));
    c.api.send(u32le(0xFFFFFFFFu) + u32le(4));
    expectCallback(c, u32le(24) + u32le(225) + addrBytes(0x500) + u32le(threadStub), "whenOccurs");
    c.request(procStub, 152, u32le(10));
    c.expectReply(0, u32le(threadStub));
    c.request(srcStub, 217, u32le(16));
    c.expectReply(conditionResultResult, u32le(1) + str("x > 5"));
    c.api.send(u32le(0) + u32le(0x59) + u32le(1));
    c.api.expect(u32le(0xFFFFFFFEu), "held message done");
    // The kernel has the decision once the nested requests are served.
    EXPECT_TRUE(w.logHas("occurrence message"));
    auto log = w.log();
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[log.size() - 3], "getThread 10");
    EXPECT_EQ(log[log.size() - 2], "src conditionResult size=16 buffer=clear");
    EXPECT_EQ(log.back(), "src whenOccurs result=89 decision=1");
}

TEST(ServedBreakpointWire, AnOccurrenceOnAThreadWithoutStubEndsTheWorker) {
    WorkerProcess w;
    {
        RawClient c(w.port(), 7);
        c.eventHandshake();
        c.request(1, 190, u32le(9) + u32le(0) + u32le(1) + u32le(0) + str("") + u32le(1));
        c.expectReply(0, u32le(1) + u32le(2));
        c.request(2, 156, u32le(24) + u32le(0));
        c.expectReply(0, u32le(3));
        c.request(3, 219, u32le(3001));
        DWORD code = w.wait();
        std::string err = w.stderrText();
        EXPECT_NE(err.find("Debugger Assertion Failure: \"threadBase\""), std::string::npos) << err;
        EXPECT_EQ(int(code), w.reportedLine());
    }
}

// The client's callbacks of a breakpoint: each records what it got and answers with its own
// result; whenOccurs may run a nested action first.
class RecordingBkPtClient : public IDbkSrcBkPtClntOps {
public:
    HRESULT DBK_CALL QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG DBK_CALL AddRef() override { return 2; }
    ULONG DBK_CALL Release() override { return 1; }
    HRESULT DBK_CALL whenOccurs(const DbkProcAddr_t* addr, IDbkThread* thread, DbkShouldStop_t* stop) override {
        occurredAt.push_back(lowWord(*addr));
        threads.push_back(thread);
        if (nested) nested();
        *stop = DbkShouldStop_STOP;
        return HRESULT(0x51);
    }
    HRESULT DBK_CALL onVerified(BOOL isVerified, BOOL isInvalid) override {
        verified.push_back(std::to_string(isVerified) + "," + std::to_string(isInvalid));
        return HRESULT(0x53);
    }
    HRESULT DBK_CALL getFn(LPSTR* name) override {
        *name = names[fnCalls++ % 2];
        return HRESULT(0x54);
    }
    HRESULT DBK_CALL getLn(int32_t* line) override {
        *line = 42;
        return HRESULT(0x55);
    }
    std::vector<uint32_t> occurredAt;
    std::vector<IDbkThread*> threads;
    std::vector<std::string> verified;
    std::function<void()> nested;
    char mainPas[9] = "main.pas", unit2Pas[10] = "unit2.pas";
    char* names[2] = {mainPas, unit2Pas};
    int fnCalls = 0;
};

// A worker with a process, a real process proxy, and one breakpoint of each kind made through it.
class ServedBreakpoints : public WorkerClientTest {
protected:
    void SetUp() override {
        connect(&sessionClient);
        if (HasFatalFailure()) return;
        DbkProcId_t pid = 0;
        ASSERT_EQ(conn->sessionProxy->attachProcess(&pid, &procClient, 0, 100, 0, nullptr, DbkDebugAs_t(1)), S_OK);
        proc = dynamic_cast<LP_IDbkProc*>(conn->findProxy(2));
        ASSERT_NE(proc, nullptr);
        DbkProcAddr_t at = addrOf(0x300);
        ASSERT_EQ(proc->newAddrBkPt(&client, &at, 4, DbkMemAcc_t(2), &addr), S_OK);
        ASSERT_EQ(proc->setHLEvBkPt(&client, &hlev), S_OK);
        ASSERT_EQ(proc->setOrbEvBkPt(&client, &orb), S_OK);
        ASSERT_EQ(proc->newSrcBkPt(&client, FALSE, &src), S_OK);
        ASSERT_EQ(proc->setXEvBkPt(&client, &xev), S_OK);
    }

    SessionClient sessionClient;
    ProcClient procClient;
    RecordingBkPtClient client;
    IDbkAddrBkPt* addr = nullptr;
    IDbkHLEvBkPt* hlev = nullptr;
    IDbkOrbEvBkPt* orb = nullptr;
    IDbkSrcBkPt* src = nullptr;
    IDbkXEvBkPt* xev = nullptr;
};

TEST_F(ServedBreakpoints, EveryKindAnswersTheSharedRequestsWithTheKernelsValues) {
    const std::pair<const char*, IDbkBkPt*> all[] = {
        {"addr", addr}, {"hlev", hlev}, {"orbev", orb}, {"src", src}, {"xev", xev}};
    for (const auto& [name, bkPt] : all) {
        SCOPED_TRACE(name);
        std::string n = name;
        DbkBkPtState_t state{};
        int32_t mask = 0;
        EXPECT_EQ(bkPt->getFlags(&state, &mask), HRESULT(getFlagsResult));
        EXPECT_EQ(state, DbkBkPtState_UNVERIFIED);
        EXPECT_EQ(mask, 5);
        EXPECT_EQ(bkPt->setOpt(DbkBkPtOpt_ALL_EXCEPTIONS), HRESULT(setOptResult));
        EXPECT_TRUE(logHas(n + " setOpt 4"));
        EXPECT_EQ(bkPt->setEnable(FALSE), HRESULT(setEnableResult));
        EXPECT_TRUE(logHas(n + " setEnable 0"));
        BOOL yes = FALSE;
        EXPECT_EQ(bkPt->isVerified(&yes), HRESULT(isVerifiedResult));
        EXPECT_TRUE(yes);
        yes = FALSE;
        EXPECT_EQ(bkPt->isInvalid(&yes), HRESULT(isInvalidResult));
        EXPECT_TRUE(yes);
        char condition[] = "i = 3";
        EXPECT_EQ(bkPt->setCondition(condition), HRESULT(setConditionResult));
        EXPECT_TRUE(logHas(n + " setCondition [i = 3]"));
        int32_t result = 0;
        char text[64];
        std::memset(text, 'z', sizeof text);
        EXPECT_EQ(bkPt->conditionResult(&result, text, sizeof text), HRESULT(conditionResultResult));
        EXPECT_EQ(result, 1);
        EXPECT_STREQ(text, "x > 5");
    }
}

TEST_F(ServedBreakpoints, EachKindsOwnRequestsCarryItsRecords) {
    DbkProcAddr_t accessed{};
    BOOL wasWrite = FALSE, detailed = TRUE;
    EXPECT_EQ(addr->occurInfo(&accessed, &wasWrite, &detailed), HRESULT(occurInfoResult));
    EXPECT_EQ(lowWord(accessed), 0x900u);
    EXPECT_TRUE(wasWrite);
    EXPECT_FALSE(detailed);

    DbkHLEvInfo_t info{};
    EXPECT_EQ(hlev->occurInfo(&info), HRESULT(occurInfoResult));
    EXPECT_EQ(info.words[0], 0x100u);
    EXPECT_EQ(info.words[5], 0x105u);
    char message[8];
    EXPECT_EQ(hlev->eventMessage(message, sizeof message), HRESULT(eventMessageResult));
    EXPECT_STREQ(message, "heap ov");
    EXPECT_TRUE(logHas("hlev eventMessage size=8 buffer=clear"));

    // The request-broker record does not travel; the connection stays usable.
    DbkOrbEvInfo orbInfo{};
    orbInfo.evPid = 77;
    EXPECT_EQ(orb->occurInfo(&orbInfo), HRESULT(invalidRequest));
    EXPECT_EQ(orbInfo.evPid, 77);
    EXPECT_FALSE(logHas("orbev occurInfo"));
    BOOL yes = FALSE;
    EXPECT_EQ(orb->isVerified(&yes), HRESULT(isVerifiedResult));

    // Four places asked, one found: all four come back, the last three zero.
    DbkProcAddr_t locs[4];
    std::memset(locs, 0xFF, sizeof locs);
    int32_t n = 0;
    EXPECT_EQ(src->getLocs(locs, 4, &n), HRESULT(getLocsResult));
    EXPECT_EQ(n, 1);
    EXPECT_EQ(lowWord(locs[0]), 0x401000u);
    std::vector<uint8_t> rest(48, 0);
    EXPECT_EQ(std::memcmp(&locs[1], rest.data(), 48), 0);
    n = 0;
    EXPECT_EQ(src->nLocations(&n), HRESULT(nLocationsResult));
    EXPECT_EQ(n, 1);

    IDbkThread* thread = nullptr;
    ASSERT_EQ(proc->getThread(10, &thread), S_OK);
    DbkXEvInfo_t ev{};
    EXPECT_EQ(xev->occurInfo(thread, &ev), HRESULT(occurInfoResult));
    EXPECT_EQ(ev.evType, DbkXEvBkPt_EXCEPT);
    EXPECT_EQ(ev.evLang, DbkXEvLang_OSTREL);
    EXPECT_EQ(lowWord(ev.evAddr), 0x700u);
    EXPECT_EQ(lowWord(ev.evObject), 0x800u);
    EXPECT_STREQ(ev.evTypeName, "EAccessViolation");
    EXPECT_TRUE(logHas("xev occurInfo thread=10"));
    EXPECT_EQ(xev->clearException(thread), HRESULT(clearExceptionResult));
    EXPECT_TRUE(logHas("xev clearException thread=10"));
    IDbkInspect* insp = nullptr;
    EXPECT_EQ(xev->inspXObj(thread, &insp), HRESULT(inspXObjResult));
    EXPECT_NE(insp, nullptr);
}

TEST_F(ServedBreakpoints, KernelCallsReachTheClientsCallbacksAndTheirAnswersTheKernel) {
    IDbkThread* thread = nullptr;
    ASSERT_EQ(proc->getThread(10, &thread), S_OK);
    IDbkEvaluator* evaluator = nullptr;
    ASSERT_EQ(proc->getEvaluator(DbkEvalTy_t(0), &evaluator), S_OK);
    ASSERT_NE(evaluator, nullptr);
    // The client looks at the thread and the breakpoint and evaluates on the thread before it decides.
    IDbkThread* seen = nullptr;
    int32_t nLocs = 0;
    std::string value;
    client.nested = [&] {
        EXPECT_EQ(proc->getThread(10, &seen), S_OK);
        EXPECT_EQ(src->nLocations(&nLocs), HRESULT(nLocationsResult));
        char expr[] = "i", result[32] = {}, type[16] = {};
        int32_t canModify = 0, size = 0, evalResult = 0;
        DbkProcAddr_t at{};
        CodePos cp{3, 17, 2};
        EXPECT_EQ(evaluator->evaluate(seen, expr, result, sizeof result, &canModify, 0, &cp, nullptr, &at, &size, type,
                                      sizeof type, &evalResult),
                  S_OK);
        value = result;
    };
    ASSERT_EQ(src->setOpt(DbkBkPtOpts_t(3001)), HRESULT(setOptResult));
    EXPECT_EQ(client.occurredAt, (std::vector<uint32_t>{0x500}));
    EXPECT_EQ(client.threads, (std::vector<IDbkThread*>{thread}));
    EXPECT_EQ(seen, thread);
    EXPECT_EQ(nLocs, 1);
    EXPECT_EQ(value, "value of i");
    // The kernel evaluated while its whenOccurs waited, and got the decision after.
    std::vector<std::string> log = worker->log();
    auto evaluated =
        std::find(log.begin(), log.end(), "evaluate thread=10 expr=i n=32 side=0 pos=3/17/2 options= t=16 type=given");
    auto decided = std::find(log.begin(), log.end(), "src whenOccurs result=81 decision=1");
    ASSERT_NE(evaluated, log.end());
    ASSERT_NE(decided, log.end());
    EXPECT_LT(evaluated, decided);

    client.nested = nullptr;
    ASSERT_EQ(xev->setOpt(DbkBkPtOpts_t(3001)), HRESULT(setOptResult));
    EXPECT_TRUE(logHas("xev whenOccurs result=81 decision=1"));
    ASSERT_EQ(addr->setOpt(DbkBkPtOpts_t(3003)), HRESULT(setOptResult));
    ASSERT_EQ(src->setOpt(DbkBkPtOpts_t(3003)), HRESULT(setOptResult));
    EXPECT_EQ(client.verified, (std::vector<std::string>{"1,0", "1,0"}));
    EXPECT_TRUE(logHas("addr onVerified result=83"));
    EXPECT_TRUE(logHas("src onVerified result=83"));

    ASSERT_EQ(src->setOpt(DbkBkPtOpts_t(3004)), HRESULT(setOptResult));
    EXPECT_TRUE(logHas("src getFn result=84 getLn result=85 line=42 getFn result=84 first=main.pas second=unit2.pas"));
}

// A breakpoint fixture of the kinds no request hands out: records each call.
class RecordedBkPt : public IDbkBkPt {
public:
    HRESULT DBK_CALL QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG DBK_CALL AddRef() override { return 2; }
    ULONG DBK_CALL Release() override { return 1; }
    HRESULT DBK_CALL getFlags(DbkBkPtState_t* state, int32_t* mask) override {
        calls.push_back("getFlags");
        *state = DbkBkPtState_DISABLED;
        *mask = 2;
        return 0x61;
    }
    HRESULT DBK_CALL setOpt(DbkBkPtOpts_t opt) override {
        calls.push_back("setOpt " + std::to_string(opt));
        return 0x62;
    }
    HRESULT DBK_CALL setEnable(BOOL onOff) override {
        calls.push_back("setEnable " + std::to_string(onOff));
        return 0x63;
    }
    HRESULT DBK_CALL isVerified(BOOL* r) override {
        calls.push_back("isVerified");
        *r = TRUE;
        return 0x64;
    }
    HRESULT DBK_CALL isInvalid(BOOL* r) override {
        calls.push_back("isInvalid");
        *r = FALSE;
        return 0x65;
    }
    HRESULT DBK_CALL setCondition(LPSTR c) override {
        calls.push_back(std::string("setCondition ") + c);
        return 0x66;
    }
    HRESULT DBK_CALL conditionResult(int32_t* r, LPSTR buf, uint32_t size) override {
        calls.push_back("conditionResult " + std::to_string(size));
        *r = 7;
        if (buf) std::snprintf(buf, size, "%s", "cond");
        return 0x67;
    }
    std::vector<std::string> calls;
};

using BreakpointsNotHandedOut = StubOnLoopback;

TEST_F(BreakpointsNotHandedOut, PlainAndOldestKindsServeTheirCodes) {
    RecordedBkPt kernel;
    RS_IDbkBkPt* bkPt = f.make_RS_IDbkBkPt(srv.get(), 31, "RS_IDbkBkPt");
    bkPt->apiPtr = &kernel;
    RS_IDbkBkPt70* old = f.make_RS_IDbkBkPt70(srv.get(), 0, "RS_IDbkBkPt70");
    old->apiPtr = &kernel;
    struct Row {
        uint32_t obj, code;
        Bytes args;
        uint32_t result;
        Bytes out;
        const char* call;
    };
    const Row rows[] = {
        {bkPt->srvId, 9, u32le(8), 0x67, u32le(7) + str("cond"), "conditionResult 8"},
        {bkPt->srvId, 10, str("a"), 0x66, {}, "setCondition a"},
        {bkPt->srvId, 11, {}, 0x61, u32le(3) + u32le(2), "getFlags"},
        {bkPt->srvId, 12, u32le(1), 0x62, {}, "setOpt 1"},
        {bkPt->srvId, 13, u32le(1), 0x63, {}, "setEnable 1"},
        {bkPt->srvId, 14, {}, 0x64, u32le(1), "isVerified"},
        {bkPt->srvId, 15, {}, 0x65, u32le(0), "isInvalid"},
        {old->srvId, 16, {}, 0x61, u32le(3) + u32le(2), "getFlags"},
        {old->srvId, 17, {}, 0x65, u32le(0), "isInvalid"},
        {old->srvId, 18, {}, 0x64, u32le(1), "isVerified"},
        {old->srvId, 19, u32le(0), 0x63, {}, "setEnable 0"},
        {old->srvId, 20, u32le(2), 0x62, {}, "setOpt 2"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.code);
        serve(r.obj, r.code, r.args);
        expectReply(r.result, r.out);
        ASSERT_FALSE(kernel.calls.empty());
        EXPECT_EQ(kernel.calls.back(), r.call);
    }
    EXPECT_EQ(kernel.calls.size(), std::size(rows));
}

TEST_F(BreakpointsNotHandedOut, CodesOfOtherInterfacesAndCallbackCodesAreInvalid) {
    RecordedBkPt kernel;
    RS_IDbkBkPt70* old = f.make_RS_IDbkBkPt70(srv.get(), 0, "RS_IDbkBkPt70");
    old->apiPtr = &kernel;
    RS_IDbkAddrBkPt* addr = f.make_RS_IDbkAddrBkPt(srv.get(), 21, "RS_IDbkAddrBkPt");
    const std::pair<RS_Base*, uint32_t> cases[] = {{old, 0}, {old, 9}, {old, 21}, {addr, 22}, {addr, 9}};
    for (const auto& [stub, code] : cases) {
        SCOPED_TRACE(code);
        AssertCapture capture;
        serve(stub->srvId, code);
        EXPECT_EQ(capture.conditions(), (std::vector<std::string>{"!\"invalid remote api\""}));
        // Nothing of the request past its code was read.
        uint32_t trailer = 0;
        ASSERT_TRUE(srv->api().readAll(&trailer, 4));
        EXPECT_EQ(trailer, 8u);
    }
    EXPECT_TRUE(kernel.calls.empty());
}

// The kernel's calls on a plain breakpoint stub go out as [callbackId][22 or 21][...]; the
// answers are already waiting on the connection.
TEST_F(BreakpointsNotHandedOut, APlainBreakpointsClientOpsForwardUnderTheBreakpointCodes) {
    RS_IDbkBkPt* bkPt = f.make_RS_IDbkBkPt(srv.get(), 31, "RS_IDbkBkPt");
    RS_IDbkThread* thread = f.make_RS_IDbkThread(srv.get(), 0, "RS_IDbkThread");
    int kernelThread = 0;
    thread->apiPtr = reinterpret_cast<IDbkThread*>(&kernelThread);
    peer.send(u32le(0) + u32le(0x71) + u32le(1) + u32le(0) + u32le(0x72));
    DbkProcAddr_t at = addrOf(0x1234);
    DbkShouldStop_t decision = DbkShouldStop_t(9);
    EXPECT_EQ(bkPt->clntOps()->whenOccurs(&at, reinterpret_cast<IDbkThread*>(&kernelThread), &decision), HRESULT(0x71));
    EXPECT_EQ(decision, DbkShouldStop_STOP);
    EXPECT_EQ(bkPt->clntOps()->onVerified(FALSE, TRUE), HRESULT(0x72));
    Bytes occurs = u32le(31) + u32le(22) + addrBytes(0x1234) + u32le(thread->srvId);
    Bytes verified = u32le(31) + u32le(21) + u32le(0) + u32le(1);
    peer.expect(occurs + u32le(uint32_t(occurs.size())) + verified + u32le(uint32_t(verified.size())), "callbacks");
}

}  // namespace
