// The evaluator of a managed process: the process's application domains, its modules (link units)
// with their namespaces, classes and functions, and the registry of breakpoints set in the
// process-control server, indexed by address and by the server's id. The process's C#-syntax
// evaluator is the primary one and holds all of them; the Ostrel one holds none.
#pragma once

#include <cstdint>
#include <string>

#include "DbkList.h"
#include "DbkProcAddr.h"
#include "DbkRetVal.h"
#include "HashTable.h"
#include "IEvaluator.h"
#include "StackComposite.h"
#include "WMCAddrKey.h"
#include "WMCEvalArgs.h"
#include "WMCEvalThread.h"

class ClassInsp;
class CLRInspect;
class ErrCond;
class ExeFile;
class ExprEng;
class PropVal;
class ProxyInsp;
class ValIRuleSet;
class WMCAppDom;
class WMCAppDomReply;
class WMCExecBkPt;
class WMCFunction;
class WMCModule;
class WMCModuleReply;
class WMCProcServices;
class WMCThread;

class WMCEvaluator : public IEvaluator, public StackSource {
public:
    // A C#-syntax evaluator joins its process's stack sources until the process is gone.
    WMCEvaluator(DbkEvalTy_t evalTy, IProc* proc, WMCProcServices* services);
    ~WMCEvaluator() override;
    void leaveStackSources();

    bool init() override;
    // Ends the evaluator thread (abandoning it after 2000 ms) and deletes every application domain,
    // front to back, and with them every module.
    void handleProcGone(bool abort) override;
    void handleNewExeFile(void* image) override;
    int32_t getNearestSymName(const DbkProcAddr_t& addr, char* buf, int32_t size) override;
    // The lines with code of a module's source file, from the position's line on.
    IDbkSrcLines* getSrcLines(const CodePos& cp) override;
    // The line holding a managed address (WMCCallStack.cpp): its length, 0 when none was found
    // (the line start is then left as it was).
    int32_t findSourceLine(const DbkProcAddr_t& addr, DbkProcAddr_t* lineStart, CodePos* cp) override;

    // The thread's managed frames (WMCCallStack.cpp), from 1 for the innermost. A header names the
    // frame's function, with its class when the process qualifies methods; a frame outside the
    // stack leaves the header alone and has the position {0x80000000, 0, 0}. The frame address is
    // always 0.
    int32_t getCallCount(IThread& thd) override;
    uint64_t getCallHeader(IThread& thd, uint32_t index, char* hdr, int32_t hdrSize) override;
    CodePos getCallPos(IThread& thd, uint32_t index, CodePos* funcStart, CodePos* funcEnd, int32_t* frameNo,
                       DbkProcAddr_t* retAddr) override;
    const char* identString() override;

    // Scope browsing (WMCRootScopes.cpp): every domain is counted and the handles of the first ones
    // stored; a scope information object is made over a live scope only, an unknown handle is
    // refused with 0xE0000009. The primary evaluator answers for both evaluators.
    void getRootScopesInternal(DbkScope* vec, int32_t n, int32_t* count) override;
    IDbkScopeInfo* getScopeInfoInternal(DbkScope handle) override;
    HRESULT DBK_CALL getScopeInfo(DbkScope handle, IDbkScopeInfo** info) override;

    // Link units.
    WMCModule* addModule(ExeFile* image, uint32_t modId, const WMCModuleReply& reply, uint32_t appDomId, bool dynamic,
                         uint32_t baseAddress);
    // Unregisters a module: its image goes with every link unit on it, and the Ostrel evaluator
    // hears of a module that has a file.
    void delModule(WMCModule* mod, uint32_t osThreadId);
    // The Ostrel evaluator's share of a module that has a file, loaded (with its image, description
    // and symbol directories) or going away (with the module only); the others take no part.
    virtual void moduleDelta(ExeFile* image, const WMCModuleReply* reply, WMCModule* mod, bool isAdd,
                             const char* symDirs);
    void issueDelayedLinkUnitNtfy();
    WMCModule* findModule(uint32_t modId);
    WMCModule* findModuleByName(const char* name, uint32_t appDomId);

    // Application domains.
    WMCAppDom* addAppDom(const WMCAppDomReply& reply);
    void delAppDom(uint32_t appDomId);
    void setCurrAppDom(int32_t appDomId);
    WMCAppDom* findAppDom(uint32_t appDomId);

    // Breakpoints set in the server.
    DbkRetVal addExecBkPt(WMCModule* mod, WMCFunction* func, bool il, uint32_t offset);
    void delExecBkPt(WMCExecBkPt* bp);
    WMCExecBkPt* findExecBkPt(const WMCAddr& addr) { return bkPtsByAddr.find(addr); }
    WMCExecBkPt* findExecBkPt(int32_t serverId) { return bkPtsById.find(serverId); }

    // Stack lookups: the index of the frame holding the n-th occurrence (from 1) of the function,
    // or -1; and whether that is the given frame.
    int32_t frameOfFunction(IThread* thread, WMCFunction* func, int32_t n);
    bool isFrameOfFunction(int32_t frame, IThread* thread, WMCFunction* func, int32_t n);

