#include "NatOsProcInfo.h"

#include <cstring>

#include "ApiLock.h"

namespace {

// The shared iterator's view of a snapshot: every process is a native one, named by its path or
// "SYSTEM".
class NatSnapshotIter : public ProcIter {
public:
    explicit NatSnapshotIter(kvn::NatProcSnapshot* s) : snapshot(s) {}
    ~NatSnapshotIter() override { delete snapshot; }
    const char* next(uint32_t* osPid, DbkProcTy_t* procTy) override {
        if (!snapshot || !snapshot->advance()) return nullptr;
        std::strcpy(name, "SYSTEM");
        snapshot->exePath(name, sizeof name);
        name[sizeof name - 1] = '\0';
        *osPid = snapshot->osPid();
        *procTy = DbkProcTy_WIN32_NATIVE;
        return name;
    }

private:
    kvn::NatProcSnapshot* snapshot;
    char name[1024];
};

}  // namespace

namespace kvn {

NatOsProcInfo::NatOsProcInfo(IDbk* session, NatProcSnapshot* snapshot, DbkDebugAs_t dbgAs)
    : IOsProcInfo(session, new NatSnapshotIter(snapshot), dbgAs) {}

HRESULT DBK_CALL NatOsProcInfo::skip(int32_t nToSkip) {
    DBK_API_ENTER(iDbk, "IOsProcInfo::skip");
    return IOsProcInfo::skip(nToSkip);
    DBK_API_LEAVE
}

HRESULT DBK_CALL NatOsProcInfo::next(DbkOsProcInfo* buf, int32_t nMax, int32_t* nCopied) {
    DBK_API_ENTER(iDbk, "IOsProcInfo::next");
    return IOsProcInfo::next(buf, nMax, nCopied);
    DBK_API_LEAVE
}

}  // namespace kvn
