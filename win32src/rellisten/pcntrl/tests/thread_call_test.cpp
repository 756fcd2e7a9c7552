// THREAD_CALL_FUNC served in process over the stand-in runtime: plain calls, calls of a generic
// instance's method with its type arguments, refused calls, and the other threads suspended until
// the evaluation ends.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "AssertCapture.h"
#include "CoreUnderTest.h"
#include "PCSThread.h"
#include "StandInTypes.h"
#include "StandInValues.h"
#include "TraceCapture.h"

namespace {

// Thread 41 stopped in Main with an evaluation; a Program object p, a Box<int> object box, and the
// numbers 2 and 3 in the value cache.
class ThreadCall : public CoreWithDebuggee {
protected:
    void SetUp() override {
        CoreWithDebuggee::SetUp();
        t = state->addThread(&thread(4242, 41));
        fEval = t->newFEval();
        ASSERT_TRUE(fEval);
        box.offer(IID_ICorDebugValue2, &boxExact);
        calcModule.function(addTok).cls = &programClass;
        calcModule.function(boxCtorTok).cls = &boxClass;
        pId = state->addValI(&p, nullptr);
        boxId = state->addValI(&box, nullptr);
        twoId = state->addValI(&two, nullptr);
        threeId = state->addValI(&three, nullptr);
        log.calls.clear();
    }
    std::unique_ptr<WMCPCntrlReply> call(mdMethodDef tok, std::vector<int32_t> args, int32_t evalId = 0,
                                         uint32_t dbkPId = 7, uint32_t osTid = 41) {
        CmdThreadCallFunc cmd(dbkPId);
        cmd.osTId = osTid;
        cmd.modId = uint32_t(calc->modId);
        cmd.fEvalId = uint32_t(evalId ? evalId : fEval->id);
        cmd.funcTok = tok;
        for (int32_t a : args) cmd.args.push_back(uint32_t(a));
        return srv.send(cmd);
    }
    // The first method of a class: Box<T> has its constructor alone.
    mdMethodDef firstMethodOf(const char* cls) {
        return 0x06000000u | calcModule.import.tables.cell(0x02, calcToken(0x02, cls) & 0xFFFFFF, 5);
    }

    PCSThread* t = nullptr;
    PCSThreadFEval* fEval = nullptr;
    mdMethodDef addTok = calcToken(0x06, "Add");
    mdMethodDef boxCtorTok = firstMethodOf("Calc.Box`1");
    FakeClass& programClass = keep<FakeClass>(&calcModule, calcToken(0x02, "Calc.Program"));
    FakeClass& boxClass = keep<FakeClass>(&calcModule, calcToken(0x02, "Calc.Box`1"));
    FakeObject& p = keep<FakeObject>(log, &programClass);
    FakeObject& box = keep<FakeObject>(log, &boxClass);
    FakeType& int32 = keep<FakeType>(8, std::vector<ICorDebugType*>{});
    FakeType& boxOfInt = keep<FakeType>(0x12, std::vector<ICorDebugType*>{&int32});
    FakeExactType& boxExact = keep<FakeExactType>(&boxOfInt);
    FakeScalar& two = keep<FakeScalar>(log, 8, std::vector<uint8_t>{2, 0, 0, 0});
    FakeScalar& three = keep<FakeScalar>(log, 8, std::vector<uint8_t>{3, 0, 0, 0});
    int32_t pId = 0, boxId = 0, twoId = 0, threeId = 0;
};

TEST_F(ThreadCall, AGenericInstancesMethodGetsItsTypeArgumentsOtherCallsArePlain) {
    FakeType& plainClass = keep<FakeType>(0x12, std::vector<ICorDebugType*>{});
    FakeType& int32Array = keep<FakeType>(0x1D, std::vector<ICorDebugType*>{&int32});
    FakeExactType& plainExact = keep<FakeExactType>(&plainClass);
    FakeExactType& arrayExact = keep<FakeExactType>(&int32Array);
    FakeObject& plainObject = keep<FakeObject>(log, &programClass);
    FakeObject& arrayObject = keep<FakeObject>(log, &programClass);
    plainObject.offer(IID_ICorDebugValue2, &plainExact);
    arrayObject.offer(IID_ICorDebugValue2, &arrayExact);
    int32_t plainId = state->addValI(&plainObject, nullptr), arrayId = state->addValI(&arrayObject, nullptr);
    struct Case {
        const char* what;
        mdMethodDef tok;
        std::vector<int32_t> args;
        const char* call;
    };
    const Case cases[] = {
        {"Box<int>'s method on box", boxCtorTok, {boxId}, "CallParameterizedFunction 1 8 args 1"},
        {"Add on p, whose exact type is unknown", addTok, {pId, twoId, threeId}, "CallFunction 3"},
        {"an instance without type arguments", addTok, {plainId, twoId, threeId}, "CallFunction 3"},
        {"a type that is no class or value type", addTok, {arrayId}, "CallFunction 1"},
        {"a function without class", calcToken(0x06, "Main"), {boxId}, "CallFunction 1"},
        {"no arguments", boxCtorTok, {}, "CallFunction 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log.calls.clear();
        auto r = call(c.tok, c.args);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->rc.hr(), 0u);
        EXPECT_EQ(srv.lastReply.size(), 16u);
        EXPECT_EQ(log.calls, (std::vector<std::string>{"SetAllThreadsDebugState 1 except", c.call}));
        EXPECT_TRUE(t->inFCall);
    }
    EXPECT_EQ(int32.refs, 1) << "every type argument read is given back";
    EXPECT_EQ(boxOfInt.refs, 1);
}

TEST_F(ThreadCall, TheSuspendedThreadsRunAgainWhenTheEvaluationEnds) {
    auto r = call(addTok, {pId, twoId, threeId});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->rc.hr(), 0u);
    EXPECT_FALSE(log.has("SetAllThreadsDebugState 0 except"));
    CmdThreadDelFEval del(7);
    del.osTId = 41;
    del.fEvalId = fEval->id;
    r = srv.send(del);
    ASSERT_TRUE(r);
    EXPECT_EQ(log.count("SetAllThreadsDebugState 0 except"), 1u);
}

