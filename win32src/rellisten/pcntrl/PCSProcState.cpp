// The per-debuggee state: construction and destruction, the lookups, the primitive classes and
// the process commands' work on the runtime process.
#include "PCSProcState.h"

#include <cstring>

#include "DbkAssert.h"
#include "PcsRefused.h"
#include "DbkTrace.h"
#include "MetaDataImport.h"
#include "PCSAppDom.h"
#include "PCSFuncBkPt.h"
#include "PCSModule.h"
#include "PCSThread.h"
#include "PcsAlloc.h"
#include "WMCPcntrlSrv.h"

PCSProcState::PCSProcState(uint32_t pid, HANDLE process, uint32_t kernelPId, const char* symPath,
                           ICorDebugProcess* proc)
    : osPid(pid),
      processHandle(process),
      dbkPId(kernelPId),
      globalSymPath(symPath ? symPath : ""),
      icorProc(proc),
      valICache(*this) {
    if (icorProc) icorProc->AddRef();
    addBoxType(0, 0);
}

PCSProcState::~PCSProcState() {
    while (PCSAppDom* d = appDoms.first()) {
        appDoms.unlink(d);
        if (d->iAppDom) d->iAppDom->Detach();
        pcsDelete(d);
    }
    modules.clear();
    funcBkPts.clear();
    threads.clear();
    pcsRelease(icorProc);
    // The cache goes last and takes every value with it, bound or not.
}

PCSAppDom* PCSProcState::addAppDom(ICorDebugAppDomain* iAppDom) {
    ULONG32 id = 0;
    if (!iAppDom || pcsRefused(iAppDom->GetID(&id), "GetID")) return nullptr;
    // The runtime reported the domain before: the first record stays.
    if (findAppDom(int32_t(id))) {
        if (dbkDebugEnabled) dbkOds("application domain %u reported twice", unsigned(id));
        return nullptr;
    }
    iAppDom->Attach();
    auto* d = pcsNew<PCSAppDom>(*this, iAppDom, int32_t(id));
    appDoms.append(d);
    ++appDomCount;
    return d;
}

void PCSProcState::delAppDom(PCSAppDom* appDom) {
    IListIter<PCSModule> it(modules);
    PCSModule* next = it.next();
    while (PCSModule* m = next) {
        next = it.next();
        if (m->appDom && m->appDom->appDomId == appDom->appDomId) delModule(m);
    }
    if (appDom->iAppDom) appDom->iAppDom->Detach();
    appDoms.unlink(appDom);
    pcsDelete(appDom);
    --appDomCount;
}

PCSAppDom* PCSProcState::findAppDom(int32_t appDomId) const {
    return pcsFind(appDoms, [&](const PCSAppDom& d) { return d.appDomId == appDomId; });
}

PCSModule* PCSProcState::addModule(ICorDebugModule* icorMod, int32_t appDomId) {
    // A module of a domain the runtime never reported, or one it reported before, gets no record.
    PCSAppDom* appDom = findAppDom(appDomId);
    if (!appDom) {
        if (dbkDebugEnabled) dbkOds("module of application domain %d, which is not held", int(appDomId));
        return nullptr;
    }
    if (!icorMod || findModuleByBaseAddr(getModuleAddr(icorMod), appDomId)) {
        if (dbkDebugEnabled) dbkOds("module of application domain %d reported twice", int(appDomId));
        return nullptr;
    }
    auto* m = pcsNew<PCSModule>(*this, icorMod, lastModId + 1, appDom);
    ++lastModId;
    modules.append(m);
    return m;
}

void PCSProcState::delModule(PCSModule* module) {
    modules.unlink(module);
    pcsDelete(module);
}

PCSModule* PCSProcState::findModule(int32_t modId) const {
    return pcsFind(modules, [&](const PCSModule& m) { return m.modId == modId; });
}

PCSModule* PCSProcState::findModuleByBaseAddr(uint32_t baseAddr, int32_t appDomId) const {
    return pcsFind(modules, [&](const PCSModule& m) {
        return m.appDom && m.appDom->appDomId == appDomId && m.baseAddr == baseAddr;
    });
}

PCSModule* PCSProcState::findModuleByInterface(ICorDebugModule* icorMod, int32_t appDomId) const {
    CORDB_ADDRESS base = 0;
    if (FAILED(icorMod->GetBaseAddress(&base))) return nullptr;
    GUID mvid;
    bool byMvid = base == 0;
    if (byMvid && !readModuleMvid(icorMod, &mvid)) return nullptr;
    if (!byMvid && (base >> 32) != 0) return nullptr;
    IListIter<PCSModule> it(modules);
    while (PCSModule* m = it.next()) {
        if (!m->appDom || m->appDom->appDomId != appDomId) continue;
        if (byMvid ? std::memcmp(&m->mvid, &mvid, sizeof mvid) == 0 : m->baseAddr == uint32_t(base)) return m;
    }
    return nullptr;
}

