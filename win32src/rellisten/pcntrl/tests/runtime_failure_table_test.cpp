// Every runtime method a client's command reaches fails once: the server answers the command
// (its error, or what it could gather without that method), traces the refusal, raises no
// assertion and keeps serving; the same command works once the runtime answers again.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "AssertCapture.h"
#include "FailOnceRows.h"
#include "CoreUnderTest.h"
#include "PCSThread.h"
#include "StandInValues.h"

namespace {

constexpr uint32_t ok = 0;
constexpr uint32_t invalidBreakpoint = 0xE000001F;
constexpr uint32_t evalFailed = 0xE000000B;

class RuntimeFailureTable : public CoreWithDebuggee {
protected:
    void SetUp() override {
        CoreWithDebuggee::SetUp();
        state->addThread(&thread(4242, 21));
        state->addThread(&thread(4242, 41));
        FakeClass& errorClass = keep<FakeClass>(&calcModule, calcToken(0x02, "Calc.CalcError"));
        FakeObject& object = keep<FakeObject>(log, &errorClass);
        rt.thread(4242, 11).exception = &keep<FakeReference>(log, 0x9000, &object);
        state->addThread(&thread(4242, 11));
        // Calc.Program with its static count.
        mdToken program = calcToken(0x02, "Calc.Program");
        FakeClass& programClass = keep<FakeClass>(&calcModule, program);
        programClass.statics[calcToken(0x04, "count")] = &keep<FakeScalar>(log, 8, std::vector<uint8_t>{3, 0, 0, 0});
        calcModule.classes[program] = &programClass;
        // Thread 13 runs as this test's own thread, so that the OS opens it for its context.
        FakeThread& own = rt.thread(4242, 13);
        own.id = GetCurrentThreadId();
        rt.registers(4242, 13);
        own.AddRef();
        state->addThread(&own);
    }
    void TearDown() override {
        rt.thread(4242, 11).exception = nullptr;
        CoreWithDebuggee::TearDown();
    }

public:
    // The commands of the table, each as the client sends it; the reply's result.
    uint32_t answer(WMCPCntrlCmd& cmd) {
        auto r = srv.send(cmd);
        return r ? r->rc.hr() : 0xFFFFFFFFu;
    }

