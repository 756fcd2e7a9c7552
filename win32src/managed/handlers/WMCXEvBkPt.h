// The exception-event breakpoint of a managed process: never bound to code, verified whenever the
// process verifies it. The process's default handler records an exception on the thread and asks
// its callbacks; the client then reads the details (with the type name the server gives) and may
// have the exception cleared.
#pragma once

#include "IXEvBkPt.h"

class WMCProcServices;

class WMCXEvBkPt : public IXEvBkPt {
public:
    WMCXEvBkPt(IDbkBkPtClntOps* callBacks, ProcBreakpoints* proc, WMCProcServices* services);
    // A client that drops its last reference without deleting the breakpoint leaves the process
    // without one as well.
    ~WMCXEvBkPt() override;

    void verify() override;
    void unVerify() override;
    bool reVerify(ILinkUnit* lu, bool wasAdded) override;
    void print() override;

    HRESULT DBK_CALL occurInfo(IDbkThread* thread, DbkXEvInfo_t* info) override;
    // A refused clear answers an invalid request.
    HRESULT DBK_CALL clearException(IDbkThread* thread) override;
    // The exception object's inspector is not offered yet: refused.
    HRESULT DBK_CALL inspXObj(IDbkThread* thread, IDbkInspect** insp) override;

    // The client set the breakpoint again with other callbacks (held already): hits go to them.
    void replaceCallBacks(IDbkBkPtClntOps* ops);
    // The client's release also ends the process's hold on the object.
    void DbkRelease() override;

    // The process's pointer to its exception breakpoint, while the process holds the object.
    WMCXEvBkPt** heldBy = nullptr;

private:
    WMCProcServices* liveServices() const { return iProc ? services : nullptr; }
    WMCProcServices* services;
};
