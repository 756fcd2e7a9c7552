// The breakpoint callbacks of the remote kernel turned into calls on the client's breakpoint
// callbacks: occurrences and verification for every breakpoint kind, and the file name and
// line a source breakpoint asks its client for.
#include <vector>

#include "DbkMethodCodes.h"
#include "ProxyObjFactory.h"
#include "ProxyWireFields.h"
#include "RDbgConn.h"

namespace {

// The client's scratch text of getFn.
constexpr size_t fileNameSize = 8192;

void traceCallback(const char* method) { dbkOds(DbkODS_RCOMM, "LP_callback %s", method); }

// [addr][u32 thread object id] -> whenOccurs with the thread's proxy (null when the connection
// has none) -> [0][result][u32 shouldStop].
bool serveWhenOccurs(LP_Base& p, RDBGSocketStream& s, IDbkBkPtClntOps* ops) {
    DbkProcAddr_t addr{};
    uint32_t threadId = 0;
    if (!s.readAll(&addr, 16) || !getU32(s, threadId) || !p.connection()->checkRead(1)) return false;
    traceCallback("whenOccurs");
    IDbkThread* thread = nullptr;
    if (auto* t = dynamic_cast<LP_IDbkThread*>(p.connection()->findProxy(threadId))) thread = t;
    DbkShouldStop_t shouldStop{};
    uint32_t result = ops ? uint32_t(ops->whenOccurs(&addr, thread, &shouldStop)) : 0u;
    return p.answerCallback(s, result) && putU32(s, uint32_t(shouldStop));
}

// [u32 isVerified][u32 isInvalid] -> onVerified -> [0][result].
bool serveOnVerified(LP_Base& p, RDBGSocketStream& s, IDbkBkPtClntOps* ops) {
    uint32_t verified = 0, invalid = 0;
    if (!getU32(s, verified) || !getU32(s, invalid) || !p.connection()->checkRead(1)) return false;
    traceCallback("onVerified");
    uint32_t result = ops ? uint32_t(ops->onVerified(BOOL(verified), BOOL(invalid))) : 0u;
    return p.answerCallback(s, result);
}

// The callbacks of every breakpoint kind but source breakpoints.
bool dispatchBkPtCallback(LP_Base& p, RDBGSocketStream& s, IDbkBkPtClntOps* ops) {
    static const uint32_t onVerified = dbkMethodCode("IDbkBkPtClntOps", "onVerified");
    static const uint32_t whenOccurs = dbkMethodCode("IDbkBkPtClntOps", "whenOccurs");
    uint32_t code = 0;
    if (!getU32(s, code)) return false;
    if (code == whenOccurs) return serveWhenOccurs(p, s, ops);
    if (code == onVerified) return serveOnVerified(p, s, ops);
    return p.invalidCallback(code);
}

}  // namespace

bool LP_IDbkAddrBkPt::dispatchCallback(RDBGSocketStream& s) { return dispatchBkPtCallback(*this, s, clntOps); }
bool LP_IDbkBkPt::dispatchCallback(RDBGSocketStream& s) { return dispatchBkPtCallback(*this, s, clntOps); }
bool LP_IDbkHLEvBkPt::dispatchCallback(RDBGSocketStream& s) { return dispatchBkPtCallback(*this, s, clntOps); }
bool LP_IDbkOrbEvBkPt::dispatchCallback(RDBGSocketStream& s) { return dispatchBkPtCallback(*this, s, clntOps); }
bool LP_IDbkXEvBkPt::dispatchCallback(RDBGSocketStream& s) { return dispatchBkPtCallback(*this, s, clntOps); }

bool LP_IDbkSrcBkPt::dispatchCallback(RDBGSocketStream& s) {
    static const uint32_t getFn = dbkMethodCode("IDbkSrcBkPtClntOps", "getFn");
    static const uint32_t getLn = dbkMethodCode("IDbkSrcBkPtClntOps", "getLn");
    static const uint32_t whenOccurs = dbkMethodCode("IDbkSrcBkPtClntOps", "whenOccurs");
    static const uint32_t onVerified = dbkMethodCode("IDbkSrcBkPtClntOps", "onVerified");
    uint32_t code = 0;
    if (!getU32(s, code)) return false;
    IDbkSrcBkPtClntOps* ops = clntOps;
    if (code == getFn) {
        if (!conn->checkRead(1)) return false;
        traceCallback("getFn");
        // The client writes the name into the scratch buffer or points the pointer at its own.
        std::vector<char> scratch(fileNameSize, 0);
        LPSTR fileName = scratch.data();
        uint32_t result = ops ? uint32_t(ops->getFn(&fileName)) : 0u;
        return answerCallback(s, result) && s.streamOut_String(fileName);
    }
    if (code == getLn) {
        if (!conn->checkRead(1)) return false;
        traceCallback("getLn");
        int32_t lineNo = 0;
        uint32_t result = ops ? uint32_t(ops->getLn(&lineNo)) : 0u;
        return answerCallback(s, result) && putU32(s, uint32_t(lineNo));
    }
    if (code == whenOccurs) return serveWhenOccurs(*this, s, ops);
    if (code == onVerified) return serveOnVerified(*this, s, ops);
    return invalidCallback(code);
}
