// DLL load and unload events of the native process over real i686 DLLs mapped in the fake
// debuggee: the image's name through the event's UTF-16 or ANSI name pointer, else the module
// listing; addresses mapped to images and evaluators; an unload taking exactly its image away;
// the stop options holding the event's thread.
#if defined(FAKE_W32_FWD_DLL) && defined(FAKE_W32_PLAIN_DLL_A)

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "NatTraceCapture.h"
#include "PsHelper.h"
#include "W32ImageFixtures.h"

namespace {

// The module listing of the fake debuggee: file names by module base, copied as
// GetModuleFileNameEx copies them (a name that does not fit fills the buffer unterminated).
class W32ListedModules : public kvn::ProcInfoIterator {
public:
    explicit W32ListedModules(const std::map<uint32_t, std::string>& names) : names(names) {}
    bool refreshModules() override { return true; }
    bool next() override { return false; }
    uint32_t pid() override { return 0x1A4; }
    int name(char*, int) override { return 0; }
    int modules(kvn::NatHmodule*, int) override { return 0; }
    int moduleBaseName(kvn::NatHmodule, char*, int) override { return 0; }
    int moduleFileName(kvn::NatHmodule mod, char* buf, int len) override {
        auto it = names.find(uint32_t(uintptr_t(mod)));
        if (it == names.end()) return 0;
        const int n = std::min(len, int(it->second.size()) + 1);
        std::memcpy(buf, it->second.c_str(), size_t(n));
        return n == int(it->second.size()) + 1 ? n - 1 : n;
    }
    bool moduleInfo(kvn::NatHmodule, kvn::NatModuleInfo*) override { return false; }
    const std::map<uint32_t, std::string>& names;
};

class W32ListingHelper : public kvn::PsHelper {
public:
    explicit W32ListingHelper(const std::map<uint32_t, std::string>& names) : names(names) {}
    bool refresh() override { return true; }
    kvn::ProcInfoIterator* find(uint32_t pid) override { return pid == 0x1A4 ? new W32ListedModules(names) : nullptr; }
    kvn::ProcInfoIterator* first() override { return nullptr; }
    const std::map<uint32_t, std::string>& names;
};

}  // namespace

class W32DllEventTest : public W32ImageTest {
protected:
    void SetUp() override {
        W32ImageTest::SetUp();
        if (IsSkipped()) return;
        session->psHelper = new W32ListingHelper(listing);  // the session deletes it
    }
    std::map<uint32_t, std::string> listing;
};

