#include "WMCEvHndlr.h"

#include "DbkNames.h"
#include "DbkProcAddr.h"
#include "IProc.h"
#include "DbkTrace.h"
#include "EventNames.h"
#include "WMCEvent.h"

bool WMCEvHndlr::checkCallArg(DbgEvent* dev, void* data) {
    auto* ev = static_cast<WMCEvent*>(dev);
    switch (ev->eventCode) {
        case DbgEv_EXEC_BKPT: {
            auto* a = static_cast<const DbkProcAddr_t*>(data);
            bool m =
                ev->data[1] == a->u.wmcil.modId && ev->data[2] == a->u.wmcil.funcTok && ev->data[3] == a->u.wmcil.off;
            if (dbkDebugEnabled) {
                dbkOds("checkCallArg() EXEC_BKPT hndlr %s", evHndlrOpName(op));
                dbkOds("checkCallArg()  ev %s -> %d", wmcAddrStr(*a), int(m));
            }
            return m;
        }
        case DbgEv_HNDLR_COMPLETION:
        case DbgEv_WMC_THREAD_INSTR_STEP_COMPLETED: return ev->data[0] == uintptr_t(data);
        default: return true;
    }
}
