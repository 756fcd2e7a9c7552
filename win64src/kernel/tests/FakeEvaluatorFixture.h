// A Win64 process test beside the stand-in server with the stand-in evaluator library as the
// compiled evaluator and the evaluator without debug information in place. The made-up debuggee
// never ends, so its end is played for the evaluators when the test ends: each evaluator thread
// leaves before its host goes with the session.
#pragma once

#include "EvalAsm.h"
#include "FakeEvalScript.h"
#include "ProcSessionFixture.h"
#include "W64Eval32.h"
#include "W64EvaluatorMakers.h"

namespace w64test::procsession {

class FakeEvaluatorProcTest : public W64ProcTest {
protected:
    void SetUp() override {
        W64ProcTest::SetUp();
        if (HasFatalFailure()) return;
        lib = LoadLibraryA((binDir() + "fakedbeval64.dll").c_str());
        ASSERT_NE(lib, nullptr);
        auto get = reinterpret_cast<FakeEvalScriptFunc>(reinterpret_cast<void*>(GetProcAddress(lib, "fakeEvalScript")));
        ASSERT_NE(get, nullptr);
        fakeScript = get();
        fakeScript->reset();
        client.evalDll = lib;
        savedMakers = w64::w64EvaluatorMakers();
        w64::w64EvaluatorMakers() = w64::W64EvaluatorMakers{};
        w64::w64EvaluatorMakers().compiled = w64::makeW64Eval32;
        w64::w64EvaluatorMakers().noDebugInfo = [](w64::W64Proc& p, DbkEvalTy_t) -> IEvaluator* {
            return new EvalAsm(&p);
        };
    }
    void TearDown() override {
        if (w64::W64Proc* p = session && id ? proc(id) : nullptr) {
            IListIter<IEvaluator> it(p->evaluators);
            while (IEvaluator* e = it.next()) e->handleProcGone(true);
            IListIter<IEvaluator> again(p->evaluators);
            while (IEvaluator* e = again.next()) e->handleProcGone(false);
        }
        W64ProcTest::TearDown();
        w64::w64EvaluatorMakers() = savedMakers;
    }

    HMODULE lib = nullptr;
    FakeEvalScript* fakeScript = nullptr;
    w64::W64EvaluatorMakers savedMakers;
    DbkProcId_t id = 0;
};

}  // namespace w64test::procsession
