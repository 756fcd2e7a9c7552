// The exception-event breakpoint of a native process (one per process): every loaded module that
// exports the C++ run-time's hook word ___CPPdebugHook gets the word set to 2, which makes the
// run-time report each C++ exception event (throw, catch, destructor call while unwinding,
// termination) as the notification exception 0x0EEDFAE6; the breakpoint turns each notification
// into an exception-event record and asks the client whether the thread stops.
#pragma once

#include <cstdint>
#include <vector>

#include "DbkList.h"
#include "IXEvBkPt.h"
#include "NatProc.h"

class ILinkUnit;

namespace kvn {

struct DbgEvent;
struct NatBackEnd;
struct W32ExceptionRecord;
class W32Proc;
class W32Thread;

// One hooked module: the word's address and what it held before the kernel wrote 2 there.
class W32XEvBkPtSvelkinLoc : public ListLink {
public:
    W32XEvBkPtSvelkinLoc(ILinkUnit* linkUnit, W32Proc& proc, uint32_t hookAddr);
    ~W32XEvBkPtSvelkinLoc() override;
    W32XEvBkPtSvelkinLoc(const W32XEvBkPtSvelkinLoc&) = delete;
    W32XEvBkPtSvelkinLoc& operator=(const W32XEvBkPtSvelkinLoc&) = delete;

    // Saves the word and writes 2; whether the hook is set.
    bool verify();
    // Puts the saved word back (nothing to do when the hook was never set or its module is gone);
    // whether the location may go.
    bool unVerify();

    ILinkUnit* linkUnit;  // held with a reference
    W32Proc& proc;
    uint32_t hookAddr;
    uint32_t savedHook = 0;
    uint8_t isSet = 0;
};

class W32XEvBkPt : public IXEvBkPt {
public:
    W32XEvBkPt(IDbkBkPtClntOps* callBacks, W32Proc& proc);
    ~W32XEvBkPt() override;

    HRESULT DBK_CALL occurInfo(IDbkThread* thread, DbkXEvInfo_t* info) override;
    HRESULT DBK_CALL clearException(IDbkThread* thread) override;
    HRESULT DBK_CALL inspXObj(IDbkThread* thread, IDbkInspect** insp) override;

    void verify() override;
    void unVerify() override;
    bool reVerify(ILinkUnit* lu, bool isLoad) override;
    void print() override;

    // Hooks one module of the evaluator without debug information; whether it was hooked.
    bool verify(ILinkUnit* lu);
    // Drops the module's locations that can go; whether any went.
    bool unVerifyLinkUnit(ILinkUnit* lu);
    // A notification of the run-time: ContVal_CONTINUE or ContVal_NO_CONTINUE.
    ContVal_t handleException(W32Thread* thread, const W32ExceptionRecord& rec);

    W32Proc& w32;
    std::vector<W32XEvBkPtSvelkinLoc*> locs;  // newest first
    int32_t nLocs = 0;
    DbkXEvInfo_t occur{};
    std::vector<char> evTypeNameBuf = std::vector<char>(64);
};

// The exception-event breakpoint's ruling on a notification, for the process's exception routine:
// false when the process has no enabled, bound exception-event breakpoint.
bool w32XEvBkPtHit(W32Proc& proc, DbgEvent& ev, W32Thread& thread, ContVal_t* contVal);
// Fills the back end's hook that makes the process's exception-event breakpoint.
void fillXEvBkPtHooks(NatBackEnd& b);

}  // namespace kvn
