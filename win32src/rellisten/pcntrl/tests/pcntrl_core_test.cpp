// The process-control core served in process: commands in, replies and posted events out, over
// the stand-in runtime playing the fake program (Calc.exe calling Lib.dll).
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "AssertCapture.h"
#include "ChildProgram.h"
#include "MemoryStream.h"
#include "PCSAppDom.h"
#include "PCSFuncBkPt.h"
#include "PCSModule.h"
#include "PCSProcState.h"
#include "PCSThread.h"
#include "PcsAlloc.h"
#include "StandInRuntime.h"
#include "WMCPCntrlCmd.h"
#include "WMCPCntrlReply.h"
#include "WMCPcntrlSrv.h"
#include "CoreUnderTest.h"

namespace {

TEST(CoreCommandLoop, InitStoresTheWindowAndAnswersWithFourWords) {
    CoreUnderTest srv;
    CmdWords init(PCS_INIT, 0, {0x1234});
    auto r = srv.send(init);
    ASSERT_TRUE(r);
    EXPECT_EQ(srv.lastReply, (std::vector<uint8_t>{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(srv.syncHWnd, reinterpret_cast<HWND>(uintptr_t(0x1234)));
}

// Codes that are no command end the worker through the assertion report, and nothing is answered.
TEST(CoreCommandLoop, CodesThatAreNoCommandEndTheWorkerWithoutReply) {
    for (uint32_t code : {0u, 22u, 26u, 38u, 43u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(code);
        // A code that is no command ends the command loop, so each one gets a server of its own.
        CoreUnderTest srv;
        // The capture must exist before the words are sent: it supplies the answer to the
        // assertion report and records the exit code, so the test process itself goes on.
        AssertCapture capture;
        capture.answer = DbkMsgBtn_NO;
        // The words are sent raw, as there is no command class for these codes.
        srv.sendWords({code, 1});
        EXPECT_EQ(capture.conditions(), std::vector<std::string>{"dispatch: unrecognized command op"});
        ASSERT_EQ(capture.exitCodes.size(), 1u);
        EXPECT_GT(capture.exitCodes[0], 0);
        EXPECT_TRUE(srv.lastReply.empty());
    }
}

TEST(CoreCommandLoop, ContinueOfAnUnknownProcessIsRefusedAndStillReleasesTheCallback) {
    CoreUnderTest srv;
    // The event is reset first; if it were still set from before, the wait below would succeed
    // without the command having done anything.
    ResetEvent(srv.corEventHandled);
    CmdContinue cont(99);
    auto r = srv.send(cont);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->rc.hr(), invalidRequest);
    // A timeout of 0 only polls, so the event must already be set when the reply has arrived.
    EXPECT_EQ(WaitForSingleObject(srv.corEventHandled, 0), WAIT_OBJECT_0);
}

// Commands for a process nobody knows are read whole and answered without payload (refused, but
// THREAD_SET_CONTEXT, which answers 0 whatever happens); the next command is served.
TEST(CoreCommandLoop, CommandsNotServedAreRefusedWithoutPayload) {
    CoreUnderTest srv;
    std::vector<std::unique_ptr<WMCPCntrlCmd>> cmds;
    cmds.emplace_back(new CmdThreadSetContext(3));
    cmds.emplace_back(new CmdWords(PCS_CLASS_GET_FIELD_VAL, 3, {1, 2, 3, 4, 5, 6, 7}));
    // The plain pointer is kept just long enough to fill in the arguments; the vector takes
    // ownership two lines down.
    auto* call = new CmdThreadCallFunc(3);
    call->args = {4, 5, 6};
    cmds.emplace_back(call);
    for (auto& c : cmds) {
        SCOPED_TRACE(pcsCmdStr(int(c->code)));
        auto r = srv.send(*c);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->code, c->code);
        EXPECT_EQ(r->rc.hr(), c->code == PCS_THREAD_SET_CONTEXT ? 0u : invalidRequest);
        // A reply without payload is its four header words, 16 bytes. Reply types that always
        // carry a payload are longer even when refused and are left out of the size check.
        if (!r->alwaysPayload()) {
            EXPECT_EQ(srv.lastReply.size(), 16u);
        }
        // Nothing of the command may stay in the stream: bytes left over would be taken for the
        // start of the next command.
        EXPECT_EQ(srv.stream->waiting(), 0u);
    }
    CmdWords init(PCS_INIT, 0, {1});
    EXPECT_TRUE(srv.send(init));
}

TEST_F(CoreWithDebuggee, StopPostsStopCompletedBeforeItsReply) {
    struct Case {
        bool stopFails;
        uintptr_t posted;
    };
    // The failing case has to come last, because "Stop" is not removed from log.failing between
    // the passes.
    for (Case c : {Case{false, 1}, Case{true, 0}}) {
        srv.posted.clear();
        if (c.stopFails) log.failing.insert("Stop");
        CmdNoFields stop(PCS_PROC_STOP, 7);
        auto r = srv.send(stop);
        ASSERT_TRUE(r);
        // The reply is 0 in both cases. Whether the stop worked is told only by the event's
        // clientData, 1 for yes and 0 for no.
        EXPECT_EQ(r->rc.hr(), 0u);
        ASSERT_EQ(srv.posted.size(), 1u);
        EXPECT_EQ(srv.posted[0].kind, uint32_t(WMCOsEv_STOP_COMPLETED));
        EXPECT_EQ(srv.posted[0].dbkPId, 7u);
        EXPECT_EQ(srv.posted[0].clientData, c.posted);
        // No reply byte had been written when the event was posted, which proves the order the
        // client relies on.
        EXPECT_EQ(srv.posted[0].replyBytesBefore, 0u);
    }
    CmdNoFields unknown(PCS_PROC_STOP, 8);
    EXPECT_EQ(srv.send(unknown)->rc.hr(), invalidRequest);
}

// What the runtime refuses on a client's behalf is answered, traced, and never ends the worker;
// the same command works once the runtime answers again.
TEST_F(CoreWithDebuggee, RuntimeRefusalsAreAnsweredWithoutAnAssertion) {
    // Made first, the capture covers every refusal in this test; it is read once, at the end.
    AssertCapture capture;
    // The debuggee ended between its last event and the stop: the runtime no longer knows it.
    log.failing.insert("GetProcess");
    CmdNoFields stop(PCS_PROC_STOP, 7);
    EXPECT_EQ(srv.send(stop)->rc.hr(), invalidRequest);
    // A stop refused because the process is gone posts no event, unlike a stop that the runtime
    // attempts and fails.
    EXPECT_TRUE(srv.posted.empty());
    log.failing.clear();
    EXPECT_EQ(srv.send(stop)->rc.hr(), 0u);
    EXPECT_EQ(srv.posted.size(), 1u);

    // A module whose metadata the runtime refuses is recorded without it, and its description is
    // answered without classes; the other modules are described as before.
    log.failing.insert("GetMetaDataInterface");
    // The failure is lifted directly after this call, so only this module is recorded without
    // metadata.
    PCSModule* bare = state->addModule(&rt.module(4242, L"<unknown>"), 1);
    log.failing.clear();
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->import, nullptr);
    for (PCSModule* m : {bare, calc}) {
        CmdModuleInfo info(7);
        info.modId = uint32_t(m->modId);
        info.symDirs = "";
        auto r = srv.send(info);
        ASSERT_TRUE(r);
        // One comparison covers both modules: the class list must be empty for bare and must not
        // be empty for calc.
        EXPECT_EQ(static_cast<WMCModuleReply&>(*r).classes.empty(), m == bare);
    }
    EXPECT_TRUE(capture.conditions().empty()) << (capture.conditions().empty() ? "" : capture.conditions().front());
}

TEST_F(CoreWithDebuggee, TerminateAsksTheRuntimeAndEndsTheProcessItselfWhenThatFails) {
    CmdNoFields term(PCS_PROC_TERMINATE, 7);
    EXPECT_EQ(srv.send(term)->rc.hr(), 0u);
    EXPECT_TRUE(log.has("Terminate(0xABADCAFE)"));
    EXPECT_EQ(srv.procList.first(), state);  // it goes when the runtime reports the exit

    // The debuggee is a real process, running.
    std::string debuggee = standInDir() + "\\standin_debuggee.exe";
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    // The path is quoted so that a directory with spaces in it is still read as one program name.
    std::string cmdLine = "\"" + debuggee + "\"";
    ASSERT_TRUE(
        CreateProcessA(debuggee.c_str(), cmdLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    // With the runtime's Terminate failing, the server needs a real process handle to end the
    // debuggee itself.
    state->processHandle = pi.hProcess;
    log.failing.insert("Terminate");
    EXPECT_EQ(srv.send(term)->rc.hr(), 0u);
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 10000), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    // 66 is the exit code of the server's own way of ending the process; the request to the
    // runtime carries 0xABADCAFE instead.
    EXPECT_EQ(code, 66u);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    // The handle has just been closed here, so the state must not keep it for later use.
    state->processHandle = nullptr;

    CmdNoFields unknown(PCS_PROC_TERMINATE, 8);
    EXPECT_EQ(srv.send(unknown)->rc.hr(), invalidRequest);
}

TEST_F(CoreWithDebuggee, DetachLeavesEverythingWhenTheStopFailsAndDropsTheStateWhenItWorks) {
    log.failing.insert("Stop");
    // Reset so that the two outcomes can be told apart: a failed detach leaves the event unset,
    // and a successful one sets it.
    ResetEvent(srv.corEventHandled);
    CmdNoFields detach(PCS_PROC_DETACH, 7);
    EXPECT_EQ(srv.send(detach)->rc.hr(), invalidRequest);
    EXPECT_EQ(srv.findProc(7), state);
    EXPECT_EQ(WaitForSingleObject(srv.corEventHandled, 0), WAIT_TIMEOUT);
    EXPECT_FALSE(log.has("Detach"));

    log.failing.erase("Stop");
    // The count is taken before the second attempt, to show that a successful detach rebuilds the
    // wait vector exactly once.
    int builds = srv.waitVecBuilds;
    EXPECT_EQ(srv.send(detach)->rc.hr(), 0u);
    // The process has left the server's list, so the lines after this go by its number and no
    // longer touch state.
    EXPECT_EQ(srv.findProc(7), nullptr);
    EXPECT_TRUE(log.has("Detach"));
    EXPECT_EQ(srv.waitVecBuilds, builds + 1);
    EXPECT_EQ(WaitForSingleObject(srv.corEventHandled, 0), WAIT_OBJECT_0);
    EXPECT_EQ(srv.send(detach)->rc.hr(), invalidRequest);
}

// The references Calc.exe makes, as its compiler wrote them.
TEST_F(CoreWithDebuggee, ReferencesResolveToNamesNestedNamesAndMemberSignatures) {
    // An expected name of null stands for a reply without a name, and a parent of 0 for a reply
    // without a parent.
    struct Case {
        uint32_t token;
        const char* name;
        uint32_t parent;
        std::vector<uint8_t> sig;
    };
    const mdToken util = calcToken(0x01, "Lib.Util");
    // A lookup that found nothing would give 0, which is also the parent expected of tokens that
    // have none, so it has to be ruled out first.
    ASSERT_NE(util, 0u);
    // A nested type is answered with its full path: Mode becomes Lib.Util.Mode. A member is
    // answered with its bare name, its parent's token and its signature. A token that is no
    // reference, such as Add's, succeeds with nothing filled in.
    const Case cases[] = {
        {calcToken(0x01, "System.Exception"), "System.Exception", 0, {}},
        {calcToken(0x01, "Mode"), "Lib.Util.Mode", 0, {}},
        {calcToken(0x0A, "Twice"), "Twice", util, {0x00, 0x01, 0x08, 0x08}},
        {calcToken(0x0A, "Factor"), "Factor", util, {0x06, 0x08}},
        {calcToken(0x06, "Add"), nullptr, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.token);
        CmdWords cmd(PCS_MODULE_RESOLVE_TYPEREF, 7, {uint32_t(calc->modId), c.token});
        auto r = srv.send(cmd);
        ASSERT_TRUE(r);
        auto& res = static_cast<WMCResolveReply&>(*r);
        EXPECT_EQ(res.rc.hr(), 0u);
        // The name may be null in the reply, and comparing null as a C string would crash, so both
        // sides fall back to "".
        EXPECT_STREQ(res.modName ? res.modName : "", c.name ? c.name : "");
        EXPECT_EQ(res.token, c.parent);
        ASSERT_EQ(size_t(res.sig.size), c.sig.size());
        if (!c.sig.empty()) {
            EXPECT_EQ(std::memcmp(res.sig.data, c.sig.data(), c.sig.size()), 0);
        }
    }
    // The table is right but the row does not exist. Unlike Add's token above, this is refused,
    // not answered empty.
    CmdWords unknownRef(PCS_MODULE_RESOLVE_TYPEREF, 7, {uint32_t(calc->modId), 0x01000999});
    EXPECT_EQ(srv.send(unknownRef)->rc.hr(), invalidRequest);
    CmdWords unknownModule(PCS_MODULE_RESOLVE_TYPEREF, 7, {99, 0x01000005});
    EXPECT_EQ(srv.send(unknownModule)->rc.hr(), invalidRequest);
}

TEST_F(CoreWithDebuggee, FieldAttributesOnlyForFieldTokens) {
    struct Case {
        const char* field;
        const char* owner;
        uint32_t isStatic;
    };
    for (Case c : {Case{"count", "Calc.Program", 0x10}, Case{"depth", "Inner", 0}}) {
        SCOPED_TRACE(c.field);
        CmdWords field(PCS_GET_FIELD_ATTR, 7, {uint32_t(calc->modId), calcToken(0x04, c.field)});
        auto r = srv.send(field);
        ASSERT_TRUE(r);
        auto& attr = static_cast<WMCFieldAttrReply&>(*r);
        EXPECT_EQ(attr.rc.hr(), 0u);
        EXPECT_EQ(attr.classTok, calcToken(0x02, c.owner));
        // 0x10 is the static bit of the metadata's field attributes. Only that bit is compared, so
        // the other attributes of count and depth may vary.
        EXPECT_EQ(attr.attrs & 0x10, c.isStatic);
    }
    // The module is valid here and the token exists, but it is a method's, so the refusal is due
    // to the kind of token alone.
    CmdWords method(PCS_GET_FIELD_ATTR, 7, {uint32_t(calc->modId), calcToken(0x06, "Add")});
    EXPECT_EQ(srv.send(method)->rc.hr(), invalidRequest);
    CmdWords goneProcess(PCS_GET_FIELD_ATTR, 99, {uint32_t(calc->modId), calcToken(0x04, "count")});
    EXPECT_EQ(srv.send(goneProcess)->rc.hr(), invalidRequest);
}

TEST_F(CoreWithDebuggee, ModulePathTellsDynamicModulesByNameToo) {
    PCSModule* dyn = state->addModule(&rt.module(4242, L"<unknown>"), 1);
    struct Case {
        PCSModule* module;
        const char* name;
        uint32_t dynamic, base;
    };
    // The file on disk is reported with 0 and its load address, the module held in memory with 1
    // and its own base. The name is answered for both, even when it is just "<unknown>".
    for (Case c : {Case{calc, "C:\\app\\Calc.exe", 0, 0x400000}, Case{dyn, "<unknown>", 1, 0x20000000}}) {
        CmdWords cmd(PCS_MODULE_PATH, 7, {uint32_t(c.module->modId)});
        auto r = srv.send(cmd);
        ASSERT_TRUE(r);
        auto& path = static_cast<WMCPathReply&>(*r);
        EXPECT_STREQ(path.path, c.name);
        EXPECT_EQ(path.words[0], c.dynamic);
        EXPECT_EQ(path.words[1], c.base);
    }
    // When modules are added, the runtime is asked to track JIT information (1) and not to allow
    // optimized code (0).
    EXPECT_TRUE(log.has("EnableJITDebugging 1 0"));
}

TEST_F(CoreWithDebuggee, FunctionListingNamesTheCalledMemberAndIsEmptyWhatCannotBeRead) {
    CmdWords main(PCS_FUNC_ILDIS, 7, {uint32_t(calc->modId), calcToken(0x06, "Main")});
    auto r = srv.send(main);
    ASSERT_TRUE(r);
    auto& listing = static_cast<WMCILDisReply&>(*r);
    EXPECT_EQ(listing.rc.hr(), 0u);
    ASSERT_GT(listing.lines.size(), 10u);
    EXPECT_EQ(listing.lines[0].offset, 0u);
    // The check inside the loop runs only for lines that name Twice; without this flag a listing
    // that lost the call would pass.
    bool sawTwice = false;
    for (const WMCILLine& l : listing.lines) {
        std::string text = l.text;
        if (text.find("Twice") != std::string::npos) {
            EXPECT_NE(text.find(":\tcall <InlineMethod>int32 Twice(int32)"), std::string::npos) << text;
            sawTwice = true;
        }
    }
    EXPECT_TRUE(sawTwice);
    char last[32];
    // The expected text is built from the offset in the reply itself, so the test does not depend
    // on the length of Main: an offset of 0x1A gives IL_001A. The blank after ret is part of the
    // text.
    std::snprintf(last, sizeof last, "IL_%04X:\tret ", unsigned(listing.lines.back().offset));
    EXPECT_STREQ(listing.lines.back().text, last);

    // A gone module, a token without a function and a failed read: result 0 and no lines.
    log.failing.insert("GetCode");
    // GetCode goes on failing for all three commands. The token and the module are valid only in
    // this one, which makes it the case of the failed read.
    CmdWords failedRead(PCS_FUNC_ILDIS, 7, {uint32_t(calc->modId), calcToken(0x06, "Main")});
    CmdWords noFunction(PCS_FUNC_ILDIS, 7, {uint32_t(calc->modId), 0x06000999});
    CmdWords noModule(PCS_FUNC_ILDIS, 7, {99, calcToken(0x06, "Main")});
    for (CmdWords* cmd : {&failedRead, &noFunction, &noModule}) {
        auto empty = srv.send(*cmd);
        ASSERT_TRUE(empty);
        EXPECT_EQ(empty->rc.hr(), 0u);
        EXPECT_TRUE(static_cast<WMCILDisReply&>(*empty).lines.empty());
    }
}

TEST_F(CoreWithDebuggee, AppDomainInfoAnswersAnUnknownDomainWithCreateError) {
    // The known domain is number 1, the only one this test expects; number 2 below has the same
    // process but no record.
    CmdWords known(PCS_APP_DOM_INFO, 7, {1});
    auto r = srv.send(known);
    ASSERT_TRUE(r);
    EXPECT_STREQ(static_cast<WMCAppDomReply&>(*r).name, "Calc.exe");
    EXPECT_EQ(static_cast<WMCAppDomReply&>(*r).id, 1u);
    CmdWords unknown(PCS_APP_DOM_INFO, 7, {2});
    EXPECT_EQ(srv.send(unknown)->rc.hr(), 0xE0000001u);
}

TEST_F(CoreWithDebuggee, FunctionBreakpointsGetServerWideIdsAndFailuresAreInvalidBreakpoint) {
    CmdProcFuncBkPt set(7);
    set.modId = uint32_t(calc->modId);
    set.funcTok = calcToken(0x06, "Add");
    set.offset = 0;
    set.set = true;
    set.il = true;
    auto r = srv.send(set);
    EXPECT_EQ(r->rc.hr(), 0u);
    // The new breakpoint's number comes back in val1, and the client needs it to delete the
    // breakpoint later.
    EXPECT_EQ(r->val1, 1u);
    EXPECT_TRUE(log.has("CreateBreakpoint 0"));

    // The copy differs from the good command in its method token only, so the failure can have no
    // other cause.
    CmdProcFuncBkPt bad = set;
    bad.funcTok = 0x06000077;
    EXPECT_EQ(srv.send(bad)->rc.hr(), 0xE000001Fu);
    log.failing.insert("CreateBreakpoint");
    EXPECT_EQ(srv.send(set)->rc.hr(), 0xE000001Fu);
    log.failing.clear();

    // An unknown module in process 7 and an unknown process 99 are both answered with result 0.
    // Only the number 0 in val1 tells the client that no breakpoint was set.
    for (uint32_t pid : {7u, 99u}) {
        CmdProcFuncBkPt unknown = set;
        unknown.dbkProcId = pid;
        unknown.modId = 99;
        auto u = srv.send(unknown);
        EXPECT_EQ(u->rc.hr(), 0u);
        EXPECT_EQ(u->val1, 0u);
    }

    // A deletion uses the same command with set turned off, and bkptId then names the breakpoint.
    CmdProcFuncBkPt del = set;
    del.set = false;
    del.bkptId = 1;
    EXPECT_EQ(srv.send(del)->rc.hr(), 0u);
    EXPECT_TRUE(log.has("Activate 0"));
    EXPECT_EQ(state->findFuncBkPt(1), nullptr);
    // The next number is 2: the failed attempts above used none up, and the deleted number 1 is
    // not given out again.
    EXPECT_EQ(srv.send(set)->val1, 2u);
}

TEST_F(CoreWithDebuggee, ValueCacheIdsSerialsBindingAndEvaluations) {
    auto& cache = state->valICache;
    EXPECT_EQ(cache.currSerial, 1);
    auto& a = keep<FakeValue>(log);
    auto& b = keep<FakeValue>(log);
    auto& c = keep<FakeValue>(log);
    auto& d = keep<FakeValue>(log);
    EXPECT_EQ(state->addValI(&a, nullptr), 1);
    EXPECT_EQ(state->addValI(&b, nullptr), 2);
    // Binding makes a runtime handle for the value, and that is what lets it outlive the next
    // emptying of the cache.
    EXPECT_TRUE(cache.bindValI(1));
    EXPECT_TRUE(log.has("CreateHandle 1"));
    // With false only the unbound values go: 1 stays because it is bound, 2 is dropped. The serial
    // moves from 1 to 2, which marks ids handed out before as belonging to an earlier state of the
    // cache.
    cache.emptyCache(false);
    EXPECT_EQ(cache.currSerial, 2);
    EXPECT_NE(cache.find(1), nullptr);
    EXPECT_EQ(cache.find(2), nullptr);
    EXPECT_EQ(state->addValI(&c, nullptr), 2);  // 1 is still bound

    // A command naming a value that is gone is refused; the next command is served.
    CmdWords dims(PCS_ARRAY_GET_DIMS, 7, {2});
    // The command was built while id 2 was in use, but it is sent after the value is gone; the id
    // is looked up when the command is served.
    state->delValI(2);
    EXPECT_EQ(srv.send(dims)->rc.hr(), invalidRequest);
    CmdWords init(PCS_INIT, 0, {1});
    EXPECT_EQ(srv.send(init)->rc.hr(), 0u);

    // An evaluation's values go with it, and only those.
    PCSThread* t = state->addThread(&thread(4242, 501));
    PCSThreadFEval* fe = t->newFEval();
    // The second argument ties the value to the evaluation; null in the next line leaves the value
    // independent of it.
    int32_t inEval = state->addValI(&d, fe);
    int32_t outside = state->addValI(&b, nullptr);
    // The evaluation is taken off the thread's list before it is deleted, otherwise the list would
    // keep a link to freed memory.
    t->fEvals.unlink(fe);
    pcsDelete(fe);
    EXPECT_EQ(cache.find(inEval), nullptr);
    EXPECT_NE(cache.find(outside), nullptr);
    EXPECT_NE(cache.find(1), nullptr);
    // Deleting an evaluation that has not finished also aborts it in the runtime.
    EXPECT_TRUE(log.has("Abort"));

    // With true the bound values go as well, and their runtime handles are disposed of.
    cache.emptyCache(true);
    EXPECT_EQ(cache.find(1), nullptr);
    EXPECT_TRUE(log.has("Dispose"));
}

TEST_F(CoreWithDebuggee, TheValueIndexDoublesWhenAnInsertionFindsTwentyThreeBucketsInUse) {
    // The last pass makes the 23rd insertion and still sees 30 buckets. The size is checked before
    // a value goes in, so it is the 24th insertion that finds 23 in use and doubles the index to
    // 60.
    for (int i = 0; i < 23; ++i) {
        state->addValI(&keep<FakeValue>(log), nullptr);
        EXPECT_EQ(state->valICache.index.bucketCount(), 30u) << i;
    }
    state->addValI(&keep<FakeValue>(log), nullptr);
    EXPECT_EQ(state->valICache.index.bucketCount(), 60u);
}

TEST_F(CoreWithDebuggee, ThreadNumbersReuseTheLowestFreeNumber) {
    PCSThread* a = state->addThread(&thread(4242, 11));
    PCSThread* b = state->addThread(&thread(4242, 12));
    PCSThread* c = state->addThread(&thread(4242, 13));
    EXPECT_EQ(a->dbkTid, 1);
    EXPECT_EQ(b->dbkTid, 2);
    EXPECT_EQ(c->dbkTid, 3);
    state->delThread(b);
    // Number 2 became free when b was deleted, so the new thread gets 2 and not 4.
    EXPECT_EQ(state->addThread(&thread(4242, 14))->dbkTid, 2);
    // This lookup goes by the system's thread id, not by the small number: 14 leads to its
    // process, while 12 belongs to the deleted thread and is no longer found.
    EXPECT_EQ(srv.findProcOfThread(14), state);
    EXPECT_EQ(srv.findProcOfThread(12), nullptr);
}

// Thread numbers must fit ten bits: the 1024th live thread ends the debuggee instead.
TEST_F(CoreWithDebuggee, TheThousandAndTwentyFourthLiveThreadTerminatesTheDebuggee) {
    // Numbers start at 1, so ten bits hold 1 to 1023. The loop uses up every one, with system ids
    // 1001 to 2023; the extra thread's 5000 is clear of them.
    for (DWORD i = 1; i <= 1023; ++i) {
        auto& t = keep<FakeThread>(log, 1000 + i);
        t.AddRef();
        ASSERT_NE(state->addThread(&t), nullptr) << i;
    }
    // Checked before the extra thread is added, so that the termination found afterwards must come
    // from that thread.
    EXPECT_FALSE(log.has("Terminate(0xABADCAFE)"));
    auto& extra = keep<FakeThread>(log, 5000);
    EXPECT_EQ(state->addThread(&extra), nullptr);
    EXPECT_TRUE(log.has("Terminate(0xABADCAFE)"));
    // The thread that was refused is not counted, and the 1023 recorded ones stay.
    EXPECT_EQ(state->threadCount, 1023);
}

// A debuggee the runtime has not reported yet has nothing to stop or detach.
TEST_F(CoreWithDebuggee, StopAndDetachOfADebuggeeWithoutRuntimeProcessAreRefused) {
    // The last argument is the runtime's process; null means that it has not been reported yet,
    // although the server already lists the process as number 9.
    auto* early = pcsNew<PCSProcState>(4444u, HANDLE(nullptr), 9u, nullptr, nullptr);
    srv.procList.append(early);
    for (uint32_t code : {uint32_t(PCS_PROC_STOP), uint32_t(PCS_PROC_DETACH)}) {
        CmdNoFields cmd(code, 9);
        EXPECT_EQ(srv.send(cmd)->rc.hr(), invalidRequest) << code;
    }
    EXPECT_TRUE(srv.posted.empty());
    // A refused detach leaves the process in the list, so the runtime can still report it later.
    EXPECT_EQ(srv.findProc(9), early);
}

TEST_F(CoreWithDebuggee, StepperMasksAndIdsAcrossProcesses) {
    PCSThread* t = state->addThread(&thread(4242, 21));
    // The argument true makes a stepper with Just-My-Code on and both masks at 0. With false, as
    // below, the masks are 15 and 65535 and SetJMC is not called at all.
    PCSThreadStepper* src = t->newStepper(true);
    EXPECT_EQ(log.calls.size() >= 3, true);
    EXPECT_TRUE(log.has("SetJMC 1"));
    EXPECT_TRUE(log.has("SetUnmappedStopMask 0"));
    EXPECT_TRUE(log.has("SetInterceptMask 0"));
    // Cleared so that the exact comparison below sees the calls of the second stepper only.
    log.calls.clear();
    PCSThreadStepper* instr = t->newStepper(false);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"SetUnmappedStopMask 15", "SetInterceptMask 65535"}));

