// Scope browsing of a managed process: the root scopes of every domain, the scope tree of
// namespaces and classes, the item iterators over a namespace's classes and a class's methods, and
// the refusal of handles that name no live scope.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "AssertCapture.h"
#include "ManagedModelFixtures.h"
#include "WMCClass.h"
#include "WMCClassSetup.h"
#include "WMCFunction.h"
#include "WMCNamespace.h"
#include "WMCScopeLookup.h"

namespace {

constexpr HRESULT scopeRefused = HRESULT(0xE0000009u);

DbkScope scopeHandleOf(WMCScope* s) { return s; }

WMCMethodRec scopeMethodRecord(uint32_t tok) {
    WMCMethodRec r;
    r.w[0] = tok;
    return r;
}

// Two domains; in the first, mscorlib (module 1) and Calc (module 2) with namespace Calc holding
// Program (three methods, nested class Inner) and Access.
class ManagedScopesTest : public ManagedModelTest {
protected:
    void SetUp() override {
        ManagedModelTest::SetUp();
        WMCAppDomReply dom;
        dom.id = 2;
        dom.name = "Second";
        second = cs->addAppDom(dom);
        addModule(1, moduleReply(false, 2));
        calc = addModule(2, moduleReply(false, 2));
        calcNs = findNameSpace(appDom, "Calc", true);
        program = calcNs->addClass("Program", 0x02000002, calc, appDom->intern("Program"));
        access = calcNs->addClass("Access", 0x02000004, calc, appDom->intern("Access"));
        inner = new WMCClass("Inner", 0x02000003, calc, calcNs, program, appDom->intern("Inner"));
        program->subScopes.push_back(inner);
        calc->addNestedClass(inner);
        calc->addClass(inner, 0x02000003);
        addMethod(program, scopeMethodRecord(0x06000001), "Main");
        addMethod(program, scopeMethodRecord(0x06000002), "Add");
        addMethod(program, scopeMethodRecord(0x06000003), "get_Name");
    }
    void TearDown() override {
        for (IDbkScopeInfo* i : infos) i->Release();
        ManagedModelTest::TearDown();
    }
    IDbkScopeInfo* info(WMCScope* s) {
        IDbkScopeInfo* i = nullptr;
        EXPECT_EQ(cs->getScopeInfo(scopeHandleOf(s), &i), S_OK);
        if (i) infos.push_back(i);
        return i;
    }
    IDbkScopeItemIter* items(WMCScope* s, uint32_t type) {
        IDbkScopeItemIter* it = nullptr;
        EXPECT_EQ(info(s)->getItemIter(type, &it), S_OK);
        return it;
    }

