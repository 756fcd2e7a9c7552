// The breakpoint proxies on the wire: the inherited methods under the codes of each proxy's own
// interface, the fields of the derived interfaces' own methods, the thread argument, and the
// breakpoint callbacks reaching the client's callback objects.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "RemoteFixtures.h"
#include "WireValues.h"

namespace {

// A breakpoint client that records its calls and gives fixed answers.
class BkPtClient : public IDbkSrcBkPtClntOps {
public:
    HRESULT DBK_CALL QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG DBK_CALL AddRef() override { return 2; }
    ULONG DBK_CALL Release() override { return 1; }
    HRESULT DBK_CALL whenOccurs(const DbkProcAddr_t* address, IDbkThread* thread,
                                DbkShouldStop_t* shouldStop) override {
        // Only the first four bytes of the address are kept. That is enough here, since addrBytes
        // fills the other twelve with zeros.
        occurredAt.push_back(lowWord(*address));
        threads.push_back(thread);
        *shouldStop = stopAnswer;
        return HRESULT(0x21);
    }
    HRESULT DBK_CALL onVerified(BOOL isVerified, BOOL isInvalid) override {
        // Packs both flags into one number: verified and not invalid gives 2, invalid and not
        // verified gives 1. This relies on the flags arriving as 0 or 1.
        verified.push_back(uint32_t(isVerified) * 2 + uint32_t(isInvalid));
        return HRESULT(0x22);
    }
    // The first call writes a name of 8191 characters into the scratch buffer, later ones point
    // the pointer at the client's own text.
    HRESULT DBK_CALL getFn(LPSTR* fileName) override {
        // The caller must offer at least 8192 bytes on the first call: 8191 characters and the
        // terminator. The counter goes up on each call, so a test can also check how often the
        // name was asked for.
        if (fnCalls++ == 0) {
            std::memset(*fileName, 'a', 8191);
            (*fileName)[8191] = 0;
        } else {
            *fileName = const_cast<LPSTR>("C:\\work\\main.pas");
        }
        return S_OK;
    }
    HRESULT DBK_CALL getLn(int32_t* lineNo) override {
        *lineNo = 42;
        return HRESULT(0x23);
    }
    std::vector<uint32_t> occurredAt, verified;
    std::vector<IDbkThread*> threads;
    // Returned by each whenOccurs call. A test that wants another answer sets it before the
    // callbacks start.
    DbkShouldStop_t stopAnswer = DbkShouldStop_STOP;
    int fnCalls = 0;
};

class BreakpointProxy : public RemoteFixture {};

// The codes of the inherited methods, typed from the protocol's breakpoint table: getFlags,
// setOpt, setEnable, isVerified, isInvalid, setCondition, conditionResult (0: not carried).
struct InheritedCodes {
    const char* proxyClass;
    // The script sends by position, so the order here is the order of the calls in the test. The
    // last two entries go together: the script looks at index 5 alone to decide whether to expect
    // either of them.
    uint32_t codes[7];
};
// Row order matters. Row i is paired with server id 50 + i in the script and with the i-th proxy
// made in the test, so a new row needs its proxy added at the same place.
const InheritedCodes inheritedCodes[] = {
    {"LP_IDbkBkPt70", {16, 20, 19, 18, 17, 0, 0}},
    {"LP_IDbkBkPt", {11, 12, 13, 14, 15, 10, 9}},
    {"LP_IDbkAddrBkPt", {4, 5, 6, 7, 8, 2, 3}},
    {"LP_IDbkHLEvBkPt", {27, 28, 29, 30, 31, 25, 26}},
    {"LP_IDbkOrbEvBkPt", {124, 125, 126, 127, 128, 122, 123}},
    {"LP_IDbkSrcBkPt", {218, 219, 220, 221, 222, 216, 217}},
    {"LP_IDbkXEvBkPt", {284, 285, 286, 287, 288, 282, 283}},
};

// The script and the loop over the proxies walk the same table in step, on two threads. A code
// sent under the wrong interface fails the byte comparison in the peer, and the test sees that as
// text from join().
TEST_F(BreakpointProxy, InheritedMethodsGoUnderTheCodesOfTheProxysOwnInterface) {
    connect("LIVE", [](ScriptedPeer& p) {
        uint32_t srvId = 50;
        for (const auto& row : inheritedCodes) {
            const uint32_t* c = row.codes;
            p.expectRequest(srvId, c[0]);
            // The second field echoes the server id, so the mask check against 50 + i also shows
            // that the reply went to the right proxy.
            p.sendReply(0, u32le(DbkBkPtState_INVALID) + u32le(srvId));
            p.expectRequest(srvId, c[1], u32le(DbkBkPtOpt_ALL_EXCEPTIONS));
            p.sendReply(0);
            p.expectRequest(srvId, c[2], u32le(1));
            p.sendReply(0);
            p.expectRequest(srvId, c[3]);
            p.sendReply(0, u32le(1));
            p.expectRequest(srvId, c[4]);
            // A failing result is sent together with a field. The caller's variable starts at 7,
            // so finding 0 there shows that the field was read in spite of the failure.
            p.sendReply(0x80000009u, u32le(0));
            if (c[5] != 0) {
                p.expectRequest(srvId, c[5], str("i>3"));
                p.sendReply(0);
                // The request carries the size of the caller's buffer, but the reply brings the
                // whole string, so any cutting is done on the client's side.
                p.expectRequest(srvId, c[6], u32le(5));
                p.sendReply(0, u32le(7) + str("failed"));
                p.expectRequest(srvId, c[6], u32le(0));
                p.sendReply(0, u32le(8) + str("unused"));
                p.expectRequest(srvId, c[6], u32le(4));
                p.sendReply(0, u32le(0) + str(""));
            }
            ++srvId;
        }
    });
    ProxyObjFactory& f = proxyObjFactory();
    std::vector<IDbkBkPt70*> old;
    std::vector<IDbkBkPt*> withCondition;
    old.push_back(f.make_LP_IDbkBkPt70(conn, 50, "LP_IDbkBkPt70"));
    // A null keeps the indexes of both vectors aligned: this interface has no condition methods,
    // and the loop skips them where the entry is null.
    withCondition.push_back(nullptr);
    auto add = [&](IDbkBkPt* bkPt) {
        old.push_back(bkPt);
        withCondition.push_back(bkPt);
    };
    add(f.make_LP_IDbkBkPt(conn, 51, "LP_IDbkBkPt"));
    add(f.make_LP_IDbkAddrBkPt(conn, 52, "LP_IDbkAddrBkPt"));
    add(f.make_LP_IDbkHLEvBkPt(conn, 53, "LP_IDbkHLEvBkPt"));
    add(f.make_LP_IDbkOrbEvBkPt(conn, 54, "LP_IDbkOrbEvBkPt"));
    add(f.make_LP_IDbkSrcBkPt(conn, 55, "LP_IDbkSrcBkPt"));
    add(f.make_LP_IDbkXEvBkPt(conn, 56, "LP_IDbkXEvBkPt"));
    for (size_t i = 0; i < old.size(); ++i) {
        SCOPED_TRACE(inheritedCodes[i].proxyClass);
        IDbkBkPt70* bkPt = old[i];
        DbkBkPtState_t state{};
        int32_t mask = 0;
        ASSERT_EQ(bkPt->getFlags(&state, &mask), S_OK);
        EXPECT_EQ(state, DbkBkPtState_INVALID);
        EXPECT_EQ(mask, int32_t(50 + i));
        ASSERT_EQ(bkPt->setOpt(DbkBkPtOpt_ALL_EXCEPTIONS), S_OK);
        ASSERT_EQ(bkPt->setEnable(TRUE), S_OK);
        BOOL verified = 0, invalid = 7;
        ASSERT_EQ(bkPt->isVerified(&verified), S_OK);
        EXPECT_EQ(verified, 1);
        EXPECT_EQ(bkPt->isInvalid(&invalid), HRESULT(0x80000009u)) << "the remote result is the method's";
        EXPECT_EQ(invalid, 0) << "reply fields are read whatever the result";
        if (IDbkBkPt* cond = withCondition[i]) {
            char condition[] = "i>3";
            ASSERT_EQ(cond->setCondition(condition), S_OK);
            // The fill shows how far the copy went. With size 5, "failed" puts down "faile" and
            // leaves two of the z's, giving "failezz" with no terminator written by the call.
            char buf[8] = "zzzzzzz";
            int32_t result = 0;
            ASSERT_EQ(cond->conditionResult(&result, buf, 5), S_OK);
            EXPECT_EQ(result, 7);
            EXPECT_EQ(std::string(buf, 7), "failezz") << "at most size bytes, unterminated when full";
            char keep[8] = "keep";
            ASSERT_EQ(cond->conditionResult(&result, keep, 0), S_OK);
            EXPECT_EQ(result, 8);
            EXPECT_STREQ(keep, "keep") << "size 0 copies nothing";
            // The null result pointer does not stop the number from being taken off the stream,
            // otherwise the string after it would be read from the wrong place. The buffer still
            // holds "failezz", so an empty string proves that the terminator was copied.
            ASSERT_EQ(cond->conditionResult(nullptr, buf, 4), S_OK);
            EXPECT_STREQ(buf, "") << "a string of length 1 is empty";
        }
    }
    // Joining comes after the last call, because the script's thread ends only when it has met
    // each request it expects or has failed.
    EXPECT_EQ(peer.join(), "");
    EXPECT_TRUE(capture->conditions().empty());
}

// Server ids 60 to 64 tell the five breakpoint proxies apart. The script is one straight sequence,
// so moving a call in the test means moving its request and reply here as well.
TEST_F(BreakpointProxy, OwnMethodsOfTheDerivedInterfacesCarryTheirFieldsInOrder) {
    connect("LIVE", [](ScriptedPeer& p) {
        // Callback ids: the session proxy 1, then the proxies in the order the test makes
        // them: 2 to 6 the breakpoints, 7 the thread, 8 the inspector the reply names.
        p.expectRequest(60, 1);
        p.sendReply(0, addrBytes(0x4000) + u32le(1) + u32le(0));
        p.expectRequest(60, 1);
        p.sendReply(0, addrBytes(0x4004) + u32le(1) + u32le(1));
        p.expectRequest(61, 23, u32le(4));
        p.sendReply(0, str("heap overrun"));
        p.expectRequest(61, 23, u32le(0));
        p.sendReply(0, str("x"));
        Bytes words;
        // Gives the six words the values 0x11, 0x22 and so on to 0x66. As each differs, checking
        // the first and the last catches a shifted read.
        for (uint32_t i = 1; i <= 6; ++i) words = words + u32le(i * 0x11);
        p.expectRequest(61, 24);
        p.sendReply(0, words);
        p.expectRequest(61, 24);
        p.sendReply(0, words);
        p.expectRequest(62, 121);
        p.sendReply(0x80000009u);
        p.expectRequest(63, 215);
        p.sendReply(0, u32le(2));
        p.expectRequest(63, 214, u32le(3));
        // The count field says 2 although three addresses follow. The client asked for three, and
        // the number of addresses to read comes from the request, not from the count in the reply.
        // Reading only two would leave 16 bytes in the stream.
        p.sendReply(0, u32le(2) + addrBytes(0x10) + addrBytes(0x20) + addrBytes(0x30));
        p.expectRequest(63, 214, u32le(2));
        p.sendReply(0, u32le(2) + addrBytes(0x10) + addrBytes(0x20));
        // The thread travels as its callback id, 7, and not as its server id, 70.
        p.expectRequest(64, 279, u32le(7));
        p.sendReply(0);
        p.expectRequest(64, 280, u32le(7));
        // Id 8 is not in use yet, so this reply makes the client create an inspector proxy. The
        // next reply names 8 again and must find that proxy, and the one after it carries 0, which
        // stands for no object.
        p.sendReply(0, u32le(8));
        p.expectRequest(64, 280, u32le(7));
        p.sendReply(0, u32le(8));
        p.expectRequest(64, 280, u32le(7));
        p.sendReply(0, u32le(0));
        p.expectRequest(64, 281, u32le(7));
        p.sendReply(0, u32le(2) + u32le(1) + addrBytes(0x500) + addrBytes(0x600) + str("EAccessViolation"));
        p.expectRequest(64, 281, u32le(7));
        p.sendReply(0, u32le(1) + u32le(3) + addrBytes(0x700) + addrBytes(0x800) + str(""));
        p.expectRequest(64, 281, u32le(7));
        // This reply answers the call with a null record. Its text is not empty, so the client has
        // to read and drop it, and the nLocations exchange that follows would fail if bytes were
        // left over.
        p.sendReply(0, u32le(1) + u32le(3) + addrBytes(0x700) + addrBytes(0x800) + str("dropped"));
        p.expectRequest(63, 215);
        p.sendReply(0, u32le(9));
    });
    ProxyObjFactory& f = proxyObjFactory();
    IDbkAddrBkPt* addr = f.make_LP_IDbkAddrBkPt(conn, 60, "LP_IDbkAddrBkPt");
    IDbkHLEvBkPt* hl = f.make_LP_IDbkHLEvBkPt(conn, 61, "LP_IDbkHLEvBkPt");
    IDbkOrbEvBkPt* orb = f.make_LP_IDbkOrbEvBkPt(conn, 62, "LP_IDbkOrbEvBkPt");
    IDbkSrcBkPt* src = f.make_LP_IDbkSrcBkPt(conn, 63, "LP_IDbkSrcBkPt");
    IDbkXEvBkPt* xev = f.make_LP_IDbkXEvBkPt(conn, 64, "LP_IDbkXEvBkPt");
    // Made last of the six proxies, which gives it callback id 7. Creating it earlier would change
    // its number and break each request above that carries the thread.
    IDbkThread* thread = f.make_LP_IDbkThread(conn, 70, "LP_IDbkThread");

    DbkProcAddr_t at{};
    // Both flags start at values the first reply does not carry, so the 1 and the 0 checked below
    // must have been written by the call.
    BOOL wasWrite = 0, detailed = 9;
    ASSERT_EQ(addr->occurInfo(&at, &wasWrite, &detailed), S_OK);
    EXPECT_EQ(lowWord(at), 0x4000u);
    EXPECT_EQ(wasWrite, 1);
    EXPECT_EQ(detailed, 0);
    ASSERT_EQ(addr->occurInfo(nullptr, nullptr, nullptr), S_OK) << "null outs still consume the fields";

    char message[8] = "zzzzzzz";
    // Size 4 copies "heap" without a terminator, and the z's behind it stay. The next call passes
    // size 0 and must leave the same text.
    ASSERT_EQ(hl->eventMessage(message, 4), S_OK);
    EXPECT_EQ(std::string(message, 7), "heapzzz");
    ASSERT_EQ(hl->eventMessage(message, 0), S_OK);
    EXPECT_EQ(std::string(message, 7), "heapzzz");
    DbkHLEvInfo_t info{};
    ASSERT_EQ(hl->occurInfo(&info), S_OK);
    EXPECT_EQ(info.words[0], 0x11u);
    EXPECT_EQ(info.words[5], 0x66u);
    ASSERT_EQ(hl->occurInfo(nullptr), S_OK);

    DbkOrbEvInfo orbInfo;
    // The reply to this call has a failing result and no fields. The fill pattern makes a stray
    // write to the record visible.
    std::memset(&orbInfo, 0x5A, sizeof orbInfo);
    EXPECT_EQ(orb->occurInfo(&orbInfo), HRESULT(0x80000009u));
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(&orbInfo)[0], 0x5A) << "the caller's record is not touched";

