// The own requests of source and exception breakpoints: a source breakpoint's code locations,
// and the exception event an exception breakpoint stopped a thread with.
#include <cstring>
#include <memory>

#include "DbkTrace.h"
#include "StubClasses.h"

#define BKPT_TRACE(I, op)   \
    DBK_ENTRY_TRACE(scope); \
    if (dbkDebugEnabled) scope.trace("RS_" #I "::invoke_" #op)

bool RS_IDbkSrcBkPt::serveOwn(const char* method) {
    if (std::strcmp(method, "getLocs") == 0)
        invoke_getLocs();
    else if (std::strcmp(method, "nLocations") == 0)
        invoke_nLocations();
    else
        return false;
    return true;
}

void RS_IDbkSrcBkPt::invoke_getLocs() {
    BKPT_TRACE(IDbkSrcBkPt, getLocs);
    uint32_t max = readBounded(maxArrayElems, "location maximum");
    endRequest();
    std::unique_ptr<DbkProcAddr_t[]> locs(new DbkProcAddr_t[max + 1]());
    int32_t n = 0;
    reply(apiPtr ? apiPtr->getLocs(locs.get(), int32_t(max), &n) : noApi);
    writeU32(uint32_t(n));
    writeBytes(locs.get(), 16 * max);
}

void RS_IDbkSrcBkPt::invoke_nLocations() {
    BKPT_TRACE(IDbkSrcBkPt, nLocations);
    endRequest();
    int32_t n = 0;
    reply(apiPtr ? apiPtr->nLocations(&n) : noApi);
    writeU32(uint32_t(n));
}

bool RS_IDbkXEvBkPt::serveOwn(const char* method) {
    if (std::strcmp(method, "occurInfo") == 0)
        invoke_occurInfo();
    else if (std::strcmp(method, "clearException") == 0)
        invoke_clearException();
    else if (std::strcmp(method, "inspXObj") == 0)
        invoke_inspXObj();
    else
        return false;
    return true;
}

void RS_IDbkXEvBkPt::invoke_occurInfo() {
    BKPT_TRACE(IDbkXEvBkPt, occurInfo);
    IDbkThread* thread = threadNamed(readU32());
    endRequest();
    DbkXEvInfo_t info;
    std::memset(&info, 0, sizeof info);
    reply(apiPtr ? apiPtr->occurInfo(thread, &info) : noApi);
    if (!stream().streamOut_DbkXEvInfo(&info)) srv->connectionLost("reply exception event");
}

void RS_IDbkXEvBkPt::invoke_clearException() {
    BKPT_TRACE(IDbkXEvBkPt, clearException);
    IDbkThread* thread = threadNamed(readU32());
    endRequest();
    reply(apiPtr ? apiPtr->clearException(thread) : noApi);
}

void RS_IDbkXEvBkPt::invoke_inspXObj() {
    BKPT_TRACE(IDbkXEvBkPt, inspXObj);
    IDbkThread* thread = threadNamed(readU32());
    endRequest();
    IDbkInspect* insp = nullptr;
    reply(apiPtr ? apiPtr->inspXObj(thread, &insp) : noApi);
    writeU32(idOf(insp, &RDbgSrvObjFactory::make_RS_IDbkInspect, "RS_IDbkInspect"));
}