TEST_F(W32DllEventTest, ImagesAreNamedByTheEventsPointerElseByTheModuleListing) {
    const std::string plain = copyDll(FAKE_W32_PLAIN_DLL_A, "plaina.dll");
    const std::string accented = copyDll(FAKE_W32_PLAIN_DLL_A, "biblioth\xC3\xA8que.dll");
    const std::string longName(1500, 'n');
    using fakew32::FakeDllName;
    struct Row {
        const char* what;
        std::string file;
        FakeDllName form;
        std::string named;   // the event's name when not the file's path
        std::string listed;  // the module listing's name, none when empty
        std::string path;    // the image's path
        const char* modName;
    } rows[] = {
        {"UTF-16 pointer", plain, FakeDllName::utf16, "", "", plain, "plaina.dll"},
        {"UTF-16 pointer, non-ASCII name", accented, FakeDllName::utf16, "", "", accented, "plaina.dll"},
        {"UTF-16 pointer, name past the buffer", plain, FakeDllName::utf16, longName, "", longName.substr(0, 511),
         "UNKNOWN"},
        {"ANSI pointer", plain, FakeDllName::ansi, "", "C:\\listed\\other.dll", plain, "plaina.dll"},
        {"ANSI pointer, name past the buffer", plain, FakeDllName::ansi, longName, "", longName.substr(0, 1023),
         "UNKNOWN"},
        {"no pointer, listed", plain, FakeDllName::none, "", plain, plain, "plaina.dll"},
        {"no pointer, listed name too long", plain, FakeDllName::none, "", longName, longName.substr(0, 1023),
         "UNKNOWN"},
        {"no pointer, not listed", plain, FakeDllName::none, "", "", "", "UNKNOWN"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        listing.clear();
        fakew32::FakeDllLoad load = loadDll(r.file, r.form, nullptr, r.named);
        if (!r.listed.empty()) {
            // Listed only now: the event's own name must not have needed it.
            listing[load.image.base] = r.listed;
            unloadDll(load.image.base);
            load = loadDll(r.file, r.form, nullptr, r.named);
        }
        PEFile* pe = proc->peFileMap(load.image.base + 0x1000);
        ASSERT_NE(pe, nullptr);
        EXPECT_EQ(pe->path(), r.path);
        EXPECT_STREQ(pe->modName(), r.modName);
        EXPECT_EQ(pe->baseAddr(), load.image.base);
        unloadDll(load.image.base);
        EXPECT_EQ(proc->exeFiles.first(), nullptr);
    }
}

TEST_F(W32DllEventTest, AddressesMapToTheirImageAndItsEvaluator) {
    const fakew32::FakeDllLoad a = loadDll(copyDll(FAKE_W32_PLAIN_DLL_A, "plaina.dll"));
    const fakew32::FakeDllLoad b = loadDll(copyDll(FAKE_W32_PLAIN_DLL_B, "plainb.dll", "rsm"));
    PEFile* peA = proc->peFileMap(a.image.base);
    PEFile* peB = proc->peFileMap(b.image.base + b.image.size - 1);
    ASSERT_NE(peA, nullptr);
    ASSERT_NE(peB, nullptr);
    EXPECT_EQ(peA->evalTy, DbkEval_ASM);
    EXPECT_EQ(peB->evalTy, DbkEval_OSTREL) << "a symbol file lies beside it";

    struct Row {
        const char* what;
        uint32_t addr;
        PEFile* image;
        DbkEvalTy_t evaluator;
    } rows[] = {
        {"first byte of A", a.image.base, peA, DbkEval_ASM},
        {"last byte of A", a.image.base + a.image.size - 1, peA, DbkEval_ASM},
        {"past A", a.image.base + a.image.size, nullptr, DbkEval_ASM},
        {"inside B", b.image.base + 0x1000, peB, DbkEval_OSTREL},
        {"below every image", 0x1000, nullptr, DbkEval_ASM},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        NatTraceCapture trace;
        EXPECT_EQ(proc->peFileMap(r.addr), r.image);
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%x", unsigned(r.addr));
        const std::string expected =
            std::string("W32Proc::peFileMap(") + hex + ")-> " + (r.image ? r.image->path() : "NONE");
        const std::vector<std::string> lines = trace.lines();
        EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end()) << expected;
        IEvaluator* e = proc->evaluatorAtAddr(r.addr);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->_evalTy, r.evaluator);
    }
}

TEST_F(W32DllEventTest, AnUnloadTakesExactlyThatImageAway) {
    const fakew32::FakeDllLoad a = loadDll(copyDll(FAKE_W32_PLAIN_DLL_A, "plaina.dll", "rsm"));
    const fakew32::FakeDllLoad b = loadDll(copyDll(FAKE_W32_PLAIN_DLL_B, "plainb.dll", "rsm"));
    PEFile* peA = proc->peFileMap(a.image.base);
    PEFile* peB = proc->peFileMap(b.image.base);
    ASSERT_TRUE(peA && peB);
    IEvaluator* host = proc->findEvaluator(DbkEval_OSTREL);
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(unitImages(host), (std::vector<std::string>{peA->path(), peB->path()}));
    const std::vector<TextSegItem> codeB = peB->textSegments();
    ASSERT_FALSE(codeB.empty());
    EXPECT_EQ(moduleRecords(), (std::vector<std::string>{"load plaina.dll", "load plainb.dll"}));

    EXPECT_EQ(unloadDll(a.image.base), kvn::ContVal_CONTINUE);
    EXPECT_EQ(proc->peFileMap(a.image.base), nullptr);
    EXPECT_EQ(proc->peFileMap(b.image.base), peB);
    EXPECT_EQ(unitImages(host), (std::vector<std::string>{peB->path()}));
    EXPECT_EQ(proc->exeFiles.first(), static_cast<ExeFile*>(peB));
    EXPECT_EQ(proc->textSegs.size(), codeB.size()) << "B's code ranges only";
    EXPECT_NE(proc->textSegs.find(codeB[0].start), nullptr);
    EXPECT_EQ(moduleRecords(), (std::vector<std::string>{"unload plaina.dll"}));

    // A base that no image has changes nothing.
    EXPECT_EQ(unloadDll(a.image.base), kvn::ContVal_CONTINUE);
    EXPECT_EQ(proc->peFileMap(b.image.base), peB);
    EXPECT_EQ(moduleRecords(), std::vector<std::string>{});
}

