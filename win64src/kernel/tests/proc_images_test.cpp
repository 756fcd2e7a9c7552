// A Win64 process's images, evaluators and source questions, through a real session and the
// stand-in server: built PE32+ images are written into the stand-in debuggee's memory and their
// files handed over with the module-load events, as the debug server hands them.
#include <algorithm>
#include <functional>

#include "DbkNames.h"
#include "IEvaluator.h"
#include "PE64File.h"
#include "PE64ImageBuilder.h"
#include "ProcSessionFixture.h"
#include "W64EvaluatorMakers.h"
#include "W64LineCodeSource.h"

namespace {

using namespace w64;
using namespace w64test::procsession;
using namespace pe64test;

// An evaluator that records the images offered to it and answers the address questions from a
// script; it also lists the code addresses of a line.
class ScriptedEvaluator : public IEvaluator, public W64LineCodeSource {
public:
    ScriptedEvaluator(IProc* p, DbkEvalTy_t ty) : IEvaluator(p, ty) {}
    bool init() override { return true; }
    void handleNewExeFile(void* image) override { offered.push_back(static_cast<ExeFile*>(image)); }
    int32_t findSourceLine(const DbkProcAddr_t& addr, DbkProcAddr_t* lineStart, CodePos* cp) override {
        asked.push_back(addr.u.a64.off);
        *lineStart = DbkProcAddr64(addr.u.a64.off & ~0xFull);
        *cp = CodePos{3, 42, 7};
        return 5;
    }
    bool getLinkName(const DbkProcAddr_t& addr, char* buf, int32_t size) override {
        asked.push_back(addr.u.a64.off);
        std::snprintf(buf, size_t(size), "%s_name", evalTypeStr(int(_evalTy)));
        return true;
    }
    DbkProcAddr_t addrOfEnclosingProcedure(const DbkProcAddr_t& addr) override {
        asked.push_back(addr.u.a64.off);
        return DbkProcAddr64(addr.u.a64.off & ~0xFFull);
    }
    int32_t findLineCodes(const CodePos& cp, int (*found)(uint64_t addr)) override {
        lineAsked = cp;
        for (uint64_t a : lineAddrs) found(a);
        return int32_t(lineAddrs.size());
    }
    std::vector<ExeFile*> offered;
    std::vector<uint64_t> asked;
    std::vector<uint64_t> lineAddrs;
    CodePos lineAsked{};
};

std::vector<ScriptedEvaluator*> made;

IEvaluator* makeScripted(W64Proc& proc, DbkEvalTy_t ty) {
    auto* e = new ScriptedEvaluator(&proc, ty);
    made.push_back(e);
    return e;
}

class SrcBkPtClient : public IDbkSrcBkPtClntOps {
public:
    explicit SrcBkPtClient(const char* fileName) : fileName(fileName) {}
    HRESULT DBK_CALL QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG DBK_CALL AddRef() override { return ++refs; }
    ULONG DBK_CALL Release() override { return --refs; }
    HRESULT DBK_CALL whenOccurs(const DbkProcAddr_t*, IDbkThread*, DbkShouldStop_t*) override { return S_OK; }
    HRESULT DBK_CALL onVerified(BOOL, BOOL) override { return S_OK; }
    HRESULT DBK_CALL getFn(LPSTR* name) override {
        *name = const_cast<LPSTR>(fileName);
        return S_OK;
    }
    HRESULT DBK_CALL getLn(int32_t* line) override {
        *line = 1;
        return S_OK;
    }
    const char* fileName;
    int refs = 1;
};

// Lets the process go on from its first stop.
class ResumingClient : public ProcClient {
public:
    using ProcClient::ProcClient;
    HRESULT DBK_CALL stopOnFirstAddr(const DbkProcAddr_t*, IDbkThread*, DbkShouldStop_t* stop) override {
        *stop = DbkShouldStop_RESUME;
        return S_OK;
    }
};

class ProcImagesTest : public W64ProcTest {
protected:
    void SetUp() override {
        W64ProcTest::SetUp();
        made.clear();
        // The makers belong to the whole test program: the next test finds them as this one did.
        savedMakers = w64EvaluatorMakers();
        w64EvaluatorMakers() = W64EvaluatorMakers{};
    }
    void TearDown() override {
        W64ProcTest::TearDown();
        w64EvaluatorMakers() = savedMakers;
    }
    W64EvaluatorMakers savedMakers;
    DbkProcId_t createResuming() {
        DbkProcId_t newId = 0;
        std::string path = selfPath();
        EXPECT_EQ(uint32_t(session->createProcess(&newId, &resuming, 0, path.data(), nullptr, nullptr, nullptr, nullptr,
                                                  nullptr, DbkDebugAs_WIN64_NATIVE)),
                  0u);
        return newId;
    }
    W64Proc* started() {
        start("startok");
        id = createResuming();
        W64Proc* p = proc(id);
        if (p) event(id, CREATE_PROCESS_DEBUG_EVENT, 100, 0x140001000);
        clearLog();
        return p;
    }
    // The image lies in the stand-in's memory at base; its file, written to the temporary
    // directory, goes with the event as an open handle that the kernel owns from then on.
    void loadModule(W64Proc* p, const std::vector<uint8_t>& image, uint64_t base, const std::string& fileName,
                    bool withFile = true, bool named = false) {
        int32_t moved = 0;
        ASSERT_TRUE(p->setMem(base, int32_t(image.size()), image.data(), &moved).isOk());
        ASSERT_EQ(moved, int32_t(image.size()));
        HANDLE h = nullptr;
        if (withFile) {
            std::string path = tmp + fileName;
            std::ofstream(path, std::ios::binary)
                .write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
            h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
            ASSERT_NE(h, INVALID_HANDLE_VALUE);
        }
        // The name is read from this program, which stands in for the debuggee there.
        static std::string name;
        static const char* namePtr;
        name = tmp + fileName;
        namePtr = name.c_str();
        osEvent(LOAD_DLL_DEBUG_EVENT, [&](DEBUG_EVENT& ev) {
            ev.u.LoadDll.lpBaseOfDll = reinterpret_cast<void*>(base);
            ev.u.LoadDll.hFile = h;
            if (named) ev.u.LoadDll.lpImageName = const_cast<char**>(&namePtr);
        });
    }
    void osEvent(DWORD code, const std::function<void(DEBUG_EVENT&)>& fill) {
        DEBUG_EVENT ev{};
        ev.dwDebugEventCode = code;
        ev.dwProcessId = 900;
        ev.dwThreadId = 100;
        fill(ev);
        auto regs = std::make_unique<CONTEXT>();
        std::memset(regs.get(), 0, sizeof(CONTEXT));
        W64OSEvent os(id, ev, 1, *regs);
        session->processOSEvent(&os);
    }
    std::vector<std::string> moduleNames(W64Proc* p) {
        std::vector<std::string> names;
        IListIter<ExeFile> it(p->exeFiles);
        while (ExeFile* exe = it.next()) names.push_back(exe->modName());
        return names;
    }
    std::vector<uint32_t> eventStates() {
        std::vector<uint32_t> out;
        for (const Logged& l : logged(PCntrlCmd_SET_PROC_EVENT_STATE))
            out.push_back(l.rec.cmdSetProcessEventState.eventState);
        return out;
    }
    // The log records of the kinds given, oldest first.
    std::vector<DbkLogEvent> logRecords(W64Proc* p, DbkEvTy_t kind) {
        std::vector<DbkLogEvent> out;
        for (;;) {
            auto ev = std::make_unique<DbkLogEvent>();
            ev->structSize = DBK_LOG_EVENT_SIZE;
            BOOL got = FALSE;
            p->getNextEvent(ev.get(), &got);
            if (!got) break;
            if (ev->evTy == kind) out.push_back(*ev);
        }
        return out;
    }

