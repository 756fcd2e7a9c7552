// The thread commands served in process over the stand-in runtime: steppers and evaluations by
// their ids, steps that continue the debuggee, and a thread's last log notification.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AssertCapture.h"
#include "CoreUnderTest.h"
#include "PCSThread.h"
#include "StandInValues.h"

namespace {

constexpr uint32_t stepCanceled = 0xE0000015;

class ThreadCommands : public CoreWithDebuggee {
protected:
    PCSThread* addThread(DWORD id) { return state->addThread(&thread(4242, id)); }
    int32_t createStepper(uint32_t osTid, bool source) {
        CmdThreadCreateStepper cmd(7);
        cmd.osTId = osTid;
        cmd.source = source;
        auto r = srv.send(cmd);
        EXPECT_TRUE(r);
        if (!r) return 0;
        EXPECT_EQ(r->rc.hr(), 0u);
        return int32_t(r->val1);
    }
    int32_t createFEval(uint32_t osTid) {
        CmdWords cmd(PCS_THREAD_CREATE_FEVAL, 7, {osTid});
        auto r = srv.send(cmd);
        EXPECT_TRUE(r);
        if (!r) return 0;
        EXPECT_EQ(r->rc.hr(), 0u);
        return int32_t(r->val1);
    }
    uint32_t deleteFEval(uint32_t dbkPId, uint32_t osTid, int32_t id) {
        CmdThreadDelFEval cmd(dbkPId);
        cmd.osTId = osTid;
        cmd.fEvalId = id;
        auto r = srv.send(cmd);
        EXPECT_TRUE(r);
        return r ? r->rc.hr() : 1u;
    }
};

TEST_F(ThreadCommands, TheStackListsElevenWordsPerFrameInStackOrder) {
    // Thread 41's chains: [Add at IL 10, Main at 11], [], [Main at 12].
    addThread(41);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);  // the second request answers the stack scanned by the first
        CmdWords get(PCS_THREAD_GET_STACK, 7, {41});
        auto r = srv.send(get);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->rc.hr(), 0u);
        EXPECT_EQ(srv.lastReply.size(), 16u + 4u + 3u * 44u);
        auto& stack = static_cast<WMCStackReply&>(*r);
        ASSERT_EQ(stack.frames.size(), 3u);
        const char* methods[] = {"Add", "Main", "Main"};
        for (uint32_t i = 0; i < 3; ++i) {
            const uint32_t* w = stack.frames[i].w;
            EXPECT_EQ(w[0], i);
            EXPECT_EQ(w[1], uint32_t(calc->modId));
            EXPECT_EQ(w[2], calcToken(0x06, methods[i]));
            EXPECT_EQ(w[3], 1u);
            EXPECT_EQ(w[4], 10u + i);
            EXPECT_EQ(w[5], 1u);
            EXPECT_EQ(w[8], 0u);
            EXPECT_EQ(stack.frames[i].name, nullptr);  // the reserved word 0
        }
    }
}

TEST_F(ThreadCommands, AThreadWithoutFramesHasNoStack) {
    addThread(21);
    CmdWords get(PCS_THREAD_GET_STACK, 7, {21});
    auto r = srv.send(get);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->rc.hr(), 0xE000000Bu);
    EXPECT_TRUE(static_cast<WMCStackReply&>(*r).frames.empty());
    EXPECT_EQ(srv.lastReply.size(), 16u);
}

// Thread 41 stopped in Add(a, b) called from Main, whose caller frame the runtime gives without IL.
class FrameVariables : public ThreadCommands {
protected:
    void SetUp() override {
        ThreadCommands::SetUp();
        FakeFrame* add = rt.thread(4242, 41).chain->active;
        add->args = {&a, &b};
        add->locals = {nullptr};
        add->caller->locals = {&a};
        add->caller->withoutIL(16);
        addThread(41);
    }
    std::unique_ptr<WMCPCntrlReply> read(uint32_t frame, bool local, uint32_t slot, uint32_t elemTy = 8) {
        CmdThreadGetStackVal cmd(7);
        cmd.osTId = 41;
        cmd.frame = frame;
        cmd.local = local;
        cmd.slot = slot;
        cmd.elemTy = elemTy;
        return srv.send(cmd);
    }
    FakeScalar& a = keep<FakeScalar>(log, 8, std::vector<uint8_t>{2, 0, 0, 0});
    FakeScalar& b = keep<FakeScalar>(log, 8, std::vector<uint8_t>{3, 0, 0, 0});
};

