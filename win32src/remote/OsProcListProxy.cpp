// The OS process list proxy: entries read into the caller's array, skipping on the far side.
#include <vector>

#include "DbkMethodCodes.h"
#include "ProxyClasses.h"
#include "ProxyWireFields.h"
#include "RDbgConn.h"

HRESULT DBK_CALL LP_IDbkOsProcInfo::next(DbkOsProcInfo* buf, int32_t nMax, int32_t* nCopied) {
    static DbkTimingInfo timing("LP_IDbkOsProcInfo::next", __FILE__, __LINE__);
    static const uint32_t code = dbkMethodCode("IDbkOsProcInfo", "next");
    return remoteCall(
        timing, code, [&](RDBGSocketStream& s) { return withinElems(uint32_t(nMax)) && putU32(s, uint32_t(nMax)); },
        [&](RDBGSocketStream& s) {
            uint32_t n = 0;
            if (!getU32(s, n)) return false;
            // More entries than asked for: nothing is stored beyond the caller's array and the
            // call fails with the connection, whose stream is no longer in step.
            if (n > uint32_t(nMax > 0 ? nMax : 0)) return s.streamIn_DbkOsProcInfo(nMax, int32_t(n), nullptr, pool);
            std::vector<DbkOsProcInfo> scratch;
            DbkOsProcInfo* into = buf;
            if (!into) {
                scratch.resize(n);
                into = scratch.data();
            }
            if (!s.streamIn_DbkOsProcInfo(nMax, int32_t(n), into, pool)) return false;
            if (nCopied) *nCopied = int32_t(n);
            return true;
        });
}

HRESULT DBK_CALL LP_IDbkOsProcInfo::skip(int32_t nToSkip) {
    static DbkTimingInfo timing("LP_IDbkOsProcInfo::skip", __FILE__, __LINE__);
    static const uint32_t code = dbkMethodCode("IDbkOsProcInfo", "skip");
    return remoteCall(
        timing, code, [&](RDBGSocketStream& s) { return putU32(s, uint32_t(nToSkip)); }, nullptr);
}
