// The native evaluator host over the x86 compiler library's own evaluator object, linked into this
// program through the kernel's seam beside the library load: the same contract the library's
// entry answers when the kernel loads it, driven over the kernel's callbacks.
#include <gtest/gtest.h>

#include <cstring>

#include "NatEvalFixtures.h"
#include "NatLinkedEvaluator.h"
#include "evaluator_object.h"
#include "library_lifecycle.h"

namespace {

constexpr uint32_t evalLoadErr = 0xE0000006u;

class NatCompilerEvaluatorTest : public NatEvalHostTest {
protected:
    void SetUp() override {
        NatEvalHostTest::SetUp();
        client.evalModule = nullptr;
        setEnv("COMPILERDLL", nullptr);
        kvn::natForgetCompilerDllName();
    }
    void TearDown() override {
        kvn::natLinkEvaluatorEntry(nullptr);
        NatEvalHostTest::TearDown();
    }
};

TEST_F(NatCompilerEvaluatorTest, TheLinkedEntryIsBoundWhenNoLibraryIsGiven) {
    struct Case {
        const char* what;
        bool linked;
        bool clientGives;
        uint32_t rc;
        bool theStandIn;
    } cases[] = {
        {"nothing linked, no library", false, false, evalLoadErr, false},
        {"the compiler's evaluator linked", true, false, 0, false},
        {"the client's library before the linked entry", true, true, 0, true},
    };
    for (const Case& c : cases) {
        kvn::natLinkEvaluatorEntry(c.linked ? &DbEval32InitProc : nullptr);
        client.evalModule = c.clientGives ? fakeEvalModule() : nullptr;
        fakeScript().reset();
        auto* e = new kvn::NatEval32(DbkEval_OSTREL, *proc);
        EXPECT_EQ(e->load(), c.rc) << c.what;
        EXPECT_EQ(e->bound(), c.rc == 0) << c.what;
        EXPECT_EQ(!fakeCalls().empty(), c.theStandIn) << c.what;
        if (c.rc == 0 && !c.theStandIn) {
            // The compiler's object refused the version-5 table and answered the version-6 one.
            DbEval32* ev = e->compEval(nullptr);
            ASSERT_NE(ev, nullptr) << c.what;
            EXPECT_EQ(ev->version(), 0x60000u) << c.what;
            EXPECT_NE(ev->evaluatorContext(), nullptr) << c.what;
        }
        e->DbkRelease();
    }
    EXPECT_TRUE(client.boxes.empty());
    EXPECT_FALSE(session->isSessionAborted());
}

TEST_F(NatCompilerEvaluatorTest, TheSessionsConstantEvaluationIsAnsweredByTheCompilersEvaluator) {
    // The host that shares the library with the kernel has started it (no units are loaded: the
    // texts are the compiler's own diagnostics, which need none).
    CompilerInit0();
    kvn::natLinkEvaluatorEntry(&DbEval32InitProc);
    struct Case {
        const char* expr;
        const char* text;
    } cases[] = {
        {"1+", "E2029 Expression expected but end of file found"},
        {"(1", "E2029 ')' expected but end of file found"},
    };
    for (const Case& c : cases) {
        char result[96] = "", type[64] = "";
        int32_t canModify = -1, size = -1, rc = 0;
        DbkProcAddr_t addr;
        std::memset(&addr, 0x5A, sizeof addr);
        ASSERT_EQ(session->evaluate(const_cast<char*>(c.expr), result, sizeof result, &canModify, 0, nullptr, &addr,
                                    &size, type, sizeof type, &rc),
                  S_OK)
            << c.expr;
        EXPECT_NE(rc, 0) << c.expr << ": the evaluator's own failure";
        EXPECT_STREQ(result, c.text) << c.expr;
        EXPECT_EQ(addr.form, uint32_t(DAF_32)) << c.expr;
    }
    EXPECT_TRUE(fakeCalls().empty()) << "the stand-in library is not used";
    CompilerDone();
}

}  // namespace
