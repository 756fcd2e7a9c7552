// The event cycle and continuation of a Win64 process: each OS event record chooses the reporting
// thread, stops the threads, is mapped and dispatched, and then the continuation the handlers
// chose is applied once, thread by thread and then for the whole process. The Win64 process
// derives from it and supplies the thread objects, the flushes before a continue and the command
// that tells the server how the process goes on.
#pragma once

#include <windows.h>

#include <cstdint>

#include "ContVal.h"
#include "DbkRetVal.h"
#include "KernelServerProtocol.h"
#include "W64EventOwners.h"
#include "W64OSEvent.h"
#include "W64ProcThread.h"

namespace w64 {

class W64ProcEventCycle : public W64EventProcess, public W64OSEventTarget {
public:
    // One OS event of the process, from the record to the continuation.
    void handleOsEvent(W64OSEvent* ev) override;
    // Applies the continuation chosen for the current event, then forgets it.
    void applyStopOrContinue();

    // The process's control entries: the client's stop, run, runToFirstSource, terminate and
    // detach, without the API lock their caller takes. Each starts its handler and, where the
    // process may go on at once, applies the continuation; an entry whose handler this build does
    // not have answers DbkErr_INVALID_REQUEST.
    DbkRetVal procStop();
    DbkRetVal procRun();
    DbkRetVal procRunToFirstSource();
    DbkRetVal procTerminate(bool doDetach);

    W64ProcThread* reportingThread() override { return _reportingThread; }
    bool haveOsProcId() override { return _haveOsProcId; }
    void markHaveOsProcId() override { _haveOsProcId = true; }
    void setProcCreateInfo(const CREATE_PROCESS_DEBUG_INFO& info) override { procCreateInfo = info; }
    // A stop wins over a continue, the first thread named stays named, and a continue of all
    // threads is not narrowed to waiting for one.
    void setProcContinue(ContVal_t contVal, int32_t waitForTid) override;

    uint32_t _osProcId = 0;
    bool _haveOsProcId = false;
    ContVal_t _contVal = ContVal_NOT_SET;
    int32_t _waitForTid = 0;  // OS thread id to continue alone; 0: every thread
    // The thread last let run alone, until the process goes on as a whole or stops: an event of
    // another thread (one that was already on its way) must not release the others meanwhile.
    int32_t _aloneTid = 0;
    bool _reporterBesideAlone = false;
    CREATE_PROCESS_DEBUG_INFO procCreateInfo{};
    W64ProcThread* _reportingThread = nullptr;

protected:
    ~W64ProcEventCycle() override = default;

    // A new thread object for an OS thread: a new kernel thread id, no callbacks, not yet added.
    virtual W64ProcThread* newThread(uint32_t osTid) = 0;
    // Before threads continue: the memory cache is flushed, the evaluators are reset when none
    // is busy, and the page-protection manager forgets its memory map.
    virtual void flushBeforeContinue() = 0;
    // Tells the server how the process goes on (the server's SET_PROC_EVENT_STATE).
    virtual void sendProcEventState(ProcEventState state, int32_t waitForTid) = 0;
    // The process is about to stay stopped after the current event.
    virtual void processStopping() {}
    // At the end of an event: a reporting thread that ended while it reported is released (the
    // process's last hold on it).
    virtual void releaseEndedThreads();

private:
    // A thread the process did not know reports an event: it is taken on as a creation is.
    W64ProcThread* adoptThread(uint32_t osTid);
    // Every thread, or only the one named by _waitForTid, resumes with its own continuation.
    void continueThreads();
};

}  // namespace w64
