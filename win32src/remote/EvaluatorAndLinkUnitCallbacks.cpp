// The evaluator and link-unit callbacks of the remote kernel turned into calls on the client's
// callback objects: a new link unit gets its own proxy, whose callback id goes back so that the
// link unit's own callbacks reach the callback object the client returned for it.
#include <cstdint>

#include "DbkMethodCodes.h"
#include "DbkTrace.h"
#include "ProxyObjFactory.h"
#include "ProxyWireFields.h"
#include "RDbgConn.h"

bool LP_IDbkEvaluator::dispatchCallback(RDBGSocketStream& s) {
    static const uint32_t ntfyLinkUnitDelta = dbkMethodCode("IDbkEvaluatorClntOps", "ntfyLinkUnitDelta");
    static const uint32_t ntfyRootScopeDelta = dbkMethodCode("IDbkEvaluatorClntOps", "ntfyRootScopeDelta");
    uint32_t code = 0;
    if (!getU32(s, code)) return false;
    IDbkEvaluatorClntOps* ops = clntOps;
    if (code == ntfyLinkUnitDelta) {
        uint32_t linkUnitId = 0, added = 0, hasDbgInfo = 0, srvId = 0;
        if (!getU32(s, linkUnitId) || !getU32(s, added) || !getU32(s, hasDbgInfo) || !getU32(s, srvId) ||
            !conn->checkRead(1))
            return false;
        static DbkTimingInfo site("LP_IDbkEvaluator::invoke_ntfyLinkUnitDelta", __FILE__, __LINE__);
        EntryTrace scope(site);
        if (dbkDebugEnabled) scope.trace("LP_callback ntfyLinkUnitDelta");
        // The far side made the link unit's stub before calling; the proxy is made before the
        // client runs, so that objects the client's own calls create keep both ends' numbering
        // in step. No table lookup: the id is new to this end.
        LP_IDbkLinkUnit* linkUnit = nullptr;
        if (srvId != 0) linkUnit = proxyObjFactory().make_LP_IDbkLinkUnit(conn, srvId, "LP_IDbkLinkUnit");
        // Zeroed so that a client that stores nothing hands over no callback object.
        IDbkLinkUnitClntOps* linkUnitOps = nullptr;
        uint32_t result = 0;
        if (ops)
            result = uint32_t(
                ops->ntfyLinkUnitDelta(DbkLinkUnitId_t(linkUnitId), BOOL(added), BOOL(hasDbgInfo), &linkUnitOps));
        if (linkUnit) linkUnit->clntOps = linkUnitOps;
        return answerCallback(s, result) && putU32(s, linkUnit ? linkUnit->callbackId : 0u);
    }
    if (code == ntfyRootScopeDelta) {
        uint32_t isAdd = 0;
        if (!getU32(s, isAdd) || !conn->checkRead(1)) return false;
        static DbkTimingInfo site("LP_IDbkEvaluator::invoke_ntfyRootScopeDelta", __FILE__, __LINE__);
        EntryTrace scope(site);
        if (dbkDebugEnabled) scope.trace("LP_callback ntfyRootScopeDelta");
        return answerCallback(s, ops ? uint32_t(ops->ntfyRootScopeDelta(BOOL(isAdd))) : 0u);
    }
    return invalidCallback(code);
}

bool LP_IDbkLinkUnit::dispatchCallback(RDBGSocketStream& s) {
    static const uint32_t ntfyCompUnitDelta = dbkMethodCode("IDbkLinkUnitClntOps", "ntfyCompUnitDelta");
    uint32_t code = 0;
    if (!getU32(s, code)) return false;
    if (code != ntfyCompUnitDelta) return invalidCallback(code);
    // The three values travel unchanged; this end gives them no meaning.
    uint32_t word1 = 0, word2 = 0;
    char* text = nullptr;
    if (!getU32(s, word1) || !getStr(s, text, pool) || !getU32(s, word2) || !conn->checkRead(1)) return false;
    static DbkTimingInfo site("LP_IDbkLinkUnit::invoke_ntfyCompUnitDelta", __FILE__, __LINE__);
    EntryTrace scope(site);
    if (dbkDebugEnabled) scope.trace("LP_callback ntfyCompUnitDelta");
    uint32_t outWord = 0;
    uint32_t result = clntOps ? uint32_t(clntOps->ntfyCompUnitDelta(word1, text, word2, &outWord)) : 0u;
    return answerCallback(s, result) && putU32(s, outWord);
}
