// A process's user breakpoints: the verified and the unverified list, the passes that verify
// them when the process is mapped or a module comes or goes, and the posting of verification
// changes to the clients. A process class derives from it besides IProc and supplies the
// binding of address breakpoints and its image map.
#pragma once

#include <cstdint>
#include <vector>

#include "DbkInterfaces.h"
#include "DbkList.h"
#include "IBkPt.h"

class ExeFile;
class IAddrBkPt;
class ILinkUnit;
class IProc;

class ProcBreakpoints {
public:
    explicit ProcBreakpoints(IProc* proc);
    // Breakpoints the client still holds outlive the process, detached from it: the listed ones
    // and those released from the lists while a client kept a reference.
    virtual ~ProcBreakpoints();
    ProcBreakpoints(const ProcBreakpoints&) = delete;
    ProcBreakpoints& operator=(const ProcBreakpoints&) = delete;

    // Back-end binding of an address breakpoint; true when the state changed.
    virtual bool verifyIAddrBkPt(IAddrBkPt* bp) = 0;
    virtual bool unVerifyIAddrBkPt(IAddrBkPt* bp) = 0;
    // The loaded image that holds the address, or none.
    virtual ExeFile* imageAt(uint64_t address) = 0;
    // Every breakpoint has been unbound: what the back end kept for the bound ones may go.
    virtual void bkPtsAllUnbound() {}

    // Makes an address breakpoint on the unverified list (the ops are already held) and
    // verifies the breakpoints at once when the process is mapped.
    IDbkAddrBkPt* addAddrBkPt(IDbkBkPtClntOps* ops, uint64_t offset, DbkMemAcc_t ty, int32_t len);
    // Appends a breakpoint object the back end made.
    void addBkPt(IBkPt* bp);

    // A module was loaded or unloaded.
    void verifyBkPts(ILinkUnit* lu, bool wasAdded);
    void verifyBkPts();
    void unVerifyBkPts();
    // Every breakpoint of the process goes: all are unbound first, their clients told, then
    // each is released as the client's delBkPt releases it.
    void deleteAllBkPts();
    void prtBkPts();
    void postBkptNtfyChanges();
    // Every breakpoint object that points back at this process, listed or not, joins at its
    // construction and leaves at its destruction.
    void bkPtMade(IBkPt* bp) { pointingBkPts.push_back(bp); }
    void bkPtGone(IBkPt* bp);

    IProc* bkProc;
    IListOfPtrs<IBkPt> verifiedBkPts;
    IListOfPtrs<IBkPt> unVerifiedBkPts;

private:
    bool isMapped();
    bool anyChangePending() const;

    std::vector<IBkPt*> pointingBkPts;
};
