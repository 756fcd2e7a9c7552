#include "WMCProcIter.h"

#include "DbkTrace.h"
#include "WMCShMemPCntrl.h"

WMCProcIter::WMCProcIter(void* sessionWindow) : pcntrl(new WMCShMemPCntrl(sessionWindow)) {
    if (!pcntrl->serverGone) list.reset(pcntrl->enumProcs());
}

WMCProcIter::~WMCProcIter() {
    list.reset();
    pcntrl->destruct();
    delete pcntrl;
}

const char* WMCProcIter::next(uint32_t* osPid, DbkProcTy_t* procTy) {
    if (!list || nextIndex >= list->procs.size()) {
        if (dbkDebugEnabled) dbkOds("WMCProcIter::next() exhausted");
        if (osPid) *osPid = 0;
        return nullptr;
    }
    const WMCProcRec& rec = list->procs[nextIndex++];
    if (osPid) *osPid = rec.pid;
    if (procTy) *procTy = DbkProcTy_WIN32_MANAGED;
    return rec.name ? rec.name : "";
}
