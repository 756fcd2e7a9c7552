// The disassembler proxy's remote methods: walking the code by address, the current
// instruction's texts (copied into the caller's buffers, at most the size the request sent),
// its arguments, operands and kind, and the intermediate-language view.
#include <algorithm>
#include <cstdint>

#include "DbkMethodCodes.h"
#include "ProxyClasses.h"
#include "ProxyWireFields.h"
#include "RDbgConn.h"

namespace {

// A reply string into the caller's buffer of the size the request sent.
bool getInto(RDBGSocketStream& s, LPSTR buf, uint32_t size, StringPool& pool) {
    char* text = nullptr;
    if (!getStr(s, text, pool)) return false;
    copyOut(buf, int32_t(std::min<uint32_t>(size, INT32_MAX)), text);
    return true;
}

}  // namespace

#define LP_DISASM_TIMING(method)                                                \
    static DbkTimingInfo timing("LP_IDbkDisasm::" #method, __FILE__, __LINE__); \
    static const uint32_t code = dbkMethodCode("IDbkDisasm", #method)

// The methods without request fields whose reply is one word.
#define LP_DISASM_WORD_METHOD(method, T)                                                                 \
    HRESULT DBK_CALL LP_IDbkDisasm::method(T* out) {                                                     \
        LP_DISASM_TIMING(method);                                                                        \
        return remoteCall(timing, code, nullptr, [&](RDBGSocketStream& s) { return getValue(s, out); }); \
    }
LP_DISASM_WORD_METHOD(getCpuTy, DbkCpuTy_t)
LP_DISASM_WORD_METHOD(getLength, int32_t)
LP_DISASM_WORD_METHOD(getNumArgs, int32_t)
LP_DISASM_WORD_METHOD(isCallLike, int32_t)
LP_DISASM_WORD_METHOD(isConditionTrue, int32_t)
LP_DISASM_WORD_METHOD(isConditional, int32_t)
LP_DISASM_WORD_METHOD(isValid, int32_t)
#undef LP_DISASM_WORD_METHOD

// The methods without request fields whose reply is one address.
#define LP_DISASM_ADDR_METHOD(method)                                                                   \
    HRESULT DBK_CALL LP_IDbkDisasm::method(DbkProcAddr_t* out) {                                        \
        LP_DISASM_TIMING(method);                                                                       \
        return remoteCall(timing, code, nullptr, [&](RDBGSocketStream& s) { return getAddr(s, out); }); \
    }
LP_DISASM_ADDR_METHOD(getNextAddr)
LP_DISASM_ADDR_METHOD(getXferAddr)
LP_DISASM_ADDR_METHOD(toNext)
LP_DISASM_ADDR_METHOD(toPrev)
LP_DISASM_ADDR_METHOD(toTarget)
#undef LP_DISASM_ADDR_METHOD

// The methods whose request is the buffer's size and whose reply is the text for it.
#define LP_DISASM_TEXT_METHOD(method)                                                                \
    HRESULT DBK_CALL LP_IDbkDisasm::method(LPSTR buf, uint32_t size) {                               \
        LP_DISASM_TIMING(method);                                                                    \
        return remoteCall(                                                                           \
            timing, code, [&](RDBGSocketStream& s) { return withinBytes(size) && putU32(s, size); }, \
            [&](RDBGSocketStream& s) { return getInto(s, buf, size, pool); });                       \
    }
LP_DISASM_TEXT_METHOD(getArguments)
LP_DISASM_TEXT_METHOD(getIL)
LP_DISASM_TEXT_METHOD(getMnemonic)
LP_DISASM_TEXT_METHOD(getPrefix)
#undef LP_DISASM_TEXT_METHOD

HRESULT DBK_CALL LP_IDbkDisasm::getArgString(int32_t arg, LPSTR buf, uint32_t size) {
    LP_DISASM_TIMING(getArgString);
    return remoteCall(
        timing, code,
        [&](RDBGSocketStream& s) { return withinBytes(size) && putU32(s, uint32_t(arg)) && putU32(s, size); },
        [&](RDBGSocketStream& s) { return getInto(s, buf, size, pool); });
}

HRESULT DBK_CALL LP_IDbkDisasm::getArgValue(int32_t arg, int32_t* seg, uint32_t* retVal) {
    LP_DISASM_TIMING(getArgValue);
    return remoteCall(
        timing, code, [&](RDBGSocketStream& s) { return putU32(s, uint32_t(arg)); },
        [&](RDBGSocketStream& s) { return getValue(s, seg) && getValue(s, retVal); });
}

HRESULT DBK_CALL LP_IDbkDisasm::getDisassemblyAt(const DbkProcAddr_t* at, LPSTR buf, uint32_t size) {
    LP_DISASM_TIMING(getDisassemblyAt);
    return remoteCall(
        timing, code, [&](RDBGSocketStream& s) { return withinBytes(size) && putAddr(s, at) && putU32(s, size); },
        [&](RDBGSocketStream& s) { return getInto(s, buf, size, pool); });
}

HRESULT DBK_CALL LP_IDbkDisasm::getILOffset(uint32_t* offset, uint32_t* word2) {
    LP_DISASM_TIMING(getILOffset);
    return remoteCall(timing, code, nullptr,
                      [&](RDBGSocketStream& s) { return getValue(s, offset) && getValue(s, word2); });
}

// The operand's byte count is an answer only: the request carries nothing for it.
HRESULT DBK_CALL LP_IDbkDisasm::getMemoryOperand(DbkProcAddr_t* operandVal, uint32_t* nBytesReferenced, BOOL* retVal) {
    LP_DISASM_TIMING(getMemoryOperand);
    return remoteCall(timing, code, nullptr, [&](RDBGSocketStream& s) {
        return getAddr(s, operandVal) && getValue(s, nBytesReferenced) && getValue(s, retVal);
    });
}

// n goes both ways: how many instructions to step back, and how many the far side stepped.
HRESULT DBK_CALL LP_IDbkDisasm::getPrevAddr(uint32_t* n, DbkProcAddr_t* pAddrPtr) {
    LP_DISASM_TIMING(getPrevAddr);
    uint32_t count = n ? *n : 0;
    return remoteCall(
        timing, code, [&](RDBGSocketStream& s) { return putU32(s, count); },
        [&](RDBGSocketStream& s) { return getValue(s, n) && getAddr(s, pAddrPtr); });
}

HRESULT DBK_CALL LP_IDbkDisasm::toAddress(const DbkProcAddr_t* at, DbkProcAddr_t* pAddrPtr) {
    LP_DISASM_TIMING(toAddress);
    return remoteCall(
        timing, code, [&](RDBGSocketStream& s) { return putAddr(s, at); },
        [&](RDBGSocketStream& s) { return getAddr(s, pAddrPtr); });
}
