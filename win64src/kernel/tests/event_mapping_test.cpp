// The mapping of OS debug events into the Win64 kernel's internal events: the first event, the
// exit, events while terminating, breakpoints, single steps and data breakpoints.
#include "W64EventFixtures.h"

namespace {

using namespace w64test;

// The int3 instruction is one byte long, so a thread that hits a breakpoint here reports an
// instruction pointer of 0x1400010F1. The cases below are built around that offset of one.
constexpr uint64_t BKPT = 0x1400010F0;

class EventMapping : public W64EventTest {};

TEST_F(EventMapping, FirstEventOfAProcessIsItsStartWhateverItsCode) {
    for (DWORD code : {DWORD(CREATE_PROCESS_DEBUG_EVENT), DWORD(EXCEPTION_DEBUG_EVENT), DWORD(LOAD_DLL_DEBUG_EVENT),
                       DWORD(EXIT_PROCESS_DEBUG_EVENT)}) {
        SCOPED_TRACE(code);
        // mapOSEvent sets this flag on the first event it sees, so it is cleared on each pass;
        // otherwise the second code in the list would be mapped as an ordinary later event.
        p->seenOsProcId = false;
        auto ev = osEvent(code, EXCEPTION_BREAKPOINT);
        // Distinct bytes throughout the union, so that a partial copy shows.
        auto* raw = reinterpret_cast<uint8_t*>(&ev->dbgEv.u.CreateProcessInfo);
        // The step of 7 is odd, so no byte value repeats within 256 bytes and the 72 bytes here
        // are all different. The fill also overwrites the exception code given to osEvent, because
        // both live in the same union.
        for (size_t i = 0; i < sizeof(CREATE_PROCESS_DEBUG_INFO); ++i) raw[i] = uint8_t(i * 7 + code);
        // The thread id changes with the code, for example 4104 for CREATE_PROCESS_DEBUG_EVENT
        // (3), so a last event left over from the previous pass cannot satisfy the check on
        // lastEv.
        ev->dbgEv.dwThreadId = 4101 + code;
        p->mgr.mapOSEvent(ev.get());

        auto events = pending();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0]->eventCode, DbgEv_WIN64_PROC_START);
        // The internal event points into the OS record and does not own it. The queue is therefore
        // dropped at the end of the pass, while ev is still alive.
        EXPECT_EQ(events[0]->osEv, &ev->dbgEv);
        EXPECT_EQ(events[0]->iThread, static_cast<IThread*>(t1));
        EXPECT_EQ(events[0]->iProc, static_cast<IProc*>(p));
        EXPECT_EQ(events[0]->evGroupType(), DbgEvGroupTy_WIN64);
        EXPECT_TRUE(p->seenOsProcId);
        // The comparison covers the padding after the last member too, so createInfo has to be a
        // copy of the whole block and not of selected members.
        EXPECT_EQ(std::memcmp(&p->createInfo, raw, sizeof(CREATE_PROCESS_DEBUG_INFO)), 0);
        // Seven handles and pointers make 56 bytes, two DWORDs 8 more, and the closing WORD is
        // padded to 8: 72 on a 64-bit build.
        EXPECT_EQ(sizeof(CREATE_PROCESS_DEBUG_INFO), 72u);
        EXPECT_EQ(t1->lastEv.dwThreadId, 4101 + code);
        drop();
    }
}

// One OS event with the thread state it meets, and what must be queued for it. The list of codes
// is in queue order, and firstHasOsEv tells whether the first internal event still refers to the
// OS record.
struct MappingCase {
    const char* name;
    DWORD evCode;
    DWORD excCode;
    uint64_t rip;
    bool hwHit;
    // Bit 0x100 is the processor's trap flag. 0x202 has it clear and 0x302 has it set, which is
    // what separates a plain data breakpoint from one hit during a step.
    uint32_t efl;
    std::vector<DbgEv_t> codes;
    bool firstHasOsEv;
};

