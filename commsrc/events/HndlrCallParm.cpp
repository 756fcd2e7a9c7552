// One registration of a handler's interest in an event code.
#include "HndlrCallParm.h"

#include "DbkTrace.h"
#include "EvHndlr.h"
#include "EventNames.h"
#include "IThread.h"

HndlrCallParm::HndlrCallParm(DbgEv_t code, EvHndlr* h, IThread* thread, void* data)
    : evCode(code), hndlr(h), iThread(thread), clientData(data) {
    if (dbkDebugEnabled)
        dbkOds("::HndlrCallParm() code %s h %p iThr %p data %p this %p", evCodeName(evCode), static_cast<void*>(hndlr),
               static_cast<void*>(iThread), clientData, static_cast<void*>(this));
}

HndlrCallParm::~HndlrCallParm() {
    if (dbkDebugEnabled)
        dbkOds("~HndlrCallParm() code %s h %p iThr %p data %p this %p", evCodeName(evCode), static_cast<void*>(hndlr),
               static_cast<void*>(iThread), clientData, static_cast<void*>(this));
}

bool HndlrCallParm::matches(DbgEvent* ev) {
    if (dbkDebugEnabled)
        dbkOds("HndlrCallParm::matches( %s ) this 0x%x hndlr 0x%x osTid %d data 0x%x", evCodeName(ev->eventCode),
               unsigned(uintptr_t(this)), unsigned(uintptr_t(hndlr)), iThread ? int(iThread->osThreadId()) : 0,
               unsigned(uintptr_t(clientData)));
    bool m = ev->eventCode == evCode && (!iThread || iThread == ev->iThread) &&
             (!clientData || hndlr->checkCallArg(ev, clientData));
    if (dbkDebugEnabled) dbkOds("HndlrCallParm::matches -> %d", int(m));
    return m;
}
