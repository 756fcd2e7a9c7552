// Every command that names a process's thread, frame, value, evaluation, stepper, module, domain,
// breakpoint or function by id, sent with an id that is not there (or one of another kind): the
// server reads the command whole, answers its error reply, raises no assertion, and answers the
// next command.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AssertCapture.h"
#include "CoreUnderTest.h"
#include "DbkRetVal.h"
#include "ElementVal.h"
#include "PCSThread.h"
#include "StandInValues.h"
#include "ValIRule.h"

namespace {

// No thread 77 appears in the debuggee description, whose process 4242 has threads 11 to 14, 21,
// 41 and 501, and SetUp adds only 21 and 41 to the state. The 999 serves for the other kinds of
// id: value, evaluation, stepper, module, domain and box. If the fixture ever grows enough to hand
// out either number, the rows stop testing a missing id.
constexpr uint32_t badIdNoThread = 77, badIdNone = 999;
// Expected only of APP_DOM_INFO, which answers a code of its own for a missing domain where most
// rows expect invalidRequest.
constexpr uint32_t badIdNoDomain = 0xE0000001;
// Expected when a stack or an exception value is asked of a missing thread; the other commands
// naming thread 77 expect invalidRequest.
constexpr uint32_t badIdEvalFailed = 0xE000000B;
// Taken from DbkRetVal instead of written as a number, so the expectation goes through the same
// hr() conversion that rcOf applies to the reply.
const uint32_t badIdStepCanceled = DbkRetVal(DbkErr_STEP_CANCELED, false).hr();

class BadIdTable : public CoreWithDebuggee {
protected:
    // The base SetUp must run first: it creates state and the Calc.exe module that everything
    // below is added to. Each id made here is valid, so that a row can go wrong in exactly one
    // place.
    void SetUp() override {
        CoreWithDebuggee::SetUp();
        // Thread 21 has no call chains in the description; it carries the evaluation, and rows use
        // it when the thread itself must be found.
        t21 = state->addThread(&thread(4242, 21));
        // Thread 41 is the one with a stack: three chains holding two, none and one frame. Frame 0
        // is therefore Add, and index 9 lies past the end however the frames are counted.
        state->addThread(&thread(4242, 41));
        // Made on thread 21, so rows pairing 21 with this id get past both lookups and fail only
        // on the id they mean to test.
        fEval = t21->newFEval()->id;
        // Four bytes, 5 0 0 0, under type 8, the same type number the GET_CACHED_VAL rows pass
        // when they read it back.
        auto& scalar = keep<FakeScalar>(log, 8, std::vector<uint8_t>{5, 0, 0, 0});
        scalar.AddRef();
        scalarId = state->addValI(&scalar, nullptr);
        // Same type as the scalar but with no bytes at all, to reach the path where the value is
        // found and there is nothing to copy out.
        auto& sizeless = keep<FakeScalar>(log, 8, std::vector<uint8_t>{});
        sizeless.AddRef();
        sizelessId = state->addValI(&sizeless, nullptr);
        // A class the runtime hands out, for the boxes.
        programTok = calcToken(0x02, "Calc.Program");
        // Registered under the same token that the boxing rows send, so a row with a good module
        // and token is refused for its other id and not for a missing class.
        calcModule.classes[programTok] = &keep<FakeClass>(&calcModule, programTok);
    }

public:
    using CoreWithDebuggee::calcToken;
    using CoreWithDebuggee::state;
    std::unique_ptr<WMCPCntrlReply> send(WMCPCntrlCmd& cmd) { return srv.send(cmd); }
    // The 7 is the number CoreWithDebuggee gives the state of process 4242, so the process is
    // found and the error comes from the words after it. This and the helpers around it are public
    // because the row lambdas work through a BadIdTable reference, and a test class derived from
    // the fixture cannot reach protected members that way.
    uint32_t words(uint32_t code, std::initializer_list<uint32_t> w) {
        CmdWords cmd(code, 7, w);
        return rcOf(cmd);
    }
    // Besides fetching the code, this checks that the command left nothing unread in the stream. A
    // refused command that stopped at its bad id would leave words behind, and the server would
    // take them for the start of the next command.
    uint32_t rcOf(WMCPCntrlCmd& cmd) {
        auto r = srv.send(cmd);
        EXPECT_EQ(srv.stream->waiting(), 0u) << "the command is read whole";
        // A missing or unreadable reply becomes 0xFFFFFFFF, which differs from both 0 and
        // invalidRequest, so silence cannot pass for an answer.
        return r ? r->rc.hr() : 0xFFFFFFFFu;
    }
    // Sends the whole rule set as one command; the reply carries a single code, so a row cannot
    // tell which of its rules was refused.
    uint32_t program(const ValIRuleSet& rules) {
        CmdProcCreateValI cmd(7, rules);
        return rcOf(cmd);
    }
    uint32_t mod() const { return uint32_t(calc->modId); }
    // Table 0x06 is the metadata table of methods and 0x02 that of types; the table number is also
    // the top byte of the token, as in 0x02000002.
    uint32_t addTok() { return calcToken(0x06, "Add"); }

