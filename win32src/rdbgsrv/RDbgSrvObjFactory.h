// The factory of server stubs: one creator per stub class, in a fixed slot order. Every creator
// takes the worker, a value (the client's callback id for client-ops classes; plain classes
// ignore it) and the class name the stub is traced by.
#pragma once

#include <cstdint>

class RDbgSrv;
class RS_Base;

#define RDBGSRV_STUB_CLASSES(X) \
    X(IDbkAddrBkPt)             \
    X(IDbkBkPt)                 \
    X(IDbkBkPt70)               \
    X(IDbkHLEvBkPt)             \
    X(IDbkCompUnitEntries)      \
    X(IDbkCompUnits)            \
    X(IDbkDisasm)               \
    X(IDbkEvaluator)            \
    X(IDbkFuncEntries)          \
    X(IDbkInspect)              \
    X(IDbkIterator)             \
    X(IDbkLinkUnit)             \
    X(IDbkOrbEvBkPt)            \
    X(IDbkOsProcInfo)           \
    X(IDbkProc)                 \
    X(IDbkRemote)               \
    X(IDbkScopeInfo)            \
    X(IDbkScopeItemIter)        \
    X(IDbkSession)              \
    X(IDbkSrcBkPt)              \
    X(IDbkSrcLines)             \
    X(IDbkStackCallSites)       \
    X(IDbkTContext)             \
    X(IDbkTContextIA32)         \
    X(IDbkTContextIA64)         \
    X(IDbkThread)               \
    X(IDbkXEvBkPt)

#define RDBGSRV_DECLARE_CLASS(I) class RS_##I;
RDBGSRV_STUB_CLASSES(RDBGSRV_DECLARE_CLASS)
#undef RDBGSRV_DECLARE_CLASS

class RDbgSrvObjFactory {
public:
    virtual ~RDbgSrvObjFactory() = default;
#define RDBGSRV_DECLARE_CREATOR(I) virtual RS_##I* make_RS_##I(RDbgSrv* srv, uint32_t value, const char* className);
    RDBGSRV_STUB_CLASSES(RDBGSRV_DECLARE_CREATOR)
#undef RDBGSRV_DECLARE_CREATOR
};

// The one factory of the process.
RDbgSrvObjFactory& rdbgSrvObjFactory();
