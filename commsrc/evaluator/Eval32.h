// The kernel's host of the compiler library's expression evaluator: binding of the library's
// entry, the evaluator's callback table, the evaluation thread hand-over and the evaluator API.
#pragma once

#include <cstdint>

#include "DbkComSem.h"
#include "EvalArgs.h"
#include "GrowBuffer.h"
#include "IEvaluator.h"
#include "StackComposite.h"
#include "dbeval32.h"

using dbeval32::DbEval32;
using dbeval32::DbEval32ClntOps;
using dbeval32::exceptRecordPtr;
using dbeval32::REGISTERS;
using dbeval32::STabIndx;

class Eval32Hndlr;
class DbgEvent;
class EvHndlr;
class IDbk;
class LinkUnit32;

class Eval32 : public IEvaluator, public DbEval32ClntOps, public StackSource {
public:
    using ADDRESS = dbeval32::ADDRESS;

    // The form that works for a process; the evaluator thread belongs to the back end.
    Eval32(DbkEvalTy_t evalTy, IProc& proc);
    // The constant evaluator of a session: no process, never deferred.
    explicit Eval32(IDbk& dbk);
    ~Eval32() override;

    bool init() override;
    bool init(DbEval32ClntOps* ops);
    // The library's entry point, or null.
    virtual DbEval32InitProc_t load(DbkHMODULE moduleHandle) = 0;
    // Every use of the evaluator goes through here; a host may bind the thread its own way.
    virtual DbEval32* compEval(IDbkThread* thread);
    bool bound() const { return _compEval != nullptr; }
    bool isConstEval() const { return (evalFlags & 1u) != 0; }

    virtual void setEvalThread(IDbkThread* thread);
    IThread* evalThread() const { return _evalThread; }
    LinkUnit32* findEvalLinkUnit(STabIndx stab);
    LinkUnit32* findDbkLinkUnit(DbkLinkUnitId_t id);

    // Hand-over to the evaluation thread.
    void evHndlrInit(EvalOp_t op);
    void evalOp(EvalOp_t op);
    uint32_t evalOk();
    void evalThreadMain();
    bool deferred() const { return _deferred; }
    void deferred(bool d) { _deferred = d; }
    Eval32Hndlr* evHndlr() const { return _evHndlr; }
    // For a back end that lets the debuggee run a function from inside the evaluator.
    void setFCallHndlr(EvHndlr* h);
    void callFailed(bool failed);

    // The process's pending stop-or-continue decision is applied; the back end's process does it.
    virtual void applyStopOrContinue() {}
    // The process is told not to continue after the event being handled.
    virtual void setProcNoContinue() {}
    // Whether a completion event meets the evaluation handler's registration with the datum.
    virtual bool completionMatches(DbgEvent* ev, void* datum) { return true; }
    // Whether the function-call handler registers the evaluation handler for its own completion;
    // otherwise the evaluation handler listens for every completion itself.
    virtual bool fCallHndlrRegistersWaiting() { return false; }

    // IDbkEvaluator
    HRESULT DBK_CALL isClassDerived(LPSTR className, LPSTR baseName, uint32_t* result) override;
    HRESULT DBK_CALL evaluate(IDbkThread* thread, LPSTR expr, LPSTR resultStr, uint32_t resultStrSize,
                              int32_t* canModify, int32_t sideEffectsAllowed, const CodePos* sp, LPSTR optionsStr,
                              DbkProcAddr_t* address, int32_t* resultSize, LPSTR typeStr, uint32_t typeStrSize,
                              int32_t* returnCode) override;
    HRESULT DBK_CALL modify(IDbkThread* thread, LPSTR valueStr, LPSTR resultStr, uint32_t resultStrSize,
                            int32_t* returnCode) override;
    HRESULT DBK_CALL evalCondition(IDbkThread* thread, LPSTR expr, LPSTR errStr, uint32_t errSize,
                                   int32_t* returnCode) override;
#ifdef DBEVAL32_X64
    // The Win64 kernel serves no scopes.
    HRESULT DBK_CALL getRootScopes(DbkScope* vec, int32_t vecNelem, int32_t* nAvail) override;
    HRESULT DBK_CALL getScopeInfo(DbkScope scope, IDbkScopeInfo** info) override;
#endif

