// The source-line and call-site iterator proxies: next always reads the requested number of
// items, into the caller's array or dropped without one; skip moves on the far side.
#include "DbkAssert.h"
#include "DbkMethodCodes.h"
#include "ProxyClasses.h"
#include "ProxyWireFields.h"
#include "RDbgConn.h"

namespace {

template <class Item>
HRESULT nextItems(LP_Base* self, DbkTimingInfo& timing, uint32_t code, Item* buf, int32_t nMax, int32_t* nCopied) {
    return self->remoteCall(
        timing, code, [&](RDBGSocketStream& s) { return withinElems(uint32_t(nMax)) && putU32(s, uint32_t(nMax)); },
        [&](RDBGSocketStream& s) { return getWord(s, nCopied) && readItems(s, buf, sizeof(Item), nMax); });
}

HRESULT skipItems(LP_Base* self, DbkTimingInfo& timing, uint32_t code, int32_t count) {
    return self->remoteCall(
        timing, code, [&](RDBGSocketStream& s) { return putU32(s, uint32_t(count)); }, nullptr);
}

}  // namespace

HRESULT DBK_CALL LP_IDbkSrcLines::next(uint32_t* buf, int32_t nMax, int32_t* nCopied) {
    static DbkTimingInfo timing("LP_IDbkSrcLines::next", __FILE__, __LINE__);
    static const uint32_t code = dbkMethodCode("IDbkSrcLines", "next");
    if (!buf && nMax == 0) dbkAssertFct("linesSize", __FILE__, __LINE__);
    return nextItems(this, timing, code, buf, nMax, nCopied);
}

HRESULT DBK_CALL LP_IDbkSrcLines::skip(int32_t nToSkip) {
    static DbkTimingInfo timing("LP_IDbkSrcLines::skip", __FILE__, __LINE__);
    static const uint32_t code = dbkMethodCode("IDbkSrcLines", "skip");
    return skipItems(this, timing, code, nToSkip);
}

HRESULT DBK_CALL LP_IDbkStackCallSites::next(DbkCallSite* buf, int32_t nMax, int32_t* nCopied) {
    static DbkTimingInfo timing("LP_IDbkStackCallSites::next", __FILE__, __LINE__);
    static const uint32_t code = dbkMethodCode("IDbkStackCallSites", "next");
    if (!buf && nMax == 0) dbkAssertFct("nMax", __FILE__, __LINE__);
    return nextItems(this, timing, code, buf, nMax, nCopied);
}

HRESULT DBK_CALL LP_IDbkStackCallSites::skip(int32_t nToSkip) {
    static DbkTimingInfo timing("LP_IDbkStackCallSites::skip", __FILE__, __LINE__);
    static const uint32_t code = dbkMethodCode("IDbkStackCallSites", "skip");
    return skipItems(this, timing, code, nToSkip);
}