    int32_t nLocs = 0;
    ASSERT_EQ(src->nLocations(&nLocs), S_OK);
    EXPECT_EQ(nLocs, 2);
    DbkProcAddr_t locs[3] = {};
    nLocs = 0;
    ASSERT_EQ(src->getLocs(locs, 3, &nLocs), S_OK);
    EXPECT_EQ(nLocs, 2);
    EXPECT_EQ(lowWord(locs[2]), 0x30u) << "every requested entry lands in the array";
    ASSERT_EQ(src->getLocs(nullptr, 2, nullptr), S_OK) << "read and dropped without an array";

    ASSERT_EQ(xev->clearException(thread), S_OK);
    IDbkInspect* insp = nullptr;
    IDbkInspect* again = nullptr;
    ASSERT_EQ(xev->inspXObj(thread, &insp), S_OK);
    ASSERT_NE(dynamic_cast<LP_IDbkInspect*>(insp), nullptr);
    EXPECT_STREQ(dynamic_cast<LP_Base*>(insp)->className(), "LP_IDbkInspect");
    ASSERT_EQ(xev->inspXObj(thread, &again), S_OK);
    EXPECT_EQ(again, insp) << "a known id gives the existing proxy";
    // A made-up non-null pointer, never followed. It lets the test tell a null that was written
    // from a variable that was left alone.
    IDbkInspect* none = reinterpret_cast<IDbkInspect*>(8);
    ASSERT_EQ(xev->inspXObj(thread, &none), S_OK);
    EXPECT_EQ(none, nullptr);
    DbkXEvInfo_t ex{};
    ASSERT_EQ(xev->occurInfo(thread, &ex), S_OK);
    EXPECT_EQ(uint32_t(ex.evType), 2u);
    EXPECT_EQ(uint32_t(ex.evLang), 1u);
    EXPECT_EQ(lowWord(ex.evAddr), 0x500u);
    EXPECT_EQ(lowWord(ex.evObject), 0x600u);
    EXPECT_STREQ(ex.evTypeName, "EAccessViolation");
    ASSERT_EQ(xev->occurInfo(thread, &ex), S_OK);
    ASSERT_NE(ex.evTypeName, nullptr) << "a string of length 1 is empty, not null";
    EXPECT_STREQ(ex.evTypeName, "");
    ASSERT_EQ(xev->occurInfo(thread, nullptr), S_OK);
    ASSERT_EQ(src->nLocations(&nLocs), S_OK) << "the stream stays in step";
    EXPECT_EQ(nLocs, 9);
    EXPECT_EQ(peer.join(), "");
    EXPECT_TRUE(capture->conditions().empty());
    // Both variables hold the same proxy, so it is released twice, once for each call that
    // returned it. This waits until after the join, since the script lists no request for it.
    insp->Release();
    again->Release();
}

