// The served thread and its register contexts: the thread stub, which is also the thread's
// client ops towards the client, and the context stubs (processor independent, IA32 and AMD64).
#pragma once

#include "StubShapes.h"

class RS_IDbkThread : public ClntOpsStub<IDbkThread, IDbkThreadClntOps> {
public:
    RS_IDbkThread(RDbgSrv* srv, const char* className, uint32_t value)
        : ClntOpsStub(srv, className, {248, 276}, value) {}
    bool serve(uint32_t code) override;

    HRESULT DBK_CALL ntfyThread(DbkThreadEv_t ev) override;
    HRESULT DBK_CALL ntfy1stChanceException(uint32_t word, uint32_t exceptionCode, int32_t* doStop) override;

    // The size of the buffer faultString's pointer starts at.
    static constexpr uint32_t faultBufferSize = 8192;

protected:
    const IID& opsIid() const override { return IID_IDbkThreadClntOps; }

private:
    void invoke_dbkThreadId();
    void invoke_evalCondition();
    void invoke_evaluate();
    void invoke_faultString();
    void invoke_getCallCount();
    void invoke_getCallHeader();
    void invoke_getCallPos();
    void invoke_getContext();
    void invoke_getDisasm();
    void invoke_getEvaluator();
    void invoke_getInterpHostThread();
    void invoke_getInterpThread();
    void invoke_getStackCallSites();
    void invoke_instrStep();
    void invoke_instrStepOver();
    void invoke_modify();
    void invoke_newInsp();
    void invoke_newInspLocals();
    void invoke_ourProc();
    void invoke_returnFromFunction();
    void invoke_run();
    void invoke_setEvaluator();
    void invoke_stmtStep();
    void invoke_stmtStepOver();
    void invoke_stop();
    void invoke_threadOsInfo();
    void invoke_threadState();
    void invoke_threadType();
    void invoke_whyStoppedMask();
    // An operation without arguments or outs.
    void invokePlain(HRESULT (DBK_CALL IDbkThread::*op)());
    // An operation without arguments whose one out is a 32-bit value.
    template <class T>
    void invokeWord(HRESULT (DBK_CALL IDbkThread::*op)(T*));
    // A step that takes the run-to-first-source flag.
    void invokeStep(HRESULT (DBK_CALL IDbkThread::*op)(BOOL));
    // An operation without arguments that returns another thread.
    void invokeThread(HRESULT (DBK_CALL IDbkThread::*op)(IDbkThread**));
    // The evaluator a setEvaluator request names.
    IDbkEvaluator* evaluatorNamed(uint32_t id);
};

// What every context serves: its processor kind, its current address and its register state.
template <class Intf>
class ContextStub : public PlainStub<Intf> {
public:
    ContextStub(RDbgSrv* srv, const char* className, StubCodes codes) : PlainStub<Intf>(srv, className, codes) {}

protected:
    void invoke_cpuType();
    void invoke_currAddr();
    void invoke_regs();
};

// A context of a processor kind with its own register block: the general registers (Regs) and
// the XMM registers, read and written whole.
template <class Intf, class Regs>
class RegisterContextStub : public ContextStub<Intf> {
public:
    RegisterContextStub(RDbgSrv* srv, const char* className, StubCodes codes)
        : ContextStub<Intf>(srv, className, codes) {}

protected:
    // Serves a code of interfaceName, the interface whose operations these are.
    bool serveAs(const char* interfaceName, uint32_t code);
    void invoke_getRegs();
    void invoke_setRegs();
    void invoke_getXmmRegs();
    void invoke_setXmmRegs();
};

class RS_IDbkTContext : public ContextStub<IDbkTContext> {
public:
    RS_IDbkTContext(RDbgSrv* srv, const char* className) : ContextStub(srv, className, {231, 233}) {}
    bool serve(uint32_t code) override;
};

class RS_IDbkTContextIA32 : public RegisterContextStub<IDbkTContextIA32, regs32> {
public:
    RS_IDbkTContextIA32(RDbgSrv* srv, const char* className) : RegisterContextStub(srv, className, {234, 240}) {}
    bool serve(uint32_t code) override;
};

// The AMD64 context (the kernel's "IA64" interface).
class RS_IDbkTContextIA64 : public RegisterContextStub<IDbkTContextIA64, regs64> {
public:
    RS_IDbkTContextIA64(RDbgSrv* srv, const char* className) : RegisterContextStub(srv, className, {241, 247}) {}
    bool serve(uint32_t code) override;
};