    // The process's symbol queries.
    IInspect* newInsp(IThread* thread, const char* expr, const CodePos& sp, int32_t frame) override;
    IInspect* newInspLocals(IThread* thread, const CodePos& sp, int32_t frame) override;
    void reset() override;
    int32_t findSourceLine(const DbkProcAddr_t& addr, DbkProcAddr_t* lineStart, CodePos* cp) override;
    int32_t getNearestSymName(const DbkProcAddr_t& addr, char* buf, int32_t size) override;
    DbkProcAddr_t addrOfEnclosingProcedure(const DbkProcAddr_t& addr) override;
    bool getLinkName(const DbkProcAddr_t& addr, char* buf, int32_t size) override;
    void setOpt(const EvaluatorOption& opt) override;
    IDbkSrcLines* getSrcLines(const CodePos& cp) override;
    int32_t findLineCodes(const CodePos& cp, DbkProcAddr_t* addrs, int32_t size, int32_t flag) override;

    void handleProcGone(bool flag) override;
    void DbkRelease() override;

    // The evaluator's callback table.
    unsigned version() override;
    void getRegisters(REGISTERS* regs) override;
    void setRegisters(REGISTERS* rSource) override;
    int setCurrentThread(int thread) override;
    unsigned setDebugMem(ADDRESS addr, void* buf, unsigned n) override;
    unsigned getDebugMem(ADDRESS addr, void* buf, unsigned n) override;
    ADDRESS startFuncCall() override;
    void doneFuncCall() override;
    int callFunction(ADDRESS addr) override;
    void terminateEval() override;
    ADDRESS reserveStackSpace(unsigned size) override;
    void releaseStackSpace(ADDRESS addr) override;
    int getEvalThreadID() override;
    exceptRecordPtr getExceptionRecord() override;
    void dbkODS(char* text) override;
    unsigned getNamedExports(STabIndx tab) override;
    ADDRESS getNamedExportItem(STabIndx tab, unsigned index, const char** name) override;
    ADDRESS getExportAddress(STabIndx tab, const char* name, expCmpFunc cmp) override;
    const char* getExportName(STabIndx tab, ADDRESS addr) override;
    ADDRESS lookupSymbolAddress(STabIndx tab, const char* name, STabIndx* foundIn) override;
    void mkStringLit(char*, int, unsigned*) override;
    void mkTypeRef(char*, char*, char*, unsigned*) override;
    void mkMemberRef(char*, char*, char*, char*, unsigned char*, int, unsigned*) override;
    void notifyTempVarSig(int, unsigned char*, int) override;

    // The call-stack source.
    int32_t getCallCount(IThread& thd) override;
    uint64_t getCallHeader(IThread& thd, uint32_t index, char* hdr, int32_t hdrSize) override;
    CodePos getCallPos(IThread& thd, uint32_t index, CodePos* funcStart, CodePos* funcEnd, int32_t* frameNo,
                       DbkProcAddr_t* retAddr) override;
    const char* identString() override;

    DbkComSem evalDoneOrDeferredSem;
    DbkComSem evalPendingSem;
    uint32_t evalFlags;
    EvalArgs args;
    bool _deferred = false;
    Eval32Hndlr* _evHndlr = nullptr;
    DbEval32* _compEval = nullptr;
    LinkUnit32* _lastEvalLinkUnit = nullptr;
    IThread* _evalThread = nullptr;
    bool _haveEvalThread = false;
    IDbk& _iDbk;
    GrowBuffer resultBuf{64};
    GrowBuffer expBuf{64};
    GrowBuffer errBuf{64};
    GrowBuffer typeStrBuf{64};

protected:
    // One piece of the evaluator's memory access: the bytes moved, negative when nothing could be.
    // The base goes through the process's 32-bit memory entries.
    virtual int32_t moveMemPiece(bool write, ADDRESS addr, void* buf, int32_t count);

    // The evaluate operation on the evaluation thread for the thread; deferred while a function
    // call into the debuggee runs.
    DbkRetVal doEvaluate(IDbkThread* thread, LPSTR expr, LPSTR resultStr, uint32_t resultStrSize, int32_t* canModify,
                         int32_t sideEffectsAllowed, const CodePos& sp, LPSTR optionsStr, DbkProcAddr_t* address,
                         int32_t* resultSize, LPSTR typeStr, uint32_t typeStrSize, int32_t* returnCode);

private:
    void leaveStackSources();
    unsigned moveMem(bool write, ADDRESS addr, void* buf, unsigned n);
};

// Copies text into a caller's buffer: at most size - 1 bytes and the terminating zero; a buffer
// of size 0 is left alone.
void copyCut(char* buf, uint32_t size, const char* text);