// The script lists only the two calls that may reach the wire. Were one of the three refused calls
// sent after all, its bytes would arrive where getLocs is expected, and join() would return the
// fault.
TEST_F(BreakpointProxy, MisusedArgumentsAreReportedAndNoThreadIdIsMadeUp) {
    connect("LIVE", [](ScriptedPeer& p) {
        p.expectRequest(3, 214, u32le(0));
        p.sendReply(0, u32le(1));
        p.expectRequest(2, 284);
        p.sendReply(0, u32le(0) + u32le(0));
    });
    ProxyObjFactory& f = proxyObjFactory();
    IDbkXEvBkPt* xev = f.make_LP_IDbkXEvBkPt(conn, 2, "LP_IDbkXEvBkPt");
    IDbkSrcBkPt* src = f.make_LP_IDbkSrcBkPt(conn, 3, "LP_IDbkSrcBkPt");
    // A proxy of another kind behind the thread pointer is no thread.
    auto* notAThread = reinterpret_cast<IDbkThread*>(static_cast<IDbkSrcBkPt*>(src));
    DbkXEvInfo_t ex{};
    IDbkInspect* insp = nullptr;
    EXPECT_EQ(xev->clearException(nullptr), NOT_CONNECTED);
    EXPECT_EQ(xev->inspXObj(notAThread, &insp), NOT_CONNECTED);
    EXPECT_EQ(insp, nullptr);
    EXPECT_EQ(xev->occurInfo(nullptr, &ex), NOT_CONNECTED);
    int32_t nLocs = 0;
    // Unlike the calls above, a size of 0 is reported but still sent. The reply then holds the
    // count alone, with no addresses to read.
    ASSERT_EQ(src->getLocs(nullptr, 0, &nLocs), S_OK);
    EXPECT_EQ(nLocs, 1);
    DbkBkPtState_t state{};
    // A null mask pointer is accepted here, and the field is still read from the reply.
    ASSERT_EQ(xev->getFlags(&state, nullptr), S_OK) << "nothing was sent for the refused calls";
    EXPECT_EQ(peer.join(), "");
    // The conditions stand in call order: one for each of the three refused calls, then the one
    // for the zero size.
    EXPECT_EQ(capture->conditions(), (std::vector<std::string>{"threadBase", "threadBase", "threadBase", "vecSize"}));
}

