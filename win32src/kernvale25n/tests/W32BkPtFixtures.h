// A native process over the fake debuggee with modules that load and unload: each module's image
// is mapped in the fake's memory (its code bytes 0x90), registered with an evaluator host bound to
// the stand-in library, and may bring a line table beside its file; and a breakpoint client that
// records what it is told.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "EvalFixtures.h"
#include "FakeW32ProcLife.h"
#include "ILinkUnit.h"
#include "ImageFixtures.h"
#include "LoggedW32Memory.h"
#include "NatEval32.h"
#include "NatLoadEvaluator.h"
#include "NatProcFixtures.h"
#include "PEFile.h"
#include "W32Proc.h"

// A client of one breakpoint: the file and line it names, its answer to a hit, and its notices.
class W32BkPtClient final : public IDbkSrcBkPtClntOps {
public:
    explicit W32BkPtClient(const char* file = nullptr, int32_t line = 0) : file(file), line(line) {}
    HRESULT DBK_CALL QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG DBK_CALL AddRef() override { return ULONG(++refs); }
    ULONG DBK_CALL Release() override { return ULONG(--refs); }
    HRESULT DBK_CALL whenOccurs(const DbkProcAddr_t* where, IDbkThread*, DbkShouldStop_t* action) override {
        hits.push_back(where ? where->u.a32.off : 0);
        *action = answer;
        return S_OK;
    }
    HRESULT DBK_CALL onVerified(BOOL v, BOOL inv) override {
        notices.emplace_back(v, inv);
        return S_OK;
    }
    HRESULT DBK_CALL getFn(LPSTR* fn) override {
        *fn = const_cast<LPSTR>(file);
        return S_OK;
    }
    HRESULT DBK_CALL getLn(int32_t* ln) override {
        *ln = line;
        return S_OK;
    }
    // The notices since the last look.
    std::vector<std::pair<BOOL, BOOL>> take() { return std::exchange(notices, {}); }

    const char* file;
    int32_t line;
    int refs = 1;
    DbkShouldStop_t answer = DbkShouldStop_STOP;
    std::vector<uint32_t> hits;
    std::vector<std::pair<BOOL, BOOL>> notices;
};

using W32Notices = std::vector<std::pair<BOOL, BOOL>>;

class W32BkPtTest : public NatProcSessionTest {
protected:
    // A module's code section lies at base + 0x1000 (0x400 bytes), its data at base + 0x2000.
    static constexpr uint32_t kCode = 0x1000, kData = 0x2000;
    // Where the tests load their modules.
    static constexpr uint32_t kModA = 0x10000000, kModB = 0x20000000, kModC = 0x30000000;

    void SetUp() override {
        NatProcSessionTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(useFakeEvalModule(client));
        kvn::setNatDebugApi(&fake);
        proc = newMappedW32Proc(*session, &procClient);
        eval = new kvn::NatEval32(DbkEval_OSTREL, *proc);
        ASSERT_EQ(eval->load(), 0u);
        proc->evaluators.append(eval);
    }
    void TearDown() override {
        if (proc) {
            proc->deleteAllBkPts();
            while (!modules.empty()) unloadModule(modules.back());
        }
        // The evaluator leaves with the process's others.
        dropW32Proc(proc);
        endFakeW32Debugging(client);
        NatProcSessionTest::TearDown();
    }

    // Maps and loads a module; lines are rows "start end line file" (offsets from base, hex) of
    // its line table, none when empty.
    PEFile* loadModule(const std::string& name, uint32_t base, const std::string& lines = "") {
        const std::vector<uint8_t> file =
            buildPe({{".text", kCode, 0x400, 0x400, 0x60000020}, {".data", kData, 0x200, 0x200, 0xC0000040}}, true,
                    nullptr, base);
        const std::vector<uint8_t> image = loadLayout(file);
        if (!fake.memory().page(base)) {  // mapped again after an unload
            EXPECT_TRUE(fake.memory().commit(base, uint32_t(image.size()), 0x40));
        }
        fake.memory().poke(base, image.data(), image.size());
        std::string path = natWriteFile(dir, name, std::string(file.begin(), file.end()));
        if (!lines.empty()) natWriteFile(dir, name.substr(0, name.rfind('.')) + ".lines", lines);
        auto* pe = new PEFile(PEFile::ioPath, proc, base, 0, path.c_str());
        proc->exeFiles.append(pe);
        modules.push_back(pe);
        eval->handleNewExeFile(static_cast<ExeFile*>(pe));
        return pe;
    }
    // Its link units leave while the image is still listed, then the image goes.
    void unloadModule(PEFile* pe) {
        for (ILinkUnit* lu : proc->linkUnitsOf(pe)) lu->_ourEvaluator->delLinkUnit(lu);
        proc->exeFiles.unlink(pe);
        delete pe;
        modules.erase(std::find(modules.begin(), modules.end(), pe));
    }
    // A client that outlives the test's breakpoints (they are deleted at the end).
    W32BkPtClient& newClient(const char* file = nullptr, int32_t line = 0) {
        clients.push_back(std::make_unique<W32BkPtClient>(file, line));
        return *clients.back();
    }
    uint8_t debuggeeByte(uint32_t addr) {
        uint8_t b = 0;
        EXPECT_TRUE(fake.memory().peek(addr, &b, 1));
        return b;
    }
    IDbkAddrBkPt* newAddrBkPt(W32BkPtClient& c, uint32_t addr, DbkMemAcc_t acc = DbkMemAcc_EXECUTE, int32_t len = 1) {
        DbkProcAddr_t a{};
        a.form = DAF_32;
        a.u.a32.off = addr;
        IDbkAddrBkPt* bp = nullptr;
        EXPECT_EQ(proc->newAddrBkPt(&c, &a, len, acc, &bp), S_OK);
        return bp;
    }
    IDbkSrcBkPt* newSrcBkPt(W32BkPtClient& c, BOOL disabled = FALSE) {
        IDbkSrcBkPt* bp = nullptr;
        EXPECT_EQ(proc->newSrcBkPt(&c, disabled, &bp), S_OK);
        return bp;
    }
    static BOOL verified(IDbkBkPt* bp) {
        BOOL v = -1;
        EXPECT_EQ(bp->isVerified(&v), S_OK);
        return v;
    }
    static BOOL invalid(IDbkBkPt* bp) {
        BOOL v = -1;
        EXPECT_EQ(bp->isInvalid(&v), S_OK);
        return v;
    }
    static DbkBkPtState_t state(IDbkBkPt* bp) {
        DbkBkPtState_t s = DbkBkPtState_DISABLED;
        int32_t opts = -1;
        EXPECT_EQ(bp->getFlags(&s, &opts), S_OK);
        return s;
    }

    std::vector<std::unique_ptr<W32BkPtClient>> clients;
    LoggedW32Memory fake;
    kvn::W32Proc* proc = nullptr;
    kvn::NatEval32* eval = nullptr;
    TempDir dir;
    std::vector<PEFile*> modules;
};
