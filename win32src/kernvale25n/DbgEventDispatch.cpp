#include "DbgEvent.h"
#include "DbkAssert.h"
#include "DbkTrace.h"
#include "EvHndlr.h"
#include "NatDebugApi.h"
#include "NatSession.h"
#include "NatThread.h"
#include "W32EvThread.h"
#include "W32Proc.h"

namespace kvn {

void ReduceEvent::addInstance(EvHndlr* from, EvHndlr* to, uint32_t reduceVal) {
    auto* inst = new ReduceInstance{from, to, reduceVal, nullptr};
    ReduceInstance** at = &first;
    while (*at) at = &(*at)->next;
    *at = inst;
    ++nInst;
    if (dbkDebugEnabled) dbkOds("ReduceEvent::addInstance hndlr 0x%x nInst %d", unsigned(uintptr_t(to)), int(nInst));
}

bool ReduceEvent::nextInstance() {
    if (nInst != 0 && first) {
        ReduceInstance* gone = first;
        first = gone->next;
        delete gone;
        --nInst;
        if (dbkDebugEnabled)
            dbkOds("ReduceEvent::nextInstance() currHndlr 0x%x nInst %d",
                   unsigned(uintptr_t(first ? first->toHndlr : nullptr)), int(nInst));
    }
    return nInst != 0 && first;
}

void ReduceEvent::clear() {
    while (first) {
        ReduceInstance* gone = first;
        first = gone->next;
        delete gone;
    }
    nInst = 0;
}

NatProc* DbgEvent::procOf() const {
    if (group != WIN32_EV) return iProc;
    if (!iDbk) return nullptr;
    return dynamic_cast<NatProc*>(iDbk->findProcByOsId(pid));
}

NatThread* DbgEvent::threadOf() const {
    if (group != WIN32_EV) return iThread;
    NatProc* proc = procOf();
    return proc ? dynamic_cast<NatThread*>(proc->findThreadByOsId(tid)) : nullptr;
}

bool DbgEvent::preface() {
    if (group == 1) {
        dbkAssert((!"unexpected WIN16 event"));
        return true;
    }
    if (group != WIN32_EV) return true;
    NatProc* proc = procOf();
    if (!proc) return true;
    if (auto* w = dynamic_cast<W32Proc*>(proc); w && w->terminatePending == 1 && w->threadSeen == 0) {
        // Every thread of an NT process reports its creation, so the count of the process's
        // threads needs no snapshot of the system's.
        w->threadSeen = 1;
    }
    if (code == kW32ExitThreadEvent && !proc->findThreadByOsId(tid)) {
        if (dbkDebugEnabled) dbkOds("DbgEvent::preface() : skipping unexpected EXIT_THREAD");
        proc->resumeFromEvent(ContVal_CONTINUE, nullptr);
        return false;
    }
    proc->suspendedByEvent(tid);
    return true;
}

void DbgEvent::reduce(EvHndlr* fromHndlr, EvHndlr* toHndlr, uint32_t reduceVal, NatProc* proc, NatThread* thread) {
    if (group == REDUCE) {
        if (thread) dbkAssert((iThread == thread));
        if (proc) dbkAssert((iProc == proc));
    } else {
        iThread = thread;
        iProc = proc;
        group = REDUCE;
        reduceEv.clear();
    }
    reduceEv.addInstance(fromHndlr, toHndlr, reduceVal);
}

void DbgEvent::setAdvance(EvHndlr* hndlr, uint32_t data, NatProc* proc, NatThread* thread) {
    reduceEv.clear();
    handler = hndlr;
    advData = data;
    iProc = proc;
    iThread = thread;
    group = ADVANCE;
    evNum = natNextDbgEventSerial();
}

}  // namespace kvn
