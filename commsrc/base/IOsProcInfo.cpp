#include "IOsProcInfo.h"

#include "IDbk.h"

IOsProcInfo::IOsProcInfo(IDbk* session, ProcIter* iter, DbkDebugAs_t kind)
    : iDbk(session), procIter(iter), dbgAs(kind) {}

IOsProcInfo::~IOsProcInfo() { delete procIter; }

void* IOsProcInfo::qi(REFIID iid) {
    return IsEqualIID(iid, IID_IDbkOsProcInfo) ? static_cast<IDbkOsProcInfo*>(this) : nullptr;
}

HRESULT DBK_CALL IOsProcInfo::skip(int32_t nToSkip) {
    for (int32_t i = 0; i < nToSkip && procIter; ++i) {
        uint32_t pid = 0;
        DbkProcTy_t ty = DbkProcTy_UNKNOWN;
        procIter->next(&pid, &ty);
    }
    return S_OK;
}

HRESULT DBK_CALL IOsProcInfo::next(DbkOsProcInfo* buf, int32_t nMax, int32_t* nCopied) {
    int32_t n = 0;
    while (procIter && buf && n < nMax) {
        uint32_t pid = 0;
        DbkProcTy_t ty = DbkProcTy_UNKNOWN;
        const char* path = procIter->next(&pid, &ty);
        if (!path) break;
        const char* copy = strMem.addString(path);
        if (!copy) break;
        buf[n].exePath = copy;
        buf[n].osPid = pid;
        buf[n].procTy = ty;
        ++n;
    }
    if (nCopied) *nCopied = n;
    return S_OK;
}
