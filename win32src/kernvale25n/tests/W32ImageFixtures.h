// A native process over the fake debuggee into which real i686 DLLs load: each fixture DLL copied
// into the test's directory under a name of the test's choice, with a symbol file beside it on
// request; a client that answers each image's pre-load question from a script and records its
// notices in order; the stand-in evaluator library for the evaluator hosts; and the event thread
// of the DLL events.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "EvalFixtures.h"
#include "FakeW32DllLoad.h"
#include "FakeW32ProcLife.h"
#include "ILinkUnit.h"
#include "LoggedW32Memory.h"
#include "MissingPrerequisite.h"
#include "NatProcFixtures.h"
#include "PEFile.h"
#include "W32Proc.h"
#include "W32Thread.h"

// Answers ntfyModulePreLoad by the image's file name and records every notice as text.
class W32ImageClient : public TestProcClient {
public:
    struct Answer {
        bool ignoreSymbols = false;
        std::string symDirs;
    };
    HRESULT DBK_CALL ntfyModulePreLoad(LPSTR path, BOOL* ignoreSymbols, LPSTR* symDirs) override {
        const std::string name = std::filesystem::path(path ? path : "").filename().string();
        notices.push_back("preload " + name);
        auto it = answers.find(name);
        if (it != answers.end()) {
            *ignoreSymbols = it->second.ignoreSymbols;
            *symDirs = it->second.symDirs.data();
        }
        return S_OK;
    }
    HRESULT DBK_CALL ntfyEvaluatorDelta(DbkEvalTy_t ty, BOOL added, IDbkEvaluatorClntOps** out) override {
        notices.push_back("delta " + std::to_string(int(ty)) + (added ? " added" : " gone"));
        symTabsAtDelta.push_back(fakeScript().nSymTabCalls);
        return TestProcClient::ntfyEvaluatorDelta(ty, added, out);
    }
    std::map<std::string, Answer> answers;
    std::vector<std::string> notices;
    // How many images the stand-in evaluator library had been given at each evaluator notice.
    std::vector<int> symTabsAtDelta;
};

class W32ImageTest : public NatProcSessionTest {
protected:
    static constexpr uint32_t kTid = 0x321;

    void SetUp() override {
        NatProcSessionTest::SetUp();
        for (const char* f : {FAKE_W32_FWD_DLL, FAKE_W32_PLAIN_DLL_A, FAKE_W32_PLAIN_DLL_B})
            if (!std::filesystem::exists(f)) SKIP_OR_FAIL_MISSING("i686-w64-mingw32-gcc");
        ASSERT_NO_FATAL_FAILURE(useFakeEvalModule(client));
        // Only a symbol file beside an image gives it debug information; the library finds none.
        fakeScript().symTabFlags = 1;
        kvn::setNatDebugApi(&fake);
        proc = newMappedW32Proc(*session, &images, kTid, thread);
    }
    void TearDown() override {
        dropW32Proc(proc);
        endFakeW32Debugging(client);
        NatProcSessionTest::TearDown();
    }

    // A copy of a fixture DLL named name in the test's directory; with symExt a symbol file of
    // that kind lies beside it.
    std::string copyDll(const char* fixture, const std::string& name, const char* symExt = nullptr) {
        const std::filesystem::path to = dir.path / name;
        std::filesystem::copy_file(fixture, to, std::filesystem::copy_options::overwrite_existing);
        if (symExt) natWriteFile(dir, to.stem().string() + "." + symExt, "symbols");
        return to.string();
    }
    // Maps the DLL and hands its load event to the process as the dispatch does.
    // The event names the DLL by name, else by its path.
    fakew32::FakeDllLoad loadDll(const std::string& path, fakew32::FakeDllName form = fakew32::FakeDllName::utf16,
                                 kvn::ContVal_t* contVal = nullptr, const std::string& name = "") {
        fakew32::FakeDllLoad load;
        std::string why;
        EXPECT_TRUE(fakew32::fakeLoadDll(fake.memory(), path, name, form, nextNameArea, kTid, load, why)) << why;
        nextNameArea += 0x2000;
        const kvn::ContVal_t c = deliver([&] { return proc->handleLoadDll(load.event); }, load.event);
        if (contVal) *contVal = c;
        return load;
    }
    kvn::ContVal_t unloadDll(uint32_t base) {
        const kvn::W32DebugEvent ev = fakew32::fakeUnloadDll(base, kTid);
        return deliver([&] { return proc->handleUnloadDll(ev); }, ev);
    }
    template <class Handler>
    kvn::ContVal_t deliver(Handler h, const kvn::W32DebugEvent& ev) {
        proc->pushBlockingThread(ev.dwThreadId);
        const kvn::ContVal_t c = h();
        proc->popBlockingThread();
        return c;
    }
    // The log's module records since the last look, as "load NAME" and "unload NAME".
    std::vector<std::string> moduleRecords() {
        std::vector<std::string> out;
        DbkLogEvent ev{};
        ev.structSize = sizeof ev;
        BOOL got = FALSE;
        while (proc->getNextEvent(&ev, &got) == S_OK && got) {
            if (ev.evTy == DbkEv_MOD_LOAD) out.push_back(std::string("load ") + ev.data.modLoad.modName);
            if (ev.evTy == DbkEv_MOD_UNLOAD) out.push_back(std::string("unload ") + ev.data.modUnload.modName);
        }
        return out;
    }
    // The evaluator's link units, by the paths of their images.
    static std::vector<std::string> unitImages(IEvaluator* e) {
        std::vector<std::string> out;
        IListIter<ILinkUnit> it(e->linkUnitPtrList);
        while (ILinkUnit* lu = it.next()) out.push_back(static_cast<ExeFile*>(lu->_ourFile)->path());
        return out;
    }

    LoggedW32Memory fake;
    W32ImageClient images;
    TempDir dir;
    kvn::W32Proc* proc = nullptr;
    kvn::W32Thread* thread = nullptr;
    uint32_t nextNameArea = 0x7F000000;
};
