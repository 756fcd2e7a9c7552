#include "WMCRefusedOps.h"

#include "ApiLock.h"
#include "DbkTrace.h"

HRESULT refuseManagedProcOp(IDbk* session, const char* name) {
    DBK_API_ENTER(session, name)
    if (dbkDebugEnabled) dbkOds("%s: not supported for a managed process", name);
    return HRESULT(0xE0000009u);
    DBK_API_LEAVE
}