TEST_F(FrameVariables, ArgumentsAndLocalsByFrameAndSlotOrTheReasonTheyAreMissing) {
    struct Case {
        const char* what;
        uint32_t frame;
        bool local;
        uint32_t slot, elemTy;
        std::string bytes;
        const char* text;
    };
    const Case cases[] = {
        {"b in Add", 0, false, 1, 8, std::string("\x03\0\0\0", 4), nullptr},
        {"a in Add, type word's low byte", 0, false, 0, 0x108, std::string("\x02\0\0\0", 4), nullptr},
        {"a local the runtime has no value for", 0, true, 0, 8, "", "variable access error"},
        {"a slot past the arguments", 0, false, 2, 8, "", "variable access error"},
        {"a frame without IL", 1, true, 0, 8, "", "variable not available"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto r = read(c.frame, c.local, c.slot, c.elemTy);
        ASSERT_TRUE(r);
        auto& v = static_cast<WMCValueReply&>(*r);
        EXPECT_EQ(v.rc.hr(), 0u);
        EXPECT_EQ(v.valSize, int32_t(c.bytes.size()));
        EXPECT_EQ(std::string(static_cast<const char*>(v.value.data), size_t(v.value.size)), c.bytes);
        if (c.text)
            EXPECT_STREQ(v.msg, c.text);
        else
            EXPECT_TRUE(!v.msg || !*v.msg);
    }
}

TEST_F(FrameVariables, AFrameNumberPastTheStackIsRefused) {
    AssertCapture capture;
    auto r = read(3, false, 0);
    ASSERT_TRUE(r);
    EXPECT_TRUE(capture.conditions().empty());
    EXPECT_EQ(r->rc.hr(), invalidRequest);
}

// A frame of a generic method or class instance: its type parameters, here Int32 alone.
struct GParmFrame2 : StubICorDebugILFrame2 {
    struct Int32Type : StubICorDebugType {
        HRESULT STDMETHODCALLTYPE GetType(int32_t* elementType) override {
            *elementType = 8;
            return S_OK;
        }
    };
    HRESULT STDMETHODCALLTYPE EnumerateTypeParameters(void** out) override {
        *out = static_cast<ICorDebugTypeEnum*>(
            new FakeEnum<ICorDebugTypeEnum, ICorDebugType>(std::vector<ICorDebugType*>{&int32}));
        return S_OK;
    }
    Int32Type int32;
};

TEST_F(FrameVariables, ATypeParameterOfAGenericFrameAnswersItsSignature) {
    // Main in the third chain (frame 2) runs as a generic instance; Add (frame 0) is no generic.
    // Held by the fixture: the thread's frame items release it when the debuggee's state goes,
    // after the test's body.
    GParmFrame2& generic = keep<GParmFrame2>();
    rt.thread(4242, 41).chain->caller->caller->active->offer(IID_ICorDebugILFrame2, &generic);
    state->findThread(41)->clearFrameItems();
    struct Case {
        const char* what;
        uint32_t frame, varNum;
        bool ok;
    };
    const Case cases[] = {
        {"Int32 in the generic frame", 2, 0, true},
        {"a frame without type parameters", 0, 0, false},
        {"a number past the parameters", 2, 1, false},
        {"a frame past the stack", 3, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AssertCapture capture;
        CmdWords get(PCS_THREAD_GET_GPARM_TYPE, 7, {41, c.frame, 0xDEAD, c.varNum});
        auto r = srv.send(get);
        ASSERT_TRUE(r);
        auto& gparm = static_cast<WMCGParmReply&>(*r);
        if (c.ok) {
            EXPECT_EQ(gparm.rc.hr(), 0u);
            ASSERT_EQ(gparm.sig.size, 1);
            EXPECT_EQ(*static_cast<const uint8_t*>(gparm.sig.data), 0x08);
        } else {
            EXPECT_EQ(gparm.rc.hr(), invalidRequest);
            EXPECT_EQ(srv.lastReply.size(), 16u);
        }
        EXPECT_TRUE(capture.conditions().empty());
    }
    EXPECT_EQ(generic.int32.refs, 1) << "every type parameter read is given back";
}

TEST_F(ThreadCommands, TheCurrentExceptionIsNamedByItsClassKeptByIdAndClearedOnContinue) {
    addThread(11);
    FakeClass cls(&calcModule, calcToken(0x02, "Calc.CalcError"));
    FakeObject object(log, &cls);
    FakeReference thrown(log, 0x9000, &object);
    rt.thread(4242, 11).exception = &thrown;
    struct Case {
        bool keep, clear;
    };
    for (const Case c : {Case{false, false}, Case{true, false}, Case{false, true}}) {
        SCOPED_TRACE(std::to_string(c.keep) + std::to_string(c.clear));
        CmdThreadGetExceptVal get(7);
        get.osTId = 11;
        get.fEval = c.keep;
        get.clear = c.clear;
        auto r = srv.send(get);
        ASSERT_TRUE(r);
        auto& v = static_cast<WMCValueReply&>(*r);
        EXPECT_EQ(v.rc.hr(), 0u);
        EXPECT_STREQ(v.msg, "Calc.CalcError");
        EXPECT_EQ(v.valSize, 0);
        if (c.keep) {
            ASSERT_NE(v.valHandle, 0u);
            PCSValI* kept = state->valICache.find(int32_t(v.valHandle));
            ASSERT_NE(kept, nullptr);
            EXPECT_EQ(kept->iVal, static_cast<ICorDebugValue*>(&object));
        } else {
            EXPECT_EQ(v.valHandle, 0u);
        }
        log.calls.clear();
        CmdContinue cont(7);
        srv.send(cont);
        EXPECT_EQ(log.has("ClearCurrentException"), c.clear);
    }
    rt.thread(4242, 11).exception = nullptr;
    EXPECT_EQ(object.refs, 1) << "every reference taken is given back";
    EXPECT_EQ(thrown.refs, 1);
}

TEST_F(ThreadCommands, WithoutCurrentExceptionTheReadFails) {
    addThread(11);
    CmdThreadGetExceptVal get(7);
    get.osTId = 11;
    get.fEval = true;
    auto r = srv.send(get);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->rc.hr(), 0xE000000Bu);
    // A failed value reply carries no payload.
    EXPECT_EQ(srv.lastReply.size(), 16u);
}

TEST_F(ThreadCommands, SteppersAndEvaluationsAnswerServerWideIdsOfTheirThread) {
    PCSThread* t21 = addThread(21);
    PCSThread* t11 = addThread(11);
    EXPECT_EQ(createStepper(21, true), 1);
    EXPECT_TRUE(log.has("SetJMC 1"));
    EXPECT_EQ(createStepper(11, false), 2);
    ASSERT_NE(t21->findStepper(1), nullptr);
    EXPECT_TRUE(t21->findStepper(1)->isSrc);
    EXPECT_EQ(t21->findStepper(2), nullptr);
    ASSERT_NE(t11->findStepper(2), nullptr);
    EXPECT_FALSE(t11->findStepper(2)->isSrc);

    EXPECT_EQ(createFEval(21), 1);
    EXPECT_EQ(createFEval(11), 2);
    EXPECT_NE(t21->findFEval(1), nullptr);
    EXPECT_NE(t11->findFEval(2), nullptr);
}

TEST_F(ThreadCommands, AStepperOrEvaluationForAThreadNobodyKnowsIsRefused) {
    addThread(21);
    struct Case {
        uint32_t dbkPId, osTid;
        const char* what;
    };
    const Case cases[] = {{99, 21, "no process"}, {7, 77, "no thread"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AssertCapture capture;
        CmdThreadCreateStepper stepper(c.dbkPId);
        stepper.osTId = c.osTid;
        auto r = srv.send(stepper);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->rc.hr(), invalidRequest);
        EXPECT_EQ(r->val1, 0u);
        CmdWords fEval(PCS_THREAD_CREATE_FEVAL, c.dbkPId, {c.osTid});
        r = srv.send(fEval);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->rc.hr(), invalidRequest);
        EXPECT_TRUE(capture.conditions().empty());
    }
}

