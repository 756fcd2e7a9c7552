// The exception a managed thread stopped on, as the exception breakpoint reports it.
#include "DbkTrace.h"
#include "IProc.h"
#include "WMCThread.h"

void WMCThread::setXEvInfo(const DbkProcAddr_t& addr, bool unhandled) {
    xEvInfo.evType = unhandled ? DbkXEvBkPt_UNHANDLED : DbkXEvBkPt_THROW;
    xEvInfo.evLang = DbkXEvLang_WMC;
    xEvInfo.evAddr = addr;
    xEvInfo.evObject = DbkProcAddr_t{};
    xEvInfo.evObject.form = DAF_WMCIL;
    xEvInfo.evTypeName = nullptr;
    if (dbkDebugEnabled) dbkOds("WMCThread::setXEvInfo() addr %s ", wmcAddrStr(addr));
}
