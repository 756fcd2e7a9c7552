// The evaluator without debug information: its link units over image records, the function
// entries of a module, names by module and symbol, the enclosing procedure, the stack walker it
// brings to the process, and a real PE32+ library as the client sees it through a link unit.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>

#include "AsmEvalProcess.h"
#include "AssertCapture.h"
#include "EvalAsm.h"
#include "Fixtures.h"
#include "FuncEntriesAsm.h"
#include "LinkUnitAsm.h"
#include "MissingPrerequisite.h"
#include "PE64File.h"
#include "StackComposite.h"
#include "TestExe.h"

namespace {

// An image record with a symbol table, a nearest-name answer and an enclosing-procedure answer.
class SymImage : public TestExe {
public:
    using TestExe::TestExe;
    int32_t getNSyms() override { return int32_t(syms.size()); }
    const char* getSym(int32_t i) override { return i >= 0 && i < getNSyms() ? syms[size_t(i)].name : nullptr; }
    bool getSym(const char* name, Sym& sym) override {
        for (const Sym& s : syms)
            if (s.name && std::strcmp(s.name, name) == 0) {
                sym = s;
                return true;
            }
        return false;
    }
    uint64_t getSymAddr(const char* name) override {
        Sym s;
        return getSym(name, s) ? s.addr : 0;
    }
    uint64_t getAddrOfProcedure(uint64_t address) override { return address & ~0xFFull; }
    int32_t getNearestSymName(uint64_t, char* buf, int32_t size) override {
        if (nearest.empty()) return 0;
        std::strncpy(buf, nearest.c_str(), size_t(size));
        buf[size - 1] = '\0';
        return 1;
    }
    std::vector<Sym> syms;
    std::string nearest;
};

class CountedWalker : public StackSource {
public:
    CountedWalker() { ++live; }
    ~CountedWalker() override { --live; }
    int32_t getCallCount(IThread&) override { return 0; }
    uint64_t getCallHeader(IThread&, uint32_t, char*, int32_t) override { return 0; }
    CodePos getCallPos(IThread&, uint32_t, CodePos*, CodePos*, int32_t*, DbkProcAddr_t*) override { return {}; }
    const char* identString() override { return "counted"; }
    static int live;
};
int CountedWalker::live = 0;

class AsmProc : public TestProc, public AsmEvalProcess {
public:
    using TestProc::TestProc;
    ExeFile* asmImageAt(uint64_t address) override {
        for (auto& [lo, hi, exe] : images)
            if (address >= lo && address < hi) return exe;
        return nullptr;
    }
    void asmPrintImageMap() override { ++mapPrints; }
    StackSource* newAsmStackWalker() override { return new CountedWalker; }
    std::vector<std::tuple<uint64_t, uint64_t, ExeFile*>> images;
    int mapPrints = 0;
};

DbkProcAddr_t a64(uint64_t off) {
    DbkProcAddr_t a{};
    a.form = DAF_64;
    a.u.a64.off = off;
    return a;
}

class AsmEval : public LogTest {
protected:
    void SetUp() override {
        LogTest::SetUp();
        s = new SessionOf<AsmProc>;
        DbkProcId_t pid = 0;
        s->createProcess(&pid, &procClient, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         DbkDebugAs_WIN32_NATIVE);
        p = static_cast<AsmProc*>(s->getProc(pid));
        eval = new EvalAsm(p);
        ASSERT_TRUE(p->addEvaluator(eval));
        image = new SymImage("C:\\apps\\dispmod.dll", 0x7FF800000000ull, "dispmod.dll");
        image->entryAddress = 0x7FF800001234ull;
        p->images.emplace_back(0x7FF800000000ull, 0x7FF800010000ull, image);
    }
    void TearDown() override {
        static_cast<IDbkSession*>(s)->Release();
        delete image;
        LogTest::TearDown();
    }
    LinkUnitAsm* addModule() {
        eval->handleNewExeFile(image);
        return static_cast<LinkUnitAsm*>(eval->linkUnitPtrList.lastLink());
    }
    std::vector<std::string> names(IDbkFuncEntries* it, int32_t nMax, int32_t* copied = nullptr) {
        std::vector<DbkFuncEntry> buf(size_t(std::max(nMax, 1)));
        int32_t n = -1;
        EXPECT_EQ(it->next(buf.data(), nMax, &n), S_OK);
        if (copied) *copied = n;
        std::vector<std::string> out;
        for (int32_t i = 0; i < n; ++i) {
            EXPECT_EQ(buf[size_t(i)].addr.form, uint32_t(DAF_64));
            out.push_back(buf[size_t(i)].name);
        }
        return out;
    }

