// The native kernel's process base: what the client asks of a process that the base answers itself
// (options, callbacks, the high-level event breakpoint, link-unit reloads), its start handshake
// with the debug-event thread, its thread list and the suspension of its threads while an event is
// handled. The back end's process derives from it and supplies the start, attach and run control.
#pragma once

#include <cstdint>
#include <memory>

#include "HLInfo.h"
#include "IProc.h"
#include "IThread.h"
#include "Kernel32Calls.h"

namespace kvn {

class NatSession;
struct SafeCallParm;
class NatThread;

// How a process goes on after an event.
enum ContVal_t : uint32_t {
    ContVal_CONTINUE = 0,
    ContVal_EXCPT_CONTINUE = 1,
    ContVal_NO_CONTINUE = 2,
    ContVal_NOT_SET = 3,
};

// Thread ids whose events are handled at once, one inside the other.
constexpr int MAX_BLOCKING_EVENTS = 5;

class NatProc : public IProc {
public:
    NatProc(NatSession& session, DbkProcId_t dbkProcId, IDbkProcClntOps* callBacks);
    ~NatProc() override;

    HRESULT DBK_CALL getOpt(DbkOption* opt) override;
    HRESULT DBK_CALL setOpt(DbkOption* opt) override;
    // Whether the option is one the process keeps (its getOpt and setOpt hand it to the base).
    static bool keepsOption(uint32_t code);
    HRESULT DBK_CALL getLinkUnit(DbkLinkUnitId_t index, IDbkLinkUnit** linkUnitPtr) override;
    // A position that no evaluator owns is refused after its assertion, with no addresses.
    HRESULT DBK_CALL findLineCodes(CodePos cp, DbkProcAddr_t* buf, int32_t size, int32_t* n) override;
    // An evaluator without a name for an address may answer it as a number: that is no name.
    bool isSymName(const char* text) override;
    HRESULT DBK_CALL newAddrBkPt(IDbkBkPtClntOps* callBacks, const DbkProcAddr_t* startArg, int32_t len, DbkMemAcc_t ty,
                                 IDbkAddrBkPt** addrBkPtPtr) override;
    HRESULT DBK_CALL delAllBkPts() override;
    HRESULT DBK_CALL reloadLinkUnit(DbkLinkUnitId_t id, LPSTR path, LPSTR path2) override;
    HRESULT DBK_CALL setHLEvBkPt(IDbkBkPtClntOps* callBacks, IDbkHLEvBkPt** bkPtPtr) override;
    HRESULT DBK_CALL setClntOps(IDbkProcClntOps* p) override;
    void DbkRelease() override;

    // The back end's start of the debuggee (through waitOnInit) and its attach; the base has none.
    virtual uint32_t init(LPSTR path, LPSTR args, DbkEnvBlock* envBlock, LPSTR cwd);
    virtual uint32_t attach(uint32_t osPid, DbkPCreate_t how);
    // The process's evaluator of a type, made on first need.
    IEvaluator* loadEvaluator(DbkEvalTy_t evalTy) override;
    // The name of the process's class in traces.
    virtual const char* className() { return "IProc"; }
    // The page set aside for the evaluator's calls and the debuggee's RtlUnwind; the base has neither.
    virtual SafeCallParm* stackArea() { return nullptr; }
    virtual uint32_t rtlUnwindAddress() { return 0; }
    // Where the loader's first breakpoint lies: a called function returns there; 0 before it is known.
    virtual uint32_t loaderBreakAddress() { return 0; }
    // The process's own disassembler cursor.
    IDbkDisasm* newDisasm() override;
    // The event dispatch is done with a process whose exit it handled.
    virtual void procExitCleanup() {}

    using IProc::getLinkUnit;

    // Thread list.
    void addThread(IThread* t) override;
    void delThread(IThread* t, bool keep) override;
    IThread* findThreadByOsId(uint32_t osTid) override;
    void logThreadEvent(DbkEvTy_t ev, IThread* t) override;
    // Marks the inspectors of thread (of every thread when null) orphaned.
    void orphanInspectors(IThread* thread);

    // The threads whose events are being handled, innermost on top.
    void pushBlockingThread(uint32_t osTid);
    void popBlockingThread();
    uint32_t topBlockingThread() const;
    // The process stopped for an event of thread osTid: every thread is marked why it stopped.
    void suspendedByEvent(uint32_t osTid);
    // The process goes on after an event (t null: the thread on top of the blocking stack).
    void resumeFromEvent(ContVal_t contVal, NatThread* t);
    void markSuspended(NatThread* t, DbkTSuspend_t why);
    void changeWhyStopped(NatThread* t, uint32_t mask);
    bool whyStoppedMask(NatThread* t, uint32_t bits) const;
    bool isHeld(NatThread* t) const;

    // The stored "set handled on resume" option; clear consumes it.
    BOOL takeOnResumeSetHandled(BOOL clear);

    NatSession& session;
    NatHandle startEvent = nullptr;  // set by the debug-event thread when a start or attach is done
    uint32_t eventId = 0;            // the client's event of an attach
    bool blockedOnEvent = false;
    uint32_t blockEventThreadIds[MAX_BLOCKING_EVENTS] = {};
    int _nBlockEventThreadIds = 0;
    IDbkHLEvBkPt* allocatedHLEvBkPt = nullptr;
    // The debuggee's run-time memory checker, when it has one: its flags are cleared before the
    // kernel ends the process.
    std::unique_ptr<HLInfo> hlInfo;
    // Nonzero while someone still needs the process object: the event dispatch then cleans an
    // ended process up but leaves it listed.
    uint32_t releaseWord = 0;
    // The evaluator host whose function-call handler is registered, or null.
    IEvaluator* fcallEval = nullptr;
};

}  // namespace kvn