TEST_F(ThreadCommands, DeletingANegativeIdAbortsEveryEvaluationOfTheThreadOnly) {
    PCSThread* t21 = addThread(21);
    PCSThread* t11 = addThread(11);
    int32_t a = createFEval(21), b = createFEval(21), other = createFEval(11);
    log.calls.clear();
    EXPECT_EQ(deleteFEval(7, 21, -1), 0u);
    EXPECT_EQ(log.count("Abort"), 2u);
    EXPECT_EQ(t21->findFEval(a), nullptr);
    EXPECT_EQ(t21->findFEval(b), nullptr);
    EXPECT_NE(t11->findFEval(other), nullptr);

    log.calls.clear();
    EXPECT_EQ(deleteFEval(7, 11, other), 0u);
    EXPECT_EQ(log.count("Abort"), 1u);
    EXPECT_FALSE(t11->hasFEvals());
}

TEST_F(ThreadCommands, DeletingAnEvaluationThatIsNotThereIsRefused) {
    addThread(21);
    int32_t kept = createFEval(21);
    {
        // An unknown process or thread is an ordinary refusal.
        AssertCapture capture;
        EXPECT_EQ(deleteFEval(99, 21, -1), invalidRequest);
        EXPECT_EQ(deleteFEval(7, 77, kept), invalidRequest);
        EXPECT_TRUE(capture.conditions().empty());
    }
    AssertCapture capture;
    EXPECT_EQ(deleteFEval(7, 21, kept + 1), invalidRequest);
    EXPECT_TRUE(capture.conditions().empty());
    EXPECT_NE(state->findThread(21)->findFEval(kept), nullptr);
}

