// A kernel process and its thread over the scene program of the fake debuggee, stopped at the
// loader breakpoint: tests that let the kernel's handlers meet code running in the fake.
#pragma once

#include "FakeW32SceneRun.h"
#include "NatProcFixtures.h"
#include "W32Proc.h"
#include "W32Thread.h"

class FakeSceneProcTest : public NatProcSessionTest, public FakeW32SceneRun {
protected:
    // The thread starts at the scene once the test continues.
    void startAt(FakeSceneAddr scene) { startIn(FAKE_W32_SCENES, scene); }
    // The same for another program with an address table: its thread starts at entry i.
    void startIn(const char* program, int i) {
        stopBeforeEntry(program, i);
        if (IsSkipped() || HasFatalFailure()) return;
        kvn::setNatDebugApi(fake.get());
        proc = new kvn::W32Proc(*session, session->newDbkProcId(), nullptr);
        proc->procCreateInfo.hProcess = uint32_t(uintptr_t(started.hProcess));
        thread = new kvn::W32Thread(*session, proc, session->newDbkThreadId(), fake->threadHandle(mainTid), mainTid,
                                    nullptr);
        proc->addThread(thread);
    }

    kvn::W32Proc* proc = nullptr;
    kvn::W32Thread* thread = nullptr;
};