    WMCAppDom* second = nullptr;
    WMCModule* calc = nullptr;
    WMCNamespace* calcNs = nullptr;
    WMCClass* program = nullptr;
    WMCClass* access = nullptr;
    WMCClass* inner = nullptr;
    std::vector<IDbkScopeInfo*> infos;
};

// Every domain is counted whatever the maximum; only as many handles as asked for are stored. The
// Ostrel evaluator holds no domains and answers with the primary evaluator's.
TEST_F(ManagedScopesTest, RootScopesCountEveryDomain) {
    struct Case {
        const char* what;
        IEvaluator* eval;
        bool array;
        int32_t max;
        int32_t stored;
    };
    const Case cases[] = {
        {"count only", cs, false, 0, 0},
        {"maximum 0 with an array", cs, true, 0, 0},
        {"one handle", cs, true, 1, 1},
        {"room for more", cs, true, 3, 2},
        {"through the Ostrel evaluator", ostrel, true, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DbkScope vec[4] = {nullptr, nullptr, nullptr, scopeHandleOf(program)};
        int32_t count = -1;
        ASSERT_EQ(c.eval->getRootScopes(c.array ? vec : nullptr, c.max, &count), S_OK);
        EXPECT_EQ(count, 2);
        DbkScope expected[4] = {nullptr, nullptr, nullptr, scopeHandleOf(program)};
        if (c.stored > 0) expected[0] = scopeHandleOf(appDom);
        if (c.stored > 1) expected[1] = scopeHandleOf(second);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(vec[i], expected[i]) << i;
    }
    // The stored handles lead to the domains themselves.
    DbkScope roots[2] = {};
    ASSERT_EQ(cs->getRootScopes(roots, 2, nullptr), S_OK);
    LPSTR name = nullptr;
    ASSERT_EQ(info(static_cast<WMCScope*>(second))->getName(&name), S_OK);
    EXPECT_STREQ(name, "Second");
    EXPECT_EQ(roots[1], scopeHandleOf(second));
}

// A domain's one sub-scope is its root namespace "", whose sub-scopes are the top namespaces; classes
// are items of a namespace, nested classes sub-scopes of their class. Link units: a class's module,
// 0x80000000 for every other scope. A parent is answered with no assertion report.
TEST_F(ManagedScopesTest, ScopeTreeSummaryNamesParentsAndLinkUnits) {
    struct Case {
        const char* what;
        WMCScope* scope;
        int32_t kind;
        const char* name;
        WMCScope* parent;
        std::vector<WMCScope*> subScopes;
        DbkLinkUnitId_t linkUnit;
    };
    const Case cases[] = {
        {"domain", appDom, 0, "Calc.exe", nullptr, {appDom->rootNs}, 0x80000000u},
        {"root namespace", appDom->rootNs, 1, "", nullptr, {calcNs}, 0x80000000u},
        {"namespace", calcNs, 1, "Calc", appDom->rootNs, {}, 0x80000000u},
        {"class", program, 3, "Program", calcNs, {inner}, 0x80000002u},
        {"nested class", inner, 3, "Inner", program, {}, 0x80000002u},
    };
    AssertCapture asserts;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IDbkScopeInfo* i = info(c.scope);
        ASSERT_NE(i, nullptr);
        int32_t nSub = -1, second = -1, kind = -1;
        ASSERT_EQ(i->getSummary(&nSub, &second, &kind), S_OK);
        EXPECT_EQ(nSub, int32_t(c.subScopes.size()));
        EXPECT_EQ(second, 0);
        EXPECT_EQ(kind, c.kind);
        LPSTR name = nullptr;
        ASSERT_EQ(i->getName(&name), S_OK);
        EXPECT_STREQ(name, c.name);
        DbkScope parent = scopeHandleOf(program);
        ASSERT_EQ(i->getParent(&parent), S_OK);
        EXPECT_EQ(parent, c.parent ? scopeHandleOf(c.parent) : nullptr);
        DbkLinkUnitId_t lu = 0;
        ASSERT_EQ(i->getLinkUnitId(&lu), S_OK);
        EXPECT_EQ(lu, c.linkUnit);
        DbkScope subs[3] = {nullptr, nullptr, scopeHandleOf(access)};
        int32_t avail = -1;
        ASSERT_EQ(i->getSubScopes(subs, 2, &avail), S_OK);
        EXPECT_EQ(avail, int32_t(c.subScopes.size()));
        for (size_t k = 0; k < c.subScopes.size(); ++k) EXPECT_EQ(subs[k], scopeHandleOf(c.subScopes[k]));
        EXPECT_EQ(subs[2], scopeHandleOf(access));
        // A sub-scope's handle opens that scope.
        if (!c.subScopes.empty()) {
            IDbkScopeInfo* sub = nullptr;
            ASSERT_EQ(cs->getScopeInfo(subs[0], &sub), S_OK);
            ASSERT_NE(sub, nullptr);
            sub->Release();
        }
    }
    EXPECT_TRUE(asserts.conditions().empty());

    // Sub-scopes are counted without an array, and a maximum below the count stores only that many.
    DbkScope one[2] = {nullptr, scopeHandleOf(access)};
    int32_t avail = -1;
    findNameSpace(appDom, "Calc.Shapes", true);
    ASSERT_EQ(info(calcNs)->getSubScopes(nullptr, 5, &avail), S_OK);
    EXPECT_EQ(avail, 1);
    ASSERT_EQ(info(appDom->rootNs)->getSubScopes(one, 1, &avail), S_OK);
    EXPECT_EQ(avail, 1);
    EXPECT_EQ(one[0], scopeHandleOf(calcNs));
    EXPECT_EQ(one[1], scopeHandleOf(access));
}

// Items exist only as a namespace's classes (type 4) and a class's methods (type 1): a class's
// nested classes are sub-scopes, never items.
TEST_F(ManagedScopesTest, ItemCountsAndIteratorsOnlyForClassesAndMethods) {
    struct Case {
        const char* what;
        WMCScope* scope;
        uint32_t type;
        int32_t count;
    };
    const Case cases[] = {
        {"classes of a namespace", calcNs, 4, 2}, {"methods of a class", program, 1, 3},
        {"methods of a namespace", calcNs, 1, 0}, {"classes of a class with a nested class", program, 4, 0},
        {"classes of a domain", appDom, 4, 0},    {"another type", program, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IDbkScopeInfo* i = info(c.scope);
        int32_t n = -1;
        ASSERT_EQ(i->getItemCount(c.type, &n), S_OK);
        EXPECT_EQ(n, c.count);
        IDbkScopeItemIter* it = reinterpret_cast<IDbkScopeItemIter*>(&n);
        ASSERT_EQ(i->getItemIter(c.type, &it), S_OK);
        if (c.count == 0) {
            EXPECT_EQ(it, nullptr);
            continue;
        }
        ASSERT_NE(it, nullptr);
        n = -1;
        ASSERT_EQ(it->count(&n), S_OK);
        EXPECT_EQ(n, c.count);
        it->Release();
    }
}

// A namespace's classes come with their tokens and scope handles, a class's methods with their
// tokens and the address of IL offset 0 in their module; the texts are the iterator's own copies.
TEST_F(ManagedScopesTest, ItemRecordsOfClassesAndMethods) {
    IDbkScopeItemIter* classes = items(calcNs, 4);
    ASSERT_NE(classes, nullptr);
    DbkScopeItemInfo recs[3] = {};
    int32_t got = -1;
    ASSERT_EQ(classes->get(0, recs, 3, &got), S_OK);
    ASSERT_EQ(got, 2);
    const WMCClass* wantClasses[] = {program, access};
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(recs[k].itemNum, uint32_t(k + 1));
        EXPECT_EQ(recs[k].itemType, 4u);
        EXPECT_STREQ(recs[k].name, wantClasses[k]->name());
        EXPECT_NE(recs[k].name, wantClasses[k]->name());
        EXPECT_STREQ(recs[k].value, "");
        EXPECT_STREQ(recs[k].typeName, "");
        EXPECT_EQ(recs[k].token, wantClasses[k]->token);
        EXPECT_EQ(recs[k].scope, scopeHandleOf(const_cast<WMCClass*>(wantClasses[k])));
        EXPECT_EQ(recs[k].addr.form, uint32_t(DAF_WMCIL));
        EXPECT_EQ(recs[k].addr.u.wmcil.modId, 0u);
        EXPECT_EQ(recs[k].addr.u.wmcil.funcTok, 0u);
        EXPECT_EQ(recs[k].addr.u.wmcil.off, 0u);
    }
    // A class item's handle opens the class, and its methods come through the class's iterator.
    IDbkScopeInfo* programInfo = nullptr;
    ASSERT_EQ(cs->getScopeInfo(recs[0].scope, &programInfo), S_OK);
    ASSERT_NE(programInfo, nullptr);
    infos.push_back(programInfo);
    IDbkScopeItemIter* methods = nullptr;
    ASSERT_EQ(programInfo->getItemIter(1, &methods), S_OK);
    ASSERT_NE(methods, nullptr);
    DbkScopeItemInfo m[3] = {};
    ASSERT_EQ(methods->get(0, m, 3, &got), S_OK);
    ASSERT_EQ(got, 3);
    const char* names[] = {"Main", "Add", "get_Name"};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(names[k]);
        EXPECT_EQ(m[k].itemNum, uint32_t(k + 1));
        EXPECT_EQ(m[k].itemType, 1u);
        EXPECT_STREQ(m[k].name, names[k]);
        EXPECT_EQ(m[k].token, 0x06000001u + uint32_t(k));
        EXPECT_EQ(m[k].scope, nullptr);
        EXPECT_EQ(m[k].addr.form, uint32_t(DAF_WMCIL));
        EXPECT_EQ(m[k].addr.u.wmcil.modId, 2u);
        EXPECT_EQ(m[k].addr.u.wmcil.funcTok, m[k].token);
        EXPECT_EQ(m[k].addr.u.wmcil.off, 0x80000000u);
    }
    // The texts stay with the iterator: a later read does not move the earlier ones.
    std::string firstName = m[0].name;
    DbkScopeItemInfo again[1] = {};
    ASSERT_EQ(methods->get(2, again, 1, &got), S_OK);
    EXPECT_EQ(firstName, m[0].name);
    methods->Release();
    classes->Release();
}