    auto* second = pcsNew<PCSProcState>(4343u, HANDLE(nullptr), 8u, nullptr, &rt.process(4343));
    srv.procList.append(second);
    PCSThreadStepper* third = second->addThread(&thread(4343, 31))->newStepper(false);
    // The first stepper of another process gets 3, not 1: the numbers are counted over the whole
    // server, so an id alone identifies a stepper.
    EXPECT_EQ(src->id, 1);
    EXPECT_EQ(instr->id, 2);
    EXPECT_EQ(third->id, 3);
}

TEST_F(CoreWithDebuggee, StackScanTakesEachFrameOnceAcrossChains) {
    // Thread 41's chains: [Add, Main], [], [Main].
    PCSThread* t = state->addThread(&thread(4242, 41));
    t->scanStack();
    // The chains give 2, 0 and 1 frames. The numbering runs on from one chain to the next, so the
    // items are 0, 1 and 2, and the empty chain leaves no gap.
    ASSERT_EQ(t->nFrameItems(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(t->frameItem(i)->frameNum, i);
        EXPECT_EQ(t->frameItem(i)->ilOff, uint32_t(10 + i));
        EXPECT_EQ(t->frameItem(i)->isM, 1);
        EXPECT_EQ(t->frameItem(i)->modId, calc->modId);
    }
    t->clearFrameItems();
    EXPECT_EQ(t->nFrameItems(), 0);
}

TEST_F(CoreWithDebuggee, ModulesHeldInMemoryAreFoundByMvid) {
    FakeModule& inMemory = rt.module(4242, L"Dyn.dll");  // its MVID ends in 78 56 34 12
    PCSModule* m = state->addModule(&inMemory, 1);
    // The last four MVID bytes, read with the lowest first, give 0x12345678. A module in memory
    // gets this as its base address, and it is how the module is recognized again.
    EXPECT_EQ(m->baseAddr, 0x12345678u);
    EXPECT_EQ(state->findModuleByInterface(&inMemory, 1), m);
    EXPECT_EQ(state->findModuleByInterface(&rt.module(4242, L"C:\\app\\Lib.dll"), 1), lib);
    // The application domain is part of the match: the same module asked for in domain 2 is not
    // found.
    EXPECT_EQ(state->findModuleByInterface(&inMemory, 2), nullptr);
}

// Symbols: the newer binder's search policy only with a path; documents once each by name; the
// first document with a known extension sets the language; Just-My-Code for the whole module.
TEST_F(CoreWithDebuggee, SymbolsAreReadWithThePolicyTheBinderAndPathAllow) {
    struct Case {
        bool newBinder;
        const char* path;
        const char* expectedCall;
    };
    // The newer call needs both the newer binder and a path; when either one is lacking, the plain
    // GetReaderForFile is used.
    const Case cases[] = {{true, "C:\\syms", "GetReaderForFile2 12"},
                          {true, "", "GetReaderForFile"},
                          {false, "C:\\syms", "GetReaderForFile"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expectedCall);
        // The three modules are added to the same process, so each gets a base of its own from its
        // index: 0x500000, 0x510000 and 0x520000.
        auto& syms = keep<StandInRuntime>(std::string(R"({"binder": ")") + (c.newBinder ? "new" : "old") +
                                              R"(", "processes": [{"id": 1, "domains": [{"id": 1, "name": "Calc.exe"}],
            "modules": [{"name": "C:\\app\\Calc.exe", "file": "Calc.exe", "base": )" +
                                              std::to_string(0x500000 + 0x10000 * (&c - cases)) + R"(,
                "symbols": {"file": "C:\\app\\Calc.pdb", "documents": ["a.txt", "B.CS", "a.txt", "c.pas"]}}]}]})",
                                          standInDir());
        srv.symBinder = syms.binder.get();
        srv.binderIsNew = syms.binderIsNew;
        PCSModule* m = state->addModule(&syms.module(1, L"C:\\app\\Calc.exe"), 1);
        // Calls logged while the module was added are dropped, so the checks below can be met only
        // by readSyms.
        syms.log.calls.clear();
        m->readSyms(c.path);
        EXPECT_TRUE(syms.log.has(c.expectedCall));
        // a.txt has no known extension and is passed over. B.CS decides, whatever its letter case,
        // and c.pas comes too late to change the language.
        EXPECT_EQ(m->language, int32_t(PCSModule::langCSharp));
        EXPECT_EQ(m->pdbPath, "C:\\app\\Calc.pdb");
        // The reader gives four documents, but a.txt comes twice and is kept once: a.txt is 0,
        // B.CS is 1 and c.pas is 2.
        ASSERT_EQ(m->docs.nElem(), 3);
        FakeReader& reader = *syms.binder->readers.begin()->second;
        // Position 3 in the reader is c.pas, which has index 2 in the module. The two numberings
        // differ after a repeated name, so a reader's position must not be used as an index.
        EXPECT_EQ(m->findDocIndex(reader.docs[3].get()), 2);
        // The status is set to 1 with a list of 0 exceptions, so it holds for every method of the
        // module.
        EXPECT_TRUE(syms.log.has("SetJMCStatus 1 0"));
    }
    srv.symBinder = nullptr;
}

TEST(ModuleLanguage, TheFirstKnownExtensionDecides) {
    struct Case {
        const char* url;
        int32_t language;
    };
    // Only the last extension counts, so x.cs.bak is unknown, and letter case is ignored. A result
    // of 0 means that no language was recognized.
    const Case cases[] = {{"a.txt", 0},    {"B.CS", 2},  {"c:\\src\\unit.pas", 1},
                          {"main.QPR", 1}, {"noext", 0}, {"x.cs.bak", 0}};
    for (const Case& c : cases) EXPECT_EQ(languageOfDocument(c.url), c.language) << c.url;
}

}  // namespace