    TestSession* s = nullptr;
    TestProcClient procClient;
    AsmProc* p = nullptr;
    EvalAsm* eval = nullptr;
    SymImage* image = nullptr;
};

TEST_F(AsmEval, BringsItsStackWalkerAndTakesItAway) {
    ASSERT_NE(eval->stackCrawler, nullptr);
    EXPECT_EQ(p->stackSources, std::vector<StackSource*>{eval->stackCrawler});
    EXPECT_EQ(CountedWalker::live, 1);
    EXPECT_TRUE(eval->init());
    int32_t r = 0;
    EXPECT_EQ(eval->evalTy(reinterpret_cast<DbkEvalTy_t*>(&r)), S_OK);
    EXPECT_EQ(r, int32_t(DbkEval_ASM));
    p->delEvaluator(eval);
    EXPECT_TRUE(p->stackSources.empty());
    EXPECT_EQ(CountedWalker::live, 0);
}

TEST_F(AsmEval, EveryModuleGetsALinkUnit) {
    LinkUnitAsm* lu = addModule();
    ASSERT_NE(lu, nullptr);
    EXPECT_EQ(eval->nLinkUnits, 1);
    ListIter<ILinkUnit*> inModule(image->linkUnits);
    ILinkUnit** first = inModule.next();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(*first, lu);
    EXPECT_EQ(inModule.next(), nullptr);
    EXPECT_EQ(lu->exeFile(), image);
    BOOL dbg = TRUE;
    EXPECT_EQ(lu->hasDbgInfo(&dbg), S_OK);
    EXPECT_FALSE(dbg);
    LPSTR text = nullptr;
    EXPECT_EQ(lu->pathName(&text, nullptr), S_OK);
    EXPECT_STREQ(text, "C:\\apps\\dispmod.dll");
    EXPECT_EQ(lu->symFileNames(&text), S_OK);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(lu->symFileNames(nullptr), S_OK);

    DbkProcAddr_t a{};
    EXPECT_EQ(lu->entryPoint(&a), S_OK);
    EXPECT_EQ(a.form, uint32_t(DAF_64));
    EXPECT_EQ(a.u.a64.off, 0x7FF800001234ull);
    EXPECT_EQ(lu->baseAddress(&a), S_OK);
    EXPECT_EQ(a.u.a64.off, 0x7FF800000000ull);
    image->syms = {{"start", 0x7FF800002000ull, 0x40, 2}};
    EXPECT_EQ(lu->findEntryPointAddr(const_cast<LPSTR>("start"), &a), S_OK);
    EXPECT_EQ(a.u.a64.off, 0x7FF800002000ull);
    EXPECT_EQ(lu->findEntryPointAddr(const_cast<LPSTR>("absent"), &a), S_OK) << "a missing name still succeeds";
    EXPECT_EQ(a.form, uint32_t(DAF_64));
    EXPECT_EQ(a.u.a64.off, 0u);

    AssertCapture capture;
    EXPECT_EQ(lu->entryPoint(nullptr), S_OK);
    EXPECT_EQ(lu->baseAddress(nullptr), S_OK);
    EXPECT_EQ(lu->findEntryPointAddr(const_cast<LPSTR>("start"), nullptr), S_OK);
    EXPECT_EQ(capture.messages.size(), 3u) << "missing out pointers are assertions";
}

TEST_F(AsmEval, NoCompilationUnitsAndNoScopes) {
    LinkUnitAsm* lu = addModule();
    IDbkCompUnits* units = reinterpret_cast<IDbkCompUnits*>(lu);
    EXPECT_EQ(lu->getCompUnits(&units), S_OK);
    EXPECT_EQ(units, nullptr) << "only the compiled evaluator's link units list compilation units";
    EXPECT_EQ(lu->getCompUnits(nullptr), S_OK);
    LPSTR name = const_cast<LPSTR>("x");
    int32_t id = 7;
    EXPECT_EQ(lu->appDomainInfo(&name, &id), S_OK);
    EXPECT_EQ(name, nullptr);
    EXPECT_EQ(id, 0);

    AssertCapture capture;
    DbkScope scopes[2]{};
    int32_t n = -1;
    IDbkScopeInfo* info = nullptr;
    // Not offered by this evaluator: a clear error, no report.
    EXPECT_EQ(uint32_t(eval->getRootScopes(scopes, 2, &n)), 0xE0000009u);
    EXPECT_EQ(uint32_t(eval->getScopeInfo(scopes[0], &info)), 0xE0000009u);
    EXPECT_TRUE(capture.conditions().empty());
}

TEST_F(AsmEval, FunctionEntriesWalkTheSymbolTableForward) {
    image->syms = {{"f1", 0x7FF800001000ull, 0x10, 2}, {"d1", 0x7FF800005000ull, 8, 1},
                   {nullptr, 0x7FF800001100ull, 4, 2}, {"f2", 0x7FF800001200ull, 0x20, 0x12},
                   {"f3", 0x7FF800001300ull, 0x30, 2}, {"d2", 0x7FF800005008ull, 8, 3}};
    LinkUnitAsm* lu = addModule();
    IDbkFuncEntries* it = nullptr;
    ASSERT_EQ(lu->getFuncEntries(&it), S_OK);
    ASSERT_NE(it, nullptr);
    auto* asmIt = static_cast<FuncEntriesAsm*>(it);

    EXPECT_TRUE(names(it, 0).empty());
    EXPECT_EQ(asmIt->_curIndex, 0) << "nothing asked for: the position stays";
    std::vector<DbkFuncEntry> buf(4);
    int32_t n = 0;
    ASSERT_EQ(it->next(buf.data(), 2, &n), S_OK);
    ASSERT_EQ(n, 2);
    EXPECT_STREQ(buf[0].name, "f1");
    EXPECT_EQ(buf[0].addr.u.a64.off, 0x7FF800001000ull);
    EXPECT_EQ(buf[0].size, 0x10u);
    EXPECT_STREQ(buf[1].name, "f2");
    EXPECT_EQ(buf[1].flags, 0x12u);
    EXPECT_EQ(asmIt->_curIndex, 4) << "the data symbol and the nameless one used up positions";
    EXPECT_EQ(names(it, 10), std::vector<std::string>{"f3"});
    EXPECT_EQ(asmIt->_curIndex, 6);
    EXPECT_TRUE(names(it, 10).empty());

    // skip moves forward only and stops at the end.
    asmIt->_curIndex = 0;
    EXPECT_EQ(it->skip(-3), S_OK);
    EXPECT_EQ(asmIt->_curIndex, 0);
    EXPECT_EQ(it->skip(3), S_OK);
    EXPECT_EQ(names(it, 10), (std::vector<std::string>{"f2", "f3"}));
    asmIt->_curIndex = 0;
    EXPECT_EQ(it->skip(100), S_OK);
    EXPECT_EQ(asmIt->_curIndex, 6);
    EXPECT_TRUE(names(it, 10).empty());

    // A link unit its client has released yields nothing (the client's reference is the one
    // handed out with it).
    asmIt->_curIndex = 0;
    lu->AddRef();
    lu->DbkRelease();
    int32_t copied = -1;
    EXPECT_TRUE(names(it, 10, &copied).empty());
    EXPECT_EQ(copied, 0);
    while (it->Release() != 0) {}
}

TEST_F(AsmEval, ModuleWithoutFunctionsAndTheIteratorsReference) {
    image->syms = {{"d1", 0x7FF800005000ull, 8, 1}, {"d2", 0x7FF800005008ull, 8, 1}};
    LinkUnitAsm* lu = addModule();
    const uint32_t before = lu->refCount();
    IDbkFuncEntries* it = nullptr;
    ASSERT_EQ(lu->getFuncEntries(&it), S_OK);
    EXPECT_EQ(lu->refCount(), before + 1) << "the iterator holds one reference";
    int32_t copied = -1;
    EXPECT_TRUE(names(it, 5, &copied).empty());
    EXPECT_EQ(copied, 0);
    EXPECT_EQ(static_cast<FuncEntriesAsm*>(it)->_curIndex, 2) << "one pass to the end";
    EXPECT_TRUE(names(it, 5).empty());
    while (it->Release() != 0) {}
    EXPECT_EQ(lu->refCount(), before) << "and gives it back with its end";
}

TEST_F(AsmEval, NearestNameCarriesTheModuleWhenItFits) {
    char buf[64];
    image->nearest = "foo";
    struct Case {
        int32_t size;
        const char* text;
    } cases[] = {{64, "dispmod.foo"}, {13, "dispmod.foo"}, {12, "foo"}, {4, "foo"}, {3, "fo"}};
    for (const Case& c : cases) {
        std::memset(buf, 'x', sizeof buf);
        EXPECT_EQ(eval->getNearestSymName(a64(0x7FF800001010ull), buf, c.size), 1) << c.size;
        EXPECT_STREQ(buf, c.text) << c.size;
    }
    image->nearest.clear();
    EXPECT_EQ(eval->getNearestSymName(a64(0x7FF800001010ull), buf, 64), 0) << "the module names nothing";
    EXPECT_EQ(p->mapPrints, 0);
    EXPECT_EQ(eval->getNearestSymName(a64(0x1000), buf, 64), 0) << "no module";
    EXPECT_EQ(p->mapPrints, 1);
    EXPECT_NE(log().find("no exe file for address"), std::string::npos);

    AssertCapture capture;
    DbkProcAddr_t a32{};
    a32.form = DAF_32;
    eval->getNearestSymName(a32, buf, 64);
    EXPECT_EQ(capture.messages.size(), 1u);
}

TEST_F(AsmEval, EnclosingProcedureAndTheBaseBehaviour) {
    DbkProcAddr_t r = eval->addrOfEnclosingProcedure(a64(0x7FF800001234ull));
    EXPECT_EQ(r.form, uint32_t(DAF_64));
    EXPECT_EQ(r.u.a64.off, 0x7FF800001200ull);
    r = eval->addrOfEnclosingProcedure(a64(0x1234));
    EXPECT_EQ(r.form, uint32_t(DAF_64));
    EXPECT_EQ(r.u.a64.off, 0u);

    char result[8];
    int32_t evalResult = 0;
    auto* t = new TestThread(s, p, 1, 2);
    EXPECT_EQ(eval->evaluate(t, const_cast<LPSTR>("x+1"), result, sizeof result, nullptr, 0, nullptr, nullptr, nullptr,
                             nullptr, nullptr, 0, &evalResult),
              S_OK);
    EXPECT_STREQ(result, "???");
    EXPECT_EQ(evalResult, -1);
    char tiny[3];
    EXPECT_EQ(eval->evaluate(t, const_cast<LPSTR>("x"), tiny, sizeof tiny, nullptr, 0, nullptr, nullptr, nullptr,
                             nullptr, nullptr, 0, &evalResult),
              S_OK);
    EXPECT_STREQ(tiny, "??");
    AssertCapture capture;
    evalResult = 0;
    EXPECT_EQ(uint32_t(eval->modify(t, const_cast<LPSTR>("1"), result, sizeof result, &evalResult)), 0xE0000009u);
    EXPECT_STREQ(result, "???");
    EXPECT_EQ(evalResult, -1);
    EXPECT_TRUE(capture.conditions().empty());
    t->Release();
}

#ifndef _WIN32
// A real mingw library in fake memory: the link unit gives the entry point and base that
// llvm-objdump gives, and a named export's address.
TEST_F(AsmEval, RealLibraryThroughItsLinkUnit) {
    const std::string path = "/usr/lib/gcc/x86_64-w64-mingw32/12-posix/libgcc_s_seh-1.dll";
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    FILE* od = popen(("llvm-objdump -p '" + path + "' 2>/dev/null").c_str(), "r");
    if (file.empty() || !od) {
        if (od) pclose(od);
        SKIP_OR_FAIL_MISSING(path + " or llvm-objdump");
    }
    uint64_t entryRVA = 0;
    uint32_t exportRVA = 0;
    char line[512];
    while (std::fgets(line, sizeof line, od)) {
        unsigned long long v;
        unsigned ord, rva;
        char name[256];
        if (std::sscanf(line, "AddressOfEntryPoint %llx", &v) == 1) entryRVA = v;
        if (std::sscanf(line, " %u 0x%x %255s", &ord, &rva, name) == 3 && std::strcmp(name, "_Unwind_Backtrace") == 0)
            exportRVA = rva;
    }
    pclose(od);
    ASSERT_NE(entryRVA, 0u);
    ASSERT_NE(exportRVA, 0u);

    auto le32 = [&](size_t at) {
        return uint32_t(file[at]) | uint32_t(file[at + 1]) << 8 | uint32_t(file[at + 2]) << 16 |
               uint32_t(file[at + 3]) << 24;
    };
    const size_t pe = le32(60);
    std::vector<uint8_t> mem(le32(pe + 24 + 56), 0);
    std::copy(file.begin(), file.begin() + le32(pe + 24 + 60), mem.begin());
    for (uint32_t i = 0; i < uint32_t(file[pe + 6] | file[pe + 7] << 8); ++i) {
        const size_t h = pe + 264 + 40 * size_t(i);
        const uint32_t va = le32(h + 12), raw = le32(h + 20), n = std::min(le32(h + 16), le32(h + 8));
        if (raw + uint64_t(n) <= file.size() && va + uint64_t(n) <= mem.size())
            std::copy(file.begin() + raw, file.begin() + raw + n, mem.begin() + va);
    }
    const uint64_t base = 0x7FFB10000000ull;
    PE64File lib(
        p,
        [&](uint64_t a, void* b, int32_t n) -> int32_t {
            if (a < base || a >= base + mem.size()) return 0;
            const size_t k = std::min<size_t>(size_t(n), size_t(base + mem.size() - a));
            std::memcpy(b, mem.data() + (a - base), k);
            return int32_t(k);
        },
        base, nullptr, path.c_str());
    int32_t unknown = 0;
    ASSERT_TRUE(lib.pe64Init(unknown));
    eval->handleNewExeFile(&lib);
    auto* lu = static_cast<LinkUnitAsm*>(eval->linkUnitPtrList.lastLink());
    DbkProcAddr_t a{};
    EXPECT_EQ(lu->entryPoint(&a), S_OK);
    EXPECT_EQ(a.u.a64.off, base + entryRVA);
    EXPECT_EQ(lu->baseAddress(&a), S_OK);
    EXPECT_EQ(a.u.a64.off, base);
    EXPECT_EQ(lu->findEntryPointAddr(const_cast<LPSTR>("_Unwind_Backtrace"), &a), S_OK);
    EXPECT_EQ(a.u.a64.off, base + exportRVA);
    // The PE32+ reader keeps no symbol table: the module yields no function entries.
    IDbkFuncEntries* it = nullptr;
    ASSERT_EQ(lu->getFuncEntries(&it), S_OK);
    EXPECT_TRUE(names(it, 10).empty());
    while (it->Release() != 0) {}
    p->delEvaluator(eval);
}
#endif

}  // namespace

