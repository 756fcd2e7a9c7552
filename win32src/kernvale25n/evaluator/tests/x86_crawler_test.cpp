// The frame-pointer walker over recursions run in unicorn: a code hook records every call's return
// address and the stack slot it went to, and the walker, reading the same stack through the native
// process, must list those frames, stopped anywhere in a function; broken chains end the walk.
#if defined(FAKE_W32_FWD_DLL) && defined(FAKE_W32_UNICORN)

#include <gtest/gtest.h>
#include <unicorn/unicorn.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "IDbk.h"
#include "W32AsmEval.h"
#include "W32AsmEvalFixture.h"
#include "X86Crawler.h"

namespace {

using X86Frame = kvn::X86Crawler::Frame;
constexpr uint32_t kFramesCode = 0x00401000, kFramesStack = 0x00300000, kFramesStackSize = 0x10000;

// Places in the recursions, by their index in the program's table.
enum FramesPlace { FR_START, FR_REC, FR_REC_MOV, FR_REC_BODY, FR_REC_LEAF, FR_REC_RET, FR_REC_LINK };

// A call the code hook saw: the return address and the stack slot that holds it.
struct FramesCall {
    uint32_t ret, slot;
};

// The program run to the hits-th arrival at a place, with the calls still open, outermost first.
struct FramesStop {
    std::vector<FramesCall> calls;
    uint32_t eip = 0, esp = 0, ebp = 0;
    std::vector<uint8_t> stack;
};

class FramesRun {
public:
    explicit FramesRun(std::vector<uint8_t> code) : code_(std::move(code)) {}
    uint32_t place(FramesPlace p) const {
        uint32_t v = 0;
        std::memcpy(&v, code_.data() + 4 * p, 4);
        return v;
    }
    bool run(uint32_t stopAt, int hits, FramesStop& out, std::string& why) {
        uc_engine* uc = nullptr;
        if (uc_open(UC_ARCH_X86, UC_MODE_32, &uc) != UC_ERR_OK) return why = "uc_open", false;
        bool ok = uc_mem_map(uc, kFramesCode, 0x1000, UC_PROT_ALL) == UC_ERR_OK &&
                  uc_mem_write(uc, kFramesCode, code_.data(), code_.size()) == UC_ERR_OK &&
                  uc_mem_map(uc, kFramesStack, kFramesStackSize, UC_PROT_READ | UC_PROT_WRITE) == UC_ERR_OK;
        uint32_t esp = kFramesStack + kFramesStackSize - 0x100, pc = place(FR_START);
        uc_reg_write(uc, UC_X86_REG_ESP, &esp);
        uc_hook hook;
        stopAt_ = stopAt;
        hitsLeft_ = hits;
        calls_.clear();
        ok = ok &&
             uc_hook_add(uc, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(&FramesRun::onCode), this, 1, 0) == UC_ERR_OK;
        ok = ok && uc_emu_start(uc, pc, 0xFFFFFFFFu, 0, 100000) == UC_ERR_OK;
        uc_reg_read(uc, UC_X86_REG_EIP, &pc);
        if (ok && (hitsLeft_ != 0 || pc != stopAt)) ok = false, why = "did not stop at the place";
        if (ok) {
            out.calls = calls_;
            out.eip = pc;
            uc_reg_read(uc, UC_X86_REG_ESP, &out.esp);
            uc_reg_read(uc, UC_X86_REG_EBP, &out.ebp);
            out.stack.resize(kFramesStackSize);
            ok = uc_mem_read(uc, kFramesStack, out.stack.data(), kFramesStackSize) == UC_ERR_OK;
        }
        if (!ok && why.empty()) why = "unicorn failed";
        uc_close(uc);
        return ok;
    }
    const std::vector<uint8_t>& code() const { return code_; }

private:
    // Before each instruction: a call opens a frame, a return closes one; the run stops before the
    // place's last arrival executes.
    static void onCode(uc_engine* uc, uint64_t address, uint32_t, void* user) {
        auto* me = static_cast<FramesRun*>(user);
        if (me->hitsLeft_ == 0) return;
        if (address == me->stopAt_ && --me->hitsLeft_ == 0) {
            uc_emu_stop(uc);
            return;
        }
        uint8_t op = 0;
        uc_mem_read(uc, address, &op, 1);
        uint32_t esp = 0;
        uc_reg_read(uc, UC_X86_REG_ESP, &esp);
        if (op == 0xE8) me->calls_.push_back({uint32_t(address) + 5, esp - 4});
        if (op == 0xC3 && !me->calls_.empty()) me->calls_.pop_back();
    }
    std::vector<uint8_t> code_;
    std::vector<FramesCall> calls_;
    uint32_t stopAt_ = 0;
    int hitsLeft_ = 0;
};

// The frames the walker must give: the stop's own place in the innermost open call's frame, then
// each open call's return address in its caller's frame, down to the caller that keeps no frame
// pointer (start), whose return address ends the chain unlisted.
std::vector<X86Frame> framesExpected(const FramesStop& s) {
    std::vector<X86Frame> out;
    const size_t top = s.calls.size() - 1;
    for (size_t j = 0; j <= top; ++j) out.push_back({s.calls[top - j].slot, j == 0 ? s.eip : s.calls[top - j + 1].ret});
    return out;
}

}  // namespace