TEST_F(ThreadCall, AFailingCallIsRefusedAndLetsTheOtherThreadsGo) {
    struct Case {
        const char* failing;
        int32_t self;
    };
    for (const Case& c : {Case{"CallFunction", pId}, Case{"CallParameterizedFunction", boxId}}) {
        SCOPED_TRACE(c.failing);
        log.failing = {c.failing};
        log.calls.clear();
        auto r = call(boxCtorTok, {c.self});
        ASSERT_TRUE(r);
        EXPECT_EQ(r->rc.hr(), invalidRequest);
        EXPECT_EQ(log.count("SetAllThreadsDebugState 0 except"), 1u);
        EXPECT_FALSE(t->inFCall);
        EXPECT_FALSE(fEval->suspendedOthers);
    }
    log.failing.clear();
}

// An evaluation or argument the client never had is an inconsistency; a process or thread may
// have gone meanwhile.
TEST_F(ThreadCall, ACallNamingWhatIsNotThereIsRefusedAndCallsNothing) {
    struct Case {
        const char* what;
        int32_t evalId;
        uint32_t dbkPId, osTid;
        std::vector<int32_t> args;
    };
    const Case cases[] = {
        {"an argument id not cached", 0, 7, 41, {pId, 999}},
        {"an evaluation not there", 999, 7, 41, {pId}},
        {"a process gone", 0, 99, 41, {pId}},
        {"a thread gone", 0, 7, 77, {pId}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AssertCapture capture;
        log.calls.clear();
        auto r = call(addTok, c.args, c.evalId, c.dbkPId, c.osTid);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->rc.hr(), invalidRequest);
        EXPECT_TRUE(capture.conditions().empty());
        EXPECT_TRUE(log.calls.empty());
        EXPECT_FALSE(t->inFCall);
    }
}

// With the trace on, the call names the function and its arguments, each value dumped, and the
// kind of call made.
TEST_F(ThreadCall, TheTraceFollowsTheCall) {
    std::vector<std::string> lines = pcntrltrace::traceOf([&] {
        auto r = call(boxCtorTok, {boxId, twoId});
        ASSERT_TRUE(r);
        EXPECT_EQ(r->rc.hr(), 0u);
    });
    char calling[80];
    std::snprintf(calling, sizeof calling, "(0x%x) with nargs 2 evalId %d", unsigned(boxCtorTok), int(fEval->id));
    EXPECT_TRUE(pcntrltrace::traced(lines, calling)) << testing::PrintToString(lines);
    EXPECT_TRUE(pcntrltrace::traced(lines, "arg[1] valI " + std::to_string(twoId)));
    EXPECT_TRUE(pcntrltrace::traced(lines, "debugCheckValId(" + std::to_string(boxId) + ")"));
    EXPECT_TRUE(pcntrltrace::traced(lines, "CallParameterizedFunction() nArgs 2 nTyArgs 1 hr=0x0"));
}

}  // namespace
