#include "IHLEvBkPt.h"

#include <algorithm>
#include <cstring>

#include "AddrBreakHndlr.h"
#include "ApiLock.h"
#include "BackEndHooks.h"
#include "DbkAssert.h"
#include "DbkTrace.h"
#include "EvHndlrs.h"
#include "ExeFile.h"
#include "HLInfo.h"
#include "PEFile.h"
#include "W32Proc.h"
#include "W32TContext.h"
#include "W32Thread.h"

namespace kvn {

namespace {

bool hlSameName(const char* a, const char* b) {
    if (!a || !b) return false;
    for (; *a && *b; ++a, ++b) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(*a) != lower(*b)) return false;
    }
    return *a == *b;
}

bool hlRead32(W32Proc& proc, uint32_t addr, uint32_t* v) {
    int32_t got = 0;
    return proc.getMem(addr, 4, reinterpret_cast<uint8_t*>(v), &got) == S_OK && got == 4;
}

bool hlWrite32(W32Proc& proc, uint32_t addr, uint32_t v) {
    int32_t written = 0;
    return proc.setMem(addr, 4, reinterpret_cast<const uint8_t*>(&v), &written) == S_OK && written == 4;
}

uint32_t hlNewEvBkPt(NatProc& proc, IDbkBkPtClntOps* ops, IDbkHLEvBkPt** out) {
    auto* w32 = dynamic_cast<W32Proc*>(&proc);
    if (!w32) {
        if (out) *out = nullptr;
        return natNotImplemented("HLEvBkPt");
    }
    auto* bp = new IHLEvBkPt(ops, *w32);
    w32->addBkPt(bp);
    if (w32->_procState == DbkPState_MAPPED) w32->verifyBkPts();
    if (out) *out = bp;
    return 0;
}

}  // namespace

IHLEvBkPt::IHLEvBkPt(IDbkBkPtClntOps* ops, W32Proc& proc) : IBkPt(&proc, ops), w32(proc) { curEv.form = DAF_32; }

DBK_BKPT_METHODS_DEF(IHLEvBkPt)

void* IHLEvBkPt::qi(REFIID iid) {
    if (IsEqualIID(iid, IID_IDbkHLEvBkPt)) return static_cast<IDbkHLEvBkPt*>(this);
    if (IsEqualIID(iid, IID_IDbkBkPt)) return static_cast<IDbkBkPt*>(static_cast<IDbkHLEvBkPt*>(this));
    return nullptr;
}

void IHLEvBkPt::verify() {
    // The number taken here is the one the checker goes on from.
    const uint32_t a = w32.nextEventNumber();
    if (w32.verifyHLBkPt(this)) {
        state = DbkBkPtState_VERIFIED;
        _isVerified = true;
        w32.setEventNumber(a - 1);
    }
    listByVerified();
}

void IHLEvBkPt::unVerify() {
    if (dbkDebugEnabled)
        dbkOds("IHLEvBkPt(0x%x)::unVerify() isVerified %d", unsigned(uintptr_t(this)), int(_isVerified));
    if (_isVerified && w32.unVerifyHLBkPt(this)) {
        state = DbkBkPtState_UNVERIFIED;
        _isVerified = false;
    }
    listByVerified();
}

bool IHLEvBkPt::reVerify(ILinkUnit*, bool) { return true; }

void IHLEvBkPt::print() {
    if (dbkDebugEnabled)
        dbkOds("%s bkPt IHLEv %x isVer %d isInv %dcurEv 0x%x evAddr 0x%x breakAddr 0x%x", _isVerified ? "VER" : "UNVER",
               unsigned(uintptr_t(this)), int(_isVerified), int(_isInvalid), unsigned(curEv.u.a32.off),
               unsigned(evAddr), unsigned(breakAddr));
}

void IHLEvBkPt::DbkRelease() {
    if (w32.allocatedHLEvBkPt) {
        if (w32.allocatedHLEvBkPt != static_cast<IDbkHLEvBkPt*>(this))
            dbkAssertFct("( iProc.allocatedHLEvBkPt == this )", __FILE__, __LINE__);
        else
            w32.allocatedHLEvBkPt = nullptr;
    }
    if (dbkDebugEnabled) dbkOds("IHLEvBkPt::DbkRelease()");
    releaseBkPt();
    DbkCom::DbkRelease();
}

