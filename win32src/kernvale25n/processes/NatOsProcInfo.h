// The machine's processes as getOsProcs hands them out: an iterator over a snapshot the back end
// takes, each path preset to "SYSTEM" for a process whose path cannot be read, the texts owned by
// the iterator object.
#pragma once

#include <cstddef>
#include <cstdint>

#include "IOsProcInfo.h"

namespace kvn {

// A snapshot of the machine's processes, walked once.
class NatProcSnapshot {
public:
    virtual ~NatProcSnapshot() = default;
    // Moves to the next process; false at the end.
    virtual bool advance() = 0;
    virtual uint32_t osPid() = 0;
    // Writes the current process's executable path into buf (size bytes at most); leaves buf as
    // it is when the path cannot be read.
    virtual void exePath(char* buf, size_t size) = 0;
};

// The session's iterator over the OS processes: takes ownership of the snapshot.
class NatOsProcInfo : public IOsProcInfo {
public:
    NatOsProcInfo(IDbk* session, NatProcSnapshot* snapshot, DbkDebugAs_t dbgAs);

    HRESULT DBK_CALL skip(int32_t nToSkip) override;
    HRESULT DBK_CALL next(DbkOsProcInfo* buf, int32_t nMax, int32_t* nCopied) override;
};

}  // namespace kvn