    DbkProcId_t id = 0;
    ResumingClient resuming{log};
};

constexpr uint64_t libBase = 0x7ff810000000ull;

ImageBuilder withoutExports() {
    ImageBuilder b;
    b.withExports = false;
    return b;
}

TEST_F(ProcImagesTest, ModulesJoinAndLeaveTheProcess) {
    W64Proc* p = started();
    ASSERT_NE(p, nullptr);
    p->clearPendingLogEvents();
    loadModule(p, withoutExports().build(), libBase, "a.dll");
    loadModule(p, withoutExports().build(), libBase + 0x100000, "b.dll");
    ImageBuilder named;
    named.dllName = "named.dll";
    named.entry = 0x1020;
    loadModule(p, named.build(), libBase + 0x200000, "named.dll");
    // A module whose file is not given has no name to read.
    loadModule(p, named.build(), libBase + 0x300000, "nofile.dll", false);
    EXPECT_EQ(moduleNames(p),
              (std::vector<std::string>{"UNKNOWN_MODULE_1", "UNKNOWN_MODULE_2", "named.dll", "UNKNOWN"}));

    // The code of each module is in the process's map, as Text and Exec; its data is not.
    PE64File* image = p->findPE64File(libBase + 0x201010);
    ASSERT_NE(image, nullptr);
    EXPECT_STREQ(image->modName(), "named.dll");
    EXPECT_EQ(image->entryAddr(), libBase + 0x201020);
    uint32_t flags = 0;
    EXPECT_TRUE(p->findModuleRange(libBase + 0x201000, flags));
    EXPECT_EQ(flags, 129u);
    EXPECT_FALSE(p->findModuleRange(libBase + 0x202000, flags));  // .data
    EXPECT_EQ(p->findPE64File(libBase + 0x201200), nullptr);      // just past the code

    // Each load is logged with the module's name and 64-bit base.
    auto loads = logRecords(p, DbkEv_MOD_LOAD);
    ASSERT_EQ(loads.size(), 4u);
    EXPECT_STREQ(loads[2].data.modLoad.modName, "named.dll");
    EXPECT_EQ(loads[2].data.modLoad.baseAddress.form, uint32_t(DAF_64));
    EXPECT_EQ(loads[2].data.modLoad.baseAddress.u.a64.off, libBase + 0x200000);

    // An unload takes the module with that base away, and nothing else.
    osEvent(UNLOAD_DLL_DEBUG_EVENT,
            [](DEBUG_EVENT& e) { e.u.UnloadDll.lpBaseOfDll = reinterpret_cast<void*>(libBase + 0x100000); });
    EXPECT_EQ(moduleNames(p), (std::vector<std::string>{"UNKNOWN_MODULE_1", "named.dll", "UNKNOWN"}));
    EXPECT_EQ(p->findPE64File(libBase + 0x101000), nullptr);
    auto unloads = logRecords(p, DbkEv_MOD_UNLOAD);
    ASSERT_EQ(unloads.size(), 1u);
    EXPECT_STREQ(unloads[0].data.modUnload.modName, "UNKNOWN_MODULE_2");
}

TEST_F(ProcImagesTest, StopOnDllLoadStopsAtAModuleThatWasRead) {
    W64Proc* p = started();
    ASSERT_NE(p, nullptr);
    p->iProcOpts.stopOnDllLoad = TRUE;
    clearLog();
    loadModule(p, ImageBuilder().build(), libBase, "stop.dll");
    EXPECT_EQ(eventStates(), (std::vector<uint32_t>{ProcEvent_NONE}));
    auto* t = dynamic_cast<W64Thread*>(p->findThreadByOsId(100));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->_stopMask & DbkTStop_DLL_LOAD, uint32_t(DbkTStop_DLL_LOAD));
    EXPECT_EQ(moduleNames(p), (std::vector<std::string>{"built.dll"}));
    // An i686 image is no module of this process: the debuggee goes on.
    ImageBuilder i686;
    i686.machine = 0x14c;
    clearLog();
    loadModule(p, i686.build(), libBase + 0x100000, "x86.dll");
    EXPECT_EQ(eventStates(), (std::vector<uint32_t>{ProcEvent_ANY}));
    EXPECT_EQ(moduleNames(p), (std::vector<std::string>{"built.dll"}));
}

