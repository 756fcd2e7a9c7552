// A Win64 process as its stack walker and its evaluator without debug information see it, through
// a real session and the stand-in server: a module with a runtime-function table written into the
// stand-in debuggee's memory, the lookup of its entries, the module view of an address, and the
// evaluator without debug information with its walker and its link unit for the module.
#include <algorithm>

#include "EvalAsm.h"
#include "LinkUnitAsm.h"
#include "PE64ImageBuilder.h"
#include "ProcSessionFixture.h"
#include "W64EvaluatorMakers.h"
#include "X64Crawler.h"

namespace {

using namespace w64;
using namespace w64test::procsession;
using namespace pe64test;

class StackWalkResumingClient : public ProcClient {
public:
    using ProcClient::ProcClient;
    HRESULT DBK_CALL stopOnFirstAddr(const DbkProcAddr_t*, IDbkThread*, DbkShouldStop_t* stop) override {
        *stop = DbkShouldStop_RESUME;
        return S_OK;
    }
};

constexpr uint64_t walkLibBase = 0x7ff820000000ull;

class ProcStackWalkTest : public W64ProcTest {
protected:
    void SetUp() override {
        W64ProcTest::SetUp();
        // The makers belong to the whole test program: the next test finds them as this one did.
        savedMakers = w64EvaluatorMakers();
        w64EvaluatorMakers() = W64EvaluatorMakers{};
        w64EvaluatorMakers().noDebugInfo = [](W64Proc& p, DbkEvalTy_t) -> IEvaluator* { return new EvalAsm(&p); };
    }
    void TearDown() override {
        W64ProcTest::TearDown();
        w64EvaluatorMakers() = savedMakers;
    }
    W64EvaluatorMakers savedMakers;
    W64Proc* started() {
        start("startok");
        std::string path = selfPath();
        EXPECT_EQ(uint32_t(session->createProcess(&id, &resuming, 0, path.data(), nullptr, nullptr, nullptr, nullptr,
                                                  nullptr, DbkDebugAs_WIN64_NATIVE)),
                  0u);
        W64Proc* p = proc(id);
        if (p) event(id, CREATE_PROCESS_DEBUG_EVENT, 100, 0x140001000);
        return p;
    }
    // A library whose .text holds three functions listed in its .pdata, loaded at walkLibBase.
    void loadLibrary(W64Proc* p) {
        ImageBuilder b;
        b.dllName = "walked.dll";
        b.pdataSize = 36;
        std::vector<uint8_t> image = b.build();
        pdataRVA = get32(image, peAt + 136 + 24);
        const RuntimeFunction entries[] = {
            {0x1000, 0x1010, 0x2000}, {0x1010, 0x1080, 0x2004}, {0x1100, 0x1200, 0x2008}};
        std::memcpy(image.data() + pdataRVA, entries, sizeof entries);
        int32_t moved = 0;
        ASSERT_TRUE(p->setMem(walkLibBase, int32_t(image.size()), image.data(), &moved).isOk());
        DEBUG_EVENT ev{};
        ev.dwDebugEventCode = LOAD_DLL_DEBUG_EVENT;
        ev.dwProcessId = 900;
        ev.dwThreadId = 100;
        ev.u.LoadDll.lpBaseOfDll = reinterpret_cast<void*>(walkLibBase);
        auto regs = std::make_unique<CONTEXT>();
        std::memset(regs.get(), 0, sizeof(CONTEXT));
        W64OSEvent os(id, ev, 1, *regs);
        session->processOSEvent(&os);
    }
    static uint32_t get32(const std::vector<uint8_t>& b, size_t at) {
        return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
    }

    DbkProcId_t id = 0;
    uint32_t pdataRVA = 0;
    StackWalkResumingClient resuming{log};
};

TEST_F(ProcStackWalkTest, RuntimeFunctionsOfALoadedModule) {
    W64Proc* p = started();
    ASSERT_NE(p, nullptr);
    loadLibrary(p);
    ASSERT_NE(p->findPE64File(walkLibBase + 0x1000), nullptr);

    X64UnwindImage image;
    ASSERT_TRUE(p->walkImageAt(walkLibBase + 0x1050, image));
    EXPECT_EQ(image.base, walkLibBase);
    EXPECT_EQ(image.exceptionDirRVA, pdataRVA);
    EXPECT_EQ(image.nRunFuncs, 3);
    EXPECT_TRUE(image.isPE64);
    ASSERT_NE(p->walkModulePathAt(walkLibBase + 0x1050), nullptr);
    EXPECT_EQ(p->walkModulePathAt(0x1000), nullptr);

    struct Case {
        uint32_t rva;
        int entry;
    } cases[] = {{0x1000, 0}, {0x100F, 0}, {0x1010, 1}, {0x107F, 1}, {0x1080, -1}, {0x1100, 2}, {0x11FF, 2}};
    for (const Case& c : cases) {
        uint64_t rfAddr = 1, rfBase = 1;
        RuntimeFunction rf{1, 1, 1};
        EXPECT_EQ(p->funcInfoAtAddr(walkLibBase + c.rva, rfAddr, rfBase, rf), c.entry >= 0) << std::hex << c.rva;
        EXPECT_EQ(rfBase, walkLibBase);
        if (c.entry >= 0) {
            EXPECT_EQ(rfAddr, walkLibBase + pdataRVA + 12 * uint32_t(c.entry));
            EXPECT_EQ(rf.UnwindData, 0x2000u + 4 * uint32_t(c.entry));
        } else {
            EXPECT_EQ(rfAddr, 0u);
            EXPECT_EQ(rf.BeginAddress | rf.EndAddress | rf.UnwindData, 0u);
        }
    }
    uint64_t rfAddr = 1, rfBase = 1;
    RuntimeFunction rf;
    EXPECT_FALSE(p->funcInfoAtAddr(0x5000, rfAddr, rfBase, rf)) << "in no module";
    EXPECT_EQ(rfAddr, 0u);
    EXPECT_EQ(rfBase, 0u);
}

TEST_F(ProcStackWalkTest, TheEvaluatorWithoutDebugInformationTakesEveryModuleAndBringsTheWalker) {
    W64Proc* p = started();
    ASSERT_NE(p, nullptr);
    loadLibrary(p);
    auto* eval = dynamic_cast<EvalAsm*>(p->findEvaluator(DbkEval_ASM));
    ASSERT_NE(eval, nullptr);
    ASSERT_NE(dynamic_cast<X64Crawler*>(eval->stackCrawler), nullptr);
    EXPECT_NE(std::find(p->stackSources.begin(), p->stackSources.end(), eval->stackCrawler), p->stackSources.end());
    LinkUnitAsm* forLib = nullptr;
    IListIter<ILinkUnit> it(eval->linkUnitPtrList);
    while (ILinkUnit* lu = it.next())
        if (static_cast<LinkUnitAsm*>(lu)->exeFile()->baseAddr() == walkLibBase) forLib = static_cast<LinkUnitAsm*>(lu);
    ASSERT_NE(forLib, nullptr);
    DbkProcAddr_t a{};
    EXPECT_EQ(forLib->entryPoint(&a), S_OK);
    EXPECT_EQ(a.form, uint32_t(DAF_64));
    EXPECT_EQ(a.u.a64.off, walkLibBase + 0x1010);
    EXPECT_EQ(forLib->baseAddress(&a), S_OK);
    EXPECT_EQ(a.u.a64.off, walkLibBase);
}

}  // namespace
