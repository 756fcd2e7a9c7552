// The iterator over the OS processes of the local host that the session hands out.
#pragma once

#include <cstdint>

#include "ComImpl.h"
#include "DbkInterfaces.h"
#include "StringPool.h"

class IDbk;

// A session's enumeration of OS processes.
class ProcIter {
public:
    virtual ~ProcIter() = default;
    // The next process's executable path with its id and type; null at the end.
    virtual const char* next(uint32_t* osPid, DbkProcTy_t* procTy) = 0;
};

class IOsProcInfo : public DbkCom, public IDbkOsProcInfo {
public:
    // Takes ownership of iter.
    IOsProcInfo(IDbk* session, ProcIter* iter, DbkDebugAs_t dbgAs);
    ~IOsProcInfo() override;

    DBK_COM_IUNKNOWN

    HRESULT DBK_CALL skip(int32_t nToSkip) override;
    HRESULT DBK_CALL next(DbkOsProcInfo* buf, int32_t nMax, int32_t* nCopied) override;
    void* qi(REFIID iid) override;

    IDbk* iDbk;
    ProcIter* procIter;
    DbkDebugAs_t dbgAs;
    StringPool strMem;  // the paths handed out
};