TEST_F(ProcImagesTest, TheProgramImageJoinsAtTheFirstStop) {
    start("startok");
    id = createResuming();
    W64Proc* p = proc(id);
    ASSERT_NE(p, nullptr);
    ImageBuilder program;
    program.flags = 0x0022;
    std::vector<uint8_t> image = program.build();
    int32_t moved = 0;
    ASSERT_TRUE(p->setMem(0x140000000ull, int32_t(image.size()), image.data(), &moved).isOk());
    event(id, CREATE_PROCESS_DEBUG_EVENT, 100, 0x140001000);
    ASSERT_EQ(moduleNames(p).size(), 1u);
    ExeFile* exe = p->exeFiles.first();
    EXPECT_EQ(exe->baseAddr(), 0x140000000ull);
    EXPECT_EQ(exe->entryAddr(), 0x140001010ull);
    EXPECT_EQ(p->findPE64File(0x140001010ull), exe);
    // The end of the process takes its images with it.
    event(id, EXIT_PROCESS_DEBUG_EVENT, 100);
    EXPECT_EQ(proc(id), nullptr);
}

TEST_F(ProcImagesTest, ForwardedExportsResolveAmongTheLoadedModules) {
    W64Proc* p = started();
    ASSERT_NE(p, nullptr);
    ImageBuilder other;
    other.dllName = "Other.DLL";
    other.exports = {{"bar", 0x1200, ""}, {"second", 0x1300, ""}};
    ImageBuilder fwd;
    fwd.dllName = "fwd.dll";
    fwd.exports = {{"foo", 0, "other.bar"}, {"baz", 0, "OTHER.#2"}, {"lost", 0, "absent.bar"}};
    loadModule(p, other.build(), libBase, "other.dll");
    loadModule(p, fwd.build(), libBase + 0x100000, "fwd.dll");
    PE64File* f = p->findPE64File(libBase + 0x101000);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->getSymAddr("foo"), libBase + 0x1200);
    EXPECT_EQ(f->getSymAddr("baz"), libBase + 0x1300);
    const ExpSym* lost = f->exports().find("lost");
    ASSERT_NE(lost, nullptr);
    EXPECT_EQ(f->getSymAddr("lost"), libBase + 0x100000 + lost->rva());
    EXPECT_EQ(p->resolveForwarder(libBase + 0x100000 + lost->rva()), 0u);
}

