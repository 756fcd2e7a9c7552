// A process's images, log and breakpoints working together through the base's hooks.
#include <gtest/gtest.h>

#include "IAddrBkPt.h"
#include "ImageFixtures.h"
#include "KernelProc.h"
#include "PEFile.h"

namespace {

class CountingEvaluator : public TestEvaluator {
public:
    using TestEvaluator::TestEvaluator;
    void handleNewExeFile(void* image) override { images.push_back(image); }
    std::vector<void*> images;
};

// A back end over a fake memory that binds an address breakpoint inside any loaded image but the
// one being unloaded.
class TestKernelProc : public KernelProc {
public:
    using KernelProc::KernelProc;
    HRESULT DBK_CALL procOsInfo(uint32_t*, uint32_t*, DbkProcAddr_t*) override { return S_OK; }
    HRESULT DBK_CALL stop() override { return S_OK; }
    HRESULT DBK_CALL run() override { return S_OK; }
    HRESULT DBK_CALL runToFirstSource() override { return S_OK; }
    HRESULT DBK_CALL terminate(BOOL) override { return S_OK; }
    HRESULT DBK_CALL reStart(LPSTR) override { return S_OK; }
    HRESULT DBK_CALL detach() override { return S_OK; }
    HRESULT DBK_CALL getMem(const DbkProcAddr_t*, int32_t, uint8_t*, int32_t*) override { return S_OK; }
    HRESULT DBK_CALL setMem(const DbkProcAddr_t*, int32_t, uint8_t*, int32_t*) override { return S_OK; }
    HRESULT DBK_CALL getLinkName(const DbkProcAddr_t*, LPSTR, int32_t, BOOL*) override { return S_OK; }
    HRESULT DBK_CALL disasmAt(const DbkProcAddr_t*, int32_t*, uint32_t*, LPSTR, int32_t, BOOL) override { return S_OK; }
    HRESULT DBK_CALL newSrcBkPt(IDbkSrcBkPtClntOps*, BOOL, IDbkSrcBkPt**) override { return S_OK; }
    HRESULT DBK_CALL setXEvBkPt(IDbkBkPtClntOps*, IDbkXEvBkPt**) override { return S_OK; }
    HRESULT DBK_CALL setOrbEvBkPt(IDbkBkPtClntOps*, IDbkOrbEvBkPt**) override { return S_OK; }
    HRESULT DBK_CALL addrOfEnclosingProcedure(const DbkProcAddr_t*, DbkProcAddr_t*) override { return S_OK; }
    uint32_t osProcId() override { return 0x1234; }
    IEvaluator* loadEvaluator(DbkEvalTy_t ty) override {
        if (IEvaluator* e = findEvaluator(ty)) return e;
        auto* e = new CountingEvaluator(this, ty);
        if (!addEvaluator(e)) {
            e->Release();
            return nullptr;
        }
        return e;
    }
    int32_t getMemInternal(uint32_t addr, void* buf, int32_t count) override {
        if (addr < memBase || addr - memBase + uint64_t(count) > mem.size()) return 0;
        std::memcpy(buf, mem.data() + (addr - memBase), size_t(count));
        return count;
    }
    int32_t setMemInternal(uint32_t, const void*, int32_t count) override { return count; }
    IThread* findThreadByOsId(uint32_t) override { return nullptr; }
    uint32_t evCounter() override { return ++events; }
    bool verifyIAddrBkPt(IAddrBkPt* bp) override {
        ExeFile* exe = imageAt(bp->addr);
        return exe && exe != unloadingExe;
    }
    bool unVerifyIAddrBkPt(IAddrBkPt*) override { return true; }
    std::vector<uint8_t> mem;
    uint32_t memBase = 0;
    uint32_t events = 0;
};

class BkClient : public IDbkBkPtClntOps {
public:
    HRESULT DBK_CALL QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG DBK_CALL AddRef() override { return ++refs; }
    ULONG DBK_CALL Release() override { return --refs; }
    HRESULT DBK_CALL whenOccurs(const DbkProcAddr_t*, IDbkThread*, DbkShouldStop_t*) override { return S_OK; }
    HRESULT DBK_CALL onVerified(BOOL v, BOOL inv) override {
        calls.emplace_back(v, inv);
        return S_OK;
    }
    int refs = 1;
    std::vector<std::pair<BOOL, BOOL>> calls;
};

class KernelProcTest : public LogTest {
protected:
    void SetUp() override {
        LogTest::SetUp();
        session = new TestSession;
        proc = new TestKernelProc(session, 1, &procClient);
        proc->_procState = DbkPState_MAPPED;
        proc->memBase = 0x10000000;
        proc->mem = loadLayout(buildPe({{".text", 0x1000, 0x800, 0x800, 0x60000020},
                                        {".rdata", 0x2000, 0x100, 0x200, 0x40000040},
                                        {".data", 0x3000, 0x100, 0x200, 0xC0000040}},
                                       true, "core.dll", 0x10000000));
    }
    void TearDown() override {
        static_cast<IDbkProc*>(proc)->Release();
        static_cast<IDbkSession*>(session)->Release();
        LogTest::TearDown();
    }
    DbkLogEvent pop() {
        DbkLogEvent ev;
        std::memset(&ev, 0, sizeof ev);
        ev.structSize = DBK_LOG_EVENT_SIZE;
        BOOL got = FALSE;
        EXPECT_EQ(proc->getNextEvent(&ev, &got), S_OK);
        EXPECT_TRUE(got);
        return ev;
    }
    TestSession* session = nullptr;
    TestProcClient procClient;
    TestKernelProc* proc = nullptr;
};

TEST_F(KernelProcTest, AModuleComesAndGoesWithItsRecordsRangesAndBreakpoints) {
    auto* eval = static_cast<CountingEvaluator*>(proc->loadEvaluator(DbkEval_OSTREL));
    auto* pe = new PEFile(PEFile::ioMemory, proc, 0x10000000, 0, "C:\\app\\core.dll");
    proc->addExeFile(pe, 21);
    EXPECT_EQ(eval->images, std::vector<void*>{pe}) << "the evaluators learn of the image";
    auto* late = static_cast<CountingEvaluator*>(proc->loadEvaluator(DbkEval_KVC));
    EXPECT_EQ(late->images, std::vector<void*>{pe}) << "and so does an evaluator that comes later";

    DbkLogEvent load = pop();
    EXPECT_EQ(load.evTy, DbkEv_MOD_LOAD);
    EXPECT_EQ(load.evNum, 1u);
    EXPECT_EQ(load.tId, 21u);
    EXPECT_STREQ(load.data.modLoad.modName, "core.dll");
    EXPECT_EQ(load.data.modLoad.baseAddress.u.a32.off, 0x10000000u);

    DbkEvalTy_t ty = DbkEval_CONSTANT;
    EXPECT_TRUE(proc->imageEvalTyAt(0x10001010, &ty));
    EXPECT_EQ(ty, DbkEval_ASM);
    EXPECT_FALSE(proc->imageEvalTyAt(0x10002010, &ty)) << ".rdata is not kept";
    EXPECT_TRUE(proc->imageEvalTyAt(0x10003000, &ty));

    BkClient c;
    DbkProcAddr_t a{};
    a.form = DAF_32;
    a.u.a32.off = 0x10001010;
    IDbkAddrBkPt* bp = nullptr;
    ASSERT_EQ(proc->newAddrBkPt(&c, &a, 1, DbkMemAcc_EXECUTE, &bp), S_OK);
    EXPECT_EQ(c.calls, (std::vector<std::pair<BOOL, BOOL>>{{1, 0}}));
    auto* lu = new TestLinkUnit(eval, pe->path(), false);
    lu->_ourFile = pe;
    eval->addLinkUnit(lu);
    c.calls.clear();

    proc->delExeFile(pe, 21);
    EXPECT_EQ(c.calls, (std::vector<std::pair<BOOL, BOOL>>{{0, 0}})) << "the breakpoint went with its module";
    BOOL v = -1;
    bp->isVerified(&v);
    EXPECT_EQ(v, 0);
    EXPECT_EQ(eval->nLinkUnits, 0);
    EXPECT_FALSE(proc->imageEvalTyAt(0x10001010, &ty));
    DbkLogEvent unload = pop();
    EXPECT_EQ(unload.evTy, DbkEv_MOD_UNLOAD);
    EXPECT_STREQ(unload.data.modUnload.modName, "core.dll");
    proc->delBkPt(bp);
    EXPECT_EQ(c.refs, 1);
}

TEST_F(KernelProcTest, ThreadsAreLoggedAsTheOptionsSay) {
    auto* t1 = new TestThread(session, proc, 1, 501);
    auto* t2 = new TestThread(session, proc, 2, 502);
    proc->addThread(t1);
    DbkOption o{};
    o.dbkOptionStructSize = int32_t(sizeof o);
    o.optionCode = DbkProcOpt_TRACED_EVENTS_MASK;
    o.optionSetting.tracedEvents.evMask = DbkEv_THREAD_EXIT;
    proc->setOpt(&o);
    proc->addThread(t2);
    proc->delThread(t1, false);
    DbkLogEvent start = pop(), exit = pop();
    EXPECT_EQ(start.evTy, DbkEv_THREAD_START);
    EXPECT_EQ(start.tId, 501u);
    EXPECT_EQ(exit.evTy, DbkEv_THREAD_EXIT);
    EXPECT_EQ(exit.tId, 501u);
    BOOL got = TRUE;
    DbkLogEvent ev{};
    ev.structSize = DBK_LOG_EVENT_SIZE;
    proc->getNextEvent(&ev, &got);
    EXPECT_FALSE(got);
    t1->Release();
}

TEST_F(KernelProcTest, AbortingDropsEveryImage) {
    proc->addExeFile(new PEFile(PEFile::ioMemory, proc, 0x10000000, 0, "C:\\app\\core.dll"), 1);
    EXPECT_FALSE(proc->exeFiles.isEmpty());
    proc->discardImages();
    EXPECT_TRUE(proc->exeFiles.isEmpty());
    EXPECT_EQ(proc->exeFileMap.count(), 0);
}

}  // namespace