    // The evaluator every shared lookup goes through.
    WMCEvaluator* primary();
    // Whether the class named derivedName derives from the one named baseName, both looked up in the
    // current application domain (WMCClassDerivation.cpp): an ICDR_ answer in result, never a failed
    // call for unknown names.
    HRESULT DBK_CALL isClassDerived(LPSTR baseName, LPSTR derivedName, uint32_t* result) override;
    // The inspector of the local variables of a frame of the thread, counted from 1 for the
    // innermost (WMCNewInsp.cpp); an error inspector titled "local variables" when the frame, its
    // function details or a scope there are missing. It reads the frame without running any call.
    IInspect* newInspLocals(IThread* thread, const CodePos& cp, int32_t frameIndex) override;

    // The evaluator's expression engine; none in this base.
    virtual ExprEng* exprEng() { return nullptr; }
    // Whether a call in the debuggee can run now: on the evaluator thread, with a handler manager.
    virtual bool runsCalls();
    // Runs the call the caller has just started in the debuggee and returns when it has ended
    // (WMCExecCall.cpp); the engine's result value id names its result. The first call of a request
    // defers it: the requester gets the deferred result while the process runs the call. clearFEval
    // sets the engine's function-evaluation id back to 0 afterwards. False when no call could run;
    // an unhandled exception in the call or the process's end raise "evaluation aborted".
    virtual bool execCall(ExprEng* engine, bool clearFEval);
    // Writes the results of the finished request into the deferred error condition of its last
    // call's handler, by operation.
    void finishDeferredOp(ErrCond& cond);
    // Turns a rule set that may hold call rules into one value handle (WMCDispatchVIRS.cpp): the
    // calls run in the debuggee and their results replace them. result: {-3, -1} when nothing
    // came, {0, -1} for a void call, else the PROC_CREATE_VALI reply's handle and second word.
    // While the evaluator runs no calls, a call rule or a pending call ends the dispatch with
    // {-3, -1}.
    void dispatchVIRS(const ValIRuleSet& rules, int32_t result[2]);

    // Evaluation entries (WMCEvalEntries.cpp). An expression on the thread at a position: its
    // text or error text in buf (always within size, ".." when busy, "??" without a scope), the
    // result 0 or 0xE000000B, deferred while a call in the debuggee runs.
    DbkRetVal evaluate(WMCThread* thread, const char* expr, char* buf, int32_t size, int32_t* canModify,
                       uint32_t allowedCalls, CodePos cp, const char* optStr, int32_t* returnCode);
    // A condition on the thread's position: result code 0xE000000D with condition value 1 when it
    // cannot be evaluated (busy evaluator, which writes "evaluator busy", empty text, no scope);
    // else the request's result, its condition value (-1 true, 0 false) and its error text.
    // Buffers are written with their terminator within len bytes, never when len is 0.
    using IEvaluator::evalCondition;
    DbkRetVal evalCondition(WMCThread* thread, const char* expr, char* buf, int32_t len, int32_t* result);
    // Assigns the text to the last evaluated expression: as a condition, with 0xE000000C and -1.
    DbkRetVal modify(WMCThread* thread, const char* expr, char* buf, int32_t len, int32_t* result);
    // The same through the evaluator's own interface; a thread of another kernel is refused with
    // 0xE0000009.
    HRESULT DBK_CALL modify(IDbkThread* thread, LPSTR valueStr, LPSTR resultStr, uint32_t resultStrSize,
                            int32_t* evaluatorResult) override;
    // A proxy at once; its inspector comes with the request, now or at the deferred completion; an
    // error inspector when the evaluator is busy, has no scope or made none (WMCNewInsp.cpp).
    using IEvaluator::newInsp;
    IInspect* newInsp(IThread* thread, const char* expr, const CodePos& cp, int32_t recurseDepth) override;

    // Evaluation requests (WMCEvalRequests.cpp): each fills the request, posts it and waits until
    // the evaluator thread has finished or deferred it; a thread that has left leaves the preset.
    DbkRetVal startEval(const char* expr, uint32_t allowedCalls, int32_t resultSize, int32_t* returnCode);
    DbkRetVal startModify(const char* newValue, int32_t resultSize, int32_t* returnCode);
    void startInspect(const char* expr, ProxyInsp* proxy);
    DbkRetVal startPropEval(PropVal* prop, ClassInsp* insp, int32_t memberIndex, char* memberName, char* memberType,
                            uint32_t memberFlags);
    DbkRetVal startEvalCond(const char* expr, int32_t errSize);
    DbkRetVal startInspRefresh(CLRInspect* insp);
    // The evaluator thread's handling of one request: the busy flag, the session's callback thread
    // and raising on failed assertions for its length, the engine reset after it.
    void runEvalOp(uint32_t op);
    // Ends the evaluator thread and waits for it without limit; each destructor of a class whose
    // parts a request uses calls it first.
    void stopEvalThread();

    std::string lastExpr;
    uint32_t evalThreadOp = WMCEvalOp_NONE;  // the request the evaluator thread runs
    bool inStackSources = false;
    WMCProcServices* services;
    WMCEvalThread evalThread;
    WMCEvalArgs evalArgs;
    WMCAppDom* currAppDom = nullptr;
    IListOfPtrs<WMCAppDom> appDoms;
    IListOfPtrs<WMCExecBkPt> execBkPts;
    HashTable<WMCExecBkPt*, WMCAddr> bkPtsByAddr;
    HashTable<WMCExecBkPt*, int> bkPtsById;
};