TEST_F(ProcImagesTest, EvaluatorsAreLoadedOncePerKindAndOfferedTheirImages) {
    W64Proc* p = started();
    ASSERT_NE(p, nullptr);
    // Without makers no kind has an evaluator.
    EXPECT_EQ(p->loadEvaluator(DbkEval_ASM), nullptr);
    EXPECT_EQ(p->loadEvaluator(DbkEval_JAVA_JVMDI), nullptr);
    w64EvaluatorMakers().compiled = makeScripted;
    w64EvaluatorMakers().noDebugInfo = makeScripted;

    IEvaluator* asmEval = p->loadEvaluator(DbkEval_ASM);
    ASSERT_NE(asmEval, nullptr);
    EXPECT_EQ(p->loadEvaluator(DbkEval_ASM), asmEval);
    IEvaluator* ostrel = p->loadEvaluator(DbkEval_OSTREL);
    ASSERT_NE(ostrel, nullptr);
    EXPECT_EQ(made.size(), 2u);

    ImageBuilder plain;
    plain.dllName = "plain.dll";
    ImageBuilder package;
    package.dllName = "rtl.vkp";
    ImageBuilder dwarf;
    dwarf.dllName = "dwarf.dll";
    dwarf.sections.push_back({".debug_info", 0x42000040, 0x20});
    dwarf.pdataSize = 24;
    loadModule(p, plain.build(), libBase, "plain.dll");
    loadModule(p, package.build(), libBase + 0x100000, "rtl.vkp");
    loadModule(p, dwarf.build(), libBase + 0x200000, "dwarf.dll");
    // The DWARF module loaded the evaluator of its kind, which was told of it as it joined.
    auto* kvc = dynamic_cast<ScriptedEvaluator*>(p->findEvaluator(DbkEval_KVC));
    ASSERT_NE(kvc, nullptr);
    EXPECT_EQ(p->_initEvalTy, DbkEval_KVC);
    auto names = [](const ScriptedEvaluator* e) {
        std::vector<std::string> out;
        for (ExeFile* x : e->offered) out.push_back(x->modName());
        return out;
    };
    EXPECT_EQ(names(made[0]), (std::vector<std::string>{"plain.dll", "rtl.vkp", "dwarf.dll"}));  // every image
    EXPECT_EQ(names(made[1]), (std::vector<std::string>{"rtl.vkp"}));  // its own compiler's package
    EXPECT_EQ(names(kvc), (std::vector<std::string>{"dwarf.dll"}));

    // The address questions go to the evaluator of the image's kind, else to the one without
    // debug information.
    DbkProcAddr64 inDwarf(libBase + 0x201008), elsewhere(0x5000123);
    EXPECT_EQ(p->evaluatorAtAddr(inDwarf), kvc);
    EXPECT_EQ(p->evaluatorAtAddr(elsewhere), asmEval);
    DbkProcAddr_t start{};
    int32_t size = 0;
    CodePos cp{};
    p->codePosMap.addLinkUnitMapping(kvc, 7, 0x80000011u);
    EXPECT_EQ(p->findSourceLine(&inDwarf, &start, &size, &cp), S_OK);
    EXPECT_EQ(size, 5);
    EXPECT_EQ(start.u.a64.off, libBase + 0x201000);
    EXPECT_EQ(cp.symtab_no, 0x80000011u);  // the evaluator's table as the client's link unit
    EXPECT_EQ(cp.line_no, 42u);
    char name[32] = {};
    BOOL found = FALSE;
    EXPECT_EQ(p->getLinkName(&elsewhere, name, sizeof name, &found), S_OK);
    EXPECT_TRUE(found);
    EXPECT_STREQ(name, "ASM_name");
    DbkProcAddr_t enclosing{};
    EXPECT_EQ(p->addrOfEnclosingProcedure(&inDwarf, &enclosing), S_OK);
    EXPECT_EQ(enclosing.u.a64.off, libBase + 0x201000);
    EXPECT_EQ(kvc->asked, (std::vector<uint64_t>{libBase + 0x201008, libBase + 0x201008}));
    DbkProcAddr_t out = DbkProcAddr64(77);
    EXPECT_EQ(p->convertAddr(&inDwarf, &out), S_OK);
    EXPECT_EQ(out.u.a64.off, 77u);
    IDbkSrcLines* lines = reinterpret_cast<IDbkSrcLines*>(1);
    EXPECT_EQ(p->getSrcLines(CodePos{1, 1, 0x80000011u}, &lines), S_OK);
    EXPECT_EQ(lines, nullptr);
}

