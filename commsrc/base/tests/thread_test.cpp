// Threads: the merged call stack with its quality rules, stack queries on running threads,
// inspectors made on a thread.
#include "Fixtures.h"
#include "InspectNull.h"

namespace {

// A nonzero file index gives 2 whatever the header says, while a line number without a file, as in
// {0, 7, 3}, counts for nothing. Without a file, 1 needs a leading ':' and text after the eight
// digits; that text may follow directly, as the 'X' row shows.
TEST(StackQuality, RulesOfTheHeaderAndPosition) {
    struct Case {
        CodePos pos;
        const char* hdr;
        int quality;
    } cases[] = {
        {{5, 0, 0}, "", 2},
        {{5, 0, 0}, ":12345678", 2},
        {{0, 7, 3}, ":12345678", 0},    // nine characters: only the address
        {{0, 0, 0}, ":12345678 a", 1},  // followed by a blank and a letter
        {{0, 0, 0}, ":12345678X", 1},
        {{0, 0, 0}, ":12345678 ;", 0},  // the 11th character is ';'
        {{0, 0, 0}, "x12345678 ;", 0},
        {{0, 0, 0}, "abcdefghijk", 0},  // no leading ':'
        {{0, 0, 0}, ":1234", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(stackItemQuality(c.pos, c.hdr), c.quality) << c.hdr;
}

// Gives each test one stopped thread with two stack sources, A and B, where A is also the thread's
// current evaluator. Tests set the frames of each source and then query the thread.
class Stack : public LogTest {
protected:
    void SetUp() override {
        LogTest::SetUp();
        s = new TestSession;
        DbkProcId_t pid = 0;
        s->createProcess(&pid, &procClient, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         DbkDebugAs_WIN32_MANAGED);
        p = s->proc(pid);
        a = static_cast<TestEvaluator*>(p->loadEvaluator(DbkEval_OSTREL));
        b = static_cast<TestEvaluator*>(p->loadEvaluator(DbkEval_KVC));
        // These names tell the sources apart in the expected strings, such as "100:A:0", and in
        // the trace text "StackSource(B)".
        a->name = "A";
        b->name = "B";
        p->stackSources = {a, b};
        t = new TestThread(s, p, s->newDbkThreadId(), 100);
        p->addThread(t);
        t->setCurrEvaluator(a);
        // The thread must be stopped, because a running one reports zero frames and every merge
        // test would see an empty stack.
        t->threadState(DbkTState_STOPPED);
    }
    void TearDown() override {
        // The session goes before the base fixture is torn down. It is the one object released
        // here; the process, evaluators and thread get no release of their own.
        static_cast<IDbkSession*>(s)->Release();
        LogTest::TearDown();
    }
    // The merged stack as "frame:source:quality" items.
    std::vector<std::string> merged() {
        // Starting at -1 means that a failing count which leaves n alone skips the loop and yields
        // an empty list.
        int32_t n = -1;
        // This call does the collecting, so the items may be read only after it.
        EXPECT_EQ(t->getCallCount(&n), S_OK);
        std::vector<std::string> out;
        for (int i = 0; i < n; ++i) {
            // Items count from 0 here, whereas getCallHeader and getCallPos number the same frames
            // from 1.
            const StackItem& it = t->callStack.item(i);
            char buf[64];
            std::snprintf(buf, sizeof buf, "%x:%s:%d", unsigned(it.frameAddr), it.src->identString(), it.quality);
            out.push_back(buf);
        }
        return out;
    }
    TestSession* s = nullptr;
    TestProcClient procClient;
    TestProc* p = nullptr;
    TestEvaluator* a = nullptr;
    TestEvaluator* b = nullptr;
    TestThread* t = nullptr;
};

using F = TestEvaluator::Frame;
// With noPos the header alone decides the quality, 0 or 1; filePos names file 4 and so always
// yields 2.
const CodePos noPos{0, 0, 0};
const CodePos filePos{4, 10, 0};

// Frame address 0 stands for a failing header. In the current evaluator that frame stays as the
// last item and B is never merged; in B it ends B's list, so 0x300 is lost. In the sorting case A
// supplies 200 and 400 at quality 0; B's 100 goes in front, 300 in between, and B's 400 at quality
// 1 replaces A's.
TEST_F(Stack, SourcesAreMergedByFrameAddress) {
    struct Case {
        const char* name;
        std::vector<F> a, b;
        std::vector<std::string> expected;
    } cases[] = {
        {"current evaluator alone keeps its order",
         {{0x100, ":00000100", noPos}, {0x200, "", filePos}},
         {},
         {"100:A:0", "200:A:2"}},
        {"a better item replaces", {{0x100, ":00000100", noPos}}, {{0x100, "", filePos}}, {"100:B:2"}},
        {"an equal item keeps the first",
         {{0x100, ":00000100 f", noPos}},
         {{0x100, ":00000100 g", noPos}},
         {"100:A:1"}},
        {"a worse item is dropped", {{0x100, "", filePos}}, {{0x100, ":00000100 g", noPos}}, {"100:A:2"}},
        {"new frames are sorted in",
         {{0x200, ":00000200", noPos}, {0x400, ":00000400", noPos}},
         {{0x100, ":00000100 x", noPos}, {0x300, "", noPos}, {0x400, ":00000400 y", noPos}},
         {"100:B:1", "200:A:0", "300:B:0", "400:B:1"}},
        {"a failing header ends a later source",
         {{0x200, "", noPos}},
         {{0x100, "", noPos}, {0, "", noPos}, {0x300, "", noPos}},
         {"100:B:0", "200:A:0"}},
        {"a failing current evaluator stops the merge",
         {{0x200, "", noPos}, {0, "", noPos}},
         {{0x100, "", filePos}},
         {"200:A:0", "0:A:0"}},
    };
    // Both frame lists are replaced for every case while the thread stays stopped, so the test
    // relies on getCallCount collecting afresh each time.
    for (const Case& c : cases) {
        a->frames = c.a;
        b->frames = c.b;
        EXPECT_EQ(merged(), c.expected) << c.name;
    }
}

TEST_F(Stack, QueriesOfAStoppedThreadAnswerFromTheMergedItems) {
    a->frames = {{0x100, ":00000100 fa", noPos}};
    b->frames = {{0x200, ":00000200 fb", filePos}};
    int32_t n = 0;
    EXPECT_EQ(t->getCallCount(&n), S_OK);
    ASSERT_EQ(n, 2);
    char hdr[32];
    // The mark limits the trace check to lines written by the header call below.
    setMark();
    EXPECT_EQ(t->getCallHeader(2, hdr, sizeof hdr), S_OK);
    EXPECT_STREQ(hdr, ":00000200 fb");
    // Merged frame 2 is B's first frame, so the request must reach B as number 1, not 2.
    EXPECT_TRUE(anyContains(linesSinceMark(), "StackSource(B)::getCallHeader(1) => hdr::00000200 fb, frameAddr:"));
    CodePos fs{}, fe{}, pos{};
    int32_t frameNo = -1;
    DbkProcAddr_t ret;
    EXPECT_EQ(t->getCallPos(2, &fs, &fe, &frameNo, &ret, &pos), S_OK);
    EXPECT_EQ(pos.file_index, 4u);
    EXPECT_EQ(frameNo, 1);  // the frame's number within its own source
    EXPECT_EQ(ret.u.a32.off, 0x201u);
    // A frame outside the collected items (0, one past the last) is a request with no answer:
    // an error, and nothing is read or written.
    for (uint32_t index : {0u, 3u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(index);
        std::strcpy(hdr, "keep");
        // HRESULT is signed, hence the cast before comparing with the unsigned code.
        EXPECT_EQ(uint32_t(t->getCallHeader(index, hdr, sizeof hdr)), 0xE0000009u);
        EXPECT_STREQ(hdr, "keep");
        CodePos kept{7, 8, 9};
        frameNo = -1;
        EXPECT_EQ(uint32_t(t->getCallPos(index, &fs, &fe, &frameNo, nullptr, &kept)), 0xE0000009u);
        EXPECT_EQ(kept.file_index, 7u);
        EXPECT_EQ(frameNo, -1);
    }
    // The session goes on.
    EXPECT_EQ(t->getCallHeader(1, hdr, sizeof hdr), S_OK);
    EXPECT_STREQ(hdr, ":00000100 fa");
}

// The three queries answer differently while the thread runs: the count succeeds with 0, the
// header succeeds with an empty string, and the position returns ALREADY_RUNNING yet still fills
// its outputs.
TEST_F(Stack, ARunningThreadHasNoStack) {
    a->frames = {{0x100, "", noPos}};
    t->threadState(DbkTState_RUNNABLE);
    int32_t n = -1;
    EXPECT_EQ(t->getCallCount(&n), S_OK);
    EXPECT_EQ(n, 0);
    // Asking a running thread must not mark the stack as collected.
    EXPECT_FALSE(t->callStack.collected);
    char hdr[8] = "old";
    EXPECT_EQ(t->getCallHeader(1, hdr, sizeof hdr), S_OK);
    EXPECT_STREQ(hdr, "");
    DbkProcAddr_t ret;
    // The 0x77 fill and the {1, 2, 3} position ensure that the values checked below were written
    // by the call and not left over.
    std::memset(&ret, 0x77, sizeof ret);
    CodePos pos{1, 2, 3};
    // The first three outputs may be null; the others are still filled in.
    EXPECT_EQ(t->getCallPos(1, nullptr, nullptr, nullptr, &ret, &pos), ALREADY_RUNNING);
    EXPECT_EQ(pos.file_index, 0xFFFFFFFAu);
    EXPECT_EQ(pos.line_no, 0u);
    EXPECT_EQ(ret.form, uint32_t(DAF_32));
    EXPECT_EQ(ret.u.a32.off, 0u);
}

TEST_F(Stack, StateChangesAreTraced) {
    setMark();
    t->threadState(DbkTState_RUNNABLE);
    // Stop reasons are bits, and the mask read back below must hold both of them.
    t->changeWhyStopped(DbkTStop_AT_BP | DbkTStop_STEP_DONE);
    auto lines = linesSinceMark();
    EXPECT_TRUE(anyContains(lines, "thread dbkId 1 DbkTState_STOPPED -> DbkTState_RUNNABLE"));
    EXPECT_TRUE(anyContains(lines, "changeWhyStopped -> "));
    int32_t mask = 0;
    t->whyStoppedMask(&mask);
    EXPECT_EQ(mask, int32_t(DbkTStop_AT_BP | DbkTStop_STEP_DONE));
    IDbkProc* owner = nullptr;
    t->ourProc(&owner);
    EXPECT_EQ(owner, static_cast<IDbkProc*>(p));
    // ourProc hands out a reference of its own, which the caller has to give back.
    owner->Release();
    // A non-null dummy, never dereferenced, so that the null found afterwards shows the failing
    // call cleared it.
    IDbkStackCallSites* sites = reinterpret_cast<IDbkStackCallSites*>(1);
    // Not offered: a clear error, and the session goes on.
    EXPECT_EQ(uint32_t(t->getStackCallSites(&sites)), 0xE0000009u);
    EXPECT_EQ(sites, nullptr);
    // The header buffer is checked before anything else.
    EXPECT_EQ(uint32_t(t->getCallHeader(1, nullptr, 0)), 0xE0000009u);
}

TEST_F(Stack, InspectorsLiveOnTheirThread) {
    IDbkInspect* insp = nullptr;
    char expr[] = "x";
    // A null position is accepted and leads to an InspectNull.
    EXPECT_EQ(t->newInsp(expr, nullptr, 0, &insp), S_OK);
    ASSERT_NE(insp, nullptr);
    EXPECT_NE(dynamic_cast<InspectNull*>(insp), nullptr);
    EXPECT_FALSE(t->inspectors.isEmpty());
    IDbkInspect* locals = nullptr;
    EXPECT_EQ(t->newInspLocals(nullptr, 0, &locals), S_OK);
    ASSERT_NE(locals, nullptr);

    // Deleting takes the inspector off the thread's list but does not end the client's reference,
    // so insp can still be used until its Release below.
    EXPECT_EQ(insp->delInsp(), S_OK);
    EXPECT_TRUE(t->inspectors.isOnList(dynamic_cast<IInspect*>(locals)));
    EXPECT_FALSE(t->inspectors.isOnList(dynamic_cast<IInspect*>(insp)));
    insp->Release();

    // The thread's client release lets go of the inspectors still on it.
    t->AddRef();
    // The extra reference taken just before keeps the thread alive for the list check after this
    // call.
    t->DbkRelease();
    EXPECT_TRUE(t->inspectors.isEmpty());
    // Leaving the list did not use up the client's reference to locals, so it is released
    // separately.
    locals->Release();
}

TEST_F(Stack, AnInspectorTheClientKeepsOutlivesItsThread) {
    IDbkInspect* insp = nullptr;
    char expr[] = "x";
    t->newInsp(expr, nullptr, 0, &insp);
    ASSERT_NE(insp, nullptr);
    p->delThread(t, false);
    t->Release();
    // The back pointer must be cleared when the thread goes, or the kept inspector would point at
    // a dead object. Its result code can still be read after that.
    EXPECT_EQ(dynamic_cast<IInspect*>(insp)->_ourThread, nullptr);
    int32_t rc = 0;
    EXPECT_EQ(insp->inspRc(&rc), S_OK);
    EXPECT_EQ(insp->delInsp(), NOT_CONNECTED);  // no thread, no session to answer for it
    insp->Release();
}

// Each evaluator is given one link unit number, 0x80000001 for A and 0x80000002 for B, and the
// position's third field decides whether A accepts the request.
TEST_F(Stack, EvaluatorNewInspRoutesThePosition) {
    p->codePosMap.addLinkUnitMapping(a, 0, 0x80000001u);
    p->codePosMap.addLinkUnitMapping(b, 0, 0x80000002u);
    CodePos mine{1, 1, 0x80000001u};
    CodePos theirs{1, 1, 0x80000002u};
    char expr[] = "x";
    IDbkInspect* insp = reinterpret_cast<IDbkInspect*>(1);
    // S_OK does not promise an inspector: a null expression, or a position belonging to B,
    // succeeds with a null pointer. Callers must test the pointer as well.
    EXPECT_EQ(a->newInsp(t, nullptr, &mine, 0, &insp), S_OK);
    EXPECT_EQ(insp, nullptr);
    setMark();
    EXPECT_EQ(a->newInsp(t, expr, &theirs, 0, &insp), S_OK);
    EXPECT_EQ(insp, nullptr);
    EXPECT_TRUE(anyContains(linesSinceMark(), "Eval32::insp called with wrong CodePos"));
    EXPECT_EQ(a->newInsp(t, expr, &mine, 0, &insp), S_OK);
    ASSERT_NE(insp, nullptr);
    insp->delInsp();
    insp->Release();
    TestEvaluator* c = static_cast<TestEvaluator*>(p->loadEvaluator(DbkEval_CONSTANT));
    // The position that worked for A does not help here; this evaluator answers NOT_CONNECTED.
    EXPECT_EQ(c->newInsp(t, expr, &mine, 0, &insp), NOT_CONNECTED);
}

}  // namespace
