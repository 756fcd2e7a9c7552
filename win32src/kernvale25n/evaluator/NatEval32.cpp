// The native evaluator host: creation with its thread and events, the binding of the library and
// its version, the thread binding before each use, the registration of images and the end of the
// process and of the host.
#include "NatEval32.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>

#include <thread>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "DbkAssert.h"
#include "DbkNames.h"
#include "DbkOs.h"
#include "DbkTrace.h"
#include "EvalV5.h"
#include "IDbk.h"
#include "ITContext.h"
#include "IThread.h"
#include "ModuleExport.h"
#include "NatLinkUnit32.h"
#include "NatLinkedEvaluator.h"
#include "NatProc.h"
#include "NatSrcLines32.h"
#include "NatThread.h"
#include "PEFile.h"

namespace kvn {

namespace {

constexpr uint32_t natEvalLoadErr = 0xE0000000u | DbkErr_EVAL_LOAD;
constexpr uint32_t natEvalThreadWaitMs = 2000;
// The request texts start at this size and grow when a request needs more.
constexpr uint32_t natEvalTextCap = 256;

struct NatCompilerDllCache {
    bool read = false;
    bool set = false;
    std::string name;
};

NatCompilerDllCache& natCompilerDllCache() {
    static NatCompilerDllCache cache;
    return cache;
}

DbkHMODULE natLoadEvalLibrary(const char* path) {
#ifdef _WIN32
    return LoadLibraryA(path);
#else
    return static_cast<DbkHMODULE>(dlopen(path, RTLD_NOW));
#endif
}

}  // namespace

const char* natCompilerDllName() {
    NatCompilerDllCache& c = natCompilerDllCache();
    if (!c.read) {
        c.read = true;
        c.set = os_getenvAll("COMPILERDLL", c.name);
    }
    return c.set ? c.name.c_str() : nullptr;
}

void natForgetCompilerDllName() { natCompilerDllCache() = NatCompilerDllCache{}; }

// The evaluator thread: a native thread where there is one; elsewhere a portable thread whose end
// an event reports (it cannot be killed, so one that does not end is left to itself).
struct NatEval32::EvalThreadRec {
#ifdef _WIN32
    HANDLE handle = nullptr;
#else
    std::thread thread;
    NatHandle ended = nullptr;
#endif
};

#ifdef _WIN32
namespace {
DWORD WINAPI natEvalThreadProc(LPVOID host) {
    static_cast<NatEval32*>(host)->evThreadMain();
    return 0;
}
}  // namespace
#endif

NatEval32::NatEval32(DbkEvalTy_t evalTy, NatProc& p) : Eval32(evalTy, p), proc(&p) {
    evalPending = kvn::CreateEventA(nullptr, true, false, nullptr);
    evalDone = kvn::CreateEventA(nullptr, true, false, nullptr);
    expBuf.grow(natEvalTextCap);
    resultBuf.grow(natEvalTextCap);
    typeStrBuf.grow(natEvalTextCap);
    startEvalThread();
}

NatEval32::NatEval32(IDbk& session) : Eval32(session), isConst(true) {}

void NatEval32::startEvalThread() {
    auto* rec = new EvalThreadRec;
#ifdef _WIN32
    DWORD id = 0;
    rec->handle = CreateThread(nullptr, 0, natEvalThreadProc, this, 0, &id);
    evThreadId = id;
    bool made = rec->handle != nullptr;
#else
    rec->ended = kvn::CreateEventA(nullptr, true, false, nullptr);
    NatHandle ended = rec->ended;
    rec->thread = std::thread([this, ended] {
        evThreadMain();
        kvn::SetEvent(ended);
    });
    bool made = rec->thread.joinable();
    if (made) evThreadId = natHostThreadNumber(rec->thread.get_id());
#endif
    if (!made) {
        dbkAssertFct("(_evaluationThreadH)", __FILE__, __LINE__);
        delete rec;
        return;
    }
    evaluationThread = rec;
}

void NatEval32::endEvalThread() {
    EvalThreadRec* rec = evaluationThread;
    evaluationThread = nullptr;
    if (!rec) return;
#ifdef _WIN32
    if (WaitForSingleObject(rec->handle, natEvalThreadWaitMs) != WAIT_OBJECT_0) {
        if (dbkDebugEnabled) dbkOds(" ERROR : Evaluator Thread did not exit normally");
        TerminateThread(rec->handle, 0);
    } else if (dbkDebugEnabled) {
        dbkOds(" Evaluator Thread exit");
    }
    ::CloseHandle(rec->handle);
#else
    if (kvn::WaitForSingleObject(rec->ended, natEvalThreadWaitMs) != kNatWaitObject0) {
        if (dbkDebugEnabled) dbkOds(" ERROR : Evaluator Thread did not exit normally");
        rec->thread.detach();
    } else {
        if (dbkDebugEnabled) dbkOds(" Evaluator Thread exit");
        rec->thread.join();
    }
    kvn::CloseHandle(rec->ended);
#endif
    delete rec;
}

NatEval32::~NatEval32() {
    // The evaluator thread ends first: it may be inside the evaluator, waiting for a call.
    if (!isConst) {
        stayAlive = false;
        if (evalPending) kvn::SetEvent(evalPending);
        endEvalThread();
        if (evalPending) kvn::CloseHandle(evalPending);
        if (evalDone) kvn::CloseHandle(evalDone);
    }
    if (DbEval32* ev = compEval(nullptr)) ev->destruct();
    _compEval = nullptr;
}

DbEval32InitProc_t NatEval32::load(DbkHMODULE module) {
    return reinterpret_cast<DbEval32InitProc_t>(moduleExport(module, DBEVAL32_INIT_PROC_NAME));
}

uint32_t NatEval32::load() {
    if (_compEval) {
        dbkAssertFct("(!_compEvalApi)", __FILE__, __LINE__);
        return 0;
    }
    DbkHMODULE module = nullptr;
    if (_iDbk.callBacks) _iDbk.callBacks->evalDllHandle(_evalTy, &module);
    if (dbkDebugEnabled)
        dbkOds("evalDllHandle(%s)->0x%x", evalTypeStr(int(_evalTy)), unsigned(uintptr_t(static_cast<void*>(module))));
    if (!module)
        if (const char* name = natCompilerDllName()) module = natLoadEvalLibrary(name);
    DbEval32InitProc_t initProc = module ? load(module) : nullptr;
    // No library: the entry linked into this program, where one is.
    if (!module) initProc = natLinkedEvaluatorEntry();
    if (!initProc) return natEvalLoadErr;
    char fileName[260] = "(linked)";
    if (module) moduleFilePath(module, fileName, sizeof fileName);
    if (dbkDebugEnabled)
        dbkOds("Eval32::load  initProc 0x%X fn %s rc %d isConst %d", unsigned(uintptr_t(initProc)), fileName, 0,
               int(isConst));
    bindVersion5(initProc);
    if (!_compEval) _compEval = initProc(this, isConst ? 1u : 0u);
    if (!_compEval) {
        dbkAssertFct("could not initialize evaluator", __FILE__, __LINE__);
        return natEvalLoadErr;
    }
    if (dbkDebugEnabled)
        dbkOds("Eval32::load [%s] _compEvalAPI 0x%X", evalTypeStr(int(_evalTy)),
               unsigned(uintptr_t(static_cast<void*>(_compEval))));
    unsigned version = _compEval->version();
    if ((version >> 16) != 6) {
        char buf[256];
        std::snprintf(buf, sizeof buf, "%s version error! expected: %x actual: %x", evalTypeStr(int(_evalTy)),
                      dbeval32::DbEval32Version, version);
        if (dbkDebugEnabled) dbkOds(DbkODS_DBEVAL32, "%s", buf);
        dbkAssertFct("(buf, 0)", __FILE__, __LINE__);
        _compEval->destruct();
        _compEval = nullptr;
        return natEvalLoadErr;
    }
    if (!clntOps) clntOps = this;
    return 0;
}

void NatEval32::bindVersion5(DbEval32InitProc_t initProc) {
    auto* v5Ops = new EvalV5ClntOps(*this);
    DbEval32* answer = initProc(v5Ops->asTable(), isConst ? 1u : 0u);
    if (!answer) {
        delete v5Ops;
        return;
    }
    // The library answered the version-5 table with an evaluator of that layout.
    auto* adapter = new EvalV5(*reinterpret_cast<dbeval32::DbEval32V5*>(answer), v5Ops);
    if (!EvalV5::servesVersion(adapter->oldVersion())) {
        adapter->destruct();
        return;
    }
    _compEval = adapter;
    clntOps = v5Ops->asTable();
    if (dbkDebugEnabled) dbkOds("loading V5 evaluator");
}

DbEval32* NatEval32::compEval(IDbkThread* thread) {
    if (!_compEval) return nullptr;
    _compEval->setCallBacks(clntOps ? clntOps : this);
    if (thread) {
        auto* t = dynamic_cast<NatThread*>(thread);
        if (!t) dbkAssertFct("dynamic_cast<W32Thread*>(thd)", __FILE__, __LINE__);
        setEvalThread(t);
    }
    if (threadChanged) {
        // A new thread: the evaluator learns its context and its stack.
        _compEval->setEvaluatorContext();
        _compEval->getCallCount();
        threadChanged = false;
    }
    _compEval->setEvaluatorContext();
    return _compEval;
}

void NatEval32::setEvalThread(IDbkThread* thread) {
    IThread* t = dynamic_cast<IThread*>(thread);
    if (dbkDebugEnabled)
        dbkOds("setEvalThread() old 0x%x new  0x%x dbkTid %d", unsigned(uintptr_t(_evalThread)), unsigned(uintptr_t(t)),
               t ? int(t->_dbkThreadId) : 0);
    if (t == _evalThread) return;
    _evalThread = t;
    threadChanged = t != nullptr;
}

void NatEval32::handleNewExeFile(void* image) {
    if (auto* pe = dynamic_cast<PEFile*>(static_cast<ExeFile*>(image))) handleNewPEFile(pe);
}

void NatEval32::handleNewPEFile(PEFile* pe) {
    const int32_t nObjs = pe->nObjects();
    if (nObjs <= 0) return;
    if (!_compEval) {
        dbkAssertFct("Eval32::addSymbolTable no compiler evaluator available", __FILE__, __LINE__);
        return;
    }
    if (!procStarted) {
        procStarted = true;
        compEval(nullptr)->startProcess();
    }
    std::vector<dbeval32::ObjInfo> objs(static_cast<size_t>(nObjs));
    std::vector<dbeval32::ObjInfo*> objPtrs(static_cast<size_t>(nObjs));
    for (int32_t i = 0; i < nObjs; ++i) {
        const ObjInfo& o = pe->object(i);
        objs[size_t(i)] = {reinterpret_cast<void*>(uintptr_t(o.base)), o.len, o.isText, o.objTab};
        objPtrs[size_t(i)] = &objs[size_t(i)];
    }
    const char* name = pe->path() && pe->path()[0] ? pe->path() : pe->modName();
    ADDRESS entry = 0;
    int noSyms = 0;
    int index = compEval(nullptr)->addSymTab(name, unsigned(nObjs), objPtrs.data(), &entry, ADDRESS(pe->baseAddr()),
                                             nullptr, &noSyms, 0, 0, 0);
    bool hasInfo = noSyms == 0;
    if (dbkDebugEnabled)
        dbkOds("addSymTab-%s ( modName=%s, fullName=%s ) ->  indx %d hasInfo %d entryPt 0x%x",
               evalTypeStr(int(_evalTy)), pe->modName(), pe->path() ? pe->path() : "", index, int(hasInfo),
               unsigned(entry));
    pe->hookKnown = true;
    if (index < 0) return;
    // A stamped image's hook is looked up before its unit is made; any other has none.
    if (pe->linkerStampNew || pe->linkerStampOld) pe->cppDebugHookAddrSet();
    auto* lu = new NatLinkUnit32(*this, index, hasInfo, entry, pe);
    pe->linkUnits.append(lu);
    if (hasInfo && (pe->evalTy == DbkEval_ASM || _evalTy == DbkEval_OSTREL)) pe->evalTy = _evalTy;
    addLinkUnit(lu);
}

void NatEval32::handleProcGone(bool aborted) {
    if (aborted) return;
    if (DbEval32* ev = compEval(nullptr)) ev->resetEvalInit();
    while (ILinkUnit* lu = linkUnitPtrList.first()) delLinkUnit(lu);
    if (DbEval32* ev = compEval(nullptr)) ev->terminateProcess();
}

IDbkSrcLines* NatEval32::getSrcLines(const CodePos& cp) { return new NatSrcLines32(*this, cp); }

regs32* NatEval32::getDebugRegs() {
    auto* ctx = _evalThread ? dynamic_cast<ITContext*>(_evalThread->iGetContext()) : nullptr;
    if (!ctx) return nullptr;
    ctx->get(RContext_FULL);
    return &ctx->_regs.r32;
}

void NatEval32::reserved_vt1() {
    dbkAssertFct("DBK call of stub unexpected: Eval32::reserved_vt1", __FILE__, __LINE__);
}
void NatEval32::reserved_vt2() {
    dbkAssertFct("DBK call of stub unexpected: Eval32::reserved_vt2", __FILE__, __LINE__);
}
void NatEval32::reserved_vt3() {
    dbkAssertFct("DBK call of stub unexpected: Eval32::reserved_vt3", __FILE__, __LINE__);
}

}  // namespace kvn
