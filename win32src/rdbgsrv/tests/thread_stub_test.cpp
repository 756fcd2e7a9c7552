// The served thread and its register contexts: every code's fields on the wire against the
// scripted kernel, the same methods through the real proxies, the thread callbacks reaching the
// client's thread callbacks, and the processor-independent context stub in one process.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AssertCapture.h"
#include "RefusingKernelObjects.h"
#include "ServedThreadFixture.h"
#include "StubClasses.h"
#include "StubOnLoopback.h"
#include "WorkerProcess.h"

namespace {

constexpr uint32_t attachProcessCode = 190;
constexpr uint32_t getThreadCode = 152;
constexpr uint32_t terminateCode = 171;

// A register block of n bytes whose first and last bytes are set, the rest zero.
Bytes block(size_t n, uint8_t first, uint8_t last) {
    Bytes b(n, 0);
    b.front() = first;
    b.back() = last;
    return b;
}

// An XMM block: xmm0's first word and mxcsr set.
Bytes xmmBlock(uint32_t xmm0, uint32_t mxcsr) {
    Bytes b = u32le(xmm0);
    b.resize(256, 0);
    return b + u32le(mxcsr);
}

// The scripted thread's exception record: access violation at 0x401000, first chance.
Bytes exceptionBlock() {
    Bytes b = u32le(0xC0000005u) + u32le(0) + u32le(0) + u32le(0x401000) + u32le(0);
    b.resize(80, 0);
    return b + u32le(1);
}

// A worker with process 1 (stub 2, callbacks 9) and its threads 10 (stub 3) and 20 (stub 4).
struct ThreadWire {
    explicit ThreadWire(const std::vector<std::string>& script = {}) : w(script), c(w.port(), 7) {
        c.eventHandshake();
        c.request(1, attachProcessCode, u32le(9) + u32le(0) + u32le(1) + u32le(0) + str("") + u32le(1));
        c.expectReply(0, u32le(1) + u32le(2));
        c.request(2, getThreadCode, u32le(10));
        c.expectReply(0, u32le(3));
        c.request(2, getThreadCode, u32le(20));
        c.expectReply(0, u32le(4));
    }
    WorkerProcess w;
    RawClient c;
};

struct WireRow {
    const char* what;
    uint32_t obj, code;
    Bytes args, out;
    const char* logLine;  // the kernel's record of the call, or null
};

// Rows run in order: stubs made on the way get the ids that follow 4 (context 5, disassembler 6,
// evaluator 7, call sites 8, inspectors 9 and 10, the AMD64 context 11).
const std::vector<WireRow>& threadRows() {
    static const std::vector<WireRow> rows = {
        {"dbkThreadId", 3, 248, {}, u32le(10), "thread 10 dbkThreadId"},
        {"evalCondition cuts the text to its buffer", 3, 249, str("a>b") + u32le(4), u32le(1) + str("syn"),
         "thread 10 evalCondition exp=a>b err=4:zeroed"},
        {"evaluate", 3, 250, str("x+1") + u32le(8) + u32le(1) + pos(1, 2, 3) + str("opt") + u32le(16),
         u32le(1) + addrBytes(0x99) + u32le(4) + u32le(5) + str("42") + str("int"),
         "thread 10 evaluate exp=x+1 result=8:zeroed side=1 sp=1,2,3 options=opt type=16:zeroed"},
        {"evaluate with both sizes 0 gives two empty strings", 3, 250,
         str("y") + u32le(0) + u32le(0) + pos(0, 0, 0) + str("") + u32le(0),
         u32le(1) + addrBytes(0x99) + u32le(4) + u32le(5) + Bytes{1, 0, 0, 0, 0} + Bytes{1, 0, 0, 0, 0},
         "thread 10 evaluate exp=y result=0:null side=0 sp=0,0,0 options= type=0:null"},
        {"faultString fills the 8192-byte buffer",
         3,
         251,
         {},
         str(std::string(8191, 'f').c_str()),
         "thread 10 faultString buffer=zeroed"},
        {"faultString pointed at the kernel's text",
         4,
         251,
         {},
         str("fault text of the kernel's own"),
         "thread 20 faultString buffer=zeroed"},
        {"getCallCount", 3, 252, {}, u32le(5), "thread 10 getCallCount"},
        {"getCallHeader", 3, 253, u32le(2) + u32le(16), str("frame2"), "thread 10 getCallHeader index=2 hdr=16:zeroed"},
        {"getCallHeader size 0", 3, 253, u32le(1) + u32le(0), str(""), "thread 10 getCallHeader index=1 hdr=0:null"},
        {"getCallPos", 3, 254, u32le(3), pos(1, 10, 3) + pos(1, 20, 3) + u32le(4) + addrBytes(0x503) + pos(1, 15, 3),
         "thread 10 getCallPos index=3"},
        {"getContext makes the IA32 context", 3, 255, {}, u32le(1) + u32le(5), "context32 cpuType"},
        {"getContext again finds it", 3, 255, {}, u32le(1) + u32le(5), "thread 10 getContext"},
        {"getDisasm", 3, 256, {}, u32le(6), "thread 10 getDisasm"},
        {"getEvaluator", 3, 257, {}, u32le(7), "thread 10 getEvaluator"},
        {"getInterpHostThread none", 3, 258, {}, u32le(0), "thread 10 getInterpHostThread"},
        {"getInterpThread finds thread 20's stub", 3, 259, {}, u32le(4), "thread 10 getInterpThread"},
        {"getStackCallSites", 3, 260, {}, u32le(8), "thread 10 getStackCallSites"},
        {"instrStep", 3, 261, {}, {}, "thread 10 instrStep"},
        {"instrStepOver", 3, 262, {}, {}, "thread 10 instrStepOver"},
        {"modify with size 16 gives the kernel 16 bytes", 3, 263, str("7") + u32le(16),
         u32le(6) + str("abcdefghijklmnop"), "thread 10 modify value=7 result=16:zeroed"},
        {"newInsp", 3, 264, str("v") + pos(4, 5, 6) + u32le(2), u32le(9), "thread 10 newInsp expr=v sp=4,5,6 frame=2"},
        {"newInspLocals", 3, 265, pos(4, 5, 7) + u32le(1), u32le(10), "thread 10 newInspLocals sp=4,5,7 frame=1"},
        {"ourProc finds the process stub", 3, 266, {}, u32le(2), "thread 10 ourProc"},
        {"returnFromFunction", 3, 267, {}, {}, "thread 10 returnFromFunction"},
        {"run", 3, 268, {}, {}, "thread 10 run"},
        {"setEvaluator by its stub", 3, 269, u32le(7), {}, "thread 10 setEvaluator known"},
        {"stmtStep", 3, 270, u32le(1), {}, "thread 10 stmtStep 1"},
        {"stmtStepOver", 3, 271, u32le(0), {}, "thread 10 stmtStepOver 0"},
        {"stop", 3, 272, {}, {}, "thread 10 stop"},
        {"threadOsInfo",
         3,
         273,
         {},
         u32le(0) + u32le(0x100A) + u32le(0x44) + u32le(0x7FFD0000u) + exceptionBlock(),
         "thread 10 threadOsInfo"},
        {"threadState", 3, 274, {}, u32le(1), "thread 10 threadState"},
        {"threadType", 3, 275, {}, u32le(2), "thread 10 threadType"},
        {"whyStoppedMask", 3, 276, {}, u32le(0x24), "thread 10 whyStoppedMask"},
        // The IA32 context.
        {"IA32 getRegs", 5, 234, {}, block(176, 0x11, 0xC0) + u32le(1), "context32 getRegs block=zeroed"},
        {"IA32 getXmmRegs", 5, 235, {}, xmmBlock(0x1234, 0x1F80) + u32le(1), "context32 getXmmRegs block=zeroed"},
        {"IA32 setRegs", 5, 236, block(176, 0x21, 0x22), {}, "context32 setRegs first=0x21 last=0x22"},
        {"IA32 setXmmRegs", 5, 237, xmmBlock(0x55, 0x1F81), {}, "context32 setXmmRegs xmm0=0x55 mxcsr=0x1f81"},
        {"IA32 cpuType", 5, 238, {}, u32le(1), nullptr},
        {"IA32 currAddr", 5, 239, {}, addrBytes(0x401000), "context32 currAddr"},
        {"IA32 regs", 5, 240, {}, u32le(1) + block(176, 0x11, 0xC0), "context32 regs"},
        // The AMD64 context of thread 20.
        {"getContext makes the AMD64 context", 4, 255, {}, u32le(2) + u32le(11), "context64 cpuType"},
        {"AMD64 getRegs", 11, 241, {}, block(676, 0x11, 0xC0) + u32le(1), "context64 getRegs block=zeroed"},
        {"AMD64 getXmmRegs", 11, 242, {}, xmmBlock(0x1234, 0x1F80) + u32le(1), "context64 getXmmRegs block=zeroed"},
        {"AMD64 setRegs", 11, 243, block(676, 0x31, 0x32), {}, "context64 setRegs first=0x31 last=0x32"},
        {"AMD64 setXmmRegs", 11, 244, xmmBlock(0x66, 0x1F82), {}, "context64 setXmmRegs xmm0=0x66 mxcsr=0x1f82"},
        {"AMD64 cpuType", 11, 245, {}, u32le(2), nullptr},
        {"AMD64 currAddr", 11, 246, {}, addrBytes(0x401000), "context64 currAddr"},
        {"AMD64 regs", 11, 247, {}, u32le(2) + block(676, 0x11, 0xC0), "context64 regs"},
    };
    return rows;
}

TEST(ThreadStubWire, EveryCodeCarriesItsFieldsInOrder) {
    ThreadWire t;
    for (const auto& r : threadRows()) {
        SCOPED_TRACE(r.what);
        t.c.request(r.obj, r.code, r.args);
        t.c.expectReply(0, r.out);
        if (r.logLine) {
            EXPECT_TRUE(t.w.logHas(r.logLine)) << r.logLine;
        }
    }
}

TEST(ThreadStubWire, TheKernelsStatusTravelsWithTheOuts) {
    ThreadWire t({"thread.result=0xE0000005"});
    t.c.request(3, 248);
    t.c.expectReply(0xE0000005u, u32le(10));
    t.c.request(3, 255);
    t.c.expectReply(0xE0000005u, u32le(1) + u32le(5));
    t.c.request(5, 234);
    t.c.expectReply(0xE0000005u, block(176, 0x11, 0xC0) + u32le(1));
}

TEST(ThreadStubWire, NoContextAndNoRegisterStateGoOutAsZeros) {
    {
        ThreadWire t({"context.none=1"});
        t.c.request(3, 255);
        t.c.expectReply(0, u32le(0) + u32le(0));
    }
    {
        // The state stands in with the context's own kind.
        ThreadWire t({"context.noRegs=1"});
        t.c.request(4, 255);
        t.c.expectReply(0, u32le(2) + u32le(5));
        t.c.request(5, 247);
        t.c.expectReply(0, u32le(2) + Bytes(676, 0));
    }
}

TEST(ThreadStubWire, AContextOfAnotherProcessorKindIsRefusedAndTheSessionGoesOn) {
    // A managed thread's context (kind 4) and an unknown kind: the request is refused with the
    // kind and no object, and the worker goes on serving the same thread.
    for (uint32_t kind : {4u, 0u, 9u}) {
        SCOPED_TRACE(kind);
        ThreadWire t({"context32.cpu=" + std::to_string(kind)});
        t.c.request(3, 255);
        t.c.expectReply(0xE0000009u, u32le(kind) + u32le(0));
        t.c.request(3, 255);
        t.c.expectReply(0xE0000009u, u32le(kind) + u32le(0));
        t.c.request(3, 248);
        t.c.expectReply(0, u32le(10));
        t.c.request(4, 255);
        t.c.expectReply(0, u32le(2) + u32le(5));
    }
}

TEST(ThreadStubWire, ThreadCallbacksGoToTheIdTheClientAnsweredForTheNewThread) {
    ThreadWire t;
    // ntfyNewThread: thread 10 and its new stub 5; the client knows the thread as 7.
    t.c.request(2, terminateCode, u32le(2001));
    Bytes newThread = u32le(9) + u32le(176) + u32le(10) + u32le(5);
    t.c.api.expect(newThread + u32le(uint32_t(newThread.size())), "ntfyNewThread");
    t.c.api.send(u32le(0) + u32le(0) + u32le(7));
    t.c.expectReply(0);

    // The kernel reports the thread stopped: [7][278][2] and the trailer.
    t.c.request(5, 270, u32le(3001));
    Bytes stopped = u32le(7) + u32le(278) + u32le(2);
    t.c.api.expect(stopped + u32le(uint32_t(stopped.size())), "ntfyThread");
    // Before answering, the client asks the stopped thread for its context.
    t.c.request(5, 255);
    t.c.expectReply(0, u32le(1) + u32le(6));
    t.c.api.send(u32le(0) + u32le(0x41));
    t.c.expectReply(0);
    EXPECT_TRUE(t.w.logHas("ntfyThread result=0x41"));

    // A first-chance exception: the client's decision reaches the kernel.
    t.c.request(5, 270, u32le(3002));
    Bytes exception = u32le(7) + u32le(277) + u32le(7) + u32le(0xC0000005u);
    t.c.api.expect(exception + u32le(uint32_t(exception.size())), "ntfy1stChanceException");
    t.c.api.send(u32le(0) + u32le(0x42) + u32le(1));
    t.c.expectReply(0);
    EXPECT_TRUE(t.w.logHas("ntfy1stChanceException result=0x42 stop=1"));

    // Without an out the decision is read and dropped, and the stream stays in step.
    t.c.request(5, 270, u32le(3003));
    t.c.api.expect(exception + u32le(uint32_t(exception.size())), "ntfy1stChanceException");
    t.c.api.send(u32le(0) + u32le(0x43) + u32le(1));
    t.c.expectReply(0);
    EXPECT_TRUE(t.w.logHas("ntfy1stChanceException result=0x43"));
    t.c.request(5, 248);
    t.c.expectReply(0, u32le(10));
}

// The same methods through the real proxies.
using ServedThread = ServedThreadTest;

TEST_F(ServedThread, EveryMethodReturnsTheKernelsValues) {
    start();
    IDbkThread* t = thread;
    struct Row {
        const char* what;
        std::function<void()> call;  // calls the method and checks its outs
        const char* logLine;
    };
    const Row rows[] = {
        {"dbkThreadId",
         [&] {
             DbkThreadId_t id = 0;
             ASSERT_EQ(t->dbkThreadId(&id), S_OK);
             EXPECT_EQ(id, 10u);
         },
         "thread 10 dbkThreadId"},
        {"threadType, threadState, whyStoppedMask, getCallCount",
         [&] {
             DbkThreadTy_t type{};
             DbkTState_t state{};
             int32_t mask = 0, calls = 0;
             ASSERT_EQ(t->threadType(&type), S_OK);
             ASSERT_EQ(t->threadState(&state), S_OK);
             ASSERT_EQ(t->whyStoppedMask(&mask), S_OK);
             ASSERT_EQ(t->getCallCount(&calls), S_OK);
             EXPECT_EQ(type, DbkThreadTy_ORB);
             EXPECT_EQ(state, DbkTState_RUNNABLE);
             EXPECT_EQ(mask, 0x24);
             EXPECT_EQ(calls, 5);
         },
         "thread 10 whyStoppedMask"},
        {"evaluate",
         [&] {
             char expr[] = "x+1", result[8] = {}, type[8] = {};
             int32_t canModify = 0, size = 0, value = 0;
             DbkProcAddr_t at{};
             ASSERT_EQ(
                 t->evaluate(expr, result, 8, &canModify, 1, CodePos{1, 2, 3}, nullptr, &at, &size, type, 8, &value),
                 S_OK);
             EXPECT_STREQ(result, "42");
             EXPECT_STREQ(type, "int");
             EXPECT_EQ(canModify, 1);
             EXPECT_EQ(lowWord(at), 0x99u);
             EXPECT_EQ(size, 4);
             EXPECT_EQ(value, 5);
         },
         "thread 10 evaluate exp=x+1 result=8:zeroed side=1 sp=1,2,3 options= type=8:zeroed"},
        {"modify",
         [&] {
             char value[] = "3", result[5] = {};
             int32_t r = 0;
             ASSERT_EQ(t->modify(value, result, 5, &r), S_OK);
             EXPECT_EQ(std::string(result, 5), "abcde");
             EXPECT_EQ(r, 6);
         },
         "thread 10 modify value=3 result=5:zeroed"},
        {"evalCondition",
         [&] {
             char expr[] = "a>b", err[16] = {};
             int32_t r = 0;
             ASSERT_EQ(t->evalCondition(expr, err, 16, &r), S_OK);
             EXPECT_STREQ(err, "syntax");
             EXPECT_EQ(r, 1);
         },
         "thread 10 evalCondition exp=a>b err=16:zeroed"},
        {"faultString",
         [&] {
             LPSTR text = nullptr;
             ASSERT_EQ(t->faultString(&text), S_OK);
             ASSERT_NE(text, nullptr);
             EXPECT_EQ(std::string(text), std::string(8191, 'f'));
         },
         "thread 10 faultString buffer=zeroed"},
        {"getCallHeader and getCallPos",
         [&] {
             char hdr[16] = {};
             ASSERT_EQ(t->getCallHeader(2, hdr, 16), S_OK);
             EXPECT_STREQ(hdr, "frame2");
             CodePos start{}, end{}, cp{};
             int32_t frame = 0;
             DbkProcAddr_t at{};
             ASSERT_EQ(t->getCallPos(3, &start, &end, &frame, &at, &cp), S_OK);
             EXPECT_EQ(start.line_no, 10u);
             EXPECT_EQ(end.line_no, 20u);
             EXPECT_EQ(cp.symtab_no, 3u);
             EXPECT_EQ(frame, 4);
             EXPECT_EQ(lowWord(at), 0x503u);
         },
         "thread 10 getCallPos index=3"},
        {"threadOsInfo",
         [&] {
             DbkThreadOsInfo info{};
             ASSERT_EQ(t->threadOsInfo(&info), S_OK);
             EXPECT_EQ(info.threadTy, ThreadOsInfoTy_WIN32);
             EXPECT_EQ(info.threadId, 0x100Au);
             EXPECT_EQ(info.os.win32.threadInfoBase, 0x7FFD0000u);
             ASSERT_NE(info.os.win32.threadExceptInfo, nullptr);
             EXPECT_EQ(info.os.win32.threadExceptInfo->ExceptionRecord.ExceptionCode, 0xC0000005u);
             EXPECT_EQ(info.os.win32.threadExceptInfo->dwFirstChance, 1u);
         },
         "thread 10 threadOsInfo"},
        {"running and stepping",
         [&] {
             EXPECT_EQ(t->run(), S_OK);
             EXPECT_EQ(t->stop(), S_OK);
             EXPECT_EQ(t->stmtStep(TRUE), S_OK);
             EXPECT_EQ(t->stmtStepOver(FALSE), S_OK);
             EXPECT_EQ(t->instrStep(), S_OK);
             EXPECT_EQ(t->instrStepOver(), S_OK);
             EXPECT_EQ(t->returnFromFunction(), S_OK);
         },
         "thread 10 returnFromFunction"},
        {"ourProc is the process proxy",
         [&] {
             IDbkProc* p = nullptr;
             ASSERT_EQ(t->ourProc(&p), S_OK);
             EXPECT_EQ(p, static_cast<IDbkProc*>(proc));
             if (p) p->Release();
         },
         "thread 10 ourProc"},
        {"interpreted threads",
         [&] {
             IDbkThread *interp = nullptr, *host = reinterpret_cast<IDbkThread*>(1);
             ASSERT_EQ(t->getInterpThread(&interp), S_OK);
             ASSERT_EQ(t->getInterpHostThread(&host), S_OK);
             EXPECT_EQ(host, nullptr);
             ASSERT_NE(interp, nullptr);
             DbkThreadId_t id = 0;
             ASSERT_EQ(interp->dbkThreadId(&id), S_OK);
             EXPECT_EQ(id, 20u);
             interp->Release();
         },
         "thread 20 dbkThreadId"},
        {"evaluator chosen by its proxy",
         [&] {
             IDbkEvaluator* e = nullptr;
             ASSERT_EQ(t->getEvaluator(&e), S_OK);
             ASSERT_NE(e, nullptr);
             ASSERT_EQ(t->setEvaluator(e), S_OK);
             e->Release();
         },
         "thread 10 setEvaluator known"},
        {"objects a thread leads to",
         [&] {
             IDbkStackCallSites* sites = nullptr;
             IDbkInspect *insp = nullptr, *locals = nullptr;
             IDbkDisasm* disasm = nullptr;
             CodePos sp{4, 5, 6};
             char expr[] = "v";
             ASSERT_EQ(t->getStackCallSites(&sites), S_OK);
             ASSERT_EQ(t->newInsp(expr, &sp, 2, &insp), S_OK);
             ASSERT_EQ(t->newInspLocals(&sp, 1, &locals), S_OK);
             ASSERT_EQ(t->getDisasm(&disasm), S_OK);
             EXPECT_NE(dynamic_cast<LP_IDbkStackCallSites*>(sites), nullptr);
             EXPECT_NE(dynamic_cast<LP_IDbkInspect*>(insp), nullptr);
             EXPECT_NE(dynamic_cast<LP_IDbkInspect*>(locals), nullptr);
             EXPECT_NE(insp, locals);
             EXPECT_NE(dynamic_cast<LP_IDbkDisasm*>(disasm), nullptr);
             for (IUnknown* u : std::initializer_list<IUnknown*>{sites, insp, locals, disasm})
                 if (u) u->Release();
         },
         "thread 10 newInspLocals sp=4,5,6 frame=1"},
        {"IA32 context",
         [&] {
             IDbkTContext *c = nullptr, *again = nullptr;
             ASSERT_EQ(t->getContext(&c), S_OK);
             ASSERT_EQ(t->getContext(&again), S_OK);
             EXPECT_EQ(c, again);
             auto* ia32 = dynamic_cast<IDbkTContextIA32*>(c);
             ASSERT_NE(ia32, nullptr);
             DbkCpuTy_t cpu{};
             DbkProcAddr_t at{};
             RegState* state = nullptr;
             ASSERT_EQ(c->cpuType(&cpu), S_OK);
             ASSERT_EQ(c->currAddr(&at), S_OK);
             ASSERT_EQ(c->regs(&state), S_OK);
             EXPECT_EQ(cpu, DbkCpu_IA32);
             EXPECT_EQ(lowWord(at), 0x401000u);
             ASSERT_NE(state, nullptr);
             EXPECT_EQ(state->cpuTy, DbkCpu_IA32);
             EXPECT_EQ(state->r32.eax, 0x11u);
             regs32 r{};
             BOOL valid = FALSE;
             ASSERT_EQ(ia32->getRegs(&r, &valid), S_OK);
             EXPECT_TRUE(valid);
             EXPECT_EQ(r.eax, 0x11u);
             EXPECT_EQ(r.fsa.Cr0NpxState, 0xC0000000u);
             r.eax = 0x21;
             ASSERT_EQ(ia32->setRegs(&r), S_OK);
             DbkXmmRegs_t x{};
             ASSERT_EQ(ia32->getXmmRegs(&x, &valid), S_OK);
             EXPECT_EQ(x.xmm0.r[0], 0x1234u);
             EXPECT_EQ(x.mxcsr, 0x1F80u);
             x.mxcsr = 0x1F81;
             ASSERT_EQ(ia32->setXmmRegs(&x), S_OK);
             c->Release();
             again->Release();
         },
         "context32 setXmmRegs xmm0=0x1234 mxcsr=0x1f81"},
        {"AMD64 context",
         [&] {
             IDbkThread* t20 = nullptr;
             ASSERT_EQ(proc->getThread(20, &t20), S_OK);
             IDbkTContext* c = nullptr;
             ASSERT_EQ(t20->getContext(&c), S_OK);
             auto* ia64 = dynamic_cast<IDbkTContextIA64*>(c);
             ASSERT_NE(ia64, nullptr);
             regs64 r{};
             BOOL valid = FALSE;
             ASSERT_EQ(ia64->getRegs(&r, &valid), S_OK);
             EXPECT_EQ(r.rax, 0x11u);
             EXPECT_EQ(r.fsa64.Reserved4[95], 0xC0);
             ASSERT_EQ(ia64->setRegs(&r), S_OK);
             c->Release();
             t20->Release();
         },
         "context64 setRegs first=0x11 last=0xc0"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        r.call();
        EXPECT_TRUE(logHas(r.logLine)) << r.logLine;
    }
}

TEST_F(ServedThread, ThreadCallbacksReachTheClientsThreadCallbacks) {
    start();
    // The kernel announces thread 10; the client's answer makes its thread callbacks the target.
    ASSERT_EQ(proc->terminate(2001), S_OK);
    ASSERT_EQ(thread->stmtStep(3001), S_OK);
    ASSERT_EQ(thread->stmtStep(3002), S_OK);
    RecordingThreadClient& client = procClient.threadClient;
    EXPECT_EQ(client.events, std::vector<uint32_t>{DbkThreadEv_STOP});
    ASSERT_EQ(client.exceptions.size(), 1u);
    EXPECT_EQ(client.exceptions[0], std::make_pair(7u, 0xC0000005u));
    EXPECT_TRUE(logHas("ntfyThread result=0x41"));
    EXPECT_TRUE(logHas("ntfy1stChanceException result=0x42 stop=1"));
}

// Stubs in one process, their requests through a loopback socket.
struct StubsInOneProcess : ::testing::Test, LoopbackServer {
    // Serves one request for the stub as the worker does and reads its reply.
    void serve(RS_Stub* stub, uint32_t code, const Bytes& args, const Bytes& reply) {
        peer.send(u32le(stub->srvId) + u32le(code) + args + u32le(uint32_t(8 + args.size())));
        srv->checkRead(0);
        EXPECT_EQ(stub->readU32(), stub->srvId);
        stub->dispatch();
        ASSERT_TRUE(srv->api().flush());
        peer.expect(reply, "reply");
    }
    RDbgSrvObjFactory& f = rdbgSrvObjFactory();
};

class ScriptedPlainContext : public IDbkTContext {
public:
    HRESULT DBK_CALL QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG DBK_CALL AddRef() override { return 2; }
    ULONG DBK_CALL Release() override { return 1; }
    HRESULT DBK_CALL cpuType(DbkCpuTy_t* p) override {
        *p = cpu;
        return HRESULT(0x51);
    }
    HRESULT DBK_CALL currAddr(DbkProcAddr_t* p) override {
        *p = addrOf(0x7000);
        return HRESULT(0x52);
    }
    HRESULT DBK_CALL regs(RegState** p) override {
        *p = state;
        return HRESULT(0x53);
    }
    DbkCpuTy_t cpu = DbkCpu_WMC;
    RegState* state = nullptr;
};

// The processor-independent context stub, which no request of the protocol makes.
TEST_F(StubsInOneProcess, APlainContextServesKindAddressAndRegisterState) {
    ScriptedPlainContext context;
    RS_IDbkTContext* stub = f.make_RS_IDbkTContext(srv.get(), 0, "RS_IDbkTContext");
    stub->apiPtr = &context;
    RegState managed{};
    managed.cpuTy = DbkCpu_WMC;
    managed.wmcRegs.x86_EIP = 0x7000;
    context.state = &managed;
    Bytes wmc = addrBytes(0) + u32le(0x7000);
    wmc.resize(52, 0);
    serve(stub, 231, {}, u32le(0) + u32le(0x51) + u32le(DbkCpu_WMC));
    serve(stub, 232, {}, u32le(0) + u32le(0x52) + addrBytes(0x7000));
    serve(stub, 233, {}, u32le(0) + u32le(0x53) + u32le(DbkCpu_WMC) + wmc);
    // No state from the kernel: zeroed registers of the context's kind, IA32 for a kind without
    // a register block.
    context.state = nullptr;
    serve(stub, 233, {}, u32le(0) + u32le(0x53) + u32le(DbkCpu_WMC) + Bytes(52, 0));
    context.cpu = DbkCpu_UNKNOWN;
    serve(stub, 233, {}, u32le(0) + u32le(0x53) + u32le(DbkCpu_IA32) + Bytes(176, 0));
}

TEST_F(StubsInOneProcess, APlainContextRefusesTheRegisterContextsCodes) {
    RS_IDbkTContext* stub = f.make_RS_IDbkTContext(srv.get(), 0, "RS_IDbkTContext");
    peer.send(u32le(stub->srvId) + u32le(234) + u32le(8));
    srv->checkRead(0);
    stub->readU32();
    AssertCapture capture;
    stub->dispatch();
    EXPECT_EQ(capture.conditions(), (std::vector<std::string>{"!\"invalid remote api\""}));
}

// setEvaluator records what it got; every other method refuses.
struct EvaluatorRecordingThread : Uncounted<Refusing_IDbkThread> {
    HRESULT DBK_CALL setEvaluator(IDbkEvaluator* e) override {
        chosen = e;
        return S_OK;
    }
    IDbkEvaluator* chosen = reinterpret_cast<IDbkEvaluator*>(1);
};

TEST_F(StubsInOneProcess, SetEvaluatorFindsTheEvaluatorTheClientNames) {
    Uncounted<Refusing_IDbkEvaluator> returned, announced;
    EvaluatorRecordingThread kernelThread;
    RS_IDbkThread* thread = f.make_RS_IDbkThread(srv.get(), 0, "RS_IDbkThread");
    thread->apiPtr = &kernelThread;
    // One evaluator returned by a request (no callbacks), one announced by a process callback
    // whose proxy the client knows as 40.
    RS_IDbkEvaluator* byRequest = f.make_RS_IDbkEvaluator(srv.get(), 0, "RS_IDbkEvaluator");
    byRequest->apiPtr = &returned;
    RS_IDbkEvaluator* byCallback = f.make_RS_IDbkEvaluator(srv.get(), 40, "RS_IDbkEvaluator");
    byCallback->apiPtr = &announced;
    RS_IDbkProc* proc = f.make_RS_IDbkProc(srv.get(), 0, "RS_IDbkProc");
    struct Case {
        const char* what;
        uint32_t id;
        IDbkEvaluator* want;
    };
    const Case cases[] = {
        {"the proxy of an announced evaluator", 40, &announced},
        {"the proxy numbered as its stub", byRequest->srvId, &returned},
        {"a stub that serves no evaluator", proc->srvId, nullptr},
        {"an id no stub has", 99, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        serve(thread, 269, u32le(c.id), u32le(0) + u32le(0));
        EXPECT_EQ(kernelThread.chosen, c.want);
    }
}

TEST_F(StubsInOneProcess, AThreadStubWithoutKernelThreadAnswersInvalidWithZeroOuts) {
    RS_IDbkThread* thread = f.make_RS_IDbkThread(srv.get(), 0, "RS_IDbkThread");
    const Bytes invalid = u32le(0) + u32le(0xE0000009u);
    serve(thread, 255, {}, invalid + u32le(0) + u32le(0));
    serve(thread, 263, str("1") + u32le(8), invalid + u32le(0) + str(""));
    serve(thread, 251, {}, invalid + str(""));
    serve(thread, 274, {}, invalid + u32le(0));
}

}  // namespace
