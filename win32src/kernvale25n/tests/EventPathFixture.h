// A program of this build started by the kernel in the fake debuggee, its events passing the real
// debug-event thread, window procedure, handler list, continues and the process's own exception
// routine (poll mode): for handlers that must meet code running in the debuggee. Only where the
// fake runs code (the host build).
#pragma once

#if !defined(_WIN32)

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ContinueParms.h"
#include "EvPathProcClient.h"
#include "EvHndlrs.h"
#include "FakeW32ProcLife.h"
#include "FakeW32SceneRun.h"
#include "MissingPrerequisite.h"
#include "NatProcFixtures.h"
#include "ProxyW32Debuggee.h"
#include "RunHndlr.h"
#include "SynchWndProc.h"
#include "W32EvFixture.h"
#include "W32Proc.h"
#include "W32Thread.h"

class EventPathTest : public W32EvTest {
protected:
    void SetUp() override {
        W32EvTest::SetUp();
        kvn::fillContinueHooks(kvn::backEnd());
        kvn::fillDispatchHooks(kvn::backEnd());
        kvn::fillRunHooks(kvn::backEnd());
        kvn::setNatDebugApi(debuggee());
        startSession(false);
    }
    void TearDown() override {
        W32EvTest::TearDown();
        forgetCompilerDll();
    }
    // The seam the kernel uses; a test may put a proxy of its own over the fake.
    virtual ProxyW32Debuggee* debuggee() { return &dbg; }
    // Skips (fails under CI) when the program cannot run here.
    void needRunnable(const char* program) {
        if (!fakew32::FakeW32Debuggee::executes()) SKIP_OR_FAIL_MISSING("unicorn (libunicorn-dev)");
        if (!std::ifstream(program)) SKIP_OR_FAIL_MISSING(program);
    }
    bool runnable(const char* program) {
        needRunnable(program);
        return !IsSkipped() && !HasFailure();
    }
    // The program started by the kernel and run to its first stop, at its start address.
    kvn::W32Proc* startStopped(const char* program) {
        auto* p = new kvn::W32Proc(*session, session->newDbkProcId(), &procClient);
        std::string path = program;
        const uint32_t rc = p->init(path.data(), nullptr, nullptr, nullptr);
        EXPECT_EQ(session->acceptProcess(p, rc, false, nullptr), rc);
        EXPECT_EQ(rc, 0u) << debuggee()->fake().loadError();
        if (rc != 0) return nullptr;
        proc = p;
        EXPECT_TRUE(pumpUntil([&] { return procClient.stops() == 1; }));
        return p;
    }
    // Plays the window for the event thread's posts until done holds (false when no post came).
    bool pumpUntil(const std::function<bool()>& done) {
        while (!done()) {
            if (!sync->waitFor(nextPost + 1)) return false;
            const W32RecordingSync::Post post = sync->at(nextPost++);
            kvn::synchWndProc(*session, nullptr, post.msg, post.wParam, intptr_t(post.thread));
        }
        return true;
    }
    // Entry i of the scene program's address table.
    uint32_t tableAt(int i) {
        return debuggee()->fake().memory().peek32(debuggee()->fake().image().entry + 8 + 4 * uint32_t(i));
    }
    kvn::W32Thread* firstThread() {
        IListIter<IThread> it(proc->threads);
        return dynamic_cast<kvn::W32Thread*>(it.next());
    }

    ProxyW32Debuggee dbg;
    EvPathProcClient procClient;
    kvn::W32Proc* proc = nullptr;
    size_t nextPost = 0;
};

#endif