TEST_F(ThreadCommands, AStepWithoutRangeStepsAnyRangeStepsOutAndBothContinue) {
    struct Case {
        bool stepIn;
        uint32_t start, end;
        const char* call;
    };
    const Case cases[] = {
        {true, 0, 0, "Step 1"}, {false, 0, 0, "Step 0"}, {true, 0, 12, "StepOut"}, {false, 4, 0, "StepOut"}};
    PCSThread* t = addThread(21);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        int32_t id = createStepper(21, false);
        t->setFromLogMessage(1, L"sw", L"pending");
        ResetEvent(srv.corEventHandled);
        log.calls.clear();
        CmdThreadInstrStep step(7);
        step.osTId = 21;
        step.stepIn = c.stepIn;
        step.stepperId = uint32_t(id);
        step.rangeStart = c.start;
        step.rangeEnd = c.end;
        auto r = srv.send(step);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->rc.hr(), 0u);
        EXPECT_EQ(log.calls, (std::vector<std::string>{c.call, "Continue"}));
        // The continue went through the process state, which forgets what the stop left.
        EXPECT_FALSE(t->logData.valid);
        EXPECT_EQ(WaitForSingleObject(srv.corEventHandled, 0), WAIT_OBJECT_0);
    }
}

TEST_F(ThreadCommands, AStepThatCannotBeTakenIsCanceledAndNothingContinues) {
    addThread(21);
    int32_t id = createStepper(21, true);
    struct Case {
        const char* what;
        uint32_t dbkPId, osTid;
        int32_t stepperId;
        uint32_t rangeEnd;
        const char* failing;
    };
    const Case cases[] = {{"unknown stepper", 7, 21, id + 1, 0, nullptr},
                          {"unknown thread", 7, 77, id, 0, nullptr},
                          {"unknown process", 99, 21, id, 0, nullptr},
                          {"failed step", 7, 21, id, 0, "Step"},
                          {"failed step out", 7, 21, id, 8, "StepOut"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log.failing.clear();
        if (c.failing) log.failing.insert(c.failing);
        ResetEvent(srv.corEventHandled);
        log.calls.clear();
        CmdThreadInstrStep step(c.dbkPId);
        step.osTId = c.osTid;
        step.stepIn = true;
        step.stepperId = uint32_t(c.stepperId);
        step.rangeEnd = c.rangeEnd;
        auto r = srv.send(step);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->rc.hr(), stepCanceled);
        EXPECT_FALSE(log.has("Continue"));
        EXPECT_EQ(WaitForSingleObject(srv.corEventHandled, 0), WAIT_TIMEOUT);
    }
    log.failing.clear();
}

TEST_F(ThreadCommands, LogDataAnswersTheLastNotificationInOrderUntilTheDebuggeeContinues) {
    PCSThread* t = addThread(21);
    struct Case {
        const char* what;
        void (*set)(PCSThread&);
        uint32_t kind, level;
        const char* name;
        uint32_t reason;
        const char* parent;
        const char* text;
    };
    const Case cases[] = {
        {"message", [](PCSThread& th) { th.setFromLogMessage(3, L"Trace", L"sum is 5"); }, 1, 3, "Trace", 0, "",
         "sum is 5"},
        {"switch", [](PCSThread& th) { th.setFromLogSwitch(2, 1, L"Calc", L"Root"); }, 2, 2, "Calc", 1, "Root", ""},
        {"assistant", [](PCSThread& th) { th.setFromMDA(L"LoaderLock", L"held"); }, 3, 0, "LoaderLock", 0, "", "held"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.set(*t);
        CmdWords get(PCS_THREAD_GET_LOG_DATA, 7, {21});
        auto r = srv.send(get);
        ASSERT_TRUE(r);
        auto& reply = static_cast<WMCLogReply&>(*r);
        EXPECT_EQ(reply.rc.hr(), 0u);
        EXPECT_EQ(reply.level, c.kind);
        EXPECT_EQ(reply.word1, c.level);
        EXPECT_STREQ(reply.switchName, c.name);
        EXPECT_EQ(reply.word2, c.reason);
        EXPECT_STREQ(reply.name2, c.parent);
        EXPECT_STREQ(reply.message, c.text);
    }

    CmdContinue cont(7);
    srv.send(cont);
    CmdWords get(PCS_THREAD_GET_LOG_DATA, 7, {21});
    auto r = srv.send(get);
    ASSERT_TRUE(r);
    auto& none = static_cast<WMCLogReply&>(*r);
    EXPECT_EQ(none.rc.hr(), invalidRequest);
    EXPECT_EQ(none.level, 0u);
    EXPECT_EQ(none.word1, 0u);
    EXPECT_STREQ(none.switchName, "");
    EXPECT_STREQ(none.message, "");
}

}  // namespace
