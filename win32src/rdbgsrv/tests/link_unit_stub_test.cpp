// The served link units, record iterators and scopes through the real proxies and on the wire,
// and the stubs no request hands out (the plain iterator, the remoting interface) served in one
// process over a loopback connection.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "AssertCapture.h"
#include "EvaluatorSession.h"
#include "StubClasses.h"
#include "StubOnLoopback.h"

namespace {

using ServedLinkUnit = EvaluatorSession;

// Drives the calls of the link unit that hand out no iterator. Each answer is checked on the
// client's side; for the calls that take a text or an address in, the worker's log also shows that
// the argument reached the kernel unchanged.
TEST_F(ServedLinkUnit, IdentityAddressesNamesAndFiles) {
    start();
    // `missing` starts as a non-null value, so the null seen after the failed call must have been
    // written by that call and not left over from the initialisation.
    IDbkLinkUnit *unit = nullptr, *missing = reinterpret_cast<IDbkLinkUnit*>(1);
    ASSERT_EQ(proc->getLinkUnit(3, &unit), S_OK);
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(proc->getLinkUnit(4, &missing), HRESULT(0xE0000009u));
    EXPECT_EQ(missing, nullptr);

    DbkLinkUnitId_t id = 0;
    BOOL hasDbg = FALSE;
    int32_t count = 0;
    ASSERT_EQ(unit->linkUnitId(&id), S_OK);
    ASSERT_EQ(unit->hasDbgInfo(&hasDbg), S_OK);
    ASSERT_EQ(unit->getFileCnt(&count), S_OK);
    EXPECT_EQ(id, 3u);
    EXPECT_TRUE(hasDbg);
    EXPECT_EQ(count, 2);

    DbkProcAddr_t entry{}, base{}, found{};
    ASSERT_EQ(unit->entryPoint(&entry), S_OK);
    ASSERT_EQ(unit->baseAddress(&base), S_OK);
    char main[] = "main";
    ASSERT_EQ(unit->findEntryPointAddr(main, &found), S_OK);
    EXPECT_EQ(formWord(entry), 0x401000u);
    EXPECT_EQ(formWord(base), 0x400000u);
    EXPECT_EQ(formWord(found), 0x401234u);
    EXPECT_TRUE(logHas("unit findEntryPointAddr main"));

    // Texts by the text-out rule: the kernel's own, written into the buffer, or none at all.
    struct TextRow {
        const char* name;
        std::function<HRESULT(LPSTR*)> call;
        HRESULT result;
        const char* want;
    };
    // A text call gives a usable pointer even when it fails: getFileName of index 5 returns an
    // error status and still sets the empty string, so a caller may read the text without testing
    // for null.
    const TextRow texts[] = {
        {"moduleName", [&](LPSTR* p) { return unit->moduleName(p); }, S_OK, "app.exe"},
        {"symFileNames", [&](LPSTR* p) { return unit->symFileNames(p); }, S_OK, ""},
        {"getFileName 0", [&](LPSTR* p) { return unit->getFileName(0, p); }, S_OK, "main.pas"},
        {"getFileName 1", [&](LPSTR* p) { return unit->getFileName(1, p); }, S_OK, "unit1.pas"},
        {"getFileName 5", [&](LPSTR* p) { return unit->getFileName(5, p); }, HRESULT(0xE0000009u), ""},
    };
    // `got` is reset to null for each row, so a pointer left by the row before cannot satisfy the
    // null check.
    for (const TextRow& t : texts) {
        LPSTR got = nullptr;
        EXPECT_EQ(t.call(&got), t.result) << t.name;
        ASSERT_NE(got, nullptr) << t.name;
        EXPECT_STREQ(got, t.want) << t.name;
    }
    LPSTR path = nullptr, domain = nullptr;
    uint32_t age = 0;
    int32_t domainId = 0;
    ASSERT_EQ(unit->pathName(&path, &age), S_OK);
    EXPECT_STREQ(path, "c:\\app\\app.exe");
    EXPECT_EQ(age, 77u);
    ASSERT_EQ(unit->appDomainInfo(&domain, &domainId), S_OK);
    EXPECT_STREQ(domain, "DefaultDomain");
    EXPECT_EQ(domainId, 1);

    char unit1[] = "unit1.pas", other[] = "x.pas";
    int32_t index = 0;
    ASSERT_EQ(unit->getFileIndex(unit1, &index), S_OK);
    EXPECT_EQ(index, 1);
    // An unknown name is no failure: the status is S_OK and the index is -1. As `index` still
    // holds 1 from the call before, the -1 proves that the answer was written.
    ASSERT_EQ(unit->getFileIndex(other, &index), S_OK);
    EXPECT_EQ(index, -1);
    char renamed[] = "u.pas";
    ASSERT_EQ(unit->setFileName(1, renamed), S_OK);
    EXPECT_TRUE(logHas("unit setFileName 1 u.pas"));
    DbkProcAddr_t at{};
    // An address is a form plus a union whose member depends on it. Form 1 goes with the 32-bit
    // offset in `a32`, and the log line checked below shows form and offset as the kernel got
    // them.
    at.form = 1;
    at.u.a32.off = 0x401010;
    ASSERT_EQ(unit->getCompUnitIndex(&at, &index), S_OK);
    EXPECT_EQ(index, 2);
    EXPECT_TRUE(logHas("unit getCompUnitIndex form=1 0x401010"));
}

TEST_F(ServedLinkUnit, IteratorsSendTheRecordsOfEachBatch) {
    start();
    IDbkLinkUnit* unit = nullptr;
    ASSERT_EQ(proc->getLinkUnit(3, &unit), S_OK);

    IDbkFuncEntries* funcs = nullptr;
    ASSERT_EQ(unit->getFuncEntries(&funcs), S_OK);
    ASSERT_NE(funcs, nullptr);
    DbkFuncEntry f[10]{};
    // The count starts at -1 because the first batch is expected to report 0, which a zero
    // initialiser would hide.
    int32_t n = -1;
    ASSERT_EQ(funcs->next(f, 0, &n), S_OK);
    EXPECT_EQ(n, 0);
    EXPECT_TRUE(logHas("funcs next max=0 at=0"));
    // The batch of none did not move the iterator, so this one starts at the first entry. Of three
    // entries in all, two come now and the last one with the next call.
    ASSERT_EQ(funcs->next(f, 2, &n), S_OK);
    ASSERT_EQ(n, 2);
    EXPECT_STREQ(f[0].name, "main");
    EXPECT_EQ(formWord(f[0].addr), 0x401000u);
    EXPECT_EQ(f[0].size, 0x20u);
    EXPECT_EQ(f[0].flags, 1u);
    EXPECT_STREQ(f[1].name, "Init");
    // Ten asked for, one left.
    ASSERT_EQ(funcs->next(f, 10, &n), S_OK);
    ASSERT_EQ(n, 1);
    EXPECT_STREQ(f[0].name, "Done");
    // The status is the one the kernel answered, carried back through the proxy; the log line
    // proves that the skip went all the way and was not refused by the client.
    EXPECT_EQ(funcs->skip(1), HRESULT(0xE0000003u));
    EXPECT_TRUE(logHas("funcs skip 1"));

    // The same kernel iterator twice is one stub.
    IDbkCompUnits *units = nullptr, *again = nullptr;
    ASSERT_EQ(unit->getCompUnits(&units), S_OK);
    ASSERT_EQ(unit->getCompUnits(&again), S_OK);
    // The ids of the serving stubs are compared, not the two pointers, because the pointers are
    // the client's proxies and say nothing about how many stubs the worker made.
    EXPECT_EQ(srvIdOf(units), srvIdOf(again));
    DbkCompUnit u[4]{};
    ASSERT_EQ(units->next(u, 4, &n), S_OK);
    ASSERT_EQ(n, 3);
    EXPECT_STREQ(u[1].compUnitName, "unit1");
    EXPECT_EQ(u[1].compUnitIndex, 1);
    EXPECT_EQ(u[2].indexOfFirstSourceFile, 3);
    EXPECT_EQ(u[2].indexOfLastSourceFile, 4);
    EXPECT_EQ(units->skip(2), HRESULT(0xE0000003u));

    IDbkCompUnitEntries *entries = nullptr, *none = reinterpret_cast<IDbkCompUnitEntries*>(1);
    ASSERT_EQ(unit->getCompUnitEntries(1, &entries), S_OK);
    ASSERT_NE(entries, nullptr);
    EXPECT_EQ(unit->getCompUnitEntries(0, &none), HRESULT(0xE0000009u));
    EXPECT_EQ(none, nullptr);
    DbkCompUnitEntry e[3]{};
    ASSERT_EQ(entries->next(e, 3, &n), S_OK);
    ASSERT_EQ(n, 3);
    EXPECT_STREQ(e[2].name, "e3");
    EXPECT_EQ(std::vector<uint32_t>(e[2].words, e[2].words + 3), (std::vector<uint32_t>{7, 8, 9}));
    EXPECT_EQ(entries->skip(0), HRESULT(0xE0000003u));
}

TEST_F(ServedLinkUnit, ScopesTravelAsNewIdsThatAllLeadBackToTheirScope) {
    // A DbkScope on the client's side is an id and no kernel pointer. Each time a scope is sent it
    // gets a new id, so two different values can mean the same scope; to tell whether they do, ask
    // getScopeInfo for both and compare the stubs behind the answers.
    start();
    DbkScope first[4], second[4];
    // Filled with 0xFF so that the nulls expected in entries 2 and 3, past the count of 2, must
    // have been written by the call.
    std::memset(first, 0xFF, sizeof first);
    int32_t n = 0;
    ASSERT_EQ(evaluator->getRootScopes(first, 4, &n), S_OK);
    EXPECT_EQ(n, 2);
    EXPECT_NE(first[0], nullptr);
    EXPECT_NE(first[1], nullptr);
    EXPECT_NE(first[0], first[1]);
    EXPECT_EQ(first[2], nullptr);
    EXPECT_EQ(first[3], nullptr);
    ASSERT_EQ(evaluator->getRootScopes(second, 4, &n), S_OK);
    EXPECT_NE(second[0], first[0]);
    EXPECT_NE(second[0], first[1]);
    EXPECT_NE(second[1], first[1]);

    IDbkScopeInfo *global = nullptr, *globalAgain = nullptr, *other = nullptr;
    ASSERT_EQ(evaluator->getScopeInfo(first[0], &global), S_OK);
    ASSERT_EQ(evaluator->getScopeInfo(second[0], &globalAgain), S_OK);
    ASSERT_EQ(evaluator->getScopeInfo(second[1], &other), S_OK);
    // Two different ids of the root lead to one scope info stub: the worker maps each id back to
    // its kernel scope, and that scope's info is served by one stub.
    EXPECT_EQ(srvIdOf(global), srvIdOf(globalAgain));
    LPSTR name = nullptr;
    ASSERT_EQ(global->getName(&name), S_OK);
    EXPECT_STREQ(name, "Global");
    ASSERT_EQ(other->getName(&name), S_OK);
    EXPECT_STREQ(name, "Other");

    int32_t a = 0, b = 0, c = 0;
    ASSERT_EQ(global->getSummary(&a, &b, &c), S_OK);
    EXPECT_EQ(std::vector<int32_t>({a, b, c}), (std::vector<int32_t>{1, 2, 3}));
    DbkLinkUnitId_t unitId = 0;
    ASSERT_EQ(global->getLinkUnitId(&unitId), S_OK);
    EXPECT_EQ(unitId, 3u);
    ASSERT_EQ(global->getItemCount(7, &n), S_OK);
    EXPECT_EQ(n, 2);
    EXPECT_TRUE(logHas("scope Global getItemCount 7"));

    // A root has no parent; a sub-scope's parent is a new id for the same scope.
    DbkScope parent = reinterpret_cast<DbkScope>(1);
    // `parent` holds a non-null value beforehand, so the null for a root is an answer and not an
    // untouched variable.
    ASSERT_EQ(global->getParent(&parent), S_OK);
    EXPECT_EQ(parent, nullptr);
    DbkScope subs[3];
    std::memset(subs, 0xFF, sizeof subs);
    ASSERT_EQ(global->getSubScopes(subs, 3, &n), S_OK);
    EXPECT_EQ(n, 1);
    EXPECT_NE(subs[0], nullptr);
    EXPECT_EQ(subs[1], nullptr);
    EXPECT_EQ(subs[2], nullptr);
    IDbkScopeInfo *inner = nullptr, *innerParent = nullptr;
    ASSERT_EQ(evaluator->getScopeInfo(subs[0], &inner), S_OK);
    ASSERT_EQ(inner->getName(&name), S_OK);
    EXPECT_STREQ(name, "Inner");
    ASSERT_EQ(inner->getParent(&parent), S_OK);
    ASSERT_NE(parent, nullptr);
    ASSERT_EQ(evaluator->getScopeInfo(parent, &innerParent), S_OK);
    // The parent id is not compared with `first[0]`, since it would differ although the scope is
    // the same. Only the stub behind its scope info shows that the way up from Inner ends at
    // Global.
    EXPECT_EQ(srvIdOf(innerParent), srvIdOf(global));

    IDbkScopeItemIter* items = nullptr;
    ASSERT_EQ(global->getItemIter(1, &items), S_OK);
    ASSERT_NE(items, nullptr);
    ASSERT_EQ(items->count(&n), S_OK);
    EXPECT_EQ(n, 2);
    DbkScopeItemInfo got[4]{};
    ASSERT_EQ(items->get(0, got, 4, &n), S_OK);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(got[0].itemNum, 1u);
    EXPECT_EQ(got[0].itemType, 2u);
    EXPECT_STREQ(got[0].name, "i");
    EXPECT_STREQ(got[0].value, "42");
    EXPECT_STREQ(got[0].typeName, "Int32");
    EXPECT_EQ(got[0].addr.form, uint32_t(DAF_WMCIL));
    // The two items cover both cases: the first has a value and a scope of its own, the second has
    // an empty value and no scope, which arrives as null.
    EXPECT_NE(got[0].scope, nullptr);
    EXPECT_EQ(got[0].token, 0x06000001u);
    EXPECT_STREQ(got[1].value, "");
    EXPECT_EQ(got[1].scope, nullptr);
    EXPECT_TRUE(logHas("items get first=0 max=4"));
}

// The bytes of the link unit's, the iterators' and the scopes' replies.
TEST(ServedLinkUnitWire, RepliesCarryTheirBytes) {
    // RawClient sends bytes without any proxy, so the stub ids below are literal and depend on the
    // order in which stubs are made: 2 to 4 here, then 5 for the function entries, 6 and 7 for the
    // two unit iterators, 8 and 9 for the scope infos, 10 for the items. A new request that makes
    // a stub shifts every id after it.
    WorkerProcess w;
    RawClient c(w.port(), 7);
    c.eventHandshake();
    // Process stub 2, its link unit 3 stub 3, its evaluator stub 4.
    c.request(1, 190, u32le(9) + u32le(0) + u32le(1) + u32le(0) + str("") + u32le(1));
    c.expectReply(0, u32le(1) + u32le(2));
    c.request(2, 146, u32le(3));
    c.expectReply(0, u32le(3));
    c.request(2, 143, u32le(0));
    c.expectReply(0, u32le(4));

    c.request(3, 102);
    c.expectReply(0, str("DefaultDomain") + u32le(1));
    c.request(3, 116);
    c.expectReply(0, str("c:\\app\\app.exe") + u32le(77));
    c.request(3, 119);
    c.expectReply(0, str(""));
    c.request(3, 111, u32le(5));
    // The reply to a failed text request keeps its layout: the empty string follows the error
    // status, so the reader parses the same fields on success and on failure.
    c.expectReply(0xE0000009u, str(""));
    c.request(3, 103);
    c.expectReply(0, formAddrBytes(1, 0x400000));
    c.request(3, 107, formAddrBytes(1, 0x401010));
    c.expectReply(0, u32le(2));
    c.request(3, 110, str("unit1.pas"));
    c.expectReply(0, u32le(1));
    c.request(3, 118, u32le(1) + str("u.pas"));
    c.expectReply(0);

    // Function entries: a batch of none carries only the count; each record is its name and
    // 24 bytes.
    c.request(3, 112);
    c.expectReply(0, u32le(5));
    c.request(5, 70, u32le(0));
    c.expectReply(0, u32le(0));
    c.request(5, 70, u32le(2));
    // The 24 bytes are the address with its 16, the size and the flags with 4 each. The name goes
    // before them as a string, since a pointer would mean nothing to the client.
    c.expectReply(0, u32le(2) + str("main") + formAddrBytes(1, 0x401000) + u32le(0x20) + u32le(1) + str("Init") +
                         formAddrBytes(1, 0x401020) + u32le(0x10) + u32le(2));
    c.request(5, 70, u32le(10));
    // Ten asked for, one record sent. Batches of records end at the count, unlike the arrays of
    // scope ids further down, which are filled with zeros up to the maximum.
    c.expectReply(0, u32le(1) + str("Done") + formAddrBytes(1, 0x401030) + u32le(8) + u32le(3));
    c.request(5, 71, u32le(1));
    c.expectReply(0xE0000003u);
    c.request(3, 108);
    c.expectReply(0, u32le(6));
    c.request(3, 108);
    // Asking again gives stub 6 again and uses up no new id, which is why the next iterator gets
    // 7.
    c.expectReply(0, u32le(6));
    c.request(6, 34, u32le(10));
    // Each record is the name followed by the unit's index and the indexes of its first and last
    // source file: unit2 is unit 2 with files 3 to 4.
    c.expectReply(0, u32le(3) + str("app") + u32le(0) + u32le(0) + u32le(1) + str("unit1") + u32le(1) + u32le(2) +
                         u32le(2) + str("unit2") + u32le(2) + u32le(3) + u32le(4));
    c.request(3, 106, u32le(1));
    c.expectReply(0, u32le(7));
    c.request(7, 32, u32le(1));
    c.expectReply(0, u32le(1) + str("e1") + u32le(1) + u32le(2) + u32le(3));
    c.request(7, 33, u32le(1));
    c.expectReply(0xE0000003u);

    // Scopes: ids 1 and 2 for the roots, 3 for the sub-scope, 4 for its parent; an item's
    // scope gets id 5.
    c.request(4, 63, u32le(2));
    c.expectReply(0, u32le(2) + u32le(1) + u32le(2));
    c.request(4, 64, u32le(1));
    c.expectReply(0, u32le(8));
    c.request(8, 185);
    // Id 0 stands for no scope; the proxy turns it into the null that the test above expects for a
    // root's parent.
    c.expectReply(0, u32le(0));
    c.request(8, 186, u32le(3));
    // The maximum of 3 gives three entries after the count: id 3 for the one sub-scope, then two
    // zeros.
    c.expectReply(0, u32le(1) + u32le(3) + u32le(0) + u32le(0));
    c.request(4, 64, u32le(3));
    c.expectReply(0, u32le(9));
    c.request(9, 185);
    // The parent is the root already known as id 1, and still it is sent under the new id 4.
    c.expectReply(0, u32le(4));
    c.request(9, 184);
    c.expectReply(0, str("Inner"));
    c.request(8, 187);
    c.expectReply(0, u32le(1) + u32le(2) + u32le(3));
    c.request(8, 183);
    c.expectReply(0, u32le(3));
    c.request(8, 181, u32le(7));
    c.expectReply(0, u32le(2));
    c.request(8, 182, u32le(1));
    c.expectReply(0, u32le(10));
    c.request(10, 188);
    c.expectReply(0, u32le(2));
    c.request(10, 189, u32le(0) + u32le(0));
    // A maximum of 0 sends no item and so hands out no scope id, which leaves 5 free for the next
    // request.
    c.expectReply(0, u32le(0));
    c.request(10, 189, u32le(0) + u32le(4));
    // An item is its number and type, the texts for name, value and type name, the address, the
    // scope id and the token. The first item's scope is id 5; the second has none and carries 0.
    c.expectReply(0, u32le(2) + u32le(1) + u32le(2) + str("i") + str("42") + str("Int32") + formAddrBytes(5, 0x10) +
                         u32le(5) + u32le(0x06000001) + u32le(3) + u32le(4) + str("s") + str("") + str("String") +
                         formAddrBytes(5, 0x20) + u32le(0) + u32le(0x06000002));
}

// A kernel interface no request hands out, served over a loopback connection in this process.
struct FakeRemote : IDbkRemote {
    HRESULT DBK_CALL QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // The counts are constants because the fakes live on the test's stack: no Release may ever
    // delete them.
    ULONG DBK_CALL AddRef() override { return 2; }
    ULONG DBK_CALL Release() override { return 1; }
    HRESULT DBK_CALL marshal(uint64_t v) override {
        values.push_back(v);
        // A failure status is returned on purpose, so that the reply shows the kernel's own result
        // and not a default of 0.
        return HRESULT(0xE0000004u);
    }
    std::vector<uint64_t> values;
};

struct FakeIterator : IDbkIterator {
    HRESULT DBK_CALL QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG DBK_CALL AddRef() override { return 2; }
    ULONG DBK_CALL Release() override { return 1; }
    HRESULT DBK_CALL skip(int32_t n) override {
        skipped.push_back(n);
        return S_OK;
    }
    std::vector<int32_t> skipped;
};

struct LocalStubs : ::testing::Test, LoopbackServer {
    // Sends [id][code][args][trailer] and serves it.
    void serve(uint32_t id, uint32_t code, const Bytes& args) {
        // The trailer is the length of everything before it, not counting itself: id, code and one
        // argument word make 12 bytes, so the trailer is 12. One thread plays both sides, so the
        // request must be sent before handleApi reads it.
        Bytes request = u32le(id) + u32le(code) + args;
        peer.send(request + u32le(uint32_t(request.size())));
        srv->handleApi();
    }
};

TEST_F(LocalStubs, MarshalTakesEightRawBytesAndSkipACount) {
    FakeRemote remote;
    FakeIterator iter;
    RS_IDbkRemote* remoteStub = rdbgSrvObjFactory().make_RS_IDbkRemote(srv.get(), 0, "RS_IDbkRemote");
    // A stub made by the factory has no kernel object yet; without this assignment the request
    // would not reach the fake.
    remoteStub->apiPtr = &remote;
    RS_IDbkIterator* iterStub = rdbgSrvObjFactory().make_RS_IDbkIterator(srv.get(), 0, "RS_IDbkIterator");
    iterStub->apiPtr = &iter;
    serve(remoteStub->srvId, 180, Bytes{0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11});
    // A reply starts with id 0 where a callback carries the id of the client's object, then comes
    // the result.
    peer.expect(u32le(0) + u32le(0xE0000004u), "marshal reply");
    // The eight bytes are read low byte first: 0x88 sent first ends up as the lowest byte of
    // 0x1122334455667788.
    EXPECT_EQ(remote.values, (std::vector<uint64_t>{0x1122334455667788ull}));
    serve(iterStub->srvId, 101, u32le(6));
    peer.expect(u32le(0) + u32le(0), "skip reply");
    EXPECT_EQ(iter.skipped, (std::vector<int32_t>{6}));
}

TEST_F(LocalStubs, CodesOutsideAClassAreReportedAndACodeNotCarriedAnswersNotOffered) {
    struct Row {
        RS_Base* stub;
        uint32_t code;
        const char* condition;
    };
    auto& f = rdbgSrvObjFactory();
    const Row rows[] = {
        {f.make_RS_IDbkLinkUnit(srv.get(), 0, "RS_IDbkLinkUnit"), 120, "!\"invalid remote api\""},
        {f.make_RS_IDbkEvaluator(srv.get(), 0, "RS_IDbkEvaluator"), 68, "!\"invalid remote api\""},
        {f.make_RS_IDbkInspect(srv.get(), 0, "RS_IDbkInspect"), 101, "!\"invalid remote api\""},
        {f.make_RS_IDbkRemote(srv.get(), 0, "RS_IDbkRemote"), 0, "!\"invalid remote api\""},
    };
    for (const Row& r : rows) {
        // Made anew for each row, so that each stub is held only to the condition it reported
        // itself.
        AssertCapture capture;
        // Only the code is sent, because dispatch is called directly and starts reading there; the
        // stub's id would have been read before it. Code 68, for example, belongs to a callback
        // that the evaluator sends to the client, so it is no request the evaluator serves.
        peer.send(u32le(r.code));
        r.stub->dispatch();
        EXPECT_EQ(capture.conditions(), (std::vector<std::string>{r.condition})) << r.code;
    }
    // setClntOps of a link unit is not carried: read to its trailer, answered, nothing reported.
    RS_IDbkLinkUnit* unit = f.make_RS_IDbkLinkUnit(srv.get(), 0, "RS_IDbkLinkUnit");
    AssertCapture capture;
    serve(unit->srvId, 117, u32le(4));
    peer.expect(u32le(0) + u32le(0xE0000009u), "not offered");
    // front() is evaluated only when the expectation fails, that is when there is a condition to
    // show; on an empty vector it would be undefined.
    EXPECT_TRUE(capture.conditions().empty()) << capture.conditions().front();
}

TEST_F(LocalStubs, AScopeIdTheMapNeverGaveEndsTheWorker) {
    RS_IDbkEvaluator* evaluator = rdbgSrvObjFactory().make_RS_IDbkEvaluator(srv.get(), 0, "RS_IDbkEvaluator");
    AssertCapture capture;
    // The evaluator has no kernel object here and the assertion is reported all the same, so the
    // id is looked up whether or not there is an object to pass the scope to.
    serve(evaluator->srvId, 64, u32le(12345));
    EXPECT_EQ(capture.conditions(), (std::vector<std::string>{"!\"RDbgSrv::ScopeMap::find()\""}));
}

TEST(KernelTexts, ATextFillingTheWholeBufferStaysWithinItAndNoneIsEmpty) {
    KernelText written;
    // Fills all bufferSize characters and writes no terminator. That strlen still returns
    // bufferSize shows that the terminator has a place of its own behind them.
    std::memset(*written.slot(), 'a', KernelText::bufferSize);
    EXPECT_EQ(std::strlen(written.text()), size_t(KernelText::bufferSize));
    KernelText cleared;
    *cleared.slot() = nullptr;
    EXPECT_STREQ(cleared.text(), "");
    KernelText untouched;
    EXPECT_STREQ(untouched.text(), "");
}

// A kernel iterator that claims one record more than the batch holds.
struct GreedyCompUnits : IDbkCompUnits {
    HRESULT DBK_CALL QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG DBK_CALL AddRef() override { return 2; }
    ULONG DBK_CALL Release() override { return 1; }
    HRESULT DBK_CALL skip(int32_t) override { return S_OK; }
    HRESULT DBK_CALL next(DbkCompUnit* buf, int32_t max, int32_t* n) override {
        // Writes only as many records as the buffer holds and then claims one more. With a maximum
        // of 2 it fills two and reports 3, so the wrong count is tested without overrunning the
        // buffer.
        for (int32_t i = 0; i < max; ++i) buf[i] = DbkCompUnit{"u", i, 0, 0};
        *n = max + 1;
        return S_OK;
    }
};

TEST_F(LocalStubs, MoreRecordsThanTheBatchHoldsEndTheWorker) {
    GreedyCompUnits units;
    RS_IDbkCompUnits* stub = rdbgSrvObjFactory().make_RS_IDbkCompUnits(srv.get(), 0, "RS_IDbkCompUnits");
    stub->apiPtr = &units;
    AssertCapture capture;
    // The reported 3 fails the check against the maximum of 2, and Ended leaves through handleApi
    // to the test instead of a reply being built from a record that is not there.
    EXPECT_THROW(serve(stub->srvId, 34, u32le(2)), RDbgSrv::Ended);
    EXPECT_EQ(capture.conditions(), (std::vector<std::string>{"nCopied <= nMax"}));
}

// The kernel only calls an evaluator's callbacks after its process announced it, so the
// evaluator has a process; one without still answers, with a link-unit stub that has no
// interface.
TEST_F(LocalStubs, ALinkUnitAnnouncedByAnEvaluatorWithoutProcessGetsAStubWithoutInterface) {
    RS_IDbkEvaluator* evaluator = rdbgSrvObjFactory().make_RS_IDbkEvaluator(srv.get(), 0x21, "RS_IDbkEvaluator");
    // The client's answer is sent before the call, since ntfyLinkUnitDelta sends its callback and
    // then waits for the answer on this same thread. It holds the reply id 0, the result 5 and
    // 0x22, the id under which the client takes the new unit's callbacks.
    peer.send(u32le(0) + u32le(5) + u32le(0x22));
    AssertCapture capture;
    IDbkLinkUnitClntOps* ops = nullptr;
    EXPECT_EQ(evaluator->ntfyLinkUnitDelta(3, TRUE, FALSE, &ops), HRESULT(5));
    EXPECT_EQ(capture.conditions(), (std::vector<std::string>{"ourProc"}));
    // Stub ids are given in sequence, so the unit stub made during the callback has the id right
    // after the evaluator's.
    auto* unit = dynamic_cast<RS_IDbkLinkUnit*>(srv->findObj(evaluator->srvId + 1));
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->callbackId, 0x22u);
    EXPECT_EQ(unit->api(), nullptr);
    // What the kernel gets as callbacks is the new stub's own object, which passes them on to the
    // client's id 0x22.
    EXPECT_EQ(ops, unit->clntOps());
    // The callback is addressed to 0x21, the id the evaluator was made with, and ends with the new
    // stub's id, by which the client can reach the unit. Its six words make 24 bytes, the value of
    // the trailer.
    Bytes callback = u32le(0x21) + u32le(68) + u32le(3) + u32le(1) + u32le(0) + u32le(unit->srvId);
    peer.expect(callback + u32le(uint32_t(callback.size())), "ntfyLinkUnitDelta");
}

}  // namespace