// Callbacks are served while the client waits for a reply. The script therefore holds back the
// reply to setEnable until the address breakpoint's callbacks are answered, and the reply to
// nLocations until the source breakpoint's are.
TEST_F(BreakpointProxy, CallbacksReachTheObjectsGivenAtCreation) {
    connect("LIVE", [](ScriptedPeer& p) {
        // The process proxy is callback id 2; the breakpoints 3 and 4; the thread 5.
        p.expectRequest(20, 155, u32le(3) + addrBytes(0x400) + u32le(4) + u32le(2));
        // The 9 is the new breakpoint's server id, which the setEnable request below is sent
        // under. The client's own number for it, 3, went out in the request and is the marker of
        // its callbacks.
        p.sendReply(0, u32le(9));
        p.expectRequest(20, 156, u32le(4) + u32le(0));
        p.sendReply(0, u32le(10));
        p.expectRequest(9, 6, u32le(1));
        p.sendCallback(3, 22, addrBytes(0x1000) + u32le(5));
        p.expectCallbackAnswer(0x21, u32le(1));
        // No proxy has id 77. The client object is still called, with a null thread, and its stop
        // answer goes back as usual.
        p.sendCallback(3, 22, addrBytes(0x1004) + u32le(77));
        p.expectCallbackAnswer(0x21, u32le(1));
        // Verified 1 and invalid 0, which the client records as 2. The source breakpoint gets the
        // flags the other way round and records 1.
        p.sendCallback(3, 21, u32le(1) + u32le(0));
        p.expectCallbackAnswer(0x22, {});
        p.sendReply(0);
        p.expectRequest(10, 215);
        p.sendCallback(4, 223, {});
        // The longest name the client writes: its length goes out as 8192, terminator included.
        p.expectCallbackAnswer(0, str(std::string(8191, 'a').c_str()));
        p.sendCallback(4, 223, {});
        // Here the client has moved the pointer to its own text, so the answer must follow the
        // pointer and not the scratch buffer, which may still hold the long name.
        p.expectCallbackAnswer(0, str("C:\\work\\main.pas"));
        p.sendCallback(4, 224, {});
        p.expectCallbackAnswer(0x23, u32le(42));
        p.sendCallback(4, 225, addrBytes(0x2000) + u32le(5));
        // The 0 is the RESUME answer set on srcClient. The address client keeps its default, STOP,
        // which goes out as 1.
        p.expectCallbackAnswer(0x21, u32le(0));
        p.sendCallback(4, 226, u32le(0) + u32le(1));
        p.expectCallbackAnswer(0x22, {});
        p.sendReply(0, u32le(1));
    });
    BkPtClient addrClient, srcClient;
    srcClient.stopAnswer = DbkShouldStop_RESUME;
    IDbkProc* proc = proxyObjFactory().make_LP_IDbkProc(conn, 20, "LP_IDbkProc");
    DbkProcAddr_t start = addrOf(0x400);
    IDbkAddrBkPt* addr = nullptr;
    ASSERT_EQ(proc->newAddrBkPt(&addrClient, &start, 4, DbkMemAcc_t(2), &addr), S_OK);
    IDbkSrcBkPt* src = nullptr;
    ASSERT_EQ(proc->newSrcBkPt(&srcClient, FALSE, &src), S_OK);
    // Made after both breakpoints so that it gets id 5, and before setEnable, because callbacks
    // naming thread 5 arrive during that call.
    IDbkThread* thread = proxyObjFactory().make_LP_IDbkThread(conn, 40, "LP_IDbkThread");
    ASSERT_EQ(addr->setEnable(TRUE), S_OK);
    int32_t nLocs = 0;
    ASSERT_EQ(src->nLocations(&nLocs), S_OK);
    EXPECT_EQ(nLocs, 1);
    EXPECT_EQ(peer.join(), "");
    EXPECT_EQ(addrClient.occurredAt, (std::vector<uint32_t>{0x1000, 0x1004}));
    EXPECT_EQ(addrClient.threads, (std::vector<IDbkThread*>{thread, nullptr})) << "an unknown thread gives null";
    EXPECT_EQ(addrClient.verified, std::vector<uint32_t>{2});
    EXPECT_EQ(srcClient.occurredAt, std::vector<uint32_t>{0x2000});
    EXPECT_EQ(srcClient.threads, std::vector<IDbkThread*>{thread});
    EXPECT_EQ(srcClient.verified, std::vector<uint32_t>{1});
    EXPECT_EQ(srcClient.fnCalls, 2);
    EXPECT_TRUE(capture->conditions().empty());
    addr->Release();
    src->Release();
}

// Code 223 asks a source breakpoint for its file name, and the proxy here is an address
// breakpoint. The script sends no reply to setEnable, so the call can only return because the
// callback is refused.
TEST_F(BreakpointProxy, CallbackOfAnotherKindIsRefused) {
    connect("LIVE", [](ScriptedPeer& p) {
        p.expectRequest(2, 6, u32le(0));
        p.sendCallback(2, 223, {});
    });
    IDbkAddrBkPt* addr = proxyObjFactory().make_LP_IDbkAddrBkPt(conn, 2, "LP_IDbkAddrBkPt");
    EXPECT_EQ(addr->setEnable(FALSE), NOT_CONNECTED);
    EXPECT_EQ(peer.join(), "");
    ASSERT_FALSE(capture->conditions().empty());
    // Only the first condition is compared, so further ones may follow it.
    EXPECT_EQ(capture->conditions().front(), "invalid remote api");
}

}  // namespace
