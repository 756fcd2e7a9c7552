// The register-context proxies: processor kind, current address and register state of every
// context class, and the IA32 and AMD64 register records. Each class keeps one register state
// for all its proxies: regs hands out its address, so the next regs call on any proxy of the
// class overwrites it.
#include "DbkMethodCodes.h"
#include "ProxyClasses.h"
#include "ProxyWireFields.h"
#include "RDbgConn.h"

namespace {

bool readRegs(RDBGSocketStream& s, regs32* r) { return s.streamIn_Regs32(r); }
bool readRegs(RDBGSocketStream& s, regs64* r) { return s.streamIn_Regs64(r); }
bool writeRegs(RDBGSocketStream& s, const regs32* r) { return s.streamOut_Regs32(r); }
bool writeRegs(RDBGSocketStream& s, const regs64* r) { return s.streamOut_Regs64(r); }

// The interface name a context class's codes belong to.
template <class P>
const char* interfaceOf();
template <>
const char* interfaceOf<LP_IDbkTContext>() {
    return "IDbkTContext";
}
template <>
const char* interfaceOf<LP_IDbkTContextIA32>() {
    return "IDbkTContextIA32";
}
template <>
const char* interfaceOf<LP_IDbkTContextIA64>() {
    return "IDbkTContextIA64";
}

template <class P>
HRESULT contextCpuType(P* self, DbkCpuTy_t* out) {
    static DbkTimingInfo timing("LP_IDbkTContext::cpuType", __FILE__, __LINE__);
    static const uint32_t code = dbkMethodCode(interfaceOf<P>(), "cpuType");
    return self->remoteCall(timing, code, nullptr, [&](RDBGSocketStream& s) {
        uint32_t v = 0;
        if (!getU32(s, v)) return false;
        if (out) *out = DbkCpuTy_t(v);
        return true;
    });
}

template <class P>
HRESULT contextCurrAddr(P* self, DbkProcAddr_t* out) {
    static DbkTimingInfo timing("LP_IDbkTContext::currAddr", __FILE__, __LINE__);
    static const uint32_t code = dbkMethodCode(interfaceOf<P>(), "currAddr");
    return self->remoteCall(timing, code, nullptr, [&](RDBGSocketStream& s) { return getAddr(s, out); });
}

template <class P>
HRESULT contextRegs(P* self, RegState** out) {
    static DbkTimingInfo timing("LP_IDbkTContext::regs", __FILE__, __LINE__);
    static const uint32_t code = dbkMethodCode(interfaceOf<P>(), "regs");
    static RegState classRegs;
    return self->remoteCall(timing, code, nullptr, [&](RDBGSocketStream& s) {
        if (!s.streamIn_RegState(&classRegs)) return false;
        if (out) *out = &classRegs;
        return true;
    });
}

template <class P, class Regs>
HRESULT contextGetRegs(P* self, Regs* regs, BOOL* isValid) {
    static DbkTimingInfo timing("LP_IDbkTContext::getRegs", __FILE__, __LINE__);
    static const uint32_t code = dbkMethodCode(interfaceOf<P>(), "getRegs");
    Regs scratch{};
    Regs* into = regs ? regs : &scratch;
    return self->remoteCall(timing, code, nullptr, [&](RDBGSocketStream& s) {
        uint32_t valid = 0;
        if (!readRegs(s, into) || !getU32(s, valid)) return false;
        if (isValid) *isValid = BOOL(valid);
        return true;
    });
}

template <class P, class Regs>
HRESULT contextSetRegs(P* self, const Regs* regs) {
    static DbkTimingInfo timing("LP_IDbkTContext::setRegs", __FILE__, __LINE__);
    static const uint32_t code = dbkMethodCode(interfaceOf<P>(), "setRegs");
    Regs none{};
    return self->remoteCall(
        timing, code, [&](RDBGSocketStream& s) { return writeRegs(s, regs ? regs : &none); }, nullptr);
}

template <class P>
HRESULT contextGetXmmRegs(P* self, DbkXmmRegs_t* regs, BOOL* isValid) {
    static DbkTimingInfo timing("LP_IDbkTContext::getXmmRegs", __FILE__, __LINE__);
    static const uint32_t code = dbkMethodCode(interfaceOf<P>(), "getXmmRegs");
    DbkXmmRegs_t scratch{};
    DbkXmmRegs_t* into = regs ? regs : &scratch;
    return self->remoteCall(timing, code, nullptr, [&](RDBGSocketStream& s) {
        uint32_t valid = 0;
        if (!s.streamIn_XmmRegs(into) || !getU32(s, valid)) return false;
        if (isValid) *isValid = BOOL(valid);
        return true;
    });
}

template <class P>
HRESULT contextSetXmmRegs(P* self, const DbkXmmRegs_t* regs) {
    static DbkTimingInfo timing("LP_IDbkTContext::setXmmRegs", __FILE__, __LINE__);
    static const uint32_t code = dbkMethodCode(interfaceOf<P>(), "setXmmRegs");
    DbkXmmRegs_t none{};
    return self->remoteCall(
        timing, code, [&](RDBGSocketStream& s) { return s.streamOut_XmmRegs(regs ? regs : &none); }, nullptr);
}

}  // namespace

#define LP_CONTEXT_COMMON(P)                                                                                \
    HRESULT DBK_CALL P::cpuType(DbkCpuTy_t* cpuTyPtr) { return contextCpuType(this, cpuTyPtr); }            \
    HRESULT DBK_CALL P::currAddr(DbkProcAddr_t* currAddrPtr) { return contextCurrAddr(this, currAddrPtr); } \
    HRESULT DBK_CALL P::regs(RegState** regsPtr) { return contextRegs(this, regsPtr); }
LP_CONTEXT_COMMON(LP_IDbkTContext)
LP_CONTEXT_COMMON(LP_IDbkTContextIA32)
LP_CONTEXT_COMMON(LP_IDbkTContextIA64)
#undef LP_CONTEXT_COMMON

#define LP_CONTEXT_REGISTERS(P, Regs)                                                                              \
    HRESULT DBK_CALL P::getRegs(Regs* r, BOOL* isValidPtr) { return contextGetRegs(this, r, isValidPtr); }         \
    HRESULT DBK_CALL P::setRegs(const Regs* r) { return contextSetRegs(this, r); }                                 \
    HRESULT DBK_CALL P::getXmmRegs(DbkXmmRegs_t* r, BOOL* isValid) { return contextGetXmmRegs(this, r, isValid); } \
    HRESULT DBK_CALL P::setXmmRegs(const DbkXmmRegs_t* r) { return contextSetXmmRegs(this, r); }
LP_CONTEXT_REGISTERS(LP_IDbkTContextIA32, regs32)
LP_CONTEXT_REGISTERS(LP_IDbkTContextIA64, regs64)
#undef LP_CONTEXT_REGISTERS