// A symbol file beside a module without debug information of its own gives it that file's kind;
// rsm and xqg files stand for the Ostrel evaluator, qds files for DWARF.
TEST_F(ProcImagesTest, SymbolFilesBesideAModuleGiveItsKind) {
    W64Proc* p = started();
    ASSERT_NE(p, nullptr);
    struct Case {
        const char* module;
        const char* companion;
        DbkEvalTy_t kind;
    };
    const Case cases[] = {
        {"withrsm.dll", "withrsm.rsm", DbkEval_OSTREL},
        {"withqds.dll", "withqds.qds", DbkEval_KVC},
        {"bare.dll", nullptr, DbkEval_ASM},
    };
    uint64_t base = libBase;
    for (const Case& c : cases) {
        std::string companion = c.companion ? tmp + c.companion : std::string();
        if (c.companion) std::ofstream(companion) << "symbols";
        loadModule(p, ImageBuilder().build(), base, c.module, true, true);
        PE64File* image = p->findPE64File(base + 0x1000);
        ASSERT_NE(image, nullptr) << c.module;
        EXPECT_STREQ(image->pathName(), (tmp + c.module).c_str());
        EXPECT_EQ(image->dbgInfoTy(), c.kind) << c.module;
        if (c.companion) DeleteFileA(companion.c_str());
        base += 0x100000;
    }
}