uint32_t IHLEvBkPt::getHLEvCounter() {
    if (!_isVerified) dbkAssertFct("getHLEvCounter() while unverified", __FILE__, __LINE__);
    return w32.getHLEvCounter(this);
}

void IHLEvBkPt::setHLEvCounter(uint32_t v) {
    if (!_isVerified) dbkAssertFct("setHLEvCounter() while unverified", __FILE__, __LINE__);
    w32.setHLEvCounter(this, v);
}

uint32_t IHLEvBkPt::nextHLEvCounter() {
    const uint32_t v = getHLEvCounter() + 1;
    setHLEvCounter(v);
    return v;
}

int IHLEvBkPt::addrBreakCallBack(uint32_t, void* context, NatProc* proc, NatThread* thread) {
    auto* bp = static_cast<IHLEvBkPt*>(context);
    W32Proc& p = bp->w32;
    bp->occurRead = 0;
    if (dbkDebugEnabled)
        dbkOds("IHLEvBkPt addrBreakCallBack at 0x%x proc %d thread %d", unsigned(bp->breakAddr),
               proc ? int(proc->_dbkProcId) : 0, thread ? int(thread->dbkThreadIdValue()) : 0);
    uint32_t at = 0;
    if (!hlRead32(p, bp->evAddr, &at))
        dbkAssertFct("could not get Harrowlock current event address", __FILE__, __LINE__);
    bp->curEv = DbkProcAddr_t{};
    bp->curEv.form = DAF_32;
    bp->curEv.u.a32.off = at;
    if (dbkDebugEnabled) dbkOds("IHLEvBkPt event eip  0x%x read from 0x%x", unsigned(at), unsigned(bp->evAddr));
    // The thread goes on as if the call of the stop routine had returned to the event's code.
    auto* t = dynamic_cast<W32Thread*>(thread);
    if (t && t->context) {
        RegState* r = nullptr;
        t->context->regs(&r);
        r->r32.eip = at;
        r->r32.esp += 4;
    }
    if (!p.callBacks || !bp->callBacks) return 0;
    DbkShouldStop_t action = DbkShouldStop_RESUME;
    bp->callBacks->whenOccurs(&bp->curEv, thread, &action);
    if (action != DbkShouldStop_STOP) return 0;
    if (thread) thread->changeWhyStopped(DbkTStop_HL_EVENT);
    return 1;
}

