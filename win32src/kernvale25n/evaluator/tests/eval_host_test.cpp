// The native evaluator host against the stand-in library: which library is bound, the version
// handshake, the thread binding before each use, the process's choice of evaluators and the
// session's constant evaluation.
#include <gtest/gtest.h>

#include <cstring>

#include "NatEvalFixtures.h"
#include "NatTraceCapture.h"

namespace {

using HostCalls = std::vector<std::string>;
constexpr uint32_t evalLoadErr = 0xE0000006u;

bool hostTraceHas(const std::vector<std::string>& lines, const std::string& text) {
    for (const std::string& l : lines)
        if (l == text) return true;
    return false;
}

TEST_F(NatEvalHostTest, TheClientsLibraryElseCompilerDllElseNone) {
    struct Case {
        const char* what;
        bool clientGives;
        const char* compilerDll;
        uint32_t rc;
        HostCalls calls;
    } cases[] = {
        {"the client's", true, nullptr, 0, {"init 0", "version"}},
        {"the client's before COMPILERDLL", true, "/no/such/evaluator.dll", 0, {"init 0", "version"}},
        {"COMPILERDLL", false, FAKE_DBEVAL_FILE, 0, {"init 0", "version"}},
        {"none", false, nullptr, evalLoadErr, {}},
        {"COMPILERDLL that does not load", false, "/no/such/evaluator.dll", evalLoadErr, {}},
    };
    for (const Case& c : cases) {
        client.evalModule = c.clientGives ? fakeEvalModule() : nullptr;
        setEnv("COMPILERDLL", c.compilerDll);
        kvn::natForgetCompilerDllName();
        auto* e = new kvn::NatEval32(DbkEval_OSTREL, *proc);
        EXPECT_EQ(e->load(), c.rc) << c.what;
        EXPECT_EQ(e->bound(), c.rc == 0) << c.what;
        EXPECT_EQ(fakeCalls(), c.calls) << c.what;
        e->DbkRelease();
        const HostCalls destroyed{"setCallBacks", "setEvaluatorContext", "destruct"};
        EXPECT_EQ(fakeCalls(), c.rc == 0 ? destroyed : HostCalls{}) << c.what << ": destroyed through compEval";
    }
    EXPECT_TRUE(client.boxes.empty()) << "a missing library is told by the result alone";
    EXPECT_FALSE(session->isSessionAborted());
}

TEST_F(NatEvalHostTest, CompilerDllIsReadOncePerKernel) {
    client.evalModule = nullptr;
    kvn::natForgetCompilerDllName();
    EXPECT_EQ(kvn::natCompilerDllName(), nullptr);
    setEnv("COMPILERDLL", FAKE_DBEVAL_FILE);
    EXPECT_EQ(kvn::natCompilerDllName(), nullptr) << "unset when first read, and kept so";
    auto* e = new kvn::NatEval32(DbkEval_KVC, *proc);
    EXPECT_EQ(e->load(), evalLoadErr);
    e->DbkRelease();
}

TEST_F(NatEvalHostTest, OnlyMajorVersionSixIsAccepted) {
    NatTraceCapture trace;
    struct Case {
        unsigned version;
        bool accepted;
    } cases[] = {{0x60000, true}, {0x60005, true}, {0x6FFFF, true}, {0x70000, false}, {0x50003, false}};
    for (const Case& c : cases) {
        fakeScript().version = c.version;
        client.boxes.clear();
        auto* e = new kvn::NatEval32(DbkEval_OSTREL, *proc);
        uint32_t rc = e->load();
        if (c.accepted) {
            EXPECT_EQ(rc, 0u) << std::hex << c.version;
            EXPECT_EQ(fakeCalls(), (HostCalls{"init 0", "version"})) << std::hex << c.version;
            EXPECT_TRUE(client.boxes.empty()) << std::hex << c.version;
        } else {
            EXPECT_EQ(rc, evalLoadErr) << std::hex << c.version;
            EXPECT_FALSE(e->bound());
            EXPECT_EQ(fakeCalls(), (HostCalls{"init 0", "version", "destruct"})) << std::hex << c.version;
            ASSERT_EQ(client.boxes.size(), 1u) << std::hex << c.version;
            EXPECT_NE(client.boxes[0].text.find("(buf, 0)"), std::string::npos) << client.boxes[0].text;
            char line[96];
            std::snprintf(line, sizeof line, "OSTREL version error! expected: 60000 actual: %x", c.version);
            EXPECT_TRUE(hostTraceHas(trace.lines(), line)) << line;
        }
        e->DbkRelease();
        fakeCalls();
    }
    EXPECT_TRUE(session->isSessionAborted()) << "a refused version aborts the session";
}

TEST_F(NatEvalHostTest, AnEntryWithoutEvaluatorAndASecondLoadAreAsserted) {
    fakeScript().initFails = true;
    auto* failing = new kvn::NatEval32(DbkEval_OSTREL, *proc);
    EXPECT_EQ(failing->load(), evalLoadErr);
    ASSERT_EQ(client.boxes.size(), 1u);
    EXPECT_NE(client.boxes[0].text.find("could not initialize evaluator"), std::string::npos);
    failing->DbkRelease();

    fakeScript().initFails = false;
    kvn::NatEval32* e = boundHost();
    DbEval32* bound = e->_compEval;
    EXPECT_EQ(e->load(), 0u) << "the binding stands";
    EXPECT_EQ(e->_compEval, bound);
    EXPECT_TRUE(fakeCalls().empty());
    ASSERT_EQ(client.boxes.size(), 2u);
    EXPECT_NE(client.boxes[1].text.find("(!_compEvalApi)"), std::string::npos) << client.boxes[1].text;
    e->DbkRelease();
}

TEST_F(NatEvalHostTest, ANewThreadGivesTheEvaluatorItsContextAndStackFirst) {
    auto* t1 = new NatTestThread(*session, proc, 1, 101);
    auto* t2 = new NatTestThread(*session, proc, 2, 102);
    kvn::NatEval32* e = boundHost();
    fakeScript().logStackAndStatics = true;
    const HostCalls changed{"setCallBacks", "setEvaluatorContext", "getCallCount", "setEvaluatorContext"};
    const HostCalls same{"setCallBacks", "setEvaluatorContext"};
    struct Step {
        const char* what;
        IDbkThread* thread;
        const HostCalls& calls;
    } steps[] = {{"first thread", t1, changed},
                 {"the same thread", t1, same},
                 {"no thread", nullptr, same},
                 {"another thread", t2, changed},
                 {"back to the first", t1, changed}};
    for (const Step& s : steps) {
        EXPECT_EQ(e->compEval(s.thread), e->_compEval) << s.what;
        EXPECT_EQ(fakeCalls(), s.calls) << s.what;
        EXPECT_EQ(fakeScript().lastTable, static_cast<dbeval32::DbEval32ClntOps*>(e)) << s.what;
    }
    e->setEvalThread(nullptr);
    e->compEval(nullptr);
    EXPECT_EQ(fakeCalls(), same) << "unbinding is no change of thread";
    EXPECT_TRUE(client.boxes.empty());
    e->DbkRelease();
    t1->Release();
    t2->Release();
}

TEST_F(NatEvalHostTest, StackHeadersAreAskedUnqualified) {
    auto* t1 = new NatTestThread(*session, proc, 1, 101);
    kvn::NatEval32* e = boundHost();
    proc->iProcOpts.qualifyMethods = TRUE;
    fakeScript().logStackAndStatics = true;
    char hdr[16] = "";
    EXPECT_EQ(e->getCallHeader(*t1, 2, hdr, sizeof hdr), 0x401002u) << "the return address is the frame's";
    EXPECT_STREQ(hdr, "frame");
    EXPECT_EQ(fakeCalls(), (HostCalls{"setCallBacks", "setEvaluatorContext", "getCallCount", "setEvaluatorContext",
                                      "getCallHeader 2 0"}));
    e->DbkRelease();
    t1->Release();
}

TEST_F(NatEvalHostTest, TheProcessChoosesItsEvaluators) {
    // The same type twice is one object; the one without debug information is always made.
    IEvaluator* ostrel = kvn::loadEvaluator(*proc, DbkEval_OSTREL, true);
    ASSERT_NE(ostrel, nullptr);
    EXPECT_EQ(kvn::loadEvaluator(*proc, DbkEval_OSTREL, true), ostrel);
    EXPECT_EQ(kvn::loadEvaluator(*proc, DbkEval_KVC, false), nullptr) << "not loading";
    IEvaluator* asmEval = kvn::loadEvaluator(*proc, DbkEval_ASM, false);
    ASSERT_NE(asmEval, nullptr);
    EXPECT_EQ(asmEval->_evalTy, DbkEval_ASM);
    EXPECT_EQ(procClient.evalDeltas.size(), 2u) << "the client hears of each";
    EXPECT_TRUE(client.boxes.empty());

    kvn::loadEvaluator(*proc, DbkEval_MS_C, true);
    ASSERT_EQ(client.boxes.size(), 1u);
    EXPECT_NE(client.boxes[0].text.find("UNIMPLEMENTED evaluator"), std::string::npos);
    EXPECT_EQ(kvn::loadEvaluator(*proc, DbkEvalTy_t(9), true), nullptr);
    ASSERT_EQ(client.boxes.size(), 2u);
    EXPECT_NE(client.boxes[1].text.find("UNKNOWN evaluator type"), std::string::npos);
}

TEST_F(NatEvalHostTest, OstrelCanBeKeptFromLoadingAndTheDefaultForced) {
    setEnv("DBK_OSTREL_NOLOAD", "");
    EXPECT_EQ(kvn::loadEvaluator(*proc, DbkEval_OSTREL, true), nullptr);
    IEvaluator* kvc = kvn::loadEvaluator(*proc, DbkEval_KVC, true);
    setEnv("DBK_OSTREL_NOLOAD", nullptr);
    ASSERT_NE(kvc, nullptr);
    EXPECT_EQ(kvc->_evalTy, DbkEval_KVC);

    auto* other = new NatEvalProc(*session, 2, &procClient);
    other->iProcOpts.forceDefaultEval = TRUE;
    session->iDbkOpts.defaultEval = DbkEval_OSTREL;
    EXPECT_EQ(kvn::loadEvaluator(*other, DbkEval_KVC, true), nullptr) << "not the default";
    EXPECT_NE(kvn::loadEvaluator(*other, DbkEval_OSTREL, true), nullptr);
    IEvaluator* asmEval = kvn::loadEvaluator(*other, DbkEval_ASM, true);
    ASSERT_NE(asmEval, nullptr);
    EXPECT_EQ(asmEval->_evalTy, DbkEval_ASM);
    other->Release();
}

TEST_F(NatEvalHostTest, ARefusedLoadMakesNoEvaluator) {
    client.evalModule = nullptr;
    EXPECT_EQ(kvn::loadEvaluator(*proc, DbkEval_KVC, true), nullptr);
    EXPECT_EQ(proc->findEvaluator(DbkEval_KVC), nullptr);
    EXPECT_TRUE(procClient.evalDeltas.empty());
}

TEST_F(NatEvalHostTest, TheSessionEvaluatesConstantsWithTheConstantHost) {
    fakeScript().resultText = "42";
    fakeScript().resultAddr = 0x1234;
    char result[16], type[16];
    int32_t canModify = -1, size = -1, rc = -1;
    DbkProcAddr_t addr;
    std::memset(&addr, 0x5A, sizeof addr);
    ASSERT_EQ(session->evaluate(const_cast<char*>("6*7"), result, sizeof result, &canModify, 0, nullptr, &addr, &size,
                                type, sizeof type, &rc),
              S_OK);
    EXPECT_STREQ(result, "42");
    EXPECT_STREQ(type, "int");
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(addr.form, uint32_t(DAF_32));
    EXPECT_EQ(addr.u.a32.off, 0x1234u);
    EXPECT_EQ(fakeCalls(),
              (HostCalls{"init 1", "version", "setCallBacks", "setEvaluatorContext", "evaluate 6*7", "resetEvalInit"}));
    fakeScript().returnCode = 3;
    ASSERT_EQ(session->evaluate(const_cast<char*>("x"), result, sizeof result, &canModify, 0, nullptr, &addr, &size,
                                type, sizeof type, &rc),
              S_OK);
    EXPECT_EQ(rc, 3) << "the evaluator's own result";
    EXPECT_EQ(fakeCalls(), (HostCalls{"setCallBacks", "setEvaluatorContext", "evaluate x", "resetEvalInit"}))
        << "made and bound once";
}

TEST_F(NatEvalHostTest, AConstantEvaluationWithoutLibraryFailsReadably) {
    client.evalModule = nullptr;
    char result[16] = "untouched";
    int32_t rc = 0;
    DbkProcAddr_t addr;
    std::memset(&addr, 0x5A, sizeof addr);
    EXPECT_EQ(session->evaluate(const_cast<char*>("1"), result, sizeof result, nullptr, 0, nullptr, &addr, nullptr,
                                nullptr, 0, &rc),
              HRESULT(evalLoadErr));
    EXPECT_STREQ(result, "???");
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(addr.form, uint32_t(DAF_32));
    EXPECT_TRUE(client.boxes.empty());
}

TEST_F(NatEvalHostTest, TheEvaluatorThreadEndsWithItsHost) {
    NatTraceCapture trace;
    auto* e = new kvn::NatEval32(DbkEval_OSTREL, *proc);
    EXPECT_NE(e->evThreadId, 0u);
    // A request is answered while the thread lives.
    kvn::SetEvent(e->evalPending);
    EXPECT_EQ(kvn::WaitForSingleObject(e->evalDone, 5000), kvn::kNatWaitObject0);
    e->DbkRelease();
    EXPECT_TRUE(hostTraceHas(trace.lines(), " Evaluator Thread exit"));
}

}  // namespace