    PCSThread* t21 = nullptr;
    int32_t fEval = 0, scalarId = 0, sizelessId = 0;
    mdToken programTok = 0;
};

// The rows run in order on one fixture, so each meets whatever the earlier ones left in the state.
// A new row must not remove the scalar, the evaluation or the threads that later rows and the
// closing check depend on.
TEST_F(BadIdTable, EveryCommandNamingWhatIsNotThereAnswersItsErrorAndTheWorkerServesOn) {
    using T = BadIdTable;
    struct Case {
        const char* what;
        // Receives the fixture as an argument, so the lambdas capture nothing and read ids and
        // serials when the row is sent, not when the table is built.
        std::function<uint32_t(T&)> send;
        uint32_t rc;
    };
    const Case cases[] = {
        // Values by id.
        {"PROC_TEST_VALI of no value",
         [](T& t) {
             CmdSeqValI cmd(PCS_PROC_TEST_VALI, 7, -2, badIdNone);
             return t.rcOf(cmd);
         },
         invalidRequest},
        {"PROC_BIND_VALI of no value",
         [](T& t) {
             // The serial is the cache's current one, read at the moment of sending, which leaves
             // the id 999 as the only thing wrong.
             CmdSeqValI cmd(PCS_PROC_BIND_VALI, 7, t.state->valICache.currSerial, badIdNone);
             return t.rcOf(cmd);
         },
         invalidRequest},
        {"PROC_DELETE_VALI of id 0", [](T& t) { return t.words(PCS_PROC_DELETE_VALI, {0}); }, invalidRequest},
        {"PROC_DELETE_VALI of a negative id", [](T& t) { return t.words(PCS_PROC_DELETE_VALI, {0xFFFFFFFFu}); },
         invalidRequest},
        {"PROC_GET_CACHED_VAL of no value",
         [](T& t) {
             return t.words(PCS_PROC_GET_CACHED_VAL, {badIdNone, 8, 0});
         },
         invalidRequest},
        // Values of another kind than the client names, answered without a value or handle.
        {"PROC_GET_CACHED_VAL of a scalar read as an array",
         [](T& t) {
             // The id is found here; what does not fit is the requested type 0x14, against the 8
             // the scalar was made with. The table checks only that the reply's code is 0.
             return t.words(PCS_PROC_GET_CACHED_VAL, {uint32_t(t.scalarId), 0x14, 1});
         },
         0},
        {"PROC_GET_CACHED_VAL of a value of no size",
         [](T& t) {
             return t.words(PCS_PROC_GET_CACHED_VAL, {uint32_t(t.sizelessId), 8, 0});
         },
         0},
        {"PROC_SET_CACHED_VAL of no value",
         [](T& t) {
             CmdProcSetCachedVal cmd(7);
             cmd.valI = badIdNone;
             cmd.refAddr = 3;
             return t.rcOf(cmd);
         },
         invalidRequest},
        {"PROC_BOX_VALI on no thread",
         [](T& t) {
             // The words are value, thread, evaluation, module, class token and box. This row and
             // the three after it spoil one of them each and keep the rest valid; the last word is
             // 0 unless the box is what is being tested.
             return t.words(PCS_PROC_BOX_VALI,
                            {uint32_t(t.scalarId), badIdNoThread, uint32_t(t.fEval), t.mod(), t.programTok, 0});
         },
         invalidRequest},
        {"PROC_BOX_VALI in no evaluation",
         [](T& t) {
             return t.words(PCS_PROC_BOX_VALI, {uint32_t(t.scalarId), 21, badIdNone, t.mod(), t.programTok, 0});
         },
         invalidRequest},
        {"PROC_BOX_VALI in no module",
         [](T& t) {
             return t.words(PCS_PROC_BOX_VALI,
                            {uint32_t(t.scalarId), 21, uint32_t(t.fEval), badIdNone, t.programTok, 0});
         },
         invalidRequest},
        {"PROC_BOX_VALI into no box",
         [](T& t) {
             return t.words(PCS_PROC_BOX_VALI,
                            {uint32_t(t.scalarId), 21, uint32_t(t.fEval), t.mod(), t.programTok, badIdNone});
         },
         invalidRequest},
        // Value programs whose rules name what is not there, or ask what their kind cannot give.
        {"a frame rule on no thread",
         [](T& t) {
             ValIRuleSet rules;
             rules.addFrameRule(badIdNoThread, 0, t.mod(), t.addTok(), 0, 0, 0, Aggr_NONE);
             return t.program(rules);
         },
         invalidRequest},
        {"a frame rule past the stack",
         [](T& t) {
             ValIRuleSet rules;
             // Thread, module and method all exist, so only the frame index 9 can cause the
             // refusal.
             rules.addFrameRule(41, 9, t.mod(), t.addTok(), 0, 0, 0, Aggr_NONE);
             return t.program(rules);
         },
         invalidRequest},
        {"a frame rule of storage kind 2",
         [](T& t) {
             ValIRuleSet rules;
             rules.addFrameRule(41, 0, t.mod(), t.addTok(), 0, 0, 0, Aggr_NONE);
             // The rule is built from arguments that resolve, since frame 0 of thread 41 is Add in
             // Calc.exe, and then one word is overwritten. The 2 is thus the only reason left for
             // refusing it.
             rules.ruleVec[0].words[4] = 2;
             return t.program(rules);
         },
         invalidRequest},
        {"a field rule in no module",
         [](T& t) {
             ValIRuleSet rules;
             rules.addFieldRule(badIdNone, t.programTok, 0x04000001, 0x10, 0, Aggr_NONE);
             return t.program(rules);
         },
         invalidRequest},
        {"an instance field of no value",
         [](T& t) {
             ValIRuleSet rules;
             // The field rule stands alone in its set, so no earlier rule has supplied a value to
             // take the field from.
             rules.addFieldRule(t.mod(), t.calcToken(0x02, "Calc.CalcError"), 0x04000001, 0, 0, Aggr_NONE);
             return t.program(rules);
         },
         invalidRequest},
        {"an instance field of a scalar",
         [](T& t) {
             ValIRuleSet rules;
             // Order matters: this rule supplies the scalar and the next one asks it for a field.
             // The id is valid, and the refusal comes from the kind of value.
             rules.addValIRule(uint32_t(t.scalarId), 1, 0, Aggr_NONE);
             rules.addFieldRule(t.mod(), t.calcToken(0x02, "Calc.CalcError"), 0x04000001, 0, 0, Aggr_NONE);
             return t.program(rules);
         },
         invalidRequest},
        {"an array item of no value",
         [](T& t) {
             ValIRuleSet rules;
             rules.addArrayItemRule(0, 0, Aggr_NONE);
             return t.program(rules);
         },
         invalidRequest},
        {"an exception rule on no thread",
         [](T& t) {
             ValIRuleSet rules;
             rules.addExceptRule(badIdNoThread, 0, Aggr_NONE);
             return t.program(rules);
         },
         invalidRequest},
        {"a cached value taken without copy and followed",
         [](T& t) {
             ValIRuleSet rules;
             // The two flags are the reverse of the 1, 0 used by the other rows with this rule: 0
             // for no copy, 1 for following the value. The id is valid, so it is the combination
             // that is refused.
             rules.addValIRule(uint32_t(t.scalarId), 0, 1, Aggr_NONE);
             return t.program(rules);
         },
         invalidRequest},
        {"a constant on no thread",
         [](T& t) {
             ValIRuleSet rules;
             rules.addConstRule(badIdNoThread, uint32_t(t.fEval), 8, nullptr);
             return t.program(rules);
         },
         invalidRequest},
        {"a constant in no evaluation",
         [](T& t) {
             ValIRuleSet rules;
             rules.addConstRule(21, badIdNone, 8, nullptr);
             return t.program(rules);
         },
         invalidRequest},
        {"a constant whose value flag is 2",
         [](T& t) {
             ValIRuleSet rules;
             rules.addConstRule(21, uint32_t(t.fEval), 8, nullptr);
             // Patched after building, as in the storage kind row: thread and evaluation are real,
             // and only this word is out of range.
             rules.ruleVec[0].words[3] = 2;
             return t.program(rules);
         },
         invalidRequest},
        {"a call on no thread",
         [](T& t) {
             ValIRuleSet rules;
             rules.addCallRule(badIdNoThread, uint32_t(t.fEval), t.mod(), t.addTok(), 0, nullptr, 0, Aggr_NONE);
             return t.program(rules);
         },
         invalidRequest},
        {"a call in no evaluation",
         [](T& t) {
             ValIRuleSet rules;
             rules.addCallRule(21, badIdNone, t.mod(), t.addTok(), 0, nullptr, 0, Aggr_NONE);
             return t.program(rules);
         },
         invalidRequest},
        {"a call in no module",
         [](T& t) {
             ValIRuleSet rules;
             rules.addCallRule(21, uint32_t(t.fEval), badIdNone, t.addTok(), 0, nullptr, 0, Aggr_NONE);
             return t.program(rules);
         },
         invalidRequest},
        {"an aggregate of kind 7",
         [](T& t) {
             ValIRuleSet rules;
             // The same rule with Aggr_NONE would name an existing value, so the aggregate 7 is
             // what gets refused.
             rules.addValIRule(uint32_t(t.scalarId), 1, 0, 7);
             return t.program(rules);
         },
         invalidRequest},
        // Threads, frames, evaluations and steppers.
        {"THREAD_GET_STACK of no thread", [](T& t) { return t.words(PCS_THREAD_GET_STACK, {badIdNoThread}); },
         badIdEvalFailed},
        {"THREAD_GET_STACK_VAL of no thread",
         [](T& t) {
             CmdThreadGetStackVal cmd(7);
             cmd.osTId = badIdNoThread;
             cmd.local = true;
             return t.rcOf(cmd);
         },
         invalidRequest},
        {"THREAD_GET_STACK_VAL past the stack",
         [](T& t) {
             CmdThreadGetStackVal cmd(7);
             cmd.osTId = 41;
             cmd.frame = 9;
             cmd.local = true;
             return t.rcOf(cmd);
         },
         invalidRequest},
        {"THREAD_GET_EXCEPT_VAL of no thread",
         [](T& t) {
             CmdThreadGetExceptVal cmd(7);
             cmd.osTId = badIdNoThread;
             return t.rcOf(cmd);
         },
         badIdEvalFailed},
        {"THREAD_CREATE_STEPPER on no thread",
         [](T& t) {
             CmdThreadCreateStepper cmd(7);
             cmd.osTId = badIdNoThread;
             return t.rcOf(cmd);
         },
         invalidRequest},
        {"THREAD_CREATE_FEVAL on no thread", [](T& t) { return t.words(PCS_THREAD_CREATE_FEVAL, {badIdNoThread}); },
         invalidRequest},
        {"THREAD_DELETE_FEVAL of no evaluation",
         [](T& t) {
             CmdThreadDelFEval cmd(7);
             cmd.osTId = 21;
             cmd.fEvalId = int32_t(badIdNone);
             return t.rcOf(cmd);
         },
         invalidRequest},
        {"THREAD_INSTR_STEP with no stepper",
         [](T& t) {
             CmdThreadInstrStep cmd(7);
             cmd.osTId = 21;
             // No stepper exists at this point, because the one row that creates a stepper names a
             // missing thread. The answer is the step-canceled code, not invalidRequest.
             cmd.stepperId = badIdNone;
             return t.rcOf(cmd);
         },
         badIdStepCanceled},
        {"THREAD_GET_GPARM_TYPE of no thread",
         [](T& t) {
             return t.words(PCS_THREAD_GET_GPARM_TYPE, {badIdNoThread, 0, 0, 0});
         },
         invalidRequest},
        {"THREAD_GET_GPARM_TYPE past the stack",
         [](T& t) {
             return t.words(PCS_THREAD_GET_GPARM_TYPE, {41, 9, 0, 0});
         },
         invalidRequest},
        {"THREAD_GET_LOG_DATA of no thread", [](T& t) { return t.words(PCS_THREAD_GET_LOG_DATA, {badIdNoThread}); },
         invalidRequest},
        {"THREAD_CALL_FUNC in no evaluation",
         [](T& t) {
             CmdThreadCallFunc cmd(7);
             cmd.osTId = 21;
             cmd.modId = t.mod();
             cmd.fEvalId = badIdNone;
             cmd.funcTok = t.addTok();
             return t.rcOf(cmd);
         },
         invalidRequest},
        {"THREAD_CALL_FUNC in no module",
         [](T& t) {
             CmdThreadCallFunc cmd(7);
             cmd.osTId = 21;
             cmd.modId = badIdNone;
             cmd.fEvalId = uint32_t(t.fEval);
             cmd.funcTok = t.addTok();
             return t.rcOf(cmd);
         },
         invalidRequest},
        {"THREAD_CALL_FUNC with no argument value",
         [](T& t) {
             CmdThreadCallFunc cmd(7);
             cmd.osTId = 21;
             cmd.modId = t.mod();
             cmd.fEvalId = uint32_t(t.fEval);
             cmd.funcTok = t.addTok();
             // The first argument resolves and the second does not, so checking only the first
             // would let the call through; the CallFunction check in the loop below would then
             // catch it.
             cmd.args = {uint32_t(t.scalarId), badIdNone};
             return t.rcOf(cmd);
         },
         invalidRequest},
        // Modules, domains, classes, functions, arrays and breakpoints.
        {"MODULE_PATH of no module", [](T& t) { return t.words(PCS_MODULE_PATH, {badIdNone}); }, invalidRequest},
        {"MODULE_INFO of no module",
         [](T& t) {
             CmdModuleInfo cmd(7);
             cmd.modId = badIdNone;
             cmd.symDirs = "";
             return t.rcOf(cmd);
         },
         invalidRequest},
        {"APP_DOM_INFO of no domain", [](T& t) { return t.words(PCS_APP_DOM_INFO, {badIdNone}); }, badIdNoDomain},
        {"CLASS_INFO in no module",
         [](T& t) {
             return t.words(PCS_CLASS_INFO, {badIdNone, 0x02000002});
         },
         invalidRequest},
        {"FUNC_INFO in no module",
         [](T& t) {
             return t.words(PCS_FUNC_INFO, {badIdNone, t.addTok()});
         },
         0},  // answered without a method
        {"FUNC_ILDIS in no module",
         [](T& t) {
             return t.words(PCS_FUNC_ILDIS, {badIdNone, t.addTok()});
         },
         0},  // answered with an empty listing
        {"CLASS_GET_FIELD_VAL in no module",
         [](T& t) {
             // The words begin with module, value, class token and field token. Here the module is
             // missing and the value real; the next row turns that round.
             return t.words(PCS_CLASS_GET_FIELD_VAL,
                            {badIdNone, uint32_t(t.scalarId), 0x02000002, 0x04000001, 8, 0, 0});
         },
         invalidRequest},
        {"CLASS_GET_FIELD_VAL of no value",
         [](T& t) {
             return t.words(PCS_CLASS_GET_FIELD_VAL, {t.mod(), badIdNone, t.programTok, 0x04000001, 8, 0, 0});
         },
         invalidRequest},
        {"ARRAY_GET_DIMS of no value", [](T& t) { return t.words(PCS_ARRAY_GET_DIMS, {badIdNone}); }, invalidRequest},
        {"ARRAY_GET_DIMS of a scalar", [](T& t) { return t.words(PCS_ARRAY_GET_DIMS, {uint32_t(t.scalarId)}); },
         invalidRequest},
        {"ARRAY_GET_VAL of a scalar",
         [](T& t) {
             CmdArrayGetVal cmd(7);
             cmd.valI = uint32_t(t.scalarId);
             // One index, 0, and the scalar's own type 8, so nothing but the value not being an
             // array stands in the way.
             cmd.indices = {0};
             cmd.elemTy = 8;
             return t.rcOf(cmd);
         },
         invalidRequest},
        {"PROC_FUNC_BKPT in no module",
         [](T& t) {
             CmdProcFuncBkPt cmd(7);
             cmd.modId = badIdNone;
             cmd.funcTok = t.addTok();
             cmd.set = true;
             cmd.il = true;
             return t.rcOf(cmd);
         },
         0},  // answered with breakpoint id 0: none was set
    };
    // The checks are EXPECTs, so one failing row does not stop the others, and the trace names the
    // row in each failure.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new capture for each row, so an assertion or exit is charged to the command that
        // caused it.
        AssertCapture capture;
        // Cleared so that calls from SetUp and from the previous row's follow-up command do not
        // count. The entries are compared from their first character: rfind(call, 0) gives 0 only
        // when the entry begins with that name.
        log.calls.clear();
        EXPECT_EQ(c.send(*this), c.rc);
        EXPECT_TRUE(capture.conditions().empty()) << (capture.conditions().empty() ? "" : capture.conditions().front());
        EXPECT_TRUE(capture.exitCodes.empty());
        // Nothing is asked of the runtime on behalf of what is not there.
        for (const std::string& made : log.calls)
            for (const char* call :
                 {"CallFunction", "CallParameterizedFunction", "NewObjectNoConstructor", "CreateValue", "NewString"})
                EXPECT_NE(made.rfind(call, 0), 0u) << made;
        // The next command is served: the cached value reads as before.
        auto next = words(PCS_PROC_GET_CACHED_VAL, {uint32_t(scalarId), 8, 0});
        // Sent after the log has been examined, so its own runtime calls are not held against the
        // row. It goes through rcOf as well, which checks again that the stream is empty before
        // the next row starts.
        EXPECT_EQ(next, 0u) << "the next command";
    }
}

}  // namespace
