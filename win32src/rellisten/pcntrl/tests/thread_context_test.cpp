// A thread's register context served in process over the stand-in runtime: chains, first frame
// and registers of a thread the OS knows, the defaults when the process cannot be asked, and a
// runtime that faults while reading or writing the registers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CoreUnderTest.h"
#include "PCSThread.h"
#include "StandInRegisters.h"
#include "TraceCapture.h"

namespace {

class ThreadContext : public CoreWithDebuggee {
protected:
    // Thread 41, stopped in Add (IL 10, compiled code at 0x33) called from Main, runs as this test's
    // own thread so that the OS can open it.
    void SetUp() override {
        CoreWithDebuggee::SetUp();
        FakeThread& t = t41;
        t.id = osTid;
        t.chain->reason = 0x20;
        t.chain->active->alsoNative(0x33);
        for (int i = 0; i < FakeRegisterSet::count; ++i) regs.values[i] = 0xABCD000000001000ull + uint64_t(i);
        t.AddRef();
        state->addThread(&t);
        // A thread the runtime knows whose id names no thread of the OS (ids are multiples of 4).
        state->addThread(&thread(4242, 21));
        state->valICache.currSerial = 5;
    }
    WMCContextReply get(uint32_t dbkPId, uint32_t tid) {
        CmdWords cmd(PCS_THREAD_GET_CONTEXT, dbkPId, {tid});
        auto r = srv.send(cmd);
        EXPECT_TRUE(r);
        // Every field is answered whatever is known.
        EXPECT_EQ(srv.lastReply.size(), 16u + 5u * 4u + 44u + 4u + 9u * 4u);
        return r ? static_cast<WMCContextReply&>(*r) : WMCContextReply();
    }
    static void expectDefaults(const WMCContextReply& c, uint32_t serial) {
        EXPECT_EQ(c.rc.hr(), 0u);
        EXPECT_EQ(c.cacheSerial, serial);
        EXPECT_EQ(c.chain, 0u);
        EXPECT_FALSE(c.chainPresent);
        EXPECT_EQ(c.chainReason, 0u);
        EXPECT_EQ(c.frameCount, 0u);
        const uint32_t frame[10] = {0xFFFFFFFFu};
        EXPECT_EQ(std::vector<uint32_t>(c.frame.w, c.frame.w + 10), std::vector<uint32_t>(frame, frame + 10));
        EXPECT_EQ(c.regCount, 0u);
        EXPECT_EQ(std::vector<uint32_t>(c.regs, c.regs + 9), std::vector<uint32_t>(9, 0u));
    }
    const uint32_t osTid = GetCurrentThreadId();
    FakeThread& t41 = rt.thread(4242, 41);
    FakeRegisterSet& regs = rt.registers(4242, 41);
};

TEST_F(ThreadContext, AProcessOrThreadThatCannotBeAskedAnswersDefaults) {
    struct Case {
        const char* what;
        uint32_t dbkPId, tid, serial;
    };
    const Case cases[] = {{"unknown process", 99, GetCurrentThreadId(), 0},
                          {"unknown thread", 7, 77, 5},
                          {"a thread the OS cannot open", 7, 21, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        expectDefaults(get(c.dbkPId, c.tid), c.serial);
    }
    EXPECT_FALSE(log.has("GetRegisters 0x1FF 9"));
}

TEST_F(ThreadContext, AStoppedThreadAnswersItsChainsFirstFrameAndTheLowHalvesOfNineRegisters) {
    WMCContextReply c = get(7, osTid);
    EXPECT_EQ(c.rc.hr(), 0u);
    EXPECT_EQ(c.cacheSerial, 5u);
    EXPECT_EQ(c.chain, 3u);
    EXPECT_TRUE(c.chainPresent);
    EXPECT_EQ(c.chainReason, 0x20u);
    EXPECT_EQ(c.frameCount, 1u);
    const uint32_t frame[10] = {0, uint32_t(calc->modId), calcToken(0x06, "Add"), 1, 10, 1, 1, 0x33, 0, 0};
    EXPECT_EQ(std::vector<uint32_t>(c.frame.w, c.frame.w + 10), std::vector<uint32_t>(frame, frame + 10));
    EXPECT_EQ(c.frame.name, nullptr);  // the reserved word 0
    EXPECT_EQ(c.regCount, 1u);
    for (uint32_t i = 0; i < 9; ++i) EXPECT_EQ(c.regs[i], 0x1000u + i) << i;
    EXPECT_EQ(log.count("GetRegisters 0x1FF 9"), 1u);

    // Without a register set the frame is still answered.
    t41.registers = nullptr;
    c = get(7, osTid);
    EXPECT_EQ(c.frameCount, 1u);
    EXPECT_EQ(c.regCount, 0u);
    EXPECT_EQ(std::vector<uint32_t>(c.regs, c.regs + 9), std::vector<uint32_t>(9, 0u));
}

TEST_F(ThreadContext, AFaultWhileReadingAnswersWhatWasReadAndLeavesTheProcessAnsweringDefaults) {
    regs.faulting = true;
    WMCContextReply c;
    std::vector<std::string> lines = pcntrltrace::traceOf([&] { c = get(7, osTid); });
    EXPECT_TRUE(pcntrltrace::traced(lines, "EXCEPTION during thread context")) << lines.size();
    EXPECT_EQ(c.rc.hr(), 0u);
    EXPECT_EQ(c.chain, 3u);
    EXPECT_TRUE(c.chainPresent);
    EXPECT_EQ(c.frameCount, 1u);
    EXPECT_EQ(c.regCount, 1u);
    EXPECT_EQ(std::vector<uint32_t>(c.regs, c.regs + 9), std::vector<uint32_t>(9, 0u));
    EXPECT_TRUE(state->comatose);

    regs.faulting = false;
    log.calls.clear();
    lines = pcntrltrace::traceOf([&] { expectDefaults(get(7, osTid), 0); });
    EXPECT_TRUE(pcntrltrace::traced(lines, " ERROR : procState 0x")) << lines.size();
    EXPECT_FALSE(log.has("GetRegisters 0x1FF 9"));
}

TEST_F(ThreadContext, SettingWritesNineWidenedRegistersAndAnswersZeroWhateverHappens) {
    struct Case {
        const char* what;
        uint32_t tid;
        bool hasSet, faulting, written;
    };
    const Case cases[] = {{"written", osTid, true, false, true},
                          {"unknown thread", 77, true, false, false},
                          {"no register set", osTid, false, false, false},
                          {"a fault while writing", osTid, true, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (auto& v : regs.values) v = 0xFFFFFFFFFFFFFFFFull;
        t41.registers = c.hasSet ? &regs : nullptr;
        regs.faulting = c.faulting;
        log.calls.clear();
        CmdThreadSetContext set(7);
        set.osTId = c.tid;
        for (uint32_t i = 0; i < 9; ++i) set.regs[i] = 0x80000000u + i;
        auto r = srv.send(set);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->rc.hr(), 0u);
        EXPECT_EQ(srv.lastReply.size(), 16u);
        EXPECT_EQ(log.has("SetRegisters 0x1FF 9"), c.hasSet && c.tid == osTid);
        for (uint32_t i = 0; i < 9; ++i)
            EXPECT_EQ(regs.values[i], c.written ? 0x80000000ull + i : 0xFFFFFFFFFFFFFFFFull) << i;
        // Only a fault while reading marks the process.
        EXPECT_FALSE(state->comatose);
    }
}

}  // namespace