TEST_F(ProcImagesTest, ForcingTheDefaultEvaluatorRefusesOtherKinds) {
    W64Proc* p = started();
    ASSERT_NE(p, nullptr);
    w64EvaluatorMakers().compiled = makeScripted;
    w64EvaluatorMakers().noDebugInfo = makeScripted;
    p->_initEvalTy = DbkEval_OSTREL;
    p->iProcOpts.forceDefaultEval = TRUE;
    EXPECT_EQ(p->loadEvaluator(DbkEval_KVC), nullptr);
    EXPECT_NE(p->loadEvaluator(DbkEval_OSTREL), nullptr);
    EXPECT_NE(p->loadEvaluator(DbkEval_ASM), nullptr);
    EXPECT_EQ(made.size(), 2u);
}

TEST_F(ProcImagesTest, LineCodesFillWhatFitsAndCountAll) {
    W64Proc* p = started();
    ASSERT_NE(p, nullptr);
    w64EvaluatorMakers().compiled = makeScripted;
    auto* e = dynamic_cast<ScriptedEvaluator*>(p->loadEvaluator(DbkEval_OSTREL));
    ASSERT_NE(e, nullptr);
    p->codePosMap.addLinkUnitMapping(e, 4, 0x80000021u);
    e->lineAddrs = {0x7ff000001000ull, 0x7ff000001010ull, 0x7ff000001020ull, 0x7ff000001030ull, 0x7ff000001040ull};
    for (int32_t size : {0, 1, 3, 5, 8}) {
        std::vector<DbkProcAddr_t> buf(8, DbkProcAddr64(0xEE));
        int32_t n = -1;
        EXPECT_EQ(p->findLineCodes(CodePos{2, 30, 0x80000021u}, buf.data(), size, &n), S_OK);
        EXPECT_EQ(n, 5) << size;
        for (int32_t i = 0; i < 8; ++i) {
            uint64_t expected = i < std::min(size, 5) ? e->lineAddrs[size_t(i)] : 0xEE;
            EXPECT_EQ(buf[size_t(i)].form, uint32_t(DAF_64));
            EXPECT_EQ(buf[size_t(i)].u.a64.off, expected) << size << " " << i;
        }
    }
    EXPECT_EQ(e->lineAsked.symtab_no, 4u);
    EXPECT_EQ(e->lineAsked.line_no, 30u);
    // A position no evaluator owns finds nothing.
    int32_t n = -1;
    EXPECT_EQ(p->findLineCodes(CodePos{0, 0, 0}, nullptr, 0, &n), S_OK);
    EXPECT_EQ(n, 0);
}