TEST_F(EventMapping, LaterEventsByKind) {
    FakeMemory mem;
    RecordingHndlr* bk =
        new RecordingHndlr(p, p->calls, "bk", {DbgEv_EXEC_BKPT}, reinterpret_cast<void*>(uintptr_t(BKPT)));
    ASSERT_TRUE(p->mgr.addHndlr(bk).isOk());
    // Shows that adding the handler really wrote the int3, so that the inserted case below does
    // not pass or fail for want of a breakpoint.
    ASSERT_EQ(mem.at(BKPT), 0xCC);
    // A memory-protection breakpoint recorded on another page counts as inserted too.
    constexpr uint64_t MPBKPT = 0x140005010;
    p->mgr.findCluster(BkPtAddr(MPBKPT), true)->toggleMemProtBkPt(BkPtAddr(MPBKPT), true);
    int hitObject = 0;
    // This is the address of a plain int, used as a recognisable pointer. It may be passed on and
    // compared, but nothing may call through it.
    auto* hit = reinterpret_cast<IAddrBkPt*>(&hitObject);

    const std::vector<MappingCase> cases = {
        {"exit", EXIT_PROCESS_DEBUG_EVENT, 0, 0x1000, false, 0, {DbgEv_WIN64_PROC_END}, true},
        {"int3 at inserted", EXCEPTION_DEBUG_EVENT, EXCEPTION_BREAKPOINT, BKPT + 1, false, 0, {DbgEv_EXEC_BKPT}, false},
        {"int3 at memory protection",
         EXCEPTION_DEBUG_EVENT,
         EXCEPTION_BREAKPOINT,
         MPBKPT + 1,
         false,
         0,
         {DbgEv_EXEC_BKPT},
         false},
        {"int3 elsewhere",
         EXCEPTION_DEBUG_EVENT,
         EXCEPTION_BREAKPOINT,
         BKPT + 2,
         false,
         0,
         {DbgEv_WIN64_OS_EVENT},
         true},
        {"int3 on the breakpoint itself",
         EXCEPTION_DEBUG_EVENT,
         EXCEPTION_BREAKPOINT,
         BKPT,
         false,
         0,
         {DbgEv_WIN64_OS_EVENT},
         true},
        {"single step",
         EXCEPTION_DEBUG_EVENT,
         EXCEPTION_SINGLE_STEP,
         0x2000,
         false,
         0x100,
         {DbgEv_WIN64_THREAD_INSTR_STEP},
         false},
        {"data breakpoint",
         EXCEPTION_DEBUG_EVENT,
         EXCEPTION_SINGLE_STEP,
         0x2000,
         true,
         0x202,
         {DbgEv_WIN64_HW_BKPT},
         false},
        {"data breakpoint while stepping",
         EXCEPTION_DEBUG_EVENT,
         EXCEPTION_SINGLE_STEP,
         0x2000,
         true,
         0x302,
         {DbgEv_WIN64_HW_BKPT, DbgEv_WIN64_THREAD_INSTR_STEP},
         false},
        {"access violation", EXCEPTION_DEBUG_EVENT, 0xC0000005, 0x2000, false, 0, {DbgEv_WIN64_OS_EVENT}, true},
        {"thread creation", CREATE_THREAD_DEBUG_EVENT, 0, 0x2000, false, 0, {DbgEv_WIN64_OS_EVENT}, true},
        {"dll load", LOAD_DLL_DEBUG_EVENT, 0, 0x2000, false, 0, {DbgEv_WIN64_OS_EVENT}, true},
        {"second process creation", CREATE_PROCESS_DEBUG_EVENT, 0, 0x2000, false, 0, {DbgEv_WIN64_OS_EVENT}, true},
    };
    // Without this the first case would be mapped to a process start, whatever its code.
    pastFirstEvent();
    for (const MappingCase& c : cases) {
        SCOPED_TRACE(c.name);
        t1->regs.r64.rip = c.rip;
        t1->regs.r64.efl = c.efl;
        t1->execBkPtAddr = 0;
        // These are the opposite of the values a single step must leave, so a continuation wrongly
        // left alone and one wrongly changed both show in the checks below.
        t1->setThreadContinuation(true, false);
        p->hwHit = c.hwHit ? hit : nullptr;
        p->calls.clear();
        auto ev = osEvent(c.evCode, c.excCode);
        p->mgr.mapOSEvent(ev.get());

        auto events = pending();
        // The order counts: for a data breakpoint hit while stepping, the breakpoint event comes
        // before the step event.
        EXPECT_EQ(pendingCodes(), c.codes);
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events[0]->osEv, c.firstHasOsEv ? &ev->dbgEv : nullptr);
        for (W64Event* e : events) EXPECT_EQ(e->iThread, static_cast<IThread*>(t1));
        // One OS event counts as one report on the thread, even where it is turned into two
        // internal events.
        EXPECT_EQ(t1->reports, 1);
        t1->reports = 0;

        bool isInt3Hit = c.codes[0] == DbgEv_EXEC_BKPT;
        // The instruction pointer goes back onto the breakpoint only for an inserted one.
        EXPECT_EQ(t1->regs.r64.rip, isInt3Hit ? c.rip - 1 : c.rip);
        // With the breakpoint at 0x1400010F0, a pointer of 0x1400010F1 goes back by one and that
        // address is remembered. A pointer of 0x1400010F2 stays, since no breakpoint is at
        // 0x1400010F1, and the remembered address stays 0.
        EXPECT_EQ(t1->execBkPtAddr, isInt3Hit ? c.rip - 1 : 0u);
        if (isInt3Hit) {
            EXPECT_EQ(events[0]->data.execBkPt.addr, c.rip - 1);
        }

        bool isStep = c.excCode == EXCEPTION_SINGLE_STEP;
        // The processor reports a data breakpoint through the same exception as a step, so the
        // debug registers have to be looked at for each single step, and for no other event.
        EXPECT_EQ(p->calls, isStep ? std::vector<std::string>{"checkDbgRegs"} : std::vector<std::string>{});
        // A single step resumes the thread handled, without another step; other events leave
        // the continuation alone.
        EXPECT_EQ(t1->singleStep, !isStep);
        EXPECT_EQ(t1->excptHandled, isStep);
        if (c.codes[0] == DbgEv_WIN64_HW_BKPT) {
            // The address is the thread's instruction pointer, unadjusted, and not the address of
            // the data that was touched.
            EXPECT_EQ(events[0]->data.hwBkPt.addr, c.rip);
            EXPECT_EQ(events[0]->data.hwBkPt.bp, hit);
        }

        drop();
    }
    // Takes back the breakpoint recorded by hand above; no handler owns it, so nothing else in
    // this test would remove it.
    p->mgr.findCluster(BkPtAddr(MPBKPT), false)->toggleMemProtBkPt(BkPtAddr(MPBKPT), false);
}

