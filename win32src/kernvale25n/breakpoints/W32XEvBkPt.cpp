#include "W32XEvBkPt.h"

#include <algorithm>
#include <new>

#include "ApiLock.h"
#include "BackEndHooks.h"
#include "DbgEvent.h"
#include "DbkAssert.h"
#include "DbkTrace.h"
#include "ExeFile.h"
#include "IEvaluator.h"
#include "ILinkUnit.h"
#include "PEFile.h"
#include "W32Proc.h"
#include "W32Thread.h"

namespace kvn {

namespace {

constexpr uint32_t kXEvNotifyCode = 0x0EEDFAE6u;
// A type name longer than this is not read: the name buffer is never grown past it.
constexpr uint32_t kXEvMaxTypeName = 4096;

struct XEvNotification {
    const char* name;
    DbkXEvBkPtTy_t evType;  // NONE: no event
    bool hasObject;
    bool hasName;
};

const XEvNotification kXEvNotifications[] = {
    {"XXDNdtor", DbkXEvBkPt_DTOR, false, true},
    {"XXDNthrow", DbkXEvBkPt_THROW, true, true},
    {"XXDNrawException", DbkXEvBkPt_NONE, false, false},
    {"XXDNcatch", DbkXEvBkPt_CATCH, true, true},
    {"XXDNterminated", DbkXEvBkPt_UNHANDLED, false, false},
    {"XXDNunexpected", DbkXEvBkPt_UNEXPECTED, false, false},
    {"XXDNcatchTerminate", DbkXEvBkPt_NONE, false, false},
};
const XEvNotification kXEvUnknown = {"UNKNOWN", DbkXEvBkPt_NONE, false, false};

DbkProcAddr_t xevAddr(uint32_t off) {
    DbkProcAddr_t a{};
    a.form = DAF_32;
    a.u.a32.off = off;
    return a;
}

const char* xevModName(ILinkUnit* lu) {
    auto* exe = lu ? static_cast<ExeFile*>(lu->_ourFile) : nullptr;
    return exe ? exe->modName() : "UNKNOWN";
}

bool xevIsAsmUnit(ILinkUnit* lu) { return lu && lu->_ourEvaluator && lu->_ourEvaluator->_evalTy == DbkEval_ASM; }

uint32_t xevNewEvBkPt(NatProc& proc, IDbkBkPtClntOps* ops, IXEvBkPt** out) {
    auto* w32 = dynamic_cast<W32Proc*>(&proc);
    if (out) *out = w32 ? new W32XEvBkPt(ops, *w32) : nullptr;
    return w32 ? 0 : natNotImplemented("W32XEvBkPt");
}

// The process's exception-event breakpoint, when it is in its lists.
W32XEvBkPt* xevHeld(W32Proc& proc) {
    for (auto* list : {&proc.verifiedBkPts, &proc.unVerifiedBkPts}) {
        IListIter<IBkPt> it(*list);
        while (IBkPt* bp = it.next())
            if (auto* x = dynamic_cast<W32XEvBkPt*>(bp)) return x;
    }
    return nullptr;
}

}  // namespace

W32XEvBkPtSvelkinLoc::W32XEvBkPtSvelkinLoc(ILinkUnit* lu, W32Proc& p, uint32_t addr)
    : linkUnit(lu), proc(p), hookAddr(addr) {
    if (linkUnit) linkUnit->AddRef();
}

W32XEvBkPtSvelkinLoc::~W32XEvBkPtSvelkinLoc() {
    if (linkUnit) linkUnit->Release();
}

bool W32XEvBkPtSvelkinLoc::verify() {
    int32_t got = 0;
    isSet = 0;
    if (proc.getMem(hookAddr, 4, reinterpret_cast<uint8_t*>(&savedHook), &got) == S_OK && got == 4) {
        const uint32_t two = 2;
        int32_t written = 0;
        isSet = proc.setMem(hookAddr, 4, reinterpret_cast<const uint8_t*>(&two), &written) == S_OK && written == 4;
    }
    if (dbkDebugEnabled) dbkOds("verified @%08x => %d", unsigned(hookAddr), int(isSet));
    return isSet != 0;
}

bool W32XEvBkPtSvelkinLoc::unVerify() {
    // A released link unit has left its evaluator's list: its module is gone, and its word with it.
    const bool gone =
        !linkUnit || !linkUnit->_ourEvaluator || !linkUnit->_ourEvaluator->linkUnitPtrList.isOnList(linkUnit);
    if (!isSet || gone) return true;
    int32_t written = 0;
    return proc.setMem(hookAddr, 4, reinterpret_cast<const uint8_t*>(&savedHook), &written) == S_OK && written == 4;
}

W32XEvBkPt::W32XEvBkPt(IDbkBkPtClntOps* ops, W32Proc& proc) : IXEvBkPt(ops, &proc), w32(proc) {
    occur.evType = DbkXEvBkPt_NONE;
}

W32XEvBkPt::~W32XEvBkPt() {
    for (W32XEvBkPtSvelkinLoc* l : locs) delete l;
}

void W32XEvBkPt::verify() {
    bool any = false;
    if (IEvaluator* asmEval = w32.loadEvaluator(DbkEval_ASM)) {
        // Collected first: hooking does not change the list, but a pass may.
        std::vector<ILinkUnit*> units;
        IListIter<ILinkUnit> it(asmEval->linkUnitPtrList);
        while (ILinkUnit* lu = it.next()) units.push_back(lu);
        for (ILinkUnit* lu : units) any = verify(lu) || any;
    }
    if (any) {
        _isVerified = true;
        state = DbkBkPtState_VERIFIED;
    }
    listByVerified();
}

bool W32XEvBkPt::verify(ILinkUnit* lu) {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("W32XEvBkPt::verify( modName %s", xevModName(lu));
    if (!xevIsAsmUnit(lu)) return false;
    auto* pe = dynamic_cast<PEFile*>(static_cast<ExeFile*>(lu->_ourFile));
    const uint32_t hookAddr = pe ? pe->lookupExport("___CPPdebugHook") : 0;
    if (!hookAddr) return false;
    auto* loc = new W32XEvBkPtSvelkinLoc(lu, w32, hookAddr);
    if (!loc->verify()) {
        delete loc;
        return false;
    }
    locs.insert(locs.begin(), loc);
    ++nLocs;
    return true;
}

void W32XEvBkPt::unVerify() {
    for (auto it = locs.begin(); it != locs.end();) {
        if ((*it)->unVerify()) {
            delete *it;
            it = locs.erase(it);
            --nLocs;
        } else {
            ++it;
        }
    }
    if (nLocs == 0) {
        _isVerified = false;
        state = DbkBkPtState_UNVERIFIED;
    }
    listByVerified();
}

bool W32XEvBkPt::unVerifyLinkUnit(ILinkUnit* lu) {
    bool removed = false;
    for (auto it = locs.begin(); it != locs.end();) {
        if ((*it)->linkUnit == lu && (*it)->unVerify()) {
            delete *it;
            it = locs.erase(it);
            --nLocs;
            removed = true;
        } else {
            ++it;
        }
    }
    return removed;
}

bool W32XEvBkPt::reVerify(ILinkUnit* lu, bool isLoad) {
    if (!xevIsAsmUnit(lu)) return true;
    if (isLoad) {
        if (verify(lu)) _needNtfy = true;
        return true;
    }
    if (!unVerifyLinkUnit(lu)) return true;
    _needNtfy = true;
    return nLocs > 0;
}

void W32XEvBkPt::print() {
    if (dbkDebugEnabled)
        dbkOds("%s bkPt IXEv %x isVer %d isInv %d ", _isVerified ? "VER" : "UNVER", unsigned(uintptr_t(this)),
               int(_isVerified), int(_isInvalid));
}

ContVal_t W32XEvBkPt::handleException(W32Thread* thread, const W32ExceptionRecord& rec) {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled)
        scope.trace("W32XEvBkPt::handleException(%p %08x)", static_cast<void*>(thread), unsigned(rec.ExceptionCode));
    if (rec.ExceptionCode != kXEvNotifyCode)
        dbkAssertFct("exRec->ExceptionCode == _OSTREL_DEBUGGER_XCPT_CODE", __FILE__, __LINE__);
    const uint32_t code = rec.ExceptionInformation[0];
    const XEvNotification& n = code < std::size(kXEvNotifications) ? kXEvNotifications[code] : kXEvUnknown;
    if (dbkDebugEnabled) dbkOds("ntfyCode %d: %s", int(code), n.name);
    if (n.evType == DbkXEvBkPt_NONE) {
        if (code > 6 && dbkDebugEnabled) dbkWarnFct("!\"unexpected notification code\"", __FILE__, __LINE__);
        return ContVal_CONTINUE;
    }
    occur.evType = n.evType;
    occur.evLang = DbkXEvLang_KVC;
    occur.evAddr = xevAddr(rec.ExceptionInformation[2]);
    occur.evObject = xevAddr(n.hasObject ? rec.ExceptionInformation[5] : 0);
    occur.evTypeName = nullptr;
    const uint32_t len = rec.ExceptionInformation[4];
    // A length past the limit is taken for a fault of the notification: no name is read.
    if (n.hasName && len <= kXEvMaxTypeName) {
        bool room = true;
        if (evTypeNameBuf.size() < size_t(len) + 1) {
            try {
                evTypeNameBuf.resize(size_t(len) + 1);
            } catch (const std::bad_alloc&) {
                room = false;
            }
        }
        int32_t got = 0;
        if (room && w32.getMem(rec.ExceptionInformation[3], int32_t(len),
                               reinterpret_cast<uint8_t*>(evTypeNameBuf.data()), &got) == S_OK) {
            evTypeNameBuf[len] = '\0';
            occur.evTypeName = evTypeNameBuf.data();
        }
    }
    DBK_ENTRY_TRACE(askScope);
    if (dbkDebugEnabled) askScope.trace("IDbkXEvBkPtClntOps::whenOccurs");
    if (thread) thread->changeWhyStopped(DbkTStop_XEV);
    DbkShouldStop_t action = DbkShouldStop_STOP;
    const DbkProcAddr_t where = xevAddr(rec.ExceptionAddress);
    if (callBacks) callBacks->whenOccurs(&where, thread, &action);
    return action == DbkShouldStop_STOP ? ContVal_NO_CONTINUE : ContVal_CONTINUE;
}