PCSThread* PCSProcState::addThread(ICorDebugThread* iCorThread) {
    if (threadCount >= maxLiveThreads) {
        if (dbkDebugEnabled) dbkOds("thread id limit exceeded - process terminated");
        terminate();
        return nullptr;
    }
    // The lowest number no live thread holds: numbers must fit the event word's field.
    int32_t number = 1;
    while (pcsFind(threads, [number](const PCSThread& t) { return t.dbkTid == number; })) ++number;
    auto* t = pcsNew<PCSThread>(iCorThread, number, *this);
    ++threadCount;
    threads.append(t);
    return t;
}

void PCSProcState::delThread(PCSThread* thread) {
    --threadCount;
    threads.unlink(thread);
    pcsDelete(thread);
}

PCSThread* PCSProcState::findThread(uint32_t osTID) const {
    return pcsFind(threads, [&](const PCSThread& t) { return t.osTID == osTID; });
}

PCSFuncBkPt* PCSProcState::findFuncBkPt(int32_t id) const {
    return pcsFind(funcBkPts, [&](const PCSFuncBkPt& b) { return b.id == id; });
}

PCSFuncBkPt* PCSProcState::findFuncBkPtOf(ICorDebugFunctionBreakpoint* bp) const {
    return pcsFind(funcBkPts, [&](const PCSFuncBkPt& b) { return b.iCorFuncBkPt == bp; });
}

void PCSProcState::addBoxType(int ty, uint32_t classTok) {
    dbkAssert(size_t(ty) < (sizeof(elemTyClassVec) / sizeof(elemTyClassVec[0])));
    if (ty < 0 || ty >= nElemTypes) return;
    dbkAssert(elemTyClassVec[ty] == 0);
    elemTyClassVec[ty] = classTok;
    ++nElemTyClasses;
}

void PCSProcState::noteBoxableType(const char* name, uint32_t classTok) {
    static const char* const names[] = {"System.Void",   "System.Boolean", "System.Char",   "System.SByte",
                                        "System.Byte",   "System.Int16",   "System.UInt16", "System.Int32",
                                        "System.UInt32", "System.Int64",   "System.UInt64", "System.Single",
                                        "System.Double", "System.String"};
    if (nElemTyClasses > 14 || !name) return;
    for (int i = 0; i < 14; ++i)
        if (std::strcmp(name, names[i]) == 0) addBoxType(i + 1, classTok);
}

int PCSProcState::elemTyOfClass(uint32_t classTok) const {
    dbkAssert(nElemTyClasses == nElemTypes);
    for (int ty = 1; ty < nElemTypes; ++ty)
        if (elemTyClassVec[ty] == classTok) return ty;
    return 0;
}

void PCSProcState::continueProcess() {
    bool fEvalPending = false;
    IListIter<PCSThread> it(threads);
    while (PCSThread* t = it.next()) {
        t->clearFrameItems();
        t->checkClearExcept();
        t->logData.clear();
        if (t->hasFEvals()) fEvalPending = true;
    }
    if (!fEvalPending) valICache.emptyCache(false);
    if (icorProc) icorProc->Continue(FALSE);
}

int PCSProcState::terminate() {
    ICorDebugProcess* proc = nullptr;
    if (!pcntrlSrv || !pcntrlSrv->corDbg || FAILED(pcntrlSrv->corDbg->GetProcess(osPid, &proc)) || !proc) return 1;
    proc->Stop(1000);
    HRESULT hr = proc->Terminate(0xABADCAFE);
    continueProcess();
    if (FAILED(hr)) TerminateProcess(processHandle, 66);
    proc->Release();
    return 0;
}

bool readModuleMvid(ICorDebugModule* icorMod, GUID* mvid) {
    IUnknown* unk = nullptr;
    if (FAILED(icorMod->GetMetaDataInterface(IID_IMetaDataImport, &unk)) || !unk) return false;
    auto* import = static_cast<IMetaDataImport*>(unk);
    ULONG length = 0;
    HRESULT hr = import->GetScopeProps(nullptr, 0, &length, mvid);
    import->Release();
    return !FAILED(hr);
}

uint32_t getModuleAddr(ICorDebugModule* icorMod) {
    CORDB_ADDRESS base = 0;
    // Without a base address (a failure as a dynamic module's 0) the module is known by its id.
    if (FAILED(icorMod->GetBaseAddress(&base))) base = 0;
    if (base != 0) return uint32_t(base);
    GUID mvid = {};
    readModuleMvid(icorMod, &mvid);
    const auto* bytes = reinterpret_cast<const uint8_t*>(&mvid);
    return uint32_t(bytes[12]) | uint32_t(bytes[13]) << 8 | uint32_t(bytes[14]) << 16 | uint32_t(bytes[15]) << 24;
}

int32_t appDomIdOfModule(ICorDebugModule* icorMod) {
    ICorDebugAssembly* assembly = nullptr;
    // -1 when the runtime does not say: no domain's module matches it.
    if (pcsRefused(icorMod->GetAssembly(&assembly), "GetAssembly") || !assembly) return -1;
    ICorDebugAppDomain* appDom = nullptr;
    ULONG32 id = 0;
    int32_t result = -1;
    if (!pcsRefused(assembly->GetAppDomain(&appDom), "GetAppDomain") && appDom) {
        if (!pcsRefused(appDom->GetID(&id), "GetID")) result = int32_t(id);
        appDom->Release();
    }
    assembly->Release();
    return result;
}