TEST_F(EventMapping, Int3WithoutValidRegistersIsAnOsEvent) {
    FakeMemory mem;
    RecordingHndlr* bk =
        new RecordingHndlr(p, p->calls, "bk", {DbgEv_EXEC_BKPT}, reinterpret_cast<void*>(uintptr_t(BKPT)));
    p->mgr.addHndlr(bk);
    pastFirstEvent();
    // The breakpoint is inserted and the pointer is one past it, so the missing registers alone
    // keep this from becoming a breakpoint event. The pointer must then stay where it is.
    t1->regsValid = false;
    t1->regs.r64.rip = BKPT + 1;
    auto ev = osEvent(EXCEPTION_DEBUG_EVENT, EXCEPTION_BREAKPOINT);
    p->mgr.mapOSEvent(ev.get());
    EXPECT_EQ(pendingCodes(), std::vector<DbgEv_t>{DbgEv_WIN64_OS_EVENT});
    EXPECT_EQ(t1->regs.r64.rip, BKPT + 1);
    drop();
}

TEST_F(EventMapping, WhileTerminatingOnlyTheExitIsMapped) {
    pastFirstEvent();
    p->_procState = DbkPState_TERMINATING;
    for (DWORD code : {DWORD(EXCEPTION_DEBUG_EVENT), DWORD(LOAD_DLL_DEBUG_EVENT), DWORD(EXIT_THREAD_DEBUG_EVENT)}) {
        setMark();
        // The single-step code would be mapped to a step event in any other state, so an empty
        // queue shows that the terminating state is looked at first.
        auto ev = osEvent(code, EXCEPTION_SINGLE_STEP);
        p->mgr.mapOSEvent(ev.get());
        EXPECT_TRUE(p->mgr.pendingEvents.isEmpty());
        EXPECT_EQ(p->take(), std::vector<std::string>{"setProcContinue ContVal_CONTINUE 0"});
        EXPECT_TRUE(anyContains(linesSinceMark(), "continuing event while terminate pending"));
    }
    auto exit = osEvent(EXIT_PROCESS_DEBUG_EVENT);
    p->mgr.mapOSEvent(exit.get());
    EXPECT_EQ(pendingCodes(), std::vector<DbgEv_t>{DbgEv_WIN64_PROC_END});
    // The exit is left to the handlers: unlike the events above, it makes the mapping propose no
    // continuation of its own.
    EXPECT_TRUE(p->take().empty());
    drop();
    p->_procState = DbkPState_NONE;
}

TEST_F(EventMapping, BrokenExpectationsAreReported) {
    AssertCapture asserts;
    pastFirstEvent();
    // No reporting thread: nothing is mapped.
    p->reporting = nullptr;
    auto ev = osEvent(LOAD_DLL_DEBUG_EVENT);
    p->mgr.mapOSEvent(ev.get());
    EXPECT_TRUE(p->mgr.pendingEvents.isEmpty());
    EXPECT_EQ(asserts.conditions(), std::vector<std::string>{"ev && thread"});
    // Events still pending from before: the new ones are queued behind them after the report.
    p->reporting = t1;
    p->mgr.mapOSEvent(ev.get());
    p->mgr.mapOSEvent(ev.get());
    EXPECT_EQ(pendingCodes(), (std::vector<DbgEv_t>{DbgEv_WIN64_OS_EVENT, DbgEv_WIN64_OS_EVENT}));
    // One report is from the missing thread and one from the second mapping below it. The first
    // mapping with a thread found an empty queue and reported nothing.
    EXPECT_EQ(asserts.conditions().size(), 2u);
    drop();
}

}  // namespace