HRESULT DBK_CALL IHLEvBkPt::occurInfo(DbkHLEvInfo_t* info) {
    DBK_API_ENTER(session(), "IHLEvBkPt::occurInfo");
    if (!occurRead) {
        // Reads that fail leave what was there.
        hlRead32(w32, errNumAddr, &errNum);
        hlRead32(w32, evBufSizeAddr, &evBufSize);
        const uint32_t n = std::min(evBufSize, DBK_MAX_HLEVINFO_STR);
        int32_t got = 0;
        if (n && w32.getMem(evBufAddr, int32_t(n), reinterpret_cast<uint8_t*>(evBuf), &got) == S_OK)
            evBuf[std::min(uint32_t(got), n)] = '\0';
        occurRead = 1;
    }
    if (info) {
        static_assert(sizeof(DbkHLEvInfo_t) == 24 && sizeof(DbkProcAddr_t) == 16);
        std::memcpy(&info->words[0], &errNum, 4);
        std::memcpy(&info->words[1], &curEv, 16);
        std::memcpy(&info->words[5], &evBufSize, 4);
    }
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL IHLEvBkPt::eventMessage(LPSTR buf, uint32_t len) {
    DBK_API_ENTER(session(), "IHLEvBkPt::eventMessage");
    // At most len bytes, the terminator among them: the caller's buffer holds len.
    if (buf && len != 0) {
        std::strncpy(buf, evBuf, len - 1);
        buf[len - 1] = '\0';
    }
    return S_OK;
    DBK_API_LEAVE
}

bool W32Proc::verifyHLBkPt(IHLEvBkPt* bp) {
    PEFile* hl = nullptr;
    IListIter<ExeFile> it(exeFiles);
    while (ExeFile* exe = it.next()) {
        auto* pe = dynamic_cast<PEFile*>(exe);
        if (pe && hlSameName(pe->modName(), "HL32.DLL")) {
            hl = pe;
            break;
        }
    }
    if (!hl) return false;
    bp->breakFlagAddr = hl->lookupExport("_HL_DBG_BREAK");
    bp->evAddr = hl->lookupExport("_HL_DBG_ADDR");
    bp->breakAddr = hl->lookupExport("_HL_DBG_STOP");
    bp->errNumAddr = hl->lookupExport("__hl_errnum");
    bp->dbgOnAddr = hl->lookupExport("_HL_DBG_ON");
    bp->evBufAddr = hl->lookupExport("_HL_DBG_EVBUF");
    bp->evBufSizeAddr = hl->lookupExport("_HL_DBG_EVBUFSIZE");
    for (uint32_t a : {bp->breakFlagAddr, bp->evAddr, bp->breakAddr, bp->errNumAddr, bp->dbgOnAddr, bp->evBufAddr,
                       bp->evBufSizeAddr}) {
        // A library without all of them is not the checker this kernel knows: nothing is written.
        if (a == 0) {
            if (dbkDebugEnabled) dbkOds("HL32.DLL lacks an export of the checker: not bound");
            return false;
        }
    }
    uint32_t flag = 0;
    if (!hlRead32(*this, bp->breakFlagAddr, &flag))
        dbkAssertFct("could not get Harrowlock Break Flag", __FILE__, __LINE__);
    if (!hlWrite32(*this, bp->breakFlagAddr, 1))
        dbkAssertFct("could not set Harrowlock Break Flag", __FILE__, __LINE__);
    if (!hlWrite32(*this, bp->dbgOnAddr, 1))
        dbkAssertFct("could not set Harrowlock Being Debugged Flag", __FILE__, __LINE__);
    hlInfo = std::make_unique<HLInfo>(HLInfo{bp->breakFlagAddr, bp->dbgOnAddr});
    AddrBreakHndlr* h = evHndlrs->addAddrBreakHndlr(bp->breakAddr, IHLEvBkPt::addrBreakCallBack, bp, nullptr, false);
    if (!h) return false;
    h->toggleSet(true);
    verifiedHLEvBkPt = bp;
    return true;
}

bool W32Proc::unVerifyHLBkPt(IHLEvBkPt* bp) {
    if (!verifiedHLEvBkPt) return false;
    if (_procState != DbkPState_NONE) {
        // Both still act on the checker's counter, leaving it as it was.
        const uint32_t c = nextEventNumber();
        setEventNumber(c - 1);
    }
    verifiedHLEvBkPt = nullptr;
    evHndlrs->delAddrBreakHndlr(bp->breakAddr, IHLEvBkPt::addrBreakCallBack, bp, nullptr);
    return true;
}

uint32_t W32Proc::getHLEvCounter(IHLEvBkPt* bp) {
    uint32_t v = 0;
    if (!hlRead32(*this, bp->errNumAddr, &v)) {
        if (dbkDebugEnabled) dbkOds("ERROR : getHLEvCounter() could not read counter");
        return 0;
    }
    return v;
}

void W32Proc::setHLEvCounter(IHLEvBkPt* bp, uint32_t v) {
    if (!hlWrite32(*this, bp->errNumAddr, v) && dbkDebugEnabled)
        dbkOds("ERROR: setHLEvCounter() could not write counter");
}

uint32_t W32Proc::nextEventNumber() { return verifiedHLEvBkPt ? verifiedHLEvBkPt->nextHLEvCounter() : ++eventNumber; }

void W32Proc::setEventNumber(uint32_t v) {
    if (verifiedHLEvBkPt)
        verifiedHLEvBkPt->setHLEvCounter(v);
    else
        eventNumber = v;
}

void fillHLEvBkPtHooks(NatBackEnd& b) { b.newHLEvBkPt = hlNewEvBkPt; }

}  // namespace kvn
