// The scope proxies (a scope's summary, name, parent and sub-scopes, its item iterators and the
// items read from them; scope handles travel as 32-bit words) and the remoting proxy's marshal.
#include <cstdint>
#include <vector>

#include "DbkMethodCodes.h"
#include "ProxyObjFactory.h"
#include "ProxyWireFields.h"
#include "RDbgConn.h"

#define LP_SCOPE_TIMING(I, method)                                          \
    static DbkTimingInfo timing("LP_" #I "::" #method, __FILE__, __LINE__); \
    static const uint32_t code = dbkMethodCode(#I, #method)

HRESULT DBK_CALL LP_IDbkScopeInfo::getItemCount(uint32_t kind, int32_t* count) {
    LP_SCOPE_TIMING(IDbkScopeInfo, getItemCount);
    return remoteCall(
        timing, code, [&](RDBGSocketStream& s) { return putU32(s, kind); },
        [&](RDBGSocketStream& s) { return getWord(s, count); });
}

HRESULT DBK_CALL LP_IDbkScopeInfo::getItemIter(uint32_t kind, IDbkScopeItemIter** iter) {
    LP_SCOPE_TIMING(IDbkScopeInfo, getItemIter);
    return remoteCall(
        timing, code, [&](RDBGSocketStream& s) { return putU32(s, kind); },
        [&](RDBGSocketStream& s) {
            uint32_t id = 0;
            return getU32(s, id) &&
                   resolveObj(id, &ProxyObjFactory::make_LP_IDbkScopeItemIter, "LP_IDbkScopeItemIter", iter);
        });
}

HRESULT DBK_CALL LP_IDbkScopeInfo::getLinkUnitId(DbkLinkUnitId_t* id) {
    LP_SCOPE_TIMING(IDbkScopeInfo, getLinkUnitId);
    return remoteCall(timing, code, nullptr, [&](RDBGSocketStream& s) {
        uint32_t v = 0;
        if (!getU32(s, v)) return false;
        if (id) *id = DbkLinkUnitId_t(v);
        return true;
    });
}

HRESULT DBK_CALL LP_IDbkScopeInfo::getName(LPSTR* name) {
    LP_SCOPE_TIMING(IDbkScopeInfo, getName);
    return remoteCall(timing, code, nullptr, [&](RDBGSocketStream& s) {
        char* text = nullptr;
        if (!getStr(s, text, pool)) return false;
        if (name) *name = text;
        return true;
    });
}

HRESULT DBK_CALL LP_IDbkScopeInfo::getParent(DbkScope* parent) {
    LP_SCOPE_TIMING(IDbkScopeInfo, getParent);
    return remoteCall(timing, code, nullptr, [&](RDBGSocketStream& s) {
        uint32_t v = 0;
        if (!getU32(s, v)) return false;
        if (parent) *parent = DbkScope(uintptr_t(v));
        return true;
    });
}

HRESULT DBK_CALL LP_IDbkScopeInfo::getSubScopes(DbkScope* vec, int32_t vecNelem, int32_t* nAvail) {
    LP_SCOPE_TIMING(IDbkScopeInfo, getSubScopes);
    return remoteCall(
        timing, code,
        [&](RDBGSocketStream& s) { return withinElems(uint32_t(vecNelem)) && putU32(s, uint32_t(vecNelem)); },
        [&](RDBGSocketStream& s) {
            if (!getWord(s, nAvail)) return false;
            for (int32_t i = 0; i < vecNelem; ++i) {
                uint32_t h = 0;
                if (!getU32(s, h)) return false;
                if (vec) vec[i] = DbkScope(uintptr_t(h));
            }
            return true;
        });
}

HRESULT DBK_CALL LP_IDbkScopeInfo::getSummary(int32_t* nSubScopes, int32_t* count2, int32_t* kind) {
    LP_SCOPE_TIMING(IDbkScopeInfo, getSummary);
    return remoteCall(timing, code, nullptr, [&](RDBGSocketStream& s) {
        return getWord(s, nSubScopes) && getWord(s, count2) && getWord(s, kind);
    });
}

HRESULT DBK_CALL LP_IDbkScopeItemIter::count(int32_t* n) {
    LP_SCOPE_TIMING(IDbkScopeItemIter, count);
    return remoteCall(timing, code, nullptr, [&](RDBGSocketStream& s) { return getWord(s, n); });
}

HRESULT DBK_CALL LP_IDbkScopeItemIter::get(uint32_t first, DbkScopeItemInfo* buf, int32_t nMax, int32_t* nCopied) {
    LP_SCOPE_TIMING(IDbkScopeItemIter, get);
    return remoteCall(
        timing, code,
        [&](RDBGSocketStream& s) {
            return withinElems(uint32_t(nMax)) && putU32(s, first) && putU32(s, uint32_t(nMax));
        },
        [&](RDBGSocketStream& s) {
            uint32_t n = 0;
            if (!getU32(s, n)) return false;
            // More items than asked for: nothing is stored beyond the caller's array and the call
            // fails with the connection.
            if (n > uint32_t(nMax > 0 ? nMax : 0)) return s.streamIn_DbkScopeItemInfo(nMax, int32_t(n), nullptr, pool);
            std::vector<DbkScopeItemInfo> scratch;
            DbkScopeItemInfo* into = buf;
            if (!into) {
                scratch.resize(n);
                into = scratch.data();
            }
            if (!s.streamIn_DbkScopeItemInfo(nMax, int32_t(n), into, pool)) return false;
            if (nCopied) *nCopied = int32_t(n);
            return true;
        });
}

HRESULT DBK_CALL LP_IDbkRemote::marshal(uint64_t value) {
    LP_SCOPE_TIMING(IDbkRemote, marshal);
    return remoteCall(
        timing, code, [&](RDBGSocketStream& s) { return s.writeAll(&value, 8); }, nullptr);
}