// Items are numbered among all items, skipped ones included; nothing is written past the records
// filled, and items beyond the maximum are not stored.
TEST_F(ManagedScopesTest, SkipAndMaximumOfItemReads) {
    IDbkScopeItemIter* methods = items(program, 1);
    ASSERT_NE(methods, nullptr);
    struct Case {
        uint32_t skip;
        int32_t max;
        bool array;
        std::vector<uint32_t> numbers;
    };
    const Case cases[] = {
        {0, 3, true, {1, 2, 3}},    {0, 2, true, {1, 2}}, {1, 5, true, {2, 3}}, {2, 1, true, {3}}, {3, 2, true, {}},
        {0xFFFFFFFFu, 2, true, {}}, {0, 0, true, {}},     {1, -1, true, {}},    {0, 3, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "skip " << c.skip << " max " << c.max << (c.array ? "" : " no array"));
        DbkScopeItemInfo recs[4] = {};
        for (DbkScopeItemInfo& r : recs) r.itemNum = 77;
        int32_t got = -1;
        ASSERT_EQ(methods->get(c.skip, c.array ? recs : nullptr, c.max, &got), S_OK);
        ASSERT_EQ(got, int32_t(c.numbers.size()));
        for (size_t k = 0; k < 4; ++k) EXPECT_EQ(recs[k].itemNum, k < c.numbers.size() ? c.numbers[k] : 77u) << k;
    }
    methods->Release();
}

