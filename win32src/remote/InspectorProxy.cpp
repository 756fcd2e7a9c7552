// The inspector proxy's remote methods: the inspected value's texts and counts, its members,
// methods, properties and bases, value changes and sub-inspectors. Every reply string goes into
// the proxy's string pool, also when the caller does not want it, so that a client may keep the
// texts of many items at once.
#include <cstdint>

#include "DbkMethodCodes.h"
#include "ProxyObjFactory.h"
#include "ProxyWireFields.h"
#include "RDbgConn.h"

namespace {

// A reply string: read into the pool in any case, handed out when the caller asks for it.
bool getText(RDBGSocketStream& s, LPSTR* out, StringPool& pool) {
    char* text = nullptr;
    if (!getStr(s, text, pool)) return false;
    if (out) *out = text;
    return true;
}

}  // namespace

#define LP_INSPECT_TIMING(method)                                                \
    static DbkTimingInfo timing("LP_IDbkInspect::" #method, __FILE__, __LINE__); \
    static const uint32_t code = dbkMethodCode("IDbkInspect", #method)

// The methods without request fields whose reply is one string.
#define LP_INSPECT_TEXT_METHOD(method)                                                                        \
    HRESULT DBK_CALL LP_IDbkInspect::method(LPSTR* out) {                                                     \
        LP_INSPECT_TIMING(method);                                                                            \
        return remoteCall(timing, code, nullptr, [&](RDBGSocketStream& s) { return getText(s, out, pool); }); \
    }
LP_INSPECT_TEXT_METHOD(address)
LP_INSPECT_TEXT_METHOD(errStr)
LP_INSPECT_TEXT_METHOD(originalString)
LP_INSPECT_TEXT_METHOD(titleLine)
LP_INSPECT_TEXT_METHOD(typeName)
LP_INSPECT_TEXT_METHOD(value)
#undef LP_INSPECT_TEXT_METHOD

// The methods without request fields whose reply is one word.
#define LP_INSPECT_WORD_METHOD(method, T)                                                                \
    HRESULT DBK_CALL LP_IDbkInspect::method(T* out) {                                                    \
        LP_INSPECT_TIMING(method);                                                                       \
        return remoteCall(timing, code, nullptr, [&](RDBGSocketStream& s) { return getValue(s, out); }); \
    }
LP_INSPECT_WORD_METHOD(baseCount, int32_t)
LP_INSPECT_WORD_METHOD(bindToLocation, int32_t)
LP_INSPECT_WORD_METHOD(flags, InspectFlags_t)
LP_INSPECT_WORD_METHOD(inspRc, int32_t)
LP_INSPECT_WORD_METHOD(inspectRangeStartIndex, int32_t)
LP_INSPECT_WORD_METHOD(inspkind, InspectKind_t)
LP_INSPECT_WORD_METHOD(memberCount, int32_t)
LP_INSPECT_WORD_METHOD(methodCount, int32_t)
LP_INSPECT_WORD_METHOD(propertyCount, int32_t)
LP_INSPECT_WORD_METHOD(verifyInspector, int32_t)
#undef LP_INSPECT_WORD_METHOD

// The methods without request or reply fields.
#define LP_INSPECT_PLAIN_METHOD(method)                    \
    HRESULT DBK_CALL LP_IDbkInspect::method() {            \
        LP_INSPECT_TIMING(method);                         \
        return remoteCall(timing, code, nullptr, nullptr); \
    }
LP_INSPECT_PLAIN_METHOD(delInsp)
LP_INSPECT_PLAIN_METHOD(refreshInspector)
LP_INSPECT_PLAIN_METHOD(resultsAvailable)
#undef LP_INSPECT_PLAIN_METHOD

HRESULT DBK_CALL LP_IDbkInspect::changeInspectValue(int32_t index, LPSTR valueString, int32_t* retCodePtr) {
    LP_INSPECT_TIMING(changeInspectValue);
    return remoteCall(
        timing, code,
        [&](RDBGSocketStream& s) { return putU32(s, uint32_t(index)) && s.streamOut_String(valueString); },
        [&](RDBGSocketStream& s) { return getValue(s, retCodePtr); });
}

HRESULT DBK_CALL LP_IDbkInspect::changePropertyValue(int32_t index, LPSTR valueString, int32_t* rc) {
    LP_INSPECT_TIMING(changePropertyValue);
    return remoteCall(
        timing, code,
        [&](RDBGSocketStream& s) { return putU32(s, uint32_t(index)) && s.streamOut_String(valueString); },
        [&](RDBGSocketStream& s) { return getValue(s, rc); });
}

HRESULT DBK_CALL LP_IDbkInspect::getBaseInfo(int32_t index, LPSTR* typeName, int32_t* membStart, int32_t* membCount,
                                             int32_t* methStart, int32_t* methCount, int32_t* propStart,
                                             int32_t* propCount) {
    LP_INSPECT_TIMING(getBaseInfo);
    return remoteCall(
        timing, code, [&](RDBGSocketStream& s) { return putU32(s, uint32_t(index)); },
        [&](RDBGSocketStream& s) {
            return getText(s, typeName, pool) && getValue(s, membStart) && getValue(s, membCount) &&
                   getValue(s, methStart) && getValue(s, methCount) && getValue(s, propStart) && getValue(s, propCount);
        });
}

HRESULT DBK_CALL LP_IDbkInspect::getMember(int32_t index, LPSTR* name, LPSTR* type, LPSTR* value, DbkProcAddr_t* addr,
                                           InspectItemFlags_t* flags, DbkVarTy_t* varType, int32_t* rc) {
    LP_INSPECT_TIMING(getMember);
    return remoteCall(
        timing, code, [&](RDBGSocketStream& s) { return putU32(s, uint32_t(index)); },
        [&](RDBGSocketStream& s) {
            return getText(s, name, pool) && getText(s, type, pool) && getText(s, value, pool) && getAddr(s, addr) &&
                   getValue(s, flags) && getValue(s, varType) && getValue(s, rc);
        });
}

HRESULT DBK_CALL LP_IDbkInspect::getMeth(int32_t index, LPSTR* name, LPSTR* type, LPSTR* value, DbkProcAddr_t* addr,
                                         InspectItemFlags_t* flags, int32_t* rc) {
    LP_INSPECT_TIMING(getMeth);
    return remoteCall(
        timing, code, [&](RDBGSocketStream& s) { return putU32(s, uint32_t(index)); },
        [&](RDBGSocketStream& s) {
            return getText(s, name, pool) && getText(s, type, pool) && getText(s, value, pool) && getAddr(s, addr) &&
                   getValue(s, flags) && getValue(s, rc);
        });
}

HRESULT DBK_CALL LP_IDbkInspect::getProperty(int32_t index, LPSTR* name, LPSTR* type, LPSTR* value,
                                             InspectItemFlags_t* flags, int32_t* rc) {
    LP_INSPECT_TIMING(getProperty);
    return remoteCall(
        timing, code, [&](RDBGSocketStream& s) { return putU32(s, uint32_t(index)); },
        [&](RDBGSocketStream& s) {
            return getText(s, name, pool) && getText(s, type, pool) && getText(s, value, pool) && getValue(s, flags) &&
                   getValue(s, rc);
        });
}

HRESULT DBK_CALL LP_IDbkInspect::objectSourcePos(CodePos* cpPtr) {
    LP_INSPECT_TIMING(objectSourcePos);
    return remoteCall(timing, code, nullptr, [&](RDBGSocketStream& s) {
        CodePos cp{};
        if (!s.readAll(&cp, 12)) return false;
        if (cpPtr) *cpPtr = cp;
        return true;
    });
}

HRESULT DBK_CALL LP_IDbkInspect::setDisplayFlags(InspectDisplayFlags_t newFlags, InspectDisplayFlags_t* oldFlags) {
    LP_INSPECT_TIMING(setDisplayFlags);
    return remoteCall(
        timing, code, [&](RDBGSocketStream& s) { return putU32(s, uint32_t(newFlags)); },
        [&](RDBGSocketStream& s) { return getValue(s, oldFlags); });
}

HRESULT DBK_CALL LP_IDbkInspect::setInspectRange(int32_t start, int32_t count) {
    LP_INSPECT_TIMING(setInspectRange);
    return remoteCall(
        timing, code, [&](RDBGSocketStream& s) { return putU32(s, uint32_t(start)) && putU32(s, uint32_t(count)); },
        nullptr);
}

HRESULT DBK_CALL LP_IDbkInspect::subInsp(int32_t membMethFlag, int32_t index, IDbkInspect** inspPtr) {
    LP_INSPECT_TIMING(subInsp);
    return remoteCall(
        timing, code,
        [&](RDBGSocketStream& s) { return putU32(s, uint32_t(membMethFlag)) && putU32(s, uint32_t(index)); },
        [&](RDBGSocketStream& s) {
            uint32_t id = 0;
            return getU32(s, id) && resolveObj(id, &ProxyObjFactory::make_LP_IDbkInspect, "LP_IDbkInspect", inspPtr);
        });
}
