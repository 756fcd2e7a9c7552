#include "WMCEvent.h"

#include "IProc.h"
#include "WMCThread.h"

WMCEvent::WMCEvent(IProc* proc, int32_t domId, DbkThreadId_t dbkTId, DbgEv_t code) : appDomId(domId) {
    eventCode = code;
    iProc = proc;
    IListIter<IThread> it(proc->threads);
    while (IThread* t = it.next()) {
        if (t->dbkThreadIdValue() != dbkTId) continue;
        iThread = t;
        if (auto* mt = dynamic_cast<WMCThread*>(t)) mt->currentAddr();
        break;
    }
}