HRESULT DBK_CALL W32XEvBkPt::occurInfo(IDbkThread* thread, DbkXEvInfo_t* info) {
    DBK_API_ENTER(session(), "W32XEvBkPt::occurInfo");
    auto* t = dynamic_cast<NatThread*>(thread);
    if (t && (t->_stopMask & DbkTStop_XEV)) {
        if (info) *info = occur;
        return S_OK;
    }
    if (info) info->evType = DbkXEvBkPt_NONE;
    return HRESULT(0xE0000009u);
    DBK_API_LEAVE
}

HRESULT DBK_CALL W32XEvBkPt::clearException(IDbkThread*) {
    DBK_API_ENTER(session(), "W32XEvBkPt::clearException");
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL W32XEvBkPt::inspXObj(IDbkThread*, IDbkInspect** insp) {
    DBK_API_ENTER(session(), "W32XEvBkPt::inspXObj");
    if (insp) *insp = nullptr;
    return S_OK;
    DBK_API_LEAVE
}

bool w32XEvBkPtHit(W32Proc& proc, DbgEvent& ev, W32Thread& thread, ContVal_t* contVal) {
    W32XEvBkPt* bp = xevHeld(proc);
    if (!bp || !bp->_isVerified || !bp->isEnabled || !ev.osEvent) return false;
    *contVal = bp->handleException(&thread, ev.osEvent->u.Exception.ExceptionRecord);
    return true;
}

void fillXEvBkPtHooks(NatBackEnd& b) { b.newXEvBkPt = xevNewEvBkPt; }

}  // namespace kvn
