// The managed-process seam of the root kernel's test build: a managed process object that writes
// each event it is handed to the kernel trace, ends at the process-exit event without asking the
// server anything and answers every request it does not need with INVALID_REQUEST.
#include "DbkTrace.h"
#include "ManagedProcSeam.h"
#include "PCntrlCodes.h"
#include "WMCProc.h"

namespace {

const HRESULT invalid = HRESULT(0xE0000009u);

class FakeManagedProc : public WMCProc {
public:
    using WMCProc::WMCProc;

    void handleOsEvent(WMCOSEvent& ev) override {
        dbkOds("fake managed process %d event kind %u domain %u thread %u data 0x%x", int(_dbkProcId),
               unsigned(ev.kind), unsigned(ev.appDomId), unsigned(ev.dbkTId), unsigned(ev.clientData));
        // The scripted server sends no process start: any other event finds the process mapped.
        _procState = ev.kind == WMCOsEv_EXIT_PROCESS ? DbkPState_TERMINATING : DbkPState_MAPPED;
    }
    void handleProcEnd() override {
        dbkOds("fake managed process %d ended", int(_dbkProcId));
        WMCProc::handleProcEnd();
    }

    IEvaluator* loadEvaluator(DbkEvalTy_t) override { return nullptr; }
    int32_t getMemInternal(uint32_t, void*, int32_t) override { return 0; }
    int32_t setMemInternal(uint32_t, const void*, int32_t) override { return 0; }
    IThread* findThreadByOsId(uint32_t) override { return nullptr; }

    HRESULT DBK_CALL procOsInfo(uint32_t*, uint32_t*, DbkProcAddr_t*) override { return invalid; }
    HRESULT DBK_CALL stop() override { return invalid; }
    HRESULT DBK_CALL run() override { return invalid; }
    HRESULT DBK_CALL runToFirstSource() override { return invalid; }
    HRESULT DBK_CALL terminate(BOOL) override { return invalid; }
    HRESULT DBK_CALL reStart(LPSTR) override { return invalid; }
    HRESULT DBK_CALL detach() override { return invalid; }
    HRESULT DBK_CALL getMem(const DbkProcAddr_t*, int32_t, uint8_t*, int32_t*) override { return invalid; }
    HRESULT DBK_CALL setMem(const DbkProcAddr_t*, int32_t, uint8_t*, int32_t*) override { return invalid; }
    HRESULT DBK_CALL getLinkName(const DbkProcAddr_t*, LPSTR, int32_t, BOOL*) override { return invalid; }
    HRESULT DBK_CALL disasmAt(const DbkProcAddr_t*, int32_t*, uint32_t*, LPSTR, int32_t, BOOL) override {
        return invalid;
    }
    HRESULT DBK_CALL newSrcBkPt(IDbkSrcBkPtClntOps*, BOOL, IDbkSrcBkPt**) override { return invalid; }
    HRESULT DBK_CALL setXEvBkPt(IDbkBkPtClntOps*, IDbkXEvBkPt**) override { return invalid; }
    HRESULT DBK_CALL setOrbEvBkPt(IDbkBkPtClntOps*, IDbkOrbEvBkPt**) override { return invalid; }
    HRESULT DBK_CALL getNextEvent(DbkLogEvent*, BOOL*) override { return invalid; }
    HRESULT DBK_CALL clearPendingLogEvents() override { return invalid; }
    HRESULT DBK_CALL addrOfEnclosingProcedure(const DbkProcAddr_t*, DbkProcAddr_t*) override { return invalid; }
};

}  // namespace

bool managedProcsAvailable() { return true; }

WMCProc* newManagedProc(WMCPCntrl* pcntrl, IDbk* session, DbkProcId_t dbkProcId, IDbkProcClntOps* callBacks,
                        uint32_t entryTok) {
    return new FakeManagedProc(pcntrl, session, dbkProcId, callBacks, entryTok);
}