    uint32_t stop() {
        CmdNoFields cmd(PCS_PROC_STOP, 7);
        return answer(cmd);
    }
    uint32_t terminate() {
        CmdNoFields cmd(PCS_PROC_TERMINATE, 7);
        return answer(cmd);
    }
    uint32_t cont() {
        CmdContinue cmd(7);
        return answer(cmd);
    }
    uint32_t modulePath() {
        CmdWords cmd(PCS_MODULE_PATH, 7, {uint32_t(calc->modId)});
        return answer(cmd);
    }
    uint32_t stepper(bool source) {
        CmdThreadCreateStepper cmd(7);
        cmd.osTId = 21;
        cmd.source = source;
        return answer(cmd);
    }
    uint32_t fEval() {
        CmdWords cmd(PCS_THREAD_CREATE_FEVAL, 7, {21});
        return answer(cmd);
    }
    uint32_t funcBkPt() {
        CmdProcFuncBkPt cmd(7);
        cmd.modId = uint32_t(calc->modId);
        cmd.funcTok = calcToken(0x06, "Add");
        cmd.set = true;
        cmd.il = true;
        return answer(cmd);
    }
    uint32_t arrayDims() {
        auto& array = keep<FakeArray>(std::vector<ULONG32>{2, 3}, std::vector<ULONG32>{0, 0},
                                      std::vector<ICorDebugValue*>(6, nullptr));
        array.AddRef();
        int32_t id = state->addValI(&array, nullptr);
        CmdWords cmd(PCS_ARRAY_GET_DIMS, 7, {uint32_t(id)});
        return answer(cmd);
    }
    // The stack as a new stop finds it: what an earlier walk cached is forgotten first.
    uint32_t stack() {
        if (PCSThread* t = state->findThread(41)) t->clearFrameItems();
        CmdWords cmd(PCS_THREAD_GET_STACK, 7, {41});
        return answer(cmd);
    }
    uint32_t context() {
        CmdWords cmd(PCS_THREAD_GET_CONTEXT, 7, {uint32_t(GetCurrentThreadId())});
        return answer(cmd);
    }
    // Calc.Program's static count.
    uint32_t staticField() {
        CmdWords cmd(PCS_CLASS_GET_FIELD_VAL, 7,
                     {uint32_t(calc->modId), 0, calcToken(0x02, "Calc.Program"), calcToken(0x04, "count"), 8, 0x10, 0});
        return answer(cmd);
    }
    uint32_t funcInfo() {
        CmdWords cmd(PCS_FUNC_INFO, 7, {uint32_t(calc->modId), calcToken(0x06, "Add")});
        return answer(cmd);
    }
    uint32_t exception() {
        CmdThreadGetExceptVal cmd(7);
        cmd.osTId = 11;
        return answer(cmd);
    }
};

TEST_F(RuntimeFailureTable, EachRuntimeMethodFailsOnceAndTheWorkerAnswersAndGoesOn) {
    using Command = uint32_t (RuntimeFailureTable::*)();
    struct Case {
        const char* method;
        const char* command;
        std::function<uint32_t(RuntimeFailureTable&)> send;
        uint32_t whenFailing;
    };
    auto is = [](Command c) { return [c](RuntimeFailureTable& t) { return (t.*c)(); }; };
    auto steps = [](bool source) { return [source](RuntimeFailureTable& t) { return t.stepper(source); }; };
    const Case cases[] = {
        // The debuggee is gone for the runtime, or the runtime will not stop, continue or end it:
        // only the lookup is the command's failure; the others are told by the event or the
        // debuggee's own end.
        {"GetProcess", "PROC_STOP", is(&RuntimeFailureTable::stop), invalidRequest},
        {"Stop", "PROC_STOP", is(&RuntimeFailureTable::stop), ok},
        {"Continue", "CONTINUE", is(&RuntimeFailureTable::cont), ok},
        {"GetProcess", "PROC_TERMINATE", is(&RuntimeFailureTable::terminate), invalidRequest},
        {"Terminate", "PROC_TERMINATE", is(&RuntimeFailureTable::terminate), ok},
        {"IsDynamic", "MODULE_PATH", is(&RuntimeFailureTable::modulePath), invalidRequest},
        {"CreateStepper", "THREAD_CREATE_STEPPER", steps(false), invalidRequest},
        {"SetUnmappedStopMask", "THREAD_CREATE_STEPPER", steps(false), invalidRequest},
        {"SetInterceptMask", "THREAD_CREATE_STEPPER", steps(false), invalidRequest},
        {"SetInterceptMask", "THREAD_CREATE_STEPPER (source)", steps(true), invalidRequest},
        {"CreateEval", "THREAD_CREATE_FEVAL", is(&RuntimeFailureTable::fEval), invalidRequest},
        {"GetFunctionFromToken", "PROC_FUNC_BKPT", is(&RuntimeFailureTable::funcBkPt), invalidBreakpoint},
        {"GetILCode", "PROC_FUNC_BKPT", is(&RuntimeFailureTable::funcBkPt), invalidBreakpoint},
        {"CreateBreakpoint", "PROC_FUNC_BKPT", is(&RuntimeFailureTable::funcBkPt), invalidBreakpoint},
        {"GetRank", "ARRAY_GET_DIMS", is(&RuntimeFailureTable::arrayDims), invalidRequest},
        {"GetCount", "ARRAY_GET_DIMS", is(&RuntimeFailureTable::arrayDims), invalidRequest},
        {"GetDimensions", "ARRAY_GET_DIMS", is(&RuntimeFailureTable::arrayDims), invalidRequest},
        // A stack the runtime cannot walk is answered as far as it was walked; without any frame
        // it is the stack's own failure.
        {"GetActiveFrame", "THREAD_GET_STACK", is(&RuntimeFailureTable::stack), ok},
        {"GetActiveChain", "THREAD_GET_STACK", is(&RuntimeFailureTable::stack), ok},
        {"GetCaller", "THREAD_GET_STACK", is(&RuntimeFailureTable::stack), ok},
        {"GetFunction", "THREAD_GET_STACK", is(&RuntimeFailureTable::stack), evalFailed},
        {"GetFunctionToken", "THREAD_GET_STACK", is(&RuntimeFailureTable::stack), ok},
        {"GetModule", "THREAD_GET_STACK", is(&RuntimeFailureTable::stack), ok},
        {"GetAssembly", "THREAD_GET_STACK", is(&RuntimeFailureTable::stack), ok},
        {"GetAppDomain", "THREAD_GET_STACK", is(&RuntimeFailureTable::stack), ok},
        {"GetID", "THREAD_GET_STACK", is(&RuntimeFailureTable::stack), ok},
        // An exception the runtime does not hand out cannot be read; one whose class it does not
        // place is answered without the class's name.
        {"GetCurrentException", "THREAD_GET_EXCEPT_VAL", is(&RuntimeFailureTable::exception), evalFailed},
        {"GetModule", "THREAD_GET_EXCEPT_VAL", is(&RuntimeFailureTable::exception), ok},
        // A context is answered with what could be read: no chains, or no active chain.
        {"EnumerateChains", "THREAD_GET_CONTEXT", is(&RuntimeFailureTable::context), ok},
        {"GetActiveChain", "THREAD_GET_CONTEXT", is(&RuntimeFailureTable::context), ok},
        {"GetClassFromToken", "CLASS_GET_FIELD_VAL", is(&RuntimeFailureTable::staticField), invalidRequest},
        // A method the runtime does not hand out is answered without its description.
        {"GetFunctionFromToken", "FUNC_INFO", is(&RuntimeFailureTable::funcInfo), ok},
    };
    for (const Case& c : cases)
        ExpectEachAnswerWithTheMethodFailingOnce<uint32_t>(
            log, c.method, c.command, [&] { return c.send(*this); }, c.whenFailing, ok);
}

}  // namespace
