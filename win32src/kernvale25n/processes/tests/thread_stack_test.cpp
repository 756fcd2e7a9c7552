// A thread's merged call stack and the thread calls around it: a running thread has no stack, a
// stopped one merges its evaluator's walk with the process's other sources once per stop, and the
// calls this kernel does not offer are reported. Also the fault text and the context base.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NatProcFixtures.h"

namespace {

using NatStackFrames = std::vector<TestEvaluator::Frame>;

class NatThreadStackTest : public NatProcSessionTest {
protected:
    void SetUp() override {
        NatProcSessionTest::SetUp();
        proc = new NatTestProc(*session, 1, &procClient);
        thread = new NatTestThread(*session, proc, 1, 0xA0);
        proc->addThread(thread);
        eval = new TestEvaluator(proc, DbkEval_OSTREL);
        eval->name = "eval";
        walker = new TestEvaluator(proc, DbkEval_ASM);
        walker->name = "walker";
        proc->stackSources = {eval, walker};
        thread->setCurrEvaluator(eval);
    }
    void TearDown() override {
        proc->stackSources.clear();
        eval->Release();
        walker->Release();
        proc->Release();
        NatProcSessionTest::TearDown();
    }
    void stop() { thread->markSuspended(DbkTSuspend_EVENT_REPORTED); }
    static NatStackFrames frames(const char* tag, std::vector<uint32_t> addrs, std::vector<uint32_t> files) {
        NatStackFrames out;
        for (size_t i = 0; i < addrs.size(); ++i)
            out.push_back({addrs[i], std::string(tag) + std::to_string(i + 1), CodePos{files[i], uint32_t(i + 10), 0}});
        return out;
    }
    std::string header(uint32_t index) {
        char hdr[32] = "x";
        EXPECT_EQ(thread->getCallHeader(index, hdr, sizeof hdr), S_OK);
        return hdr;
    }
    int32_t callCount() {
        int32_t n = -1;
        EXPECT_EQ(thread->getCallCount(&n), S_OK);
        return n;
    }
    NatTestProc* proc = nullptr;
    NatTestThread* thread = nullptr;
    TestEvaluator* eval = nullptr;
    TestEvaluator* walker = nullptr;
};

TEST_F(NatThreadStackTest, ARunningThreadHasNoStack) {
    eval->frames = frames("e", {0x1000, 0x1100}, {1, 1});
    EXPECT_EQ(callCount(), 0);
    EXPECT_EQ(header(1), "");
    CodePos pos{1, 1, 1};
    DbkProcAddr_t addr;
    addr.form = DAF_Invalid;
    EXPECT_EQ(uint32_t(thread->getCallPos(1, nullptr, nullptr, nullptr, &addr, &pos)), 0xE0000003u);
    EXPECT_EQ(pos.file_index, 0xFFFFFFFAu);
    EXPECT_EQ(addr.form, uint32_t(DAF_32));
    EXPECT_EQ(addr.u.a32.off, 0u);
    EXPECT_TRUE(client.boxes.empty());
}

// A client may ask so, whatever the session's state: refused, nothing asserts (the session goes on).
TEST_F(NatThreadStackTest, CallsWithoutRoomOrNotOfferedAreRefusedEvenInAnAbortedSession) {
    session->setSessionAbort();
    char hdr[4];
    EXPECT_EQ(uint32_t(thread->getCallHeader(1, hdr, 0)), 0xE0000009u);
    EXPECT_EQ(uint32_t(thread->getCallHeader(1, nullptr, 4)), 0xE0000009u);
    IDbkStackCallSites* sites = reinterpret_cast<IDbkStackCallSites*>(hdr);
    EXPECT_EQ(uint32_t(thread->getStackCallSites(&sites)), 0xE0000009u);
    EXPECT_EQ(sites, nullptr);
    EXPECT_TRUE(client.boxes.empty());
}

// A frame the stopped thread's stack does not have (0, one past the last) is the client's request
// error: nothing is reported to the user, the buffers stay as they were and the session goes on.
TEST_F(NatThreadStackTest, FramesOutsideTheStackAreRequestErrorsAndTheSessionGoesOn) {
    eval->frames = frames("e", {0x1000, 0x1100}, {1, 1});
    stop();
    ASSERT_EQ(callCount(), 2);
    for (uint32_t index : {0u, 3u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(index);
        char hdr[32] = "keep";
        EXPECT_EQ(uint32_t(thread->getCallHeader(index, hdr, sizeof hdr)), 0xE0000009u);
        EXPECT_STREQ(hdr, "keep");
        CodePos pos{7, 8, 9};
        int32_t frameNo = -1;
        EXPECT_EQ(uint32_t(thread->getCallPos(index, nullptr, nullptr, &frameNo, nullptr, &pos)), 0xE0000009u);
        EXPECT_EQ(pos.file_index, 7u);
        EXPECT_EQ(frameNo, -1);
    }
    EXPECT_TRUE(client.boxes.empty());
    EXPECT_EQ(header(2), "e2");
}

TEST_F(NatThreadStackTest, AWalkersDeeperFramesJoinTheEvaluatorsInFrameOrder) {
    eval->frames = frames("e", {0x1000, 0x1100, 0x1200, 0x1300, 0x1400}, {1, 1, 0, 1, 1});
    walker->frames = frames("w", {0x1000, 0x1100, 0x1200, 0x1300, 0x1400, 0x1500, 0x1600}, {0, 0, 0, 0, 0, 0, 0});
    stop();
    ASSERT_EQ(callCount(), 7);
    const std::vector<std::string> expected = {"e1", "e2", "e3", "e4", "e5", "w6", "w7"};
    for (uint32_t i = 1; i <= 7; ++i) {
        EXPECT_EQ(header(i), expected[i - 1]) << i;
        EXPECT_EQ(thread->callFrame(i), 0x1000u + 0x100u * (i - 1)) << i;
    }
    CodePos pos{};
    ASSERT_EQ(thread->getCallPos(4, nullptr, nullptr, nullptr, nullptr, &pos), S_OK);
    EXPECT_EQ(pos.file_index, 1u);
    EXPECT_EQ(pos.line_no, 13u);
    EXPECT_TRUE(client.boxes.empty());
}

TEST_F(NatThreadStackTest, AFrameWithASourcePositionWinsOverOneWithOnlyASymbol) {
    struct Row {
        const char* name;
        std::string evalHdr;
        uint32_t evalFile;
        uint32_t walkerFile;
        const char* kept;
    };
    const Row rows[] = {
        {"symbol yields to source", ":0040100A main", 0, 2, "w1"},
        {"source kept over source", "e1", 1, 2, "e1"},
        {"bare address kept over bare address", "e1", 0, 0, "e1"},
        {"bare address yields to symbol", "e1", 0, 0, "w1"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        eval->frames = {{0x2000, row.evalHdr, CodePos{row.evalFile, 5, 0}}};
        walker->frames = {{0x2000, "w1", CodePos{row.walkerFile, 6, 0}}};
        if (std::string(row.name) == "bare address yields to symbol") walker->frames[0].hdr = ":0040100A w1";
        thread->callStack.clear();
        stop();
        ASSERT_EQ(callCount(), 1);
        std::string h = header(1);
        EXPECT_NE(h.find(row.kept), std::string::npos) << h;
    }
}

TEST_F(NatThreadStackTest, AnIncompleteFirstWalkKeepsItsFramesAndAsksNoOtherSource) {
    eval->frames = frames("e", {0x1000, 0x1100, 0, 0x1300, 0x1400}, {1, 1, 1, 1, 1});
    walker->frames = frames("w", {0x1000, 0x1100, 0x1200, 0x1300, 0x1400, 0x1500}, {0, 0, 0, 0, 0, 0});
    stop();
    EXPECT_EQ(callCount(), 5);
    EXPECT_EQ(header(6 - 1), "e5");
}

TEST_F(NatThreadStackTest, AWalkThatFailsWithoutAnEvaluatorKeepsItsFramesAsTheyCame) {
    thread->setCurrEvaluator(nullptr);
    proc->stackSources = {walker};
    walker->frames = frames("w", {0x1000, 0, 0x1200}, {0, 0, 0});
    stop();
    EXPECT_EQ(callCount(), 3);
    EXPECT_EQ(thread->callFrame(2), 0u);
    EXPECT_EQ(thread->callFrame(3), 0x1200u);
    EXPECT_TRUE(client.boxes.empty());
}

TEST_F(NatThreadStackTest, AFramesAddressIsTheCurrentOneOrTheReturnAddressAtTheFrameBefore) {
    eval->frames = frames("e", {0x1000, 0x1100, 0x1200}, {1, 1, 1});
    walker->frames.clear();
    thread->context->ip = 0x400100;
    proc->words[0x1000] = 0x401234;
    stop();
    struct Row {
        uint32_t index;
        uint32_t addr;
    };
    for (const Row& r : {Row{1, 0x400100}, Row{2, 0x401234}, Row{3, 0}}) {
        DbkProcAddr_t addr;
        std::memset(&addr, 0xCC, sizeof addr);
        CodePos start{}, end{};
        int32_t frameNo = -1;
        ASSERT_EQ(thread->getCallPos(r.index, &start, &end, &frameNo, &addr, nullptr), S_OK);
        EXPECT_EQ(addr.form, uint32_t(DAF_32)) << r.index;
        EXPECT_EQ(addr.u.a32.off, r.addr) << r.index;
        EXPECT_EQ(start.file_index, r.index);
        EXPECT_EQ(frameNo, int32_t(r.index));
    }
    // NatStackFrames count from 1.
    EXPECT_EQ(thread->callFrame(0), 0u);
    ASSERT_EQ(client.boxes.size(), 1u);
    EXPECT_EQ(thread->callFrame(4), 0u);
    EXPECT_EQ(client.boxes.size(), 2u);
}

TEST_F(NatThreadStackTest, TheStackIsCollectedOncePerStop) {
    eval->frames = frames("e", {0x1000, 0x1100, 0x1200}, {1, 1, 1});
    walker->frames.clear();
    stop();
    EXPECT_EQ(callCount(), 3);
    eval->frames.pop_back();
    EXPECT_EQ(callCount(), 3);
    thread->callStack.clear();
    EXPECT_EQ(callCount(), 2);
}

// An evaluator that places lines: the current instruction's line is given, and its frames'
// positions are answered in the client's numbering, as a process answers a line.
class LineEvaluator : public TestEvaluator {
public:
    using TestEvaluator::TestEvaluator;
    int32_t findSourceLine(const DbkProcAddr_t& addr, DbkProcAddr_t* lineStart, CodePos* cp) override {
        if (lineStart) *lineStart = addr;
        if (cp) *cp = currentLine;
        return currentLine.file_index ? 3 : 0;
    }
    CodePos getCallPos(IThread& thd, uint32_t index, CodePos* fs, CodePos* fe, int32_t* frameNo,
                       DbkProcAddr_t* ra) override {
        CodePos at = TestEvaluator::getCallPos(thd, index, fs, fe, frameNo, ra);
        _ourProc->codePosMap.exportCodePos(this, at);
        return at;
    }
    CodePos currentLine{0, 0, 0};
};

// The walker takes a push of ebp at the current instruction for an entry whose frame is not open
// yet, and so reports the current activation once more below the evaluator's frame of it (a body
// pushes ebp to pass the static link to a nested routine). Where the evaluator places the current
// instruction on its innermost frame's line, that frame is the current activation and nothing of
// another source lies inside it; where the current instruction has no line of the evaluator's (a
// library's code called from its frame), or a line other than its innermost frame's, the walker's
// frames below stay.
TEST_F(NatThreadStackTest, TheEvaluatorsFrameOfTheCurrentInstructionHasNoOtherSourcesFrameInsideIt) {
    auto* lines = new LineEvaluator(proc, DbkEval_OSTREL);
    lines->name = "lines";
    proc->stackSources = {lines, walker};
    thread->setCurrEvaluator(lines);
    thread->context->ip = 0x40125A;
    struct Row {
        const char* what;
        CodePos current;  // the current instruction's line, as the evaluator places it
        std::vector<std::string> headers;
    };
    const Row rows[] = {
        {"on the innermost frame's line", CodePos{1, 10, 0}, {"e1", "e2"}},
        {"on another line", CodePos{1, 12, 0}, {"w1", "e1", "e2"}},
        {"in another file", CodePos{2, 10, 0}, {"w1", "e1", "e2"}},
        {"without a line", CodePos{0, 0, 0}, {"w1", "e1", "e2"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        lines->frames = frames("e", {0x1100, 0x1200}, {1, 1});
        // The walker's own first frame lies at the stack pointer, its next ones on the evaluator's.
        walker->frames = {{0x1000, ":0040125a w1", CodePos{0, 0, 0}},
                          {0x1100, ":00401262 w2", CodePos{0, 0, 0}},
                          {0x1200, ":004020de w3", CodePos{0, 0, 0}}};
        lines->currentLine = row.current;
        thread->callStack.clear();
        stop();
        ASSERT_EQ(callCount(), int32_t(row.headers.size()));
        for (uint32_t i = 1; i <= row.headers.size(); ++i)
            EXPECT_NE(header(i).find(row.headers[i - 1]), std::string::npos) << i << ": " << header(i);
        // The caller's return address is read at the frame before it.
        if (row.headers.size() == 2) EXPECT_EQ(thread->callFrame(1), 0x1100u);
    }
    EXPECT_TRUE(client.boxes.empty());
    thread->setCurrEvaluator(eval);
    proc->stackSources = {eval, walker};
    lines->Release();
}

TEST_F(NatThreadStackTest, TheEvaluatorOfTheThreadIsTheOneSetLast) {
    IDbkEvaluator* e = nullptr;
    ASSERT_EQ(thread->getEvaluator(&e), S_OK);
    EXPECT_EQ(e, static_cast<IDbkEvaluator*>(eval));
    e->Release();
    ASSERT_EQ(thread->setEvaluator(walker), S_OK);
    EXPECT_EQ(thread->getCurrEvaluator(), walker);
    ASSERT_EQ(thread->setEvaluator(nullptr), S_OK);
    ASSERT_EQ(thread->getEvaluator(&e), S_OK);
    EXPECT_EQ(e, nullptr);
}

TEST_F(NatThreadStackTest, AFaultTextIsCutToItsFieldAndAnOverlongOneIsReported) {
    struct Row {
        size_t length;
        size_t kept;
        size_t boxes;
    };
    for (const Row& r : {Row{40, 40, 0}, Row{300, 254, 0}, Row{1022, 254, 0}, Row{1100, 254, 1}}) {
        client.boxes.clear();
        std::string text(r.length, 'f');
        thread->setFaultString("%s", text.c_str());
        EXPECT_EQ(std::strlen(thread->faultStr), r.kept) << r.length;
        EXPECT_EQ(client.boxes.size(), r.boxes) << r.length;
        if (r.boxes == 0) {
            LPSTR s = nullptr;
            ASSERT_EQ(thread->faultString(&s), S_OK);
            EXPECT_EQ(s, thread->faultStr);
        }
    }
    ASSERT_EQ(client.boxes.size(), 1u);
    EXPECT_NE(client.boxes[0].text.find("\"(p-tmp < sizeof(tmp)-1)\""), std::string::npos);
    thread->markSuspended(DbkTSuspend_NOT_SUSPENDED);
    EXPECT_EQ(thread->faultStr[0], '\0');
}

TEST_F(NatThreadStackTest, TheContextAnswersItsInterfaceAndDoesNotHandOutItsRegisterBlock) {
    IDbkTContext* c = nullptr;
    ASSERT_EQ(thread->getContext(&c), S_OK);
    ASSERT_NE(c, nullptr);
    void* asContext = nullptr;
    EXPECT_EQ(c->QueryInterface(IID_IDbkTContext, &asContext), S_OK);
    EXPECT_EQ(asContext, static_cast<void*>(c));
    static_cast<IUnknown*>(asContext)->Release();
    void* asThread = nullptr;
    EXPECT_NE(c->QueryInterface(IID_IDbkThread, &asThread), S_OK);
    RegState* regs = reinterpret_cast<RegState*>(&asThread);
    EXPECT_EQ(c->regs(&regs), S_OK);
    EXPECT_EQ(regs, nullptr);
    ASSERT_EQ(client.boxes.size(), 1u);
    EXPECT_NE(client.boxes[0].text.find("\"DBK not implemented: ITContext::regs\""), std::string::npos);
    c->Release();
}

}  // namespace
