#include "IInspect.h"

#include "ApiLock.h"
#include "IDbk.h"
#include "IProc.h"
#include "IThread.h"

namespace {
IDbk* sessionOf(IThread* t) { return t && t->iProc ? t->iProc->iDbk : nullptr; }
}  // namespace

IInspect::IInspect(IThread* thread) : _ourThread(thread) {
    if (_ourThread) _ourThread->inspectors.append(this);
}

IInspect::~IInspect() {
    if (_ourThread && _ourThread->inspectors.isOnList(this)) _ourThread->inspectors.unlink(this);
}

void* IInspect::qi(REFIID iid) { return IsEqualIID(iid, IID_IDbkInspect) ? static_cast<IDbkInspect*>(this) : nullptr; }

HRESULT DBK_CALL IInspect::delInsp() {
    DBK_API_ENTER(sessionOf(_ourThread), "IInspect::delInsp");
    if (!orphaned()) DbkRelease();
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL IInspect::bindToLocation(int32_t*) {
    DBK_API_ENTER(sessionOf(_ourThread), "IInspect::bindToLocation");
    return S_OK;
    DBK_API_LEAVE
}

void IInspect::DbkRelease() {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("IInspect::DbkRelease()");
    if (_ourThread && _ourThread->inspectors.isOnList(this)) _ourThread->inspectors.unlink(this);
    DbkCom::DbkRelease();
}
