// The expression engines' base: scope, function-evaluation objects and the first error.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ExprEng.h"
#include "ManagedThreadFixtures.h"

namespace {

class ExprEngTest : public ManagedThreadTest {
protected:
    void SetUp() override {
        ManagedThreadTest::SetUp();
        eng = new ExprEngUnderTest(cs);
        other = addFunction(0x06000002, {30, 1, 0});
    }
    void TearDown() override {
        delete eng;
        ManagedThreadTest::TearDown();
    }
    // The thread stands at an IL offset of a function.
    void threadAt(uint32_t tok, uint32_t il) {
        thread->prepareToResume();
        scriptContext(0, frame(1, tok, true, il, false, 0));
    }
    ExprEngUnderTest* eng = nullptr;
    WMCFunction* other = nullptr;
};

TEST_F(ExprEngTest, ScopeFromPositionThreadOrDefault) {
    p->firstFunc = other;
    struct Case {
        const char* what;
        CodePos cp;
        bool withThread;
        uint32_t threadTok;
        WMCFunction* expected;
        bool usedDefault;
    };
    const std::vector<Case> cases = {
        {"full position: its line's IL address", CodePos{1, 11, 1}, false, 0, func, false},
        {"zero line: the thread's position", CodePos{1, 0, 1}, true, managedCodeTok, func, false},
        {"no position: the thread's position", CodePos{0, 0, 0}, true, managedCodeTok, func, false},
        {"outside every function: the default", CodePos{0, 0, 0}, true, 0x06000077, other, true},
        {"no thread, no position: the default", CodePos{0, 0, 0}, false, 0, other, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.withThread) threadAt(c.threadTok, 4);
        setMark();
        eng->setCurrScope(c.cp, c.withThread ? thread : nullptr, 1, "x");
        EXPECT_TRUE(eng->haveCurrScope);
        EXPECT_EQ(eng->function, c.expected);
        EXPECT_EQ(eng->module, module);
        EXPECT_EQ(eng->usedDefaultScope, c.usedDefault);
        EXPECT_STREQ(eng->optStr, "x");
        EXPECT_EQ(anyContains(linesSinceMark(), std::string("using default scope ") + c.expected->name), c.usedDefault);
    }
    // From the thread's position the code position is the line there.
    threadAt(managedCodeTok, 4);
    eng->setCurrScope(CodePos{0, 0, 0}, thread, 1, nullptr);
    EXPECT_EQ(eng->codePos.line_no, 11u);
    EXPECT_EQ(eng->optStr, nullptr);

    // Without a default function nothing is in scope.
    p->firstFunc = nullptr;
    eng->setCurrScope(CodePos{0, 0, 0}, nullptr, 1, nullptr);
    EXPECT_FALSE(eng->haveCurrScope);
}

TEST_F(ExprEngTest, FrameOfTheRequestedActivation) {
    p->stack = {other, func};
    struct Case {
        int32_t depth;
        int32_t frame;
    };
    for (const Case& c : {Case{1, 1}, Case{2, -1}}) {
        SCOPED_TRACE(c.depth);
        threadAt(managedCodeTok, 4);
        eng->setCurrScope(CodePos{0, 0, 0}, thread, c.depth, nullptr);
        EXPECT_EQ(eng->frameIndex, c.frame);
        EXPECT_EQ(eng->recurseDepth, c.depth);
    }
}

TEST_F(ExprEngTest, ResetDeletesTheThreadsFunctionEvaluationsOnce) {
    threadAt(managedCodeTok, 4);
    eng->setCurrScope(CodePos{0, 0, 0}, thread, 1, nullptr);
    ASSERT_TRUE(eng->haveCurrScope);
    p->client.scriptPlain(PCS_THREAD_CREATE_FEVAL, 0, 3);
    p->client.scriptPlain(PCS_THREAD_CREATE_FEVAL, 0, 4);
    EXPECT_EQ(eng->getNewFEvalId(), 3u);
    EXPECT_EQ(eng->getNewFEvalId(), 4u);
    EXPECT_EQ(commandsOf(PCS_THREAD_CREATE_FEVAL).size(), 2u);
    eng->callPerm = 0;
    eng->resultValId = 9;
    p->client.scriptPlain(PCS_THREAD_DELETE_FEVAL, 0xE0000009u);  // refused: ignored
    eng->reset();
    auto deletes = commandsOf(PCS_THREAD_DELETE_FEVAL);
    ASSERT_EQ(deletes.size(), 1u);
    EXPECT_EQ(deletes[0].back(), 0xFFFFFFFFu);
    EXPECT_EQ(eng->fEvalId, 0u);
    EXPECT_FALSE(eng->fEvalAllocated);
    EXPECT_FALSE(eng->haveCurrScope);
    EXPECT_EQ(eng->callPerm, exprEngAllCalls);
    EXPECT_EQ(eng->resultValId, 0);
    eng->reset();  // nothing obtained: nothing sent
    EXPECT_EQ(commandsOf(PCS_THREAD_DELETE_FEVAL).size(), 1u);

    // A refused creation gives no id, and nothing to delete.
    eng->setCurrScope(CodePos{0, 0, 0}, thread, 1, nullptr);
    p->client.scriptPlain(PCS_THREAD_CREATE_FEVAL, 0xE0000009u, 5);
    EXPECT_EQ(eng->getNewFEvalId(), 0u);
    EXPECT_FALSE(eng->fEvalAllocated);
    eng->reset();
    EXPECT_EQ(commandsOf(PCS_THREAD_DELETE_FEVAL).size(), 1u);

    EXPECT_STREQ(exprEngCallPermName(1), "all calls");
    EXPECT_STREQ(exprEngCallPermName(3), "only prop calls");
    EXPECT_STREQ(exprEngCallPermName(0), "no calls");
}

TEST_F(ExprEngTest, FirstErrorIsKeptAndCut) {
    std::string longText(600, 'e');
    eng->setErr(longText.c_str());
    EXPECT_EQ(std::string(eng->errText), longText.substr(0, 511));
    eng->setErr("second");
    EXPECT_EQ(std::strlen(eng->errText), 511u);
}

}  // namespace
