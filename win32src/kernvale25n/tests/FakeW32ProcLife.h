// The life of a kernel process over a fake debuggee in the tests: the stand-in evaluator library
// bound to the session's client, the process made mapped (with its thread when the test needs
// one), and its end, which deletes its images, releases its evaluators and the process, and fails
// the test on any message box the client was shown.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "EvalFixtures.h"
#include "NatDebugApi.h"
#include "NatEval32.h"
#include "NatRecordingClient.h"
#include "PEFile.h"
#include "TestEnv.h"
#include "W32Proc.h"
#include "W32Thread.h"

// No COMPILERDLL names another compiler, and the kernel forgets any it had read.
inline void forgetCompilerDll() {
    setEnv("COMPILERDLL", nullptr);
    kvn::natForgetCompilerDllName();
}

// The stand-in evaluator library as the client's evaluator module, its script cleared. A missing
// library fails fatally: callers wrap the call in ASSERT_NO_FATAL_FAILURE.
inline void useFakeEvalModule(NatRecordingClient& client) {
    ASSERT_NE(fakeEvalModule(), nullptr) << FAKE_DBEVAL_FILE;
    fakeScript().reset();
    client.evalModule = fakeEvalModule();
    forgetCompilerDll();
}

// A mapped process of the fake debuggee (process handle 0x44) that tells ops its notices.
inline kvn::W32Proc* newMappedW32Proc(kvn::NatSession& session, IDbkProcClntOps* ops) {
    auto* proc = new kvn::W32Proc(session, session.newDbkProcId(), ops);
    proc->procCreateInfo.hProcess = 0x44;
    proc->_procState = DbkPState_MAPPED;
    return proc;
}

// The same with an OS process id and its one thread, tid.
inline kvn::W32Proc* newMappedW32Proc(kvn::NatSession& session, IDbkProcClntOps* ops, uint32_t tid,
                                      kvn::W32Thread*& thread) {
    kvn::W32Proc* proc = newMappedW32Proc(session, ops);
    proc->procInfo.processId = 0x1A4;
    thread = new kvn::W32Thread(session, proc, session.newDbkThreadId(), nullptr, tid, nullptr);
    proc->addThread(thread);
    return proc;
}

// Deletes the process's images, releases its evaluators and then the process itself.
inline void dropW32Proc(kvn::W32Proc* proc) {
    if (!proc) return;
    while (ExeFile* exe = proc->exeFiles.first()) proc->delPEFile(static_cast<PEFile*>(exe));
    while (IEvaluator* e = proc->evaluators.first()) {
        proc->evaluators.unlink(e);
        e->DbkRelease();
    }
    proc->Release();
}

// After the process: the kernel leaves the fake debuggee and the compiler, and no message box
// reached the client unasked.
inline void endFakeW32Debugging(const NatRecordingClient& client) {
    kvn::setNatDebugApi(nullptr);
    forgetCompilerDll();
    for (const auto& box : client.boxes) ADD_FAILURE() << box.text;
}