// A handle that names no live scope is refused: made up, of a removed domain, of a class whose
// module went. Objects a client still holds over a scope that went answer the same.
TEST_F(ManagedScopesTest, HandlesOfNoLiveScopeAreRefused) {
    int dummy = 0;
    IDbkScopeInfo* none = nullptr;
    EXPECT_EQ(cs->getScopeInfo(&dummy, &none), scopeRefused);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(cs->getScopeInfo(nullptr, &none), scopeRefused);
    EXPECT_EQ(ostrel->getScopeInfo(&dummy, &none), scopeRefused);
    // The Ostrel evaluator opens the primary evaluator's scopes.
    ASSERT_EQ(ostrel->getScopeInfo(scopeHandleOf(program), &none), S_OK);
    ASSERT_NE(none, nullptr);
    none->Release();

    WMCAppDomReply dom;
    dom.id = 3;
    dom.name = "Third";
    WMCAppDom* third = cs->addAppDom(dom);
    WMCNamespace* thirdNs = findNameSpace(third, "T", true);
    IDbkScopeInfo* heldNs = info(thirdNs);
    IDbkScopeInfo* heldProgram = info(program);
    IDbkScopeItemIter* heldMethods = items(program, 1);
    ASSERT_NE(heldMethods, nullptr);
    DbkScope thirdHandle = scopeHandleOf(third), nsHandle = scopeHandleOf(thirdNs),
             programHandle = scopeHandleOf(program), innerHandle = scopeHandleOf(inner);

    cs->delAppDom(3);
    p->removeModule(2, 1);
    for (DbkScope h : {thirdHandle, nsHandle, programHandle, innerHandle}) {
        IDbkScopeInfo* i = nullptr;
        EXPECT_EQ(cs->getScopeInfo(h, &i), scopeRefused);
        EXPECT_EQ(i, nullptr);
    }
    LPSTR name = nullptr;
    int32_t n = -1;
    DbkScopeItemInfo rec[1] = {};
    EXPECT_EQ(heldNs->getName(&name), scopeRefused);
    EXPECT_EQ(heldProgram->getItemCount(1, &n), scopeRefused);
    EXPECT_EQ(heldMethods->get(0, rec, 1, &n), scopeRefused);
    EXPECT_EQ(heldMethods->count(&n), scopeRefused);
    heldMethods->Release();

    // The domain and namespace that remain still answer; the namespace has no classes left.
    DbkScope roots[3] = {};
    int32_t count = 0;
    ASSERT_EQ(cs->getRootScopes(roots, 3, &count), S_OK);
    EXPECT_EQ(count, 2);
    ASSERT_EQ(info(calcNs)->getItemCount(4, &n), S_OK);
    EXPECT_EQ(n, 0);
}

}  // namespace
