// The native inspectors: their binding to the thread's evaluator, the defaults of an orphaned one,
// member requests that are deferred or nested, the refresh rule, ranged sub-inspection, the
// frame of a locals inspector and the end of the thread.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NatEvalRequestFixtures.h"
#include "NatInspect32.h"

namespace {

// The evaluator's item request runs a function in the debuggee.
const char* inspCallingItem(dbeval32::DbEval32ClntOps* ops) {
    ops->startFuncCall();
    reqScript.callRc = ops->callFunction(0);
    return nullptr;
}

class InspectorsTest : public EvalRequestsTest {
protected:
    kvn::NatInspect32* newInsp(const char* expr = "a") {
        IDbkInspect* out = nullptr;
        char text[32];
        std::snprintf(text, sizeof text, "%s", expr);
        CodePos pos{0, 0, 0};
        EXPECT_EQ(reqGuarded([&] { return uint32_t(thread->newInsp(text, &pos, 0, &out)); }), 0u);
        return static_cast<kvn::NatInspect32*>(out);
    }
    static bool logged(const std::vector<std::string>& calls, const std::string& text) {
        for (const std::string& c : calls)
            if (c == text) return true;
        return false;
    }
};

TEST_F(InspectorsTest, AnOrphanedInspectorAnswersDefaultsWithoutTheEvaluator) {
    thread->setCurrEvaluator(nullptr);
    kvn::NatInspect32* insp = newInsp();
    ASSERT_NE(insp, nullptr) << "an inspector that could not bind is still handed out";
    // Nothing asserts: the session goes on.
    EXPECT_TRUE(client.boxes.empty());
    EXPECT_FALSE(session->sessionAbort);
    fakeCalls();
    InspectKind_t kind{};
    InspectFlags_t flags{};
    EXPECT_EQ(insp->inspkind(&kind), S_OK);
    EXPECT_EQ(uint32_t(kind), 5u);
    EXPECT_EQ(insp->flags(&flags), S_OK);
    EXPECT_EQ(uint32_t(flags), 4u);
    using Count = HRESULT (kvn::NatInspect32::*)(int32_t*);
    for (Count c : {&kvn::NatInspect32::memberCount, &kvn::NatInspect32::propertyCount, &kvn::NatInspect32::methodCount,
                    &kvn::NatInspect32::inspectRangeStartIndex}) {
        int32_t n = 99;
        EXPECT_EQ((insp->*c)(&n), S_OK);
        EXPECT_EQ(n, 0);
    }
    using Text = HRESULT (kvn::NatInspect32::*)(LPSTR*);
    for (Text t : {&kvn::NatInspect32::titleLine, &kvn::NatInspect32::typeName, &kvn::NatInspect32::address,
                   &kvn::NatInspect32::value, &kvn::NatInspect32::originalString, &kvn::NatInspect32::errStr}) {
        LPSTR s = const_cast<LPSTR>("unset");
        EXPECT_EQ((insp->*t)(&s), S_OK);
        EXPECT_EQ(s, nullptr);
    }
    int32_t rc = 0;
    EXPECT_EQ(insp->inspRc(&rc), S_OK);
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(insp->verifyInspector(&rc), S_OK);
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(uint32_t(insp->resultsAvailable()), reqEvalFailed);
    EXPECT_EQ(uint32_t(insp->refreshInspector()), reqEvalFailed);
    LPSTR name = const_cast<LPSTR>("unset");
    int32_t methRc = 42;
    EXPECT_EQ(uint32_t(insp->getMeth(0, &name, nullptr, nullptr, nullptr, nullptr, &methRc)), 0xFFFFFFFFu);
    EXPECT_STREQ(name, "unset");
    EXPECT_EQ(methRc, 42);
    // The reads that would go through a missing evaluator fail with zero outputs.
    int32_t bases = 7;
    EXPECT_EQ(uint32_t(insp->baseCount(&bases)), reqEvalFailed);
    EXPECT_EQ(bases, 0);
    int32_t start = 7;
    LPSTR baseName = nullptr;
    EXPECT_EQ(uint32_t(insp->getBaseInfo(0, &baseName, &start, nullptr, nullptr, nullptr, nullptr, nullptr)),
              reqEvalFailed);
    EXPECT_STREQ(baseName, "{}");
    EXPECT_EQ(start, 0);
    InspectDisplayFlags_t set = InspectDisplayFlags_t(7);
    EXPECT_EQ(uint32_t(insp->setDisplayFlags(InspectDisplayFlags_t(1), &set)), reqEvalFailed);
    EXPECT_EQ(uint32_t(set), 0u);
    // A sub-inspector of an orphaned parent is orphaned too, and handed out.
    IDbkInspect* child = nullptr;
    EXPECT_EQ(insp->subInsp(0, 1, &child), S_OK);
    ASSERT_NE(child, nullptr);
    EXPECT_TRUE(static_cast<kvn::NatInspect32*>(child)->isOrphaned());
    EXPECT_TRUE(fakeCalls().empty());
    child->Release();
    insp->Release();
}

TEST_F(InspectorsTest, MemberRequestsAreDeferredOrNested) {
    kvn::NatInspect32* first = newInsp("a");
    kvn::NatInspect32* second = newInsp("b");
    ASSERT_FALSE(first->isOrphaned());
    fakeScript().onInspectItem = inspCallingItem;
    LPSTR texts[3] = {};
    int32_t rc = -1;
    uint32_t hr = reqGuarded(
        [&] { return uint32_t(first->getMember(2, &texts[0], &texts[1], &texts[2], nullptr, nullptr, nullptr, &rc)); });
    EXPECT_EQ(hr & 0xF0000000u, 0x60000000u) << std::hex << hr;
    for (LPSTR t : texts) EXPECT_STREQ(t, "{...}");
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(host->args.inspector, static_cast<IDbkInspect*>(first));
    // Another inspector of the same evaluator meanwhile.
    LPSTR other[3] = {};
    int32_t otherRc = 0;
    EXPECT_EQ(uint32_t(second->getMember(0, &other[0], &other[1], &other[2], nullptr, nullptr, nullptr, &otherRc)),
              reqNested);
    for (LPSTR t : other) EXPECT_STREQ(t, "{}");
    EXPECT_EQ(otherRc, -6);
    kvn::NatInspect32* third = newInsp("c");
    EXPECT_EQ(uint32_t(third->resultsAvailable()), reqNested) << "an inspection meanwhile is nested too";
    third->Release();
    // The call returns and the member request completes.
    resumeCall();
    EXPECT_EQ(reqScript.callRc, 1);
    EXPECT_TRUE(host->args.done);
    EXPECT_STREQ(host->args.itemName, "m");
    procHandlers().delHndlr(host->fcallHndlr, false);
    host->fcallHndlr = nullptr;
    host->args.busy = 0;
    // Completed at once.
    fakeScript().onInspectItem = nullptr;
    fakeScript().memberRc = 3;
    DbkProcAddr_t addr{};
    EXPECT_EQ(second->getMember(1, &other[0], &other[1], &other[2], &addr, nullptr, nullptr, &otherRc), S_OK);
    EXPECT_STREQ(other[0], "m");
    EXPECT_STREQ(other[2], "5");
    EXPECT_EQ(otherRc, 3);
    EXPECT_EQ(addr.form, DAF_32);
    EXPECT_EQ(addr.u.a32.off, 0x5000u);
    first->Release();
    second->Release();
}

TEST_F(InspectorsTest, RefreshAnswersANonZeroInspectionResultItself) {
    struct Case {
        int inspectRc;
        uint32_t answer;
        bool asksEvaluator;
    } cases[] = {{7, 7u, false}, {0, 0u, true}};
    for (const Case& c : cases) {
        fakeScript().inspectRc = c.inspectRc;
        kvn::NatInspect32* insp = newInsp();
        int32_t rc = -1;
        EXPECT_EQ(insp->inspRc(&rc), S_OK);
        EXPECT_EQ(rc, c.inspectRc);
        fakeCalls();
        EXPECT_EQ(uint32_t(reqGuarded([&] { return uint32_t(insp->refreshInspector()); })), c.answer);
        EXPECT_EQ(logged(fakeCalls(), "refreshInspector"), c.asksEvaluator) << c.inspectRc;
        insp->Release();
    }
}

TEST_F(InspectorsTest, ARangedParentOffsetsTheSubInspectedIndex) {
    struct Case {
        unsigned flags;
        int start;
        const char* asked;
    } cases[] = {{0x10, 100, "subInspect 103"}, {0x0, 100, "subInspect 3"}, {0x11, 5, "subInspect 8"}};
    for (const Case& c : cases) {
        kvn::NatInspect32* parent = newInsp();
        fakeScript().inspFlags = c.flags;
        fakeScript().rangeIndex = c.start;
        fakeCalls();
        IDbkInspect* child = nullptr;
        EXPECT_EQ(reqGuarded([&] { return uint32_t(parent->subInsp(0, 3, &child)); }), 0u);
        ASSERT_NE(child, nullptr);
        EXPECT_TRUE(logged(fakeCalls(), c.asked)) << c.asked;
        EXPECT_EQ(static_cast<kvn::NatInspect32*>(child)->evaluator(), host);
        child->Release();
        parent->Release();
    }
}

TEST_F(InspectorsTest, LocalsTakeTheClientFramesSiteOnlyWithSourceQuality) {
    // Sites as the stack gave them: the client counts frames from 1.
    thread->callStack.collected = true;
    const int qualities[] = {2, 1, 2};
    for (int i = 0; i < 3; ++i) {
        StackItem* si = thread->callStack.items.append();
        *si = StackItem{};
        si->index = uint32_t(10 + i);
        si->frameNo = i;
        si->quality = qualities[i];
    }
    struct Case {
        int32_t ideFrame;
        bool made;
        const char* asked;
    } cases[] = {{1, true, "inspectLocals 10"}, {2, false, ""}, {3, true, "inspectLocals 12"}, {9, false, ""}};
    for (const Case& c : cases) {
        fakeCalls();
        IDbkInspect* out = reinterpret_cast<IDbkInspect*>(&out);
        CodePos pos{0, 0, 0};
        EXPECT_EQ(reqGuarded([&] { return uint32_t(thread->newInspLocals(&pos, c.ideFrame, &out)); }), 0u);
        EXPECT_EQ(out != nullptr, c.made) << c.ideFrame;
        if (c.made) {
            EXPECT_TRUE(logged(fakeCalls(), c.asked)) << c.asked;
        }
        if (out) out->Release();
    }
}

TEST_F(InspectorsTest, TheThreadsEndDisposesItsInspectorsBlocks) {
    kvn::NatInspect32* insp = newInsp();
    ASSERT_NE(insp->evalBlock(), nullptr);
    fakeCalls();
    proc->addThread(thread);
    proc->orphanInspectors(thread);
    proc->threads.unlink(thread);
    EXPECT_TRUE(logged(fakeCalls(), "disposeBlock"));
    EXPECT_TRUE(insp->isOrphaned());
    EXPECT_EQ(insp->evaluator(), nullptr);
    EXPECT_EQ(insp->evalBlock(), nullptr);
    InspectKind_t kind{};
    EXPECT_EQ(insp->inspkind(&kind), S_OK);
    EXPECT_EQ(uint32_t(kind), 5u);
    EXPECT_TRUE(fakeCalls().empty());
    insp->Release();
}

}  // namespace
