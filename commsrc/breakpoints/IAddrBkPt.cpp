// The address breakpoint object.
#include "IAddrBkPt.h"

#include "ApiLock.h"
#include "DbkTrace.h"
#include "ILinkUnit.h"
#include "ProcBreakpoints.h"

// Construction only records the request; binding is left to verify(). The trace shows the low 32
// bits of the address, so 0x100401000 appears as 0x401000, while addr keeps all 64.
IAddrBkPt::IAddrBkPt(uint64_t a, DbkMemAcc_t ac, int32_t l, IDbkBkPtClntOps* ops, ProcBreakpoints* proc)
    : IBkPt(proc, ops), addr(a), acc(ac), len(l) {
    if (dbkDebugEnabled) dbkOds("IAddrBkPt addr 0x%x len %d acc %s", unsigned(a), int(l), bkPtAccessName(ac));
}

DBK_BKPT_METHODS_DEF(IAddrBkPt)

HRESULT DBK_CALL IAddrBkPt::occurInfo(DbkProcAddr_t* a, BOOL* wasWrite, BOOL* haveDetailedInfo) {
    DBK_API_ENTER(session(), "IAddrBkPt::occurInfo");
    // Cleared first, so without recorded details the caller gets S_OK, a 0 here and its other
    // outputs untouched. Each output pointer may be null.
    if (haveDetailedInfo) *haveDetailedInfo = 0;
    if (occurDetails.isSet()) {
        if (haveDetailedInfo) *haveDetailedInfo = 1;
        if (a) {
#ifdef DBK_WIN64_BKPTS
            a->form = DAF_64;
            a->u.a64.off = occurDetails.accessAddr;
#else
            a->form = DAF_32;
            a->u.a32.off = uint32_t(occurDetails.accessAddr);
#endif
        }
        if (wasWrite) *wasWrite = occurDetails.wasWrite ? 1 : 0;
    }
    return S_OK;
    DBK_API_LEAVE
}

void IAddrBkPt::verify() {
    // The flag changes only when the owner agrees; with no owner the breakpoint stays as it was.
    if (owner && owner->verifyIAddrBkPt(this)) markVerified(true);
}

void IAddrBkPt::unVerify() {
    // Testing the flag first keeps the owner from being asked to unbind something that was never
    // bound.
    if (_isVerified && owner && owner->unVerifyIAddrBkPt(this)) markVerified(false);
}

// A module being unloaded takes its address breakpoints with it; the others stay bound.
bool IAddrBkPt::reVerify(ILinkUnit* lu, bool wasAdded) {
    // Loading a module never changes the state here; only an unload can.
    if (wasAdded || !_isVerified || !owner || !lu) return _isVerified;
    ExeFile* image = owner->imageAt(addr);
    // An address outside the unloaded module keeps its binding.
    if (!image || static_cast<void*>(image) != lu->_ourFile) return true;
#ifdef DBK_NATIVE_BKPTS
    return false;  // the pass unbinds it after binding the others
#else
    unVerify();
    // Still true if the owner refused to unbind.
    return _isVerified;
#endif
}

void IAddrBkPt::print() {
    if (dbkDebugEnabled)
        dbkOds("%s bkPt IAddr %x isVer %d isInv %d addr 0x%x len %d acc %s", _isVerified ? "VER" : "UNVER",
               unsigned(uintptr_t(this)), int(_isVerified), int(_isInvalid), unsigned(addr), int(len),
               bkPtAccessName(acc));
}

void IAddrBkPt::DbkRelease() {
    if (dbkDebugEnabled) dbkOds(" IAddrBkPt()::DbkRelease at 0x%x", unsigned(addr));
    releaseBkPt();
    // Comes last, so nothing touches the object after the base release.
    DbkCom::DbkRelease();
}

void* IAddrBkPt::qi(REFIID iid) {
    if (IsEqualIID(iid, IID_IDbkAddrBkPt)) return static_cast<IDbkAddrBkPt*>(this);
    // Goes through IDbkAddrBkPt so that both answers use the same base path; other ids yield null.
    if (IsEqualIID(iid, IID_IDbkBkPt)) return static_cast<IDbkBkPt*>(static_cast<IDbkAddrBkPt*>(this));
    return nullptr;
}
