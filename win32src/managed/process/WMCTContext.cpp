#include "WMCTContext.h"

#include "ApiLock.h"
#include "DbkTrace.h"
#include "IProc.h"
#include "WMCCodePos.h"
#include "WMCEvaluator.h"
#include "WMCFunction.h"
#include "WMCPCntrl.h"
#include "WMCProcServices.h"
#include "WMCThread.h"

namespace {

constexpr uint32_t tcontextNoRegister = 0xAAAAAAAAu;
constexpr HRESULT tcontextInvalidRequest = HRESULT(0xE0000009u);

DbkProcAddr_t tcontextEmptyAddr() {
    DbkProcAddr_t a{};
    a.form = DAF_WMCIL;
    return a;
}

// The managed address of a frame: native when the frame says so, else IL when it names a
// function, else the empty address.
DbkProcAddr_t tcontextFrameAddr(const WMCFrameDesc& f) {
    DbkProcAddr_t a = tcontextEmptyAddr();
    if (f.w[6]) {
        a.u.wmcil = {f.w[1], f.w[2], f.w[7]};
    } else if (f.w[2]) {
        a.u.wmcil = {f.w[1], f.w[2], f.w[4] | wmcILOffsetFlag};
    }
    return a;
}

}  // namespace

WMCTContext::StackInfo::~StackInfo() {
    if (dbkDebugEnabled) dbkOds("XX WMCTContext::StackInfo::~StackInfo()");
    gParms.clear();
    delete reply;
}

WMCTContext::WMCTContext(WMCThread* owner) : ITContext(owner), thread(owner) {
    _regs.cpuTy = DbkCpu_WMC;
    setValid(false);
}

WMCTContext::~WMCTContext() { delete stackInfo; }

void* WMCTContext::qi(REFIID iid) {
    return IsEqualIID(iid, IID_IDbkTContext) ? static_cast<IDbkTContext*>(this) : nullptr;
}

void WMCTContext::DbkRelease() {
    if (dbkDebugEnabled) dbkOds("WMCTContext::DbkRelease");
    DbkCom::DbkRelease();
}

HRESULT DBK_CALL WMCTContext::cpuType(DbkCpuTy_t* cpuTyPtr) {
    if (cpuTyPtr) *cpuTyPtr = DbkCpu_WMC;
    return S_OK;
}

