// The proxy factory's creation operations and the library's one factory object.
#include "ProxyObjFactory.h"

#include "Custom_LP_IDbkProc.h"

#define LP_FACTORY_SLOT(I)                                                                              \
    LP_##I* ProxyObjFactory::make_LP_##I(RDbgConn* conn, uint32_t remoteSrvId, const char* className) { \
        return new LP_##I(conn, remoteSrvId, className);                                                \
    }
LP_FACTORY_SLOT(IDbkAddrBkPt)
LP_FACTORY_SLOT(IDbkBkPt)
LP_FACTORY_SLOT(IDbkBkPt70)
LP_FACTORY_SLOT(IDbkHLEvBkPt)
LP_FACTORY_SLOT(IDbkCompUnitEntries)
LP_FACTORY_SLOT(IDbkCompUnits)
LP_FACTORY_SLOT(IDbkDisasm)
LP_FACTORY_SLOT(IDbkEvaluator)
LP_FACTORY_SLOT(IDbkFuncEntries)
LP_FACTORY_SLOT(IDbkInspect)
LP_FACTORY_SLOT(IDbkIterator)
LP_FACTORY_SLOT(IDbkLinkUnit)
LP_FACTORY_SLOT(IDbkOrbEvBkPt)
LP_FACTORY_SLOT(IDbkOsProcInfo)
LP_FACTORY_SLOT(IDbkProc)
LP_FACTORY_SLOT(IDbkRemote)
LP_FACTORY_SLOT(IDbkScopeInfo)
LP_FACTORY_SLOT(IDbkScopeItemIter)
LP_FACTORY_SLOT(IDbkSession)
LP_FACTORY_SLOT(IDbkSrcBkPt)
LP_FACTORY_SLOT(IDbkSrcLines)
LP_FACTORY_SLOT(IDbkStackCallSites)
LP_FACTORY_SLOT(IDbkTContext)
LP_FACTORY_SLOT(IDbkTContextIA32)
LP_FACTORY_SLOT(IDbkTContextIA64)
LP_FACTORY_SLOT(IDbkThread)
LP_FACTORY_SLOT(IDbkXEvBkPt)
#undef LP_FACTORY_SLOT

LP_IDbkProc* Custom_ProxyObjFactory::make_LP_IDbkProc(RDbgConn* conn, uint32_t remoteSrvId, const char* className) {
    return new Custom_LP_IDbkProc(conn, remoteSrvId, className);
}

ProxyObjFactory& proxyObjFactory() {
    // Destroyed at library unload.
    static Custom_ProxyObjFactory factory;
    return factory;
}