// The face an evaluator host drives: fixed answers, and reports from the slots never to be called.
TEST_F(AsmEval, TheContractFaceAnswersItsSlotTable) {
    dbeval32::DbEval32& face = eval->contractFace();
    char buf[8] = "x";
    int64_t n = 0;
    struct Row {
        const char* slot;
        std::function<int64_t()> call;
        int64_t expected;
        const char* report;  // the assertion's text; empty: none
    } rows[] = {
        {"version", [&] { return int64_t(face.version()); }, 0x60000, ""},
        {"addSymTab",
         [&] { return int64_t(face.addSymTab("m.dll", 0, nullptr, nullptr, 0, nullptr, nullptr, 0, 0, 0)); }, -1, ""},
        {"findSourceLine", [&] { return int64_t(face.findSourceLine(0x1000, nullptr, nullptr).line_no); }, 0, ""},
        {"getFileName", [&] { return int64_t(face.getFileName(1, 0) != nullptr); }, 0,
         "DBK call of stub unexpected: EvalAsm::getFileName"},
        {"setFileName",
         [&] {
             face.setFileName(1, 0, buf);
             return int64_t(0);
         },
         0, "DBK call of stub unexpected: EvalAsm::setFileName"},
        {"getFileIndex", [&] { return int64_t(face.getFileIndex(1, buf)); }, 0,
         "DBK call of stub unexpected: EvalAsm::getFileIndex"},
        {"getCompUnitNames", [&] { return int64_t(face.getCompUnitNames(1, 0, nullptr)); }, 0,
         "DBK call of stub unexpected: EvalAsm::getCompUnitNames"},
        {"getCallHeader", [&] { return int64_t(face.getCallHeader(1, buf, sizeof buf, nullptr, 0)); }, 0,
         "!\"invalid call to EvalAsm::getCallHeader\""},
        {"getCallPos", [&] { return int64_t(face.getCallPos(1, nullptr, nullptr, nullptr).line_no); }, 0, ""},
        {"inspectLocals", [&] { return int64_t(face.inspectLocals(nullptr, CodePos{}, 0)); }, 2, ""},
        {"InspectKind", [&] { return int64_t(face.InspectKind(nullptr)); }, IK_BOGUS, ""},
        {"InspectObjectSourcePos", [&] { return int64_t(face.InspectObjectSourcePos(nullptr).line_no); }, 0, ""},
        {"evaluate",
         [&] {
             return int64_t(
                 face.evaluate(buf, buf, sizeof buf, nullptr, 0, CodePos{}, nullptr, nullptr, nullptr, nullptr, 0));
         },
         0, ""},
        {"getCallCount", [&] { return int64_t(face.getCallCount()); }, 0, ""},
    };
    for (const Row& r : rows) {
        AssertCapture capture;
        n = r.call();
        EXPECT_EQ(n, r.expected) << r.slot;
        if (*r.report) {
            EXPECT_EQ(capture.conditions(), std::vector<std::string>{r.report}) << r.slot;
        } else {
            EXPECT_TRUE(capture.messages.empty()) << r.slot;
        }
    }
}
