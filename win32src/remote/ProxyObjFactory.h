// The factory of proxies: one creation operation per proxy class in a fixed slot order, and the
// root kernel's factory, whose process proxies are the connection's own process proxy class.
#pragma once

#include <cstdint>

#include "ProxyClasses.h"

class ProxyObjFactory {
public:
    virtual ~ProxyObjFactory() = default;
#define LP_FACTORY_SLOT(I) virtual LP_##I* make_LP_##I(RDbgConn* conn, uint32_t remoteSrvId, const char* className);
    LP_FACTORY_SLOT(IDbkAddrBkPt)         // 1
    LP_FACTORY_SLOT(IDbkBkPt)             // 2
    LP_FACTORY_SLOT(IDbkBkPt70)           // 3
    LP_FACTORY_SLOT(IDbkHLEvBkPt)         // 4
    LP_FACTORY_SLOT(IDbkCompUnitEntries)  // 5
    LP_FACTORY_SLOT(IDbkCompUnits)        // 6
    LP_FACTORY_SLOT(IDbkDisasm)           // 7
    LP_FACTORY_SLOT(IDbkEvaluator)        // 8
    LP_FACTORY_SLOT(IDbkFuncEntries)      // 9
    LP_FACTORY_SLOT(IDbkInspect)          // 10
    LP_FACTORY_SLOT(IDbkIterator)         // 11
    LP_FACTORY_SLOT(IDbkLinkUnit)         // 12
    LP_FACTORY_SLOT(IDbkOrbEvBkPt)        // 13
    LP_FACTORY_SLOT(IDbkOsProcInfo)       // 14
    LP_FACTORY_SLOT(IDbkProc)             // 15
    LP_FACTORY_SLOT(IDbkRemote)           // 16
    LP_FACTORY_SLOT(IDbkScopeInfo)        // 17
    LP_FACTORY_SLOT(IDbkScopeItemIter)    // 18
    LP_FACTORY_SLOT(IDbkSession)          // 19
    LP_FACTORY_SLOT(IDbkSrcBkPt)          // 20
    LP_FACTORY_SLOT(IDbkSrcLines)         // 21
    LP_FACTORY_SLOT(IDbkStackCallSites)   // 22
    LP_FACTORY_SLOT(IDbkTContext)         // 23
    LP_FACTORY_SLOT(IDbkTContextIA32)     // 24
    LP_FACTORY_SLOT(IDbkTContextIA64)     // 25
    LP_FACTORY_SLOT(IDbkThread)           // 26
    LP_FACTORY_SLOT(IDbkXEvBkPt)          // 27
#undef LP_FACTORY_SLOT
};

class Custom_ProxyObjFactory : public ProxyObjFactory {
public:
    // Makes a Custom_LP_IDbkProc.
    LP_IDbkProc* make_LP_IDbkProc(RDbgConn* conn, uint32_t remoteSrvId, const char* className) override;
};

// The library's one factory (a Custom_ProxyObjFactory).
ProxyObjFactory& proxyObjFactory();
