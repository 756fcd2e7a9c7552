// Runs the test programs of this build in the fake debuggee: the scenes of the nasm program (its
// thread is sent to a scene at the loader breakpoint) and the i686 program, event by event.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "FakeW32Debuggee.h"
#include "MissingPrerequisite.h"

// Indexes of the scene program's address table.
enum FakeSceneAddr {
    SCENE_INT3,
    STEPS,
    STEPS_END,
    RO_DATA,
    SCENE_RO_WRITE,
    RW_DATA,
    SCENE_DR_WRITE,
    DR_WRITE_END,
    SCENE_DIV_HANDLED,
    SCENE_DIV_UNHANDLED,
    SCENE_SPIN,
    SCENE_CONTEXT,
    CONTEXT_INT3,
    OUT_DATA,
    SCENE_RAISE,
    RAISE_RETURN,
    RAISE_ARGS,
    SCENE_UNWIND,
    UNWIND_SEEN,
    SCENE_LOOP,
    LOOP_BODY,
};

inline std::vector<uint8_t> fakeSceneProgram(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The instruction lengths llvm-objdump gives for [from, to) of the scene program.
inline std::vector<uint32_t> fakeObjdumpStarts(uint32_t from, uint32_t to) {
    char cmd[1024];
    std::snprintf(cmd, sizeof cmd, "'%s' -d --no-show-raw-insn --start-address=0x%x --stop-address=0x%x '%s'",
                  FAKE_W32_OBJDUMP, unsigned(from), unsigned(to), FAKE_W32_SCENES);
    std::vector<uint32_t> starts;
    FILE* p = popen(cmd, "r");
    if (!p) return starts;
    char line[512];
    while (std::fgets(line, sizeof line, p)) {
        unsigned a = 0;
        char colon = 0;
        if (std::sscanf(line, " %x%c", &a, &colon) == 2 && colon == ':' && a >= from && a < to) starts.push_back(a);
    }
    pclose(p);
    return starts;
}

// A program of this build started in the fake and driven event by event.
class FakeW32SceneRun {
public:
    void start(const char* program) {
        if (!fakew32::FakeW32Debuggee::executes()) SKIP_OR_FAIL_MISSING("unicorn (libunicorn-dev)");
        if (fakeSceneProgram(program).empty()) SKIP_OR_FAIL_MISSING(program);
        std::string path(program);
        ASSERT_TRUE(
            fake->createProcess(path.c_str(), nullptr, kvn::kW32DebugOnlyThisProcess, nullptr, nullptr, started))
            << fake->loadError();
    }
    kvn::W32DebugEvent next() {
        kvn::W32DebugEvent ev{};
        EXPECT_TRUE(fake->waitForDebugEvent(ev, kvn::kNatInfinite)) << "no event, error " << fake->lastError();
        last = ev;
        return ev;
    }
    void cont(uint32_t status = kvn::kW32DbgContinue) {
        ASSERT_TRUE(fake->continueDebugEvent(last.dwProcessId, last.dwThreadId, status));
    }
    kvn::W32Context context(uint32_t tid) {
        kvn::W32Context c{};
        c.ContextFlags = kvn::kW32ContextFull | kvn::kW32ContextDebugRegisters;
        EXPECT_TRUE(fake->getThreadContext(fake->threadHandle(tid), c));
        return c;
    }
    void setContext(uint32_t tid, kvn::W32Context c) {
        c.ContextFlags = kvn::kW32ContextFull | kvn::kW32ContextDebugRegisters;
        ASSERT_TRUE(fake->setThreadContext(fake->threadHandle(tid), c));
    }
    uint32_t word(uint32_t address) {
        uint32_t v = 0;
        EXPECT_TRUE(fake->readProcessMemory(nullptr, address, &v, 4, nullptr));
        return v;
    }
    uint32_t addr(FakeSceneAddr i) { return tableAddr(i); }
    // Entry i of the address table behind the program's first jump.
    uint32_t tableAddr(int i) { return word(fake->image().entry + 8 + 4 * uint32_t(i)); }
    // Runs the scene program to its loader breakpoint and has its thread start at the scene, with
    // the context changed there as the test wants.
    void startScene(FakeSceneAddr scene, const std::function<void(kvn::W32Context&)>& change = nullptr) {
        stopBeforeScene(scene, change);
        if (::testing::Test::IsSkipped() || ::testing::Test::HasFatalFailure()) return;
        cont();
    }
    // The same, left at the loader breakpoint: the thread starts at the scene once the test continues.
    void stopBeforeScene(FakeSceneAddr scene, const std::function<void(kvn::W32Context&)>& change = nullptr) {
        stopBeforeEntry(FAKE_W32_SCENES, scene, change);
    }
    // The same for another program with an address table: its thread starts at entry i.
    void stopBeforeEntry(const char* program, int i, const std::function<void(kvn::W32Context&)>& change = nullptr) {
        start(program);
        if (::testing::Test::IsSkipped() || ::testing::Test::HasFatalFailure()) return;
        for (int i = 0; i < 3; ++i) {
            next();
            if (i < 2) cont();
        }
        ASSERT_EQ(last.dwDebugEventCode, kvn::kW32ExceptionEvent);
        kvn::W32Context c = context(last.dwThreadId);
        c.Eax = tableAddr(i);
        if (change) change(c);
        setContext(last.dwThreadId, c);
        mainTid = last.dwThreadId;
    }
    void expectExit(uint32_t code) {
        kvn::W32DebugEvent ev = next();
        EXPECT_EQ(ev.dwDebugEventCode, kvn::kW32ExitProcessEvent);
        EXPECT_EQ(ev.u.ExitProcess.dwExitCode, code);
    }

    std::unique_ptr<fakew32::FakeW32Debuggee> fake = std::make_unique<fakew32::FakeW32Debuggee>();
    kvn::NatStartedProcess started;
    kvn::W32DebugEvent last{};
    uint32_t mainTid = 0;
};
