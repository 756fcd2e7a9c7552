// The link-unit proxy's remote methods: the module's identity, addresses and names, its file
// list, its iterators of function entries and compilation units, and the client callbacks it
// keeps locally.
#include <cstdint>

#include "DbkMethodCodes.h"
#include "ProxyObjFactory.h"
#include "ProxyWireFields.h"
#include "RDbgConn.h"

namespace {

uint32_t linkUnitCode(const char* method) { return dbkMethodCode("IDbkLinkUnit", method); }

bool getText(RDBGSocketStream& s, StringPool& pool, LPSTR* out) {
    char* text = nullptr;
    if (!getStr(s, text, pool)) return false;
    if (out) *out = text;
    return true;
}

}  // namespace

#define LP_LINK_UNIT_TIMING(method)                                               \
    static DbkTimingInfo timing("LP_IDbkLinkUnit::" #method, __FILE__, __LINE__); \
    static const uint32_t code = linkUnitCode(#method)

// The methods without request fields whose reply is one word.
#define LP_LINK_UNIT_WORD_METHOD(method, T)                                 \
    HRESULT DBK_CALL LP_IDbkLinkUnit::method(T* out) {                      \
        LP_LINK_UNIT_TIMING(method);                                        \
        return remoteCall(timing, code, nullptr, [&](RDBGSocketStream& s) { \
            uint32_t v = 0;                                                 \
            if (!getU32(s, v)) return false;                                \
            if (out) *out = T(v);                                           \
            return true;                                                    \
        });                                                                 \
    }
LP_LINK_UNIT_WORD_METHOD(getFileCnt, int32_t)
LP_LINK_UNIT_WORD_METHOD(hasDbgInfo, BOOL)
LP_LINK_UNIT_WORD_METHOD(linkUnitId, DbkLinkUnitId_t)
#undef LP_LINK_UNIT_WORD_METHOD

// The methods without request fields whose reply is one address.
#define LP_LINK_UNIT_ADDR_METHOD(method)                                                                \
    HRESULT DBK_CALL LP_IDbkLinkUnit::method(DbkProcAddr_t* out) {                                      \
        LP_LINK_UNIT_TIMING(method);                                                                    \
        return remoteCall(timing, code, nullptr, [&](RDBGSocketStream& s) { return getAddr(s, out); }); \
    }
LP_LINK_UNIT_ADDR_METHOD(baseAddress)
LP_LINK_UNIT_ADDR_METHOD(entryPoint)
#undef LP_LINK_UNIT_ADDR_METHOD

// The methods without request fields whose reply is one string, kept in the proxy's pool.
#define LP_LINK_UNIT_TEXT_METHOD(method)                                                                      \
    HRESULT DBK_CALL LP_IDbkLinkUnit::method(LPSTR* out) {                                                    \
        LP_LINK_UNIT_TIMING(method);                                                                          \
        return remoteCall(timing, code, nullptr, [&](RDBGSocketStream& s) { return getText(s, pool, out); }); \
    }
LP_LINK_UNIT_TEXT_METHOD(moduleName)
LP_LINK_UNIT_TEXT_METHOD(symFileNames)
#undef LP_LINK_UNIT_TEXT_METHOD

HRESULT DBK_CALL LP_IDbkLinkUnit::appDomainInfo(LPSTR* namePtr, int32_t* idPtr) {
    LP_LINK_UNIT_TIMING(appDomainInfo);
    return remoteCall(timing, code, nullptr,
                      [&](RDBGSocketStream& s) { return getText(s, pool, namePtr) && getWord(s, idPtr); });
}

HRESULT DBK_CALL LP_IDbkLinkUnit::findEntryPointAddr(LPSTR entryName, DbkProcAddr_t* addrPtr) {
    LP_LINK_UNIT_TIMING(findEntryPointAddr);
    return remoteCall(
        timing, code, [&](RDBGSocketStream& s) { return s.streamOut_String(entryName); },
        [&](RDBGSocketStream& s) { return getAddr(s, addrPtr); });
}

HRESULT DBK_CALL LP_IDbkLinkUnit::getCompUnitEntries(int32_t compUnitIndex, IDbkCompUnitEntries** p) {
    LP_LINK_UNIT_TIMING(getCompUnitEntries);
    return remoteCall(
        timing, code, [&](RDBGSocketStream& s) { return putU32(s, uint32_t(compUnitIndex)); },
        [&](RDBGSocketStream& s) {
            uint32_t id = 0;
            return getU32(s, id) &&
                   resolveObj(id, &ProxyObjFactory::make_LP_IDbkCompUnitEntries, "LP_IDbkCompUnitEntries", p);
        });
}

HRESULT DBK_CALL LP_IDbkLinkUnit::getCompUnitIndex(const DbkProcAddr_t* address, int32_t* nIndexPtr) {
    LP_LINK_UNIT_TIMING(getCompUnitIndex);
    return remoteCall(
        timing, code, [&](RDBGSocketStream& s) { return putAddr(s, address); },
        [&](RDBGSocketStream& s) { return getWord(s, nIndexPtr); });
}

HRESULT DBK_CALL LP_IDbkLinkUnit::getCompUnits(IDbkCompUnits** p) {
    LP_LINK_UNIT_TIMING(getCompUnits);
    return remoteCall(timing, code, nullptr, [&](RDBGSocketStream& s) {
        uint32_t id = 0;
        return getU32(s, id) && resolveObj(id, &ProxyObjFactory::make_LP_IDbkCompUnits, "LP_IDbkCompUnits", p);
    });
}

HRESULT DBK_CALL LP_IDbkLinkUnit::getFileIndex(LPSTR fileName, int32_t* indexPtr) {
    LP_LINK_UNIT_TIMING(getFileIndex);
    return remoteCall(
        timing, code, [&](RDBGSocketStream& s) { return s.streamOut_String(fileName); },
        [&](RDBGSocketStream& s) { return getWord(s, indexPtr); });
}

HRESULT DBK_CALL LP_IDbkLinkUnit::getFileName(int32_t index, LPSTR* fileNamePtr) {
    LP_LINK_UNIT_TIMING(getFileName);
    return remoteCall(
        timing, code, [&](RDBGSocketStream& s) { return putU32(s, uint32_t(index)); },
        [&](RDBGSocketStream& s) { return getText(s, pool, fileNamePtr); });
}

HRESULT DBK_CALL LP_IDbkLinkUnit::getFuncEntries(IDbkFuncEntries** p) {
    LP_LINK_UNIT_TIMING(getFuncEntries);
    return remoteCall(timing, code, nullptr, [&](RDBGSocketStream& s) {
        uint32_t id = 0;
        return getU32(s, id) && resolveObj(id, &ProxyObjFactory::make_LP_IDbkFuncEntries, "LP_IDbkFuncEntries", p);
    });
}

HRESULT DBK_CALL LP_IDbkLinkUnit::pathName(LPSTR* pathNamePtr, uint32_t* fileAge) {
    LP_LINK_UNIT_TIMING(pathName);
    return remoteCall(timing, code, nullptr, [&](RDBGSocketStream& s) {
        uint32_t age = 0;
        if (!getText(s, pool, pathNamePtr) || !getU32(s, age)) return false;
        if (fileAge) *fileAge = age;
        return true;
    });
}

// The link unit's callbacks come from the far side to this proxy; the callback object stays
// here and nothing is sent.
HRESULT DBK_CALL LP_IDbkLinkUnit::setClntOps(IDbkLinkUnitClntOps* callbacksPtr) {
    clntOps = callbacksPtr;
    return S_OK;
}

HRESULT DBK_CALL LP_IDbkLinkUnit::setFileName(int32_t index, LPSTR fileName) {
    LP_LINK_UNIT_TIMING(setFileName);
    return remoteCall(
        timing, code, [&](RDBGSocketStream& s) { return putU32(s, uint32_t(index)) && s.streamOut_String(fileName); },
        nullptr);
}

#undef LP_LINK_UNIT_TIMING