TEST_F(W32DllEventTest, StopOptionsHoldTheEventsThread) {
    const std::string dll = copyDll(FAKE_W32_PLAIN_DLL_A, "plaina.dll");
    struct Row {
        bool onLoad, onUnload;
    } rows[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "stop on load " << r.onLoad << ", on unload " << r.onUnload);
        proc->iProcOpts.stopOnDllLoad = r.onLoad;
        proc->iProcOpts.stopOnDllUnload = r.onUnload;
        thread->markSuspended(DbkTSuspend_EVENT_REPORTED);
        thread->changeWhyStopped(DbkTStop_UNKNOWN);
        kvn::ContVal_t c = kvn::ContVal_NOT_SET;
        const fakew32::FakeDllLoad load = loadDll(dll, fakew32::FakeDllName::utf16, &c);
        EXPECT_EQ(c, r.onLoad ? kvn::ContVal_NO_CONTINUE : kvn::ContVal_CONTINUE);
        EXPECT_EQ(thread->_stopMask, r.onLoad ? uint32_t(DbkTStop_DLL_LOAD) : uint32_t(DbkTStop_UNKNOWN));
        EXPECT_EQ(thread->_whySuspended, r.onLoad ? DbkTSuspend_NOT_SUSPENDED : DbkTSuspend_EVENT_REPORTED);
        EXPECT_NE(proc->peFileMap(load.image.base), nullptr) << "the image is there either way";

        thread->markSuspended(DbkTSuspend_EVENT_REPORTED);
        thread->changeWhyStopped(DbkTStop_UNKNOWN);
        EXPECT_EQ(unloadDll(load.image.base), r.onUnload ? kvn::ContVal_NO_CONTINUE : kvn::ContVal_CONTINUE);
        EXPECT_EQ(thread->_stopMask, r.onUnload ? uint32_t(DbkTStop_DLL_UNLOAD) : uint32_t(DbkTStop_UNKNOWN));
        EXPECT_EQ(proc->peFileMap(load.image.base), nullptr);
    }
}

TEST_F(W32DllEventTest, ALoadedDllsForwardersResolveAmongTheLoadedImages) {
    const fakew32::FakeDllLoad load = loadDll(copyDll(FAKE_W32_FWD_DLL, "fwdlib.dll"));
    PEFile* pe = proc->peFileMap(load.image.base);
    ASSERT_NE(pe, nullptr);
    const uint32_t gamma = pe->lookupExport("Gamma"), beta = pe->lookupExport("Beta");
    ASSERT_NE(gamma, 0u);
    EXPECT_EQ(pe->lookupExport("ByName"), gamma);
    EXPECT_EQ(pe->lookupExport("ByOrdinal"), beta);
}

TEST_F(W32DllEventTest, AMakerSignedMainImageIsMadeFromWhatItsCreationLeft) {
    const std::string dll = copyDll(FAKE_W32_PLAIN_DLL_A, "plaina.dll");
    fakew32::FakeDllLoad load;
    std::string why;
    ASSERT_TRUE(fakew32::fakeLoadDll(fake.memory(), dll, "", fakew32::FakeDllName::none, nextNameArea, kTid, load, why))
        << why;
    proc->makerImage = 1;
    proc->deferredImageBase = load.image.base;
    proc->deferredImageFile = 0;
    proc->addPEFile(0, 0, dll.c_str());
    PEFile* pe = proc->peFileMap(load.image.base + 0x1000);
    ASSERT_NE(pe, nullptr);
    EXPECT_EQ(pe->baseAddr(), load.image.base);
    EXPECT_EQ(pe->path(), dll);
    EXPECT_STREQ(pe->modName(), "plaina.dll");
    EXPECT_EQ(images.notices.front(), "preload plaina.dll");
}

#endif
