// The native evaluator host over the stand-in evaluator library: a started session whose client
// names the library, and a process whose memory holds mapped images and whose evaluators are made
// by the kernel (the one without debug information may be a stand-in).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "EvalFixtures.h"
#include "FakeW32ProcLife.h"
#include "ImageFixtures.h"
#include "NatEval32.h"
#include "NatLoadEvaluator.h"
#include "NatProcFixtures.h"
#include "PEFile.h"

class NatEvalProc : public NatTestProc {
public:
    using NatTestProc::NatTestProc;
    int32_t getMemInternal(uint32_t addr, void* buf, int32_t count) override {
        auto it = regions.upper_bound(addr);
        if (it == regions.begin()) return 0;
        --it;
        uint64_t off = uint64_t(addr) - it->first;
        if (off >= it->second.size()) return 0;
        size_t n = std::min<size_t>(size_t(count), it->second.size() - size_t(off));
        std::memcpy(buf, it->second.data() + off, n);
        return int32_t(n);
    }
    IEvaluator* loadEvaluator(DbkEvalTy_t ty) override {
        if (ty == DbkEval_ASM && asmStandIn) return asmStandIn;
        return kvn::loadEvaluator(*this, ty, true);
    }
    // Addresses from ownedFrom up to ownedTo lie in an image of ownedTy.
    bool imageEvalTyAt(uint32_t off, DbkEvalTy_t* ty) override {
        if (off < ownedFrom || off >= ownedTo) return false;
        *ty = ownedTy;
        return true;
    }
    std::map<uint32_t, std::vector<uint8_t>> regions;
    IEvaluator* asmStandIn = nullptr;
    uint32_t ownedFrom = 0, ownedTo = 0;
    DbkEvalTy_t ownedTy = DbkEval_OSTREL;
};

// Records each link-unit notice with its debug-information flag.
class NatLinkUnitNotices : public IDbkEvaluatorClntOps {
public:
    struct Notice {
        DbkLinkUnitId_t id;
        bool added, hasDbg;
        bool operator==(const Notice& o) const { return id == o.id && added == o.added && hasDbg == o.hasDbg; }
    };
    HRESULT DBK_CALL QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG DBK_CALL AddRef() override { return ++refs; }
    ULONG DBK_CALL Release() override { return --refs; }
    HRESULT DBK_CALL ntfyLinkUnitDelta(DbkLinkUnitId_t id, BOOL added, BOOL hasDbg, IDbkLinkUnitClntOps**) override {
        notices.push_back({id, added != 0, hasDbg != 0});
        return S_OK;
    }
    HRESULT DBK_CALL ntfyRootScopeDelta(BOOL) override { return S_OK; }
    int refs = 1;
    std::vector<Notice> notices;
};

class NatEvalHostTest : public NatProcSessionTest {
protected:
    void SetUp() override {
        NatProcSessionTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(useFakeEvalModule(client));
        proc = new NatEvalProc(*session, 1, &procClient);
    }
    void TearDown() override {
        proc->Release();
        forgetCompilerDll();
        NatProcSessionTest::TearDown();
    }
    // A host of the process bound to the stand-in; its calls so far are forgotten.
    kvn::NatEval32* boundHost(DbkEvalTy_t ty = DbkEval_OSTREL) {
        auto* e = new kvn::NatEval32(ty, *proc);
        EXPECT_EQ(e->load(), 0u);
        e->callBacks = &notices;
        fakeCalls();
        return e;
    }
    // A mapped DLL of the process with a code and a data section, read as the kernel reads it.
    PEFile* mapImage(const std::vector<uint8_t>& file, uint32_t base, const std::string& name) {
        proc->regions[base] = loadLayout(file);
        std::string path = natWriteFile(dir, name, std::string(file.begin(), file.end()));
        images.emplace_back(new PEFile(proc, base, 0, path.c_str(), unknownModules));
        return images.back().get();
    }
    static std::vector<uint8_t> twoSectionDll(uint32_t base) {
        return buildPe({{".text", 0x1000, 0x400, 0x400, 0x60000020}, {".data", 0x2000, 0x200, 0x200, 0xC0000040}}, true,
                       nullptr, base);
    }

    NatEvalProc* proc = nullptr;
    NatLinkUnitNotices notices;
    TempDir dir;
    int32_t unknownModules = 0;
    std::vector<std::unique_ptr<PEFile>> images;
};
