// The inspector proxy on the wire: request and reply fields of every method in their order,
// reply strings kept in the proxy's pool whether or not the caller takes them, and
// sub-inspectors by object id.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "RemoteFixtures.h"
#include "WireValues.h"

namespace {

class InspectorProxy : public RemoteFixture {
protected:
    // The inspector proxy: callback id 2 (the session proxy holds 1), server id 30.
    IDbkInspect* makeInspector() {
        insp = proxyObjFactory().make_LP_IDbkInspect(conn, 30, "LP_IDbkInspect");
        return insp;
    }
    LP_IDbkInspect* insp = nullptr;
};

// The methods without request fields that answer one word, with their codes.
struct WordCase {
    uint32_t code;
    const char* method;
    std::function<HRESULT(IDbkInspect*, uint32_t*)> call;
};
const std::vector<WordCase>& wordCases() {
    static const std::vector<WordCase> cases = {
        {73, "baseCount", [](IDbkInspect* i, uint32_t* o) { return i->baseCount(reinterpret_cast<int32_t*>(o)); }},
        {74, "bindToLocation",
         [](IDbkInspect* i, uint32_t* o) { return i->bindToLocation(reinterpret_cast<int32_t*>(o)); }},
        {79, "flags", [](IDbkInspect* i, uint32_t* o) { return i->flags(o); }},
        {84, "inspRc", [](IDbkInspect* i, uint32_t* o) { return i->inspRc(reinterpret_cast<int32_t*>(o)); }},
        {85, "inspectRangeStartIndex",
         [](IDbkInspect* i, uint32_t* o) { return i->inspectRangeStartIndex(reinterpret_cast<int32_t*>(o)); }},
        {86, "inspkind", [](IDbkInspect* i, uint32_t* o) { return i->inspkind(reinterpret_cast<InspectKind_t*>(o)); }},
        {87, "memberCount", [](IDbkInspect* i, uint32_t* o) { return i->memberCount(reinterpret_cast<int32_t*>(o)); }},
        {88, "methodCount", [](IDbkInspect* i, uint32_t* o) { return i->methodCount(reinterpret_cast<int32_t*>(o)); }},
        {91, "propertyCount",
         [](IDbkInspect* i, uint32_t* o) { return i->propertyCount(reinterpret_cast<int32_t*>(o)); }},
        {100, "verifyInspector",
         [](IDbkInspect* i, uint32_t* o) { return i->verifyInspector(reinterpret_cast<int32_t*>(o)); }},
    };
    return cases;
}

// The methods without request fields that answer one string.
struct TextCase {
    uint32_t code;
    const char* method;
    std::function<HRESULT(IDbkInspect*, LPSTR*)> call;
};
const std::vector<TextCase>& textCases() {
    static const std::vector<TextCase> cases = {
        {72, "address", [](IDbkInspect* i, LPSTR* o) { return i->address(o); }},
        {78, "errStr", [](IDbkInspect* i, LPSTR* o) { return i->errStr(o); }},
        {90, "originalString", [](IDbkInspect* i, LPSTR* o) { return i->originalString(o); }},
        {97, "titleLine", [](IDbkInspect* i, LPSTR* o) { return i->titleLine(o); }},
        {98, "typeName", [](IDbkInspect* i, LPSTR* o) { return i->typeName(o); }},
        {99, "value", [](IDbkInspect* i, LPSTR* o) { return i->value(o); }},
    };
    return cases;
}

TEST_F(InspectorProxy, WordAndTextMethodsWithTheirCodes) {
    connect("LIVE", [](ScriptedPeer& p) {
        uint32_t n = 0;
        for (const auto& c : wordCases()) {
            p.expectRequest(30, c.code);
            p.sendReply(n, u32le(0x100 + n));
            ++n;
        }
        for (const auto& c : textCases()) {
            p.expectRequest(30, c.code);
            p.sendReply(n, str(c.method));
            ++n;
        }
        // The caller without an out-pointer: the reply is read all the same.
        p.expectRequest(30, 87);
        p.sendReply(0, u32le(9));
        p.expectRequest(30, 99);
        p.sendReply(0, str("dropped"));
        p.expectRequest(30, 88);
        p.sendReply(0, u32le(10));
    });
    IDbkInspect* api = makeInspector();
    uint32_t n = 0;
    for (const auto& c : wordCases()) {
        uint32_t out = 0;
        EXPECT_EQ(c.call(api, &out), HRESULT(n)) << c.method;
        EXPECT_EQ(out, 0x100 + n) << c.method;
        ++n;
    }
    for (const auto& c : textCases()) {
        LPSTR out = nullptr;
        EXPECT_EQ(c.call(api, &out), HRESULT(n)) << c.method;
        EXPECT_STREQ(out, c.method);
        ++n;
    }
    EXPECT_EQ(api->memberCount(nullptr), S_OK);
    EXPECT_EQ(api->value(nullptr), S_OK);
    int32_t count = 0;
    EXPECT_EQ(api->methodCount(&count), S_OK);
    EXPECT_EQ(count, 10) << "the stream stays in step";
    EXPECT_EQ(peer.join(), "");
}

TEST_F(InspectorProxy, ItemsAndChangesFieldsInOrder) {
    connect("LIVE", [](ScriptedPeer& p) {
        p.expectRequest(30, 80, u32le(2));
        p.sendReply(0, str("TBase") + u32le(1) + u32le(2) + u32le(3) + u32le(4) + u32le(5) + u32le(6));
        p.expectRequest(30, 81, u32le(3));
        p.sendReply(0,
                    str("x") + str("Integer") + str("42") + addrBytes(0x401000) + u32le(0x11) + u32le(7) + u32le(0xE0));
        p.expectRequest(30, 82, u32le(4));
        p.sendReply(1, str("Run") + str("procedure") + str("") + addrBytes(0x402000) + u32le(0x12) + u32le(0xE1));
        p.expectRequest(30, 83, u32le(5));
        p.sendReply(2, str("Caption") + str("string") + str("'Form1'") + u32le(0x13) + u32le(0xE2));
        p.expectRequest(30, 75, u32le(6) + str("43"));
        p.sendReply(0, u32le(0xE3));
        p.expectRequest(30, 76, u32le(7) + str(""));
        p.sendReply(0, u32le(0xE4));
        p.expectRequest(30, 89);
        p.sendReply(0, u32le(8) + u32le(120) + u32le(2));
        p.expectRequest(30, 94, u32le(0x30));
        p.sendReply(0, u32le(0x0C));
        p.expectRequest(30, 95, u32le(10) + u32le(20));
        p.sendReply(0);
        p.expectRequest(30, 77);
        p.sendReply(0);
        p.expectRequest(30, 92);
        p.sendReply(0);
        p.expectRequest(30, 93);
        p.sendReply(0x80000003u);
        p.expectRequest(30, 87);
        p.sendReply(0, u32le(3));
    });
    IDbkInspect* api = makeInspector();
    LPSTR baseName = nullptr;
    int32_t counts[6] = {};
    ASSERT_EQ(api->getBaseInfo(2, &baseName, &counts[0], &counts[1], &counts[2], &counts[3], &counts[4], &counts[5]),
              S_OK);
    EXPECT_STREQ(baseName, "TBase");
    EXPECT_EQ(std::vector<int32_t>(counts, counts + 6), (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));

    LPSTR name = nullptr, type = nullptr, val = nullptr;
    DbkProcAddr_t at{};
    InspectItemFlags_t flags = 0;
    DbkVarTy_t varType{};
    int32_t rc = 0;
    ASSERT_EQ(api->getMember(3, &name, &type, &val, &at, &flags, &varType, &rc), S_OK);
    EXPECT_STREQ(name, "x");
    EXPECT_STREQ(type, "Integer");
    EXPECT_STREQ(val, "42");
    EXPECT_EQ(lowWord(at), 0x401000u);
    EXPECT_EQ(flags, 0x11u);
    EXPECT_EQ(uint32_t(varType), 7u);
    EXPECT_EQ(rc, 0xE0);

    LPSTR methName = nullptr, methType = nullptr, methValue = nullptr;
    ASSERT_EQ(api->getMeth(4, &methName, &methType, &methValue, &at, &flags, &rc), HRESULT(1));
    EXPECT_STREQ(methName, "Run");
    EXPECT_STREQ(methType, "procedure");
    ASSERT_NE(methValue, nullptr) << "a string of length 1 is empty, not null";
    EXPECT_STREQ(methValue, "");
    EXPECT_EQ(lowWord(at), 0x402000u);
    EXPECT_EQ(flags, 0x12u);
    EXPECT_EQ(rc, 0xE1);

    LPSTR propName = nullptr;
    ASSERT_EQ(api->getProperty(5, &propName, nullptr, &val, &flags, &rc), HRESULT(2));
    EXPECT_STREQ(propName, "Caption");
    EXPECT_STREQ(val, "'Form1'");
    EXPECT_EQ(flags, 0x13u);
    EXPECT_EQ(rc, 0xE2);
    // The pool keeps the texts of earlier items while later ones arrive.
    EXPECT_STREQ(name, "x");
    EXPECT_STREQ(type, "Integer");
    EXPECT_STREQ(baseName, "TBase");

    char newValue[] = "43";
    ASSERT_EQ(api->changeInspectValue(6, newValue, &rc), S_OK);
    EXPECT_EQ(rc, 0xE3);
    ASSERT_EQ(api->changePropertyValue(7, nullptr, &rc), S_OK) << "a null text goes as the empty string";
    EXPECT_EQ(rc, 0xE4);
    CodePos cp{};
    ASSERT_EQ(api->objectSourcePos(&cp), S_OK);
    EXPECT_EQ(cp.file_index, 8u);
    EXPECT_EQ(cp.line_no, 120u);
    EXPECT_EQ(cp.symtab_no, 2u);
    InspectDisplayFlags_t old = 0;
    ASSERT_EQ(api->setDisplayFlags(0x30, &old), S_OK);
    EXPECT_EQ(old, 0x0Cu);
    ASSERT_EQ(api->setInspectRange(10, 20), S_OK);
    ASSERT_EQ(api->delInsp(), S_OK);
    ASSERT_EQ(api->refreshInspector(), S_OK);
    EXPECT_EQ(api->resultsAvailable(), HRESULT(0x80000003u));
    int32_t members = 0;
    ASSERT_EQ(api->memberCount(&members), S_OK);
    EXPECT_EQ(members, 3);
    EXPECT_EQ(peer.join(), "");
}

TEST_F(InspectorProxy, NullOutsStillConsumeEveryReplyField) {
    connect("LIVE", [](ScriptedPeer& p) {
        p.expectRequest(30, 81, u32le(0));
        p.sendReply(0, str("a") + str("b") + str("c") + addrBytes(1) + u32le(2) + u32le(3) + u32le(4));
        p.expectRequest(30, 82, u32le(1));
        p.sendReply(0, str("d") + str("e") + str("f") + addrBytes(5) + u32le(6) + u32le(7));
        p.expectRequest(30, 83, u32le(2));
        p.sendReply(0, str("g") + str("h") + str("i") + u32le(8) + u32le(9));
        p.expectRequest(30, 80, u32le(3));
        p.sendReply(0, str("j") + u32le(1) + u32le(2) + u32le(3) + u32le(4) + u32le(5) + u32le(6));
        p.expectRequest(30, 89);
        p.sendReply(0, u32le(1) + u32le(2) + u32le(3));
        p.expectRequest(30, 97);
        p.sendReply(0, str("title"));
    });
    IDbkInspect* api = makeInspector();
    ASSERT_EQ(api->getMember(0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), S_OK);
    ASSERT_EQ(api->getMeth(1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), S_OK);
    ASSERT_EQ(api->getProperty(2, nullptr, nullptr, nullptr, nullptr, nullptr), S_OK);
    ASSERT_EQ(api->getBaseInfo(3, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), S_OK);
    ASSERT_EQ(api->objectSourcePos(nullptr), S_OK);
    LPSTR title = nullptr;
    ASSERT_EQ(api->titleLine(&title), S_OK);
    EXPECT_STREQ(title, "title") << "the next request starts in step";
    EXPECT_EQ(peer.join(), "");
    EXPECT_TRUE(capture->conditions().empty());
}

TEST_F(InspectorProxy, SubInspectorsByObjectId) {
    connect("LIVE", [](ScriptedPeer& p) {
        p.expectRequest(30, 96, u32le(0) + u32le(4));
        p.sendReply(0, u32le(0));
        // Both ends number their objects alike: the sub-inspector's stub is object 3 here, the
        // proxy made for it callback id 3.
        p.expectRequest(30, 96, u32le(1) + u32le(5));
        p.sendReply(0, u32le(3));
        p.expectRequest(30, 96, u32le(1) + u32le(5));
        p.sendReply(0, u32le(3));
        // The new proxy talks to its own remote object.
        p.expectRequest(3, 87);
        p.sendReply(0, u32le(2));
    });
    IDbkInspect* api = makeInspector();
    IDbkInspect* none = reinterpret_cast<IDbkInspect*>(8);
    ASSERT_EQ(api->subInsp(0, 4, &none), S_OK);
    EXPECT_EQ(none, nullptr) << "object id 0 gives no inspector";
    EXPECT_EQ(conn->findProxy(0), nullptr);
    IDbkInspect* sub = nullptr;
    ASSERT_EQ(api->subInsp(1, 5, &sub), S_OK);
    auto* subProxy = dynamic_cast<LP_IDbkInspect*>(sub);
    ASSERT_NE(subProxy, nullptr);
    EXPECT_STREQ(subProxy->className(), "LP_IDbkInspect");
    EXPECT_NE(subProxy, insp);
    ULONG countAfterFirst = sub->AddRef();
    sub->Release();
    IDbkInspect* again = nullptr;
    ASSERT_EQ(api->subInsp(1, 5, &again), S_OK);
    EXPECT_EQ(again, sub) << "a known id gives the proxy the connection already has";
    EXPECT_EQ(sub->AddRef(), countAfterFirst + 1) << "each answer counts one reference";
    sub->Release();
    int32_t count = 0;
    ASSERT_EQ(sub->memberCount(&count), S_OK);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(peer.join(), "");
    sub->Release();
    again->Release();
}

TEST_F(InspectorProxy, HasNoCallbacks) {
    connect("LIVE", [](ScriptedPeer& p) {
        p.expectRequest(30, 92);
        // A callback addressed to the inspector's callback id: no answer comes.
        p.sendCallback(2, 92, {});
    });
    IDbkInspect* api = makeInspector();
    EXPECT_EQ(api->refreshInspector(), NOT_CONNECTED);
    EXPECT_EQ(peer.join(), "");
    ASSERT_FALSE(capture->conditions().empty());
    EXPECT_EQ(capture->conditions().front(), "invalid remote api");
}

}  // namespace