class X86CrawlerTest : public W32AsmEvalTest {
protected:
    void SetUp() override {
        W32AsmEvalTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        std::ifstream in(X86_FRAMES_BIN, std::ios::binary);
        if (!in) SKIP_OR_FAIL_MISSING("nasm");
        run = std::make_unique<FramesRun>(
            std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
        ASSERT_TRUE(fake.memory().commit(kFramesCode, 0x1000, kvn::kW32PageExecuteRead));
        ASSERT_TRUE(fake.memory().poke(kFramesCode, run->code().data(), run->code().size()));
        ASSERT_TRUE(fake.memory().commit(kFramesStack, kFramesStackSize, kvn::kW32PageReadWrite));
    }
    FramesStop stopAt(FramesPlace p, int hits) {
        FramesStop s;
        std::string why;
        EXPECT_TRUE(run->run(run->place(p), hits, s, why)) << why;
        return s;
    }
    // The stop's stack in the debuggee and a stopped thread with its registers.
    kvn::W32Thread* debuggeeAt(const FramesStop& s, bool zeroEbp = false) {
        fake.memory().poke(kFramesStack, s.stack.data(), s.stack.size());
        proc->flushMemCache();
        const uint32_t tid = fake.addThread(kFramesCode);
        kvn::W32Context c{};
        c.ContextFlags = kvn::kW32ContextFull;
        EXPECT_TRUE(fake.getThreadContext(fake.threadHandle(tid), c));
        c.Eip = s.eip;
        c.Esp = s.esp;
        c.Ebp = zeroEbp ? 0 : s.ebp;
        EXPECT_TRUE(fake.setThreadContext(fake.threadHandle(tid), c));
        auto* t = new kvn::W32Thread(*session, proc, session->newDbkThreadId(), fake.threadHandle(tid), tid, nullptr);
        proc->addThread(t);
        t->threadState(DbkTState_STOPPED);
        return t;
    }
    std::vector<X86Frame> walk(kvn::W32Thread& t) {
        kvn::X86Crawler* walker = kvn::w32StackWalker(*proc);
        EXPECT_NE(walker, nullptr);
        std::vector<X86Frame> out;
        if (!walker) return out;
        const int32_t n = walker->getCallCount(t);
        for (int32_t i = 1; i <= n; ++i) {
            char hdr[64];
            DbkProcAddr_t ret{};
            const uint64_t frameAddr = walker->getCallHeader(t, uint32_t(i), hdr, int32_t(sizeof hdr));
            walker->getCallPos(t, uint32_t(i), nullptr, nullptr, nullptr, &ret);
            out.push_back({uint32_t(frameAddr), ret.u.a32.off});
            headers.push_back(hdr);
        }
        return out;
    }
    void poke32(uint32_t address, uint32_t v) { fake.memory().poke32(address, v); }

    std::unique_ptr<FramesRun> run;
    std::vector<std::string> headers;
};

TEST_F(X86CrawlerTest, RecursionsStoppedAnywhereInAFunctionListTheRecordedReturnAddresses) {
    struct Row {
        const char* what;
        FramesPlace place;
        int hits;
        size_t openCalls;
    } rows[] = {
        {"on the push of ebp", FR_REC, 3, 4},
        {"on the move of esp into ebp", FR_REC_MOV, 2, 3},
        {"after the move of esp into ebp", FR_REC_BODY, 4, 5},
        // Not a prologue: no move of esp into ebp follows (the frame is the body's own).
        {"on a push of ebp inside the body", FR_REC_LINK, 2, 3},
        {"deep inside", FR_REC_LEAF, 1, 5},
        {"on the return", FR_REC_RET, 2, 4},
    };
    for (const Row& r : rows) {
        const FramesStop s = stopAt(r.place, r.hits);
        ASSERT_EQ(s.calls.size(), r.openCalls) << r.what;
        const std::vector<X86Frame> expected = framesExpected(s);
        headers.clear();
        const std::vector<X86Frame> got = walk(*debuggeeAt(s));
        ASSERT_EQ(got.size(), expected.size()) << r.what;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].retAddr, expected[i].retAddr) << r.what << ", frame " << i + 1;
            EXPECT_EQ(got[i].frameAddr, expected[i].frameAddr) << r.what << ", frame " << i + 1;
        }
        // Code outside every image has no name: the address alone.
        char lead[16];
        std::snprintf(lead, sizeof lead, ":%08x ", unsigned(s.eip));
        EXPECT_EQ(headers[0], lead) << r.what;
    }
}