// A module exporting a POSIX thread library's debugging interface enables the probe, which tells
// the library that a debugger is present; one symbol missing leaves everything as it was.
TEST_F(ProcImagesTest, ThreadLibraryProbe) {
    W64Proc* p = started();
    ASSERT_NE(p, nullptr);
    const char* const names[] = {"__pthread_threads_debug", "__pthread_initial_thread", "__pthread_manager_thread",
                                 "__pthread_handles",       "__pthread_handles_num",    "__pthread_sig_restart",
                                 "__pthread_sig_cancel",    "__pthread_sig_debug",      "__pthread_offsetof_pid",
                                 "__pthread_sizeof_handle", "__pthread_offsetof_descr", "__pthread_threads_max"};
    auto library = [&](bool complete) {
        ImageBuilder b;
        b.dllName = "libpthread.dll";
        for (uint32_t i = 0; i < 12; ++i)
            if (complete || i != 7) b.exports.push_back({names[i], 0x2000 + 8 * i, ""});
        std::vector<uint8_t> image = b.build();
        const int32_t constants[] = {0x24, 0x10, 0x30, 64};
        for (uint32_t i = 0; i < 4; ++i) putLe32(image, 0x2000 + 8 * (8 + i), uint32_t(constants[i]));
        return image;
    };
    loadModule(p, library(false), libBase, "partial.dll");
    EXPECT_FALSE(p->pThState.isEnabled);
    EXPECT_EQ(p->pThState.pidOffset, -1);
    uint32_t flag = 7;
    int32_t got = 0;
    ASSERT_TRUE(p->getMem(libBase + 0x2000, 4, reinterpret_cast<uint8_t*>(&flag), &got).isOk());
    EXPECT_EQ(flag, 0u);

    const uint64_t base = libBase + 0x100000;
    loadModule(p, library(true), base, "pthread.dll");
    EXPECT_TRUE(p->pThState.isEnabled);
    EXPECT_EQ(p->pThState.pidOffset, 0x24);
    EXPECT_EQ(p->pThState.sizeofHandle, 0x10);
    EXPECT_EQ(p->pThState.descrOffset, 0x30);
    EXPECT_EQ(p->pThState.threadsMax, 64);
    EXPECT_EQ(p->pThState.initialThread, base + 0x2008 + 0x24);
    EXPECT_EQ(p->pThState.managerThread, base + 0x2010 + 0x24);
    EXPECT_EQ(p->pThState.sigDebug, base + 0x2038);
    ASSERT_TRUE(p->getMem(base + 0x2000, 4, reinterpret_cast<uint8_t*>(&flag), &got).isOk());
    EXPECT_EQ(flag, 1u);
}

TEST_F(ProcImagesTest, BreakpointEntriesMakeOneSourceBreakpointPerNamedFileAndOneExceptionBreakpoint) {
    W64Proc* p = started();
    ASSERT_NE(p, nullptr);
    IDbkSrcBkPt* bp = reinterpret_cast<IDbkSrcBkPt*>(1);
    SrcBkPtClient noFile(nullptr);
    EXPECT_EQ(p->newSrcBkPt(&noFile, FALSE, &bp), S_OK);
    EXPECT_EQ(bp, nullptr);
    EXPECT_EQ(noFile.refs, 1);

    // A file no evaluator knows: a breakpoint holding its callbacks, without locations.
    SrcBkPtClient withFile("unit1.pas");
    bp = reinterpret_cast<IDbkSrcBkPt*>(1);
    EXPECT_EQ(p->newSrcBkPt(&withFile, FALSE, &bp), S_OK);
    ASSERT_NE(bp, nullptr);
    EXPECT_EQ(withFile.refs, 2);
    BOOL verified = TRUE;
    int32_t n = -1;
    EXPECT_EQ(bp->isVerified(&verified), S_OK);
    EXPECT_EQ(bp->nLocations(&n), S_OK);
    EXPECT_FALSE(verified);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(p->delBkPt(bp), S_OK);
    EXPECT_EQ(withFile.refs, 1);

    // One exception breakpoint per process: set again, the same object with the new callbacks.
    SrcBkPtClient first("x"), second("y");
    IDbkXEvBkPt* xev = nullptr;
    EXPECT_EQ(p->setXEvBkPt(&first, &xev), S_OK);
    ASSERT_NE(xev, nullptr);
    EXPECT_EQ(first.refs, 2);
    IDbkXEvBkPt* again = nullptr;
    EXPECT_EQ(p->setXEvBkPt(&second, &again), S_OK);
    EXPECT_EQ(again, xev);
    EXPECT_EQ(first.refs, 1);
    EXPECT_EQ(second.refs, 2);
    xev->Release();
}

}  // namespace
