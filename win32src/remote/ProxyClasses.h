// The proxy classes, one per remotable kernel interface, named LP_ and the interface's name.
// Each answers its own interface id, traces its own name on destruction and release, and keeps
// the client's callback object where its interface has client callbacks (uncounted).
#pragma once

#include "LP_Base.h"
#include "ProxyMethodStubs.h"

#define LP_PROXY_CLASS_BEGIN(I)                                                              \
    class LP_##I : public LP_Base, public LPStubs_##I<LP_##I, I> {                           \
    public:                                                                                  \
        LP_##I(RDbgConn* conn, uint32_t remoteSrvId, const char* className);                 \
        ~LP_##I() override;                                                                  \
        DBK_COM_IUNKNOWN                                                                     \
        void* qi(REFIID iid) override;                                                       \
        void DbkRelease() override;                                                          \
        bool dispatchCallback(RDBGSocketStream& s) override;                                 \
        void* getApi() const override { return static_cast<I*>(const_cast<LP_##I*>(this)); } \
        using LP_Base::notImplemented;

#define LP_PROXY_CLASS_END \
    }                      \
    ;

LP_PROXY_CLASS_BEGIN(IDbkAddrBkPt)
IDbkBkPtClntOps* clntOps = nullptr;
LP_PROXY_CLASS_END
LP_PROXY_CLASS_BEGIN(IDbkBkPt)
IDbkBkPtClntOps* clntOps = nullptr;
LP_PROXY_CLASS_END
LP_PROXY_CLASS_BEGIN(IDbkBkPt70)
LP_PROXY_CLASS_END
LP_PROXY_CLASS_BEGIN(IDbkHLEvBkPt)
IDbkBkPtClntOps* clntOps = nullptr;
LP_PROXY_CLASS_END
LP_PROXY_CLASS_BEGIN(IDbkCompUnitEntries)
LP_PROXY_CLASS_END
LP_PROXY_CLASS_BEGIN(IDbkCompUnits)
LP_PROXY_CLASS_END
LP_PROXY_CLASS_BEGIN(IDbkDisasm)
LP_PROXY_CLASS_END
LP_PROXY_CLASS_BEGIN(IDbkEvaluator)
IDbkEvaluatorClntOps* clntOps = nullptr;
LP_PROXY_CLASS_END
LP_PROXY_CLASS_BEGIN(IDbkFuncEntries)
LP_PROXY_CLASS_END
LP_PROXY_CLASS_BEGIN(IDbkInspect)
LP_PROXY_CLASS_END
LP_PROXY_CLASS_BEGIN(IDbkIterator)
LP_PROXY_CLASS_END
LP_PROXY_CLASS_BEGIN(IDbkLinkUnit)
IDbkLinkUnitClntOps* clntOps = nullptr;
LP_PROXY_CLASS_END
LP_PROXY_CLASS_BEGIN(IDbkOrbEvBkPt)
IDbkBkPtClntOps* clntOps = nullptr;
LP_PROXY_CLASS_END
LP_PROXY_CLASS_BEGIN(IDbkOsProcInfo)
LP_PROXY_CLASS_END
LP_PROXY_CLASS_BEGIN(IDbkProc)
IDbkProcClntOps* clntOps = nullptr;
HRESULT DBK_CALL dbkProcId(DbkProcId_t* pid) override;
LP_PROXY_CLASS_END
LP_PROXY_CLASS_BEGIN(IDbkRemote)
LP_PROXY_CLASS_END
LP_PROXY_CLASS_BEGIN(IDbkScopeInfo)
LP_PROXY_CLASS_END
LP_PROXY_CLASS_BEGIN(IDbkScopeItemIter)
LP_PROXY_CLASS_END
LP_PROXY_CLASS_BEGIN(IDbkSession)
IDbkSessionClntOps* clntOps = nullptr;
HRESULT DBK_CALL createProcess(DbkProcId_t* dbkPid, IDbkProcClntOps* callBacks, DbkHostId_t host, LPSTR path,
                               LPSTR launcherPath, LPSTR args, DbkEnvBlock* envBlock, LPSTR cwd, LPSTR symPath,
                               DbkDebugAs_t dbgAs) override;
HRESULT DBK_CALL attachProcess(DbkProcId_t* dbkPid, IDbkProcClntOps* callBacks, DbkHostId_t host, uint32_t pid,
                               uint32_t eventId, LPSTR symPath, DbkDebugAs_t dbgAs) override;
HRESULT DBK_CALL getLastErrInfo(DbkErrInfo* errInfo) override;
HRESULT DBK_CALL destruct() override;
HRESULT DBK_CALL getOpt(DbkOption* opt) override;
HRESULT DBK_CALL setOpt(DbkOption* opt) override;
HRESULT DBK_CALL getOsProcs(DbkHostId_t hostId, DbkDebugAs_t dbgAs, IDbkOsProcInfo** p) override;
LP_PROXY_CLASS_END
LP_PROXY_CLASS_BEGIN(IDbkSrcBkPt)
IDbkSrcBkPtClntOps* clntOps = nullptr;
LP_PROXY_CLASS_END
LP_PROXY_CLASS_BEGIN(IDbkSrcLines)
LP_PROXY_CLASS_END
LP_PROXY_CLASS_BEGIN(IDbkStackCallSites)
LP_PROXY_CLASS_END
LP_PROXY_CLASS_BEGIN(IDbkTContext)
LP_PROXY_CLASS_END
LP_PROXY_CLASS_BEGIN(IDbkTContextIA32)
LP_PROXY_CLASS_END
LP_PROXY_CLASS_BEGIN(IDbkTContextIA64)
LP_PROXY_CLASS_END
LP_PROXY_CLASS_BEGIN(IDbkThread)
IDbkThreadClntOps* clntOps = nullptr;
LP_PROXY_CLASS_END
LP_PROXY_CLASS_BEGIN(IDbkXEvBkPt)
IDbkBkPtClntOps* clntOps = nullptr;
LP_PROXY_CLASS_END

#undef LP_PROXY_CLASS_BEGIN
#undef LP_PROXY_CLASS_END