HRESULT DBK_CALL WMCTContext::currAddr(DbkProcAddr_t* currAddrPtr) {
    DBK_API_ENTER(thread->iDbk, "WMCTContext::currAddr")
    if (thread->threadState() == DbkTState_NONE) return tcontextInvalidRequest;
    DbkProcAddr_t a = managedAddr();
    if (currAddrPtr) *currAddrPtr = a;
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL WMCTContext::regs(RegState** regsPtr) {
    if (dbkDebugEnabled) dbkOds("WMCTContext::regs()");
    _regs.wmcRegs.ip = managedAddr();
    if (regsPtr) *regsPtr = &_regs;
    return S_OK;
}

bool WMCTContext::doGet(uint32_t) {
    DBK_ENTRY_TRACE(scope);
    WMCProcServices* proc = thread->services;
    if (dbkDebugEnabled)
        scope.trace("WMCTContext::doGet %d dbkTId %d osTId %d ", int(_valid), int(thread->dbkThreadIdValue()),
                    int(thread->osThreadId()));
    WMCContextReply* reply = proc->pcntrlClient()->threadGetContext(proc->kernelProcId(), thread->osThreadId());
    if (!reply || !reply->rc.isOk()) {
        // The thread may have ended meanwhile: the context stays invalid, nothing of the reply is used.
        if (dbkDebugEnabled) scope.trace("WMCTContext::doGet: THREAD_GET_CONTEXT refused");
        delete reply;
        return false;
    }
    proc->setValueSerial(reply->cacheSerial);
    haveChain = reply->chainPresent;
    haveFrame = reply->frameCount != 0;
    currFrame = reply->frame;
    currFrame.name = nullptr;  // the text lives in the reply
    _valid = true;
    _context = RContext_GP;
    uint32_t* r = &_regs.wmcRegs.x86_EIP;
    regsValid = reply->regCount != 0;
    for (int i = 0; i < 9; ++i) r[i] = regsValid ? reply->regs[i] : tcontextNoRegister;
    const uint32_t* w = currFrame.w;
    if (dbkDebugEnabled)
        scope.trace(
            "WMCTContext::doGet() have(ch %d fr %d) currFr isM %d modId %d fTok %p ilOff %d ilMap %d isN %d natOff %d",
            int(haveChain), int(haveFrame), int(w[3]), int(w[1]), reinterpret_cast<void*>(uintptr_t(w[2])), int(w[4]),
            int(w[5]), int(w[6]), int(w[7]));
    delete reply;

    WMCEvaluator* def = proc->defaultEvaluator();
    WMCFunction* f = def ? findFunctionAt(def, managedAddr()) : nullptr;
    DbkEvalTy_t ty = f && f->symInfo ? f->symInfo->evalTy : DbkEval_MSIL;
    if (dbkDebugEnabled) {
        if (f)
            scope.trace("WMCTContext::doGet() func %s current evalty %d", f->name, int(ty));
        else
            scope.trace("WMCTContext::doGet() no known function");
    }
    WMCEvaluator* ostrel = proc->ostrelEvaluator();
    thread->setCurrEvaluator(ty == DbkEval_OSTREL_MSIL && ostrel ? ostrel : def);
    return true;
}

DbkProcAddr_t WMCTContext::managedAddr() {
    DbkProcAddr_t a = tcontextEmptyAddr();
    if (thread->services->managedProcState() == DbkPState_MAPPED) {
        if (!_valid) doGet();
        if (_valid && haveChain && haveFrame && currFrame.w[3]) a = tcontextFrameAddr(currFrame);
    }
    if (dbkDebugEnabled) dbkOds("WMCTContext::currAddr()-> %s", wmcAddrStr(a));
    return a;
}

void WMCTContext::setValid(bool b) {
    dbkAssert(!b);
    if (dbkDebugEnabled) dbkOds("WMCTContext::setValid( %d )", int(b));
    _valid = false;
    _context = RContext_NONE;
    delete stackInfo;
    stackInfo = nullptr;
    regsValid = false;
    thread->services->setValueSerial(0);
}

WMCTContext::StackInfo* WMCTContext::refreshStackInfo() {
    if (dbkDebugEnabled) dbkOds("WMCTContext::refreshStackInfo() stackInfo %p", static_cast<void*>(stackInfo));
    if (stackInfo) return stackInfo;
    WMCProcServices* proc = thread->services;
    WMCStackReply* reply = proc->pcntrlClient()->threadGetStack(proc->kernelProcId(), thread->osThreadId());
    if (!reply || !reply->rc.isOk()) {
        if (dbkDebugEnabled) dbkOds("WMCTContext::refreshStackInfo: THREAD_GET_STACK refused");
        delete reply;
        return nullptr;
    }
    auto* info = new StackInfo;
    info->reply = reply;
    info->count = int32_t(reply->frames.size());
    WMCEvaluator* def = proc->defaultEvaluator();
    for (size_t i = 0; i < reply->frames.size(); ++i) {
        const WMCFrameDesc& f = reply->frames[i];
        DbkProcAddr_t a = tcontextFrameAddr(f);
        WMCFunction* func = def ? findFunctionAt(def, a) : nullptr;
        if (func) {
            info->addrs.push_back(a);
            info->funcs.push_back(func);
            info->gParms.push_back(f.name);
            if (dbkDebugEnabled)
                dbkOds("[%d] replyIx %d addr %s func %s gParms %s", int(i), int(i), wmcAddrStr(a), func->name,
                       f.name ? f.name : "");
        } else {
            --info->count;
            if (dbkDebugEnabled) dbkOds("frame [%d] replyIx %d addr %s ERROR no func", int(i), int(i), wmcAddrStr(a));
        }
    }
    stackInfo = info;
    return stackInfo;
}

bool WMCTContext::set() {
    dbkAssert(!"WMCTContext::set");
    return false;
}

bool WMCTContext::traceBit() {
    dbkAssert(!"WMCTContext::traceBit");
    return false;
}

void WMCTContext::toggleTraceBit(bool) { dbkAssert(!"WMCTContext::toggleTraceBit"); }

void WMCTContext::adjustIpForAddrBreak() { dbkAssert(!"WMCTContext::adjustIpForAddrBreak"); }