TEST_F(X86CrawlerTest, ABrokenChainEndsTheWalkAtTheLastGoodFrame) {
    const FramesStop s = stopAt(FR_REC_LEAF, 1);
    ASSERT_EQ(s.calls.size(), 5u);
    // The saved frame pointer of the frame whose return address is calls[2] lies below that slot.
    const uint32_t savedEbp = s.calls[2].slot - 4;
    uint32_t saved = 0;
    std::memcpy(&saved, s.stack.data() + (savedEbp - kFramesStack), 4);
    ASSERT_GT(saved, savedEbp) << "the recorded chain grows";
    struct Row {
        const char* what;
        uint32_t address, value;  // a stack word changed; address 0: none
        bool zeroEbp;
        size_t frames;
    } rows[] = {
        {"a zero return address", s.calls[2].slot, 0, false, 3},
        {"a saved frame pointer below its own", savedEbp, savedEbp - 8, false, 3},
        {"a saved frame pointer equal to its own", savedEbp, savedEbp, false, 3},
        {"a misaligned saved frame pointer", savedEbp, saved + 2, false, 3},
        {"a saved frame pointer into unreadable memory", savedEbp, 0x7FFF0000, false, 4},
        {"a zero frame pointer", 0, 0, true, 0},
    };
    const std::vector<X86Frame> whole = framesExpected(s);
    for (const Row& r : rows) {
        FramesStop changed = s;
        if (r.address) std::memcpy(changed.stack.data() + (r.address - kFramesStack), &r.value, 4);
        const std::vector<X86Frame> got = walk(*debuggeeAt(changed, r.zeroEbp));
        ASSERT_EQ(got.size(), r.frames) << r.what;
        for (size_t i = 0; i < got.size() && i < 3; ++i) EXPECT_EQ(got[i].retAddr, whole[i].retAddr) << r.what;
    }
}

TEST_F(X86CrawlerTest, FramesInDllsAreNamedByExportElseByModule) {
    const uint32_t k32 = loadBuilt("kernel32.dll", "kernel32.dll", kK32Base, k32Exports()).image.base;
    const uint32_t plain = loadDll(copyDll(FAKE_W32_PLAIN_DLL_A, "plaina.dll")).image.base;
    const FramesStop s = stopAt(FR_REC_LEAF, 1);
    ASSERT_EQ(s.calls.size(), 5u);
    // Frame 4 returns to calls[2], frame 3 to calls[3].
    FramesStop changed = s;
    const uint32_t named = k32 + 0x1000 + 8, unnamed = plain + 0x10;
    std::memcpy(changed.stack.data() + (s.calls[2].slot - kFramesStack), &named, 4);
    std::memcpy(changed.stack.data() + (s.calls[3].slot - kFramesStack), &unnamed, 4);
    const std::vector<X86Frame> got = walk(*debuggeeAt(changed));
    ASSERT_EQ(got.size(), 5u);
    char want[64];
    std::snprintf(want, sizeof want, ":%08x kernel32.ExitThread + 0x8", unsigned(named));
    EXPECT_EQ(headers[3], want);
    std::snprintf(want, sizeof want, ":%08x ; plaina.dll", unsigned(unnamed));
    EXPECT_EQ(headers[2], want);
}

TEST_F(X86CrawlerTest, TheSessionHooksReachTheWalkerAndTheEvaluator) {
    const FramesStop s = stopAt(FR_REC_LEAF, 1);
    kvn::W32Thread* t = debuggeeAt(s);
    session->procList.append(proc);
    kvn::NatBackEnd& hooks = kvn::backEnd();
    EXPECT_EQ(hooks.stackWalk(*session, proc->_dbkProcId, t->_dbkThreadId), 0u);
    kvn::X86Crawler* walker = kvn::w32StackWalker(*proc);
    ASSERT_NE(walker, nullptr);
    EXPECT_EQ(walker->curThread, t);
    EXPECT_EQ(walker->nFrames, s.calls.size());
    IDbkEvaluator* e = nullptr;
    EXPECT_EQ(hooks.asmEvaluator(*session, proc->_dbkProcId, &e), 0u);
    EXPECT_EQ(e, static_cast<IDbkEvaluator*>(asmEval()));
    if (e) e->Release();
    EXPECT_NE(hooks.asmEvaluator(*session, proc->_dbkProcId + 100, &e), 0u);
    EXPECT_EQ(e, nullptr);
    session->procList.unlink(proc);
}

#endif
