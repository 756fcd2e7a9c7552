// The proxy classes' identity: construction, destruction and release traces, interface
// lookup, and the callback dispatch of codes the class does not serve.
#include "ProxyClasses.h"

#include "DbkMethodCodes.h"
#include "DbkTrace.h"
#include "RDbgConn.h"

#define LP_PROXY_CLASS_IDENTITY(I)                                                                      \
    LP_##I::LP_##I(RDbgConn* c, uint32_t srvId, const char* cls) : LP_Base(c, srvId, cls) {}            \
    LP_##I::~LP_##I() { dbkOds(DbkODS_RCOMM, "LP_" #I "::~LP_" #I "()"); }                              \
    void* LP_##I::qi(REFIID iid) { return IsEqualIID(iid, IID_##I) ? static_cast<I*>(this) : nullptr; } \
    void LP_##I::DbkRelease() {                                                                         \
        dbkOds(DbkODS_RCOMM, "LP_" #I "::DbkRelease");                                                  \
        DbkCom::DbkRelease();                                                                           \
    }
// A class whose interface has no client callbacks answers every callback code as unknown.
#define LP_PROXY_CLASS_IMPL(I)                           \
    LP_PROXY_CLASS_IDENTITY(I)                           \
    bool LP_##I::dispatchCallback(RDBGSocketStream& s) { \
        uint32_t code = 0;                               \
        if (!s.readAll(&code, 4)) return false;          \
        return invalidCallback(code);                    \
    }

LP_PROXY_CLASS_IDENTITY(IDbkAddrBkPt)
LP_PROXY_CLASS_IDENTITY(IDbkBkPt)
LP_PROXY_CLASS_IMPL(IDbkBkPt70)
LP_PROXY_CLASS_IDENTITY(IDbkHLEvBkPt)
LP_PROXY_CLASS_IMPL(IDbkCompUnitEntries)
LP_PROXY_CLASS_IMPL(IDbkCompUnits)
LP_PROXY_CLASS_IMPL(IDbkDisasm)
LP_PROXY_CLASS_IDENTITY(IDbkEvaluator)
LP_PROXY_CLASS_IMPL(IDbkFuncEntries)
LP_PROXY_CLASS_IMPL(IDbkInspect)
LP_PROXY_CLASS_IMPL(IDbkIterator)
LP_PROXY_CLASS_IDENTITY(IDbkLinkUnit)
LP_PROXY_CLASS_IDENTITY(IDbkOrbEvBkPt)
LP_PROXY_CLASS_IMPL(IDbkOsProcInfo)
LP_PROXY_CLASS_IDENTITY(IDbkProc)
LP_PROXY_CLASS_IMPL(IDbkRemote)
LP_PROXY_CLASS_IMPL(IDbkScopeInfo)
LP_PROXY_CLASS_IMPL(IDbkScopeItemIter)
LP_PROXY_CLASS_IDENTITY(IDbkSession)
LP_PROXY_CLASS_IDENTITY(IDbkSrcBkPt)
LP_PROXY_CLASS_IMPL(IDbkSrcLines)
LP_PROXY_CLASS_IMPL(IDbkStackCallSites)
LP_PROXY_CLASS_IMPL(IDbkTContext)
LP_PROXY_CLASS_IMPL(IDbkTContextIA32)
LP_PROXY_CLASS_IMPL(IDbkTContextIA64)
LP_PROXY_CLASS_IDENTITY(IDbkThread)
LP_PROXY_CLASS_IDENTITY(IDbkXEvBkPt)
#undef LP_PROXY_CLASS_IMPL
#undef LP_PROXY_CLASS_IDENTITY

// The connection asks a new process proxy for the remote kernel's process id.
HRESULT DBK_CALL LP_IDbkProc::dbkProcId(DbkProcId_t* pid) {
    static DbkTimingInfo timing("LP_IDbkProc::dbkProcId", __FILE__, __LINE__);
    static const uint32_t code = dbkMethodCode("IDbkProc", "dbkProcId");
    return remoteCall(timing, code, nullptr, [pid](RDBGSocketStream& s) {
        uint32_t v = 0;
        if (!s.readAll(&v, 4)) return false;
        if (pid) *pid = DbkProcId_t(v);
        return true;
    });
}
