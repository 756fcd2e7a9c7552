// The served disassembler cursor: decoding, the instruction's texts and operands, and moving the
// cursor. The cursor lives in the kernel; the stub keeps no state of its own.
#pragma once

#include "StubShapes.h"

class RS_IDbkDisasm : public PlainStub<IDbkDisasm> {
public:
    RS_IDbkDisasm(RDbgSrv* srv, const char* className) : PlainStub(srv, className, {36, 58}) {}
    bool serve(uint32_t code) override;

private:
    void invoke_getArgString();
    void invoke_getArgValue();
    void invoke_getArguments();
    void invoke_getCpuTy();
    void invoke_getDisassemblyAt();
    void invoke_getIL();
    void invoke_getILOffset();
    void invoke_getLength();
    void invoke_getMemoryOperand();
    void invoke_getMnemonic();
    void invoke_getNextAddr();
    void invoke_getNumArgs();
    void invoke_getPrefix();
    void invoke_getPrevAddr();
    void invoke_getXferAddr();
    void invoke_isCallLike();
    void invoke_isConditionTrue();
    void invoke_isConditional();
    void invoke_isValid();
    void invoke_toAddress();
    void invoke_toNext();
    void invoke_toPrev();
    void invoke_toTarget();
    // An operation without arguments whose one out is a 32-bit value.
    template <class T>
    void invokeWord(HRESULT (DBK_CALL IDbkDisasm::*op)(T*));
    // An operation without arguments whose one out is an address.
    void invokeAddr(HRESULT (DBK_CALL IDbkDisasm::*op)(DbkProcAddr_t*));
    // An operation that fills a text buffer of the size the request names.
    void invokeText(HRESULT (DBK_CALL IDbkDisasm::*op)(LPSTR, uint32_t));
};
