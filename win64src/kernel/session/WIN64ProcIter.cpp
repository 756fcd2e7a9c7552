// The process list: one LIST_OS_PROCS command, its reply text read entry by entry.
#include "WIN64ProcIter.h"

#include <cstring>

#include "DbkTrace.h"
#include "ProcListText.h"
#include "W64PCntrl.h"

namespace w64 {

WIN64ProcIter::WIN64ProcIter(W64PCntrl* pCntrl, uint32_t uidArg) : uid(uidArg) {
    if (!pCntrl) return;
    PCntrlCmdRec cmd(PCntrlCmd_LIST_OS_PROCS);
    cmd.u.cmdListOSProcs.procCount = 0;
    cmd.u.cmdListOSProcs.buf.set(nullptr);
    if (!pCntrl->doCmd(cmd)) return;
    const char* text = cmd.u.cmdListOSProcs.buf.get();
    // The text's size is what the server sent, never more, even if it left out its zero byte.
    size_t size = text ? strnlen(text, size_t(cmd.auxBufSz)) : 0;
    if (dbkDebugEnabled) {
        dbkOds("WIN64ProcIter::WIN64ProcIter procCount %d", int(cmd.u.cmdListOSProcs.procCount));
        dbkOds("%.*s", int(size), text ? text : "");
    }
    for (OsProcEntry& e : parseOsProcList(text, size, cmd.u.cmdListOSProcs.procCount)) {
        if (dbkDebugEnabled) dbkOds(" pid %d len %d path %s", int(e.pid), int(e.path.size()), e.path.c_str());
        pidV.push_back(e.pid);
        pathV.push_back(std::move(e.path));
    }
    procCount = int(pidV.size());
}

const char* WIN64ProcIter::next(uint32_t* osPid, DbkProcTy_t* procTy) {
    if (dbkDebugEnabled) dbkOds("WIN64ProcIter::next ix %d count %d", currIx, procCount);
    const char* path = nullptr;
    if (currIx < procCount) {
        if (osPid) *osPid = uint32_t(pidV[size_t(currIx)]);
        if (procTy) *procTy = DbkProcTy_WIN64_NATIVE;
        path = pathV[size_t(currIx)].c_str();
        ++currIx;
    }
    if (dbkDebugEnabled) dbkOds("XXY path %s", path ? path : "(null)");
    return path;
}

}  // namespace w64
