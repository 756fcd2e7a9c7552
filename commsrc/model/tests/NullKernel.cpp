// A root kernel for tests of the server shell: its session answers IDbkSession and does nothing.
#include <new>

#include "DbkInterfaces.h"
#include "DbkRootClasses.h"

namespace {

class NullSession : public IDbkSession, public DbkCom {
public:
    DBK_COM_IUNKNOWN

    void* qi(REFIID iid) override {
        if (IsEqualIID(iid, IID_IDbkSession)) return static_cast<IDbkSession*>(this);
        return nullptr;
    }

    HRESULT DBK_CALL start(IDbkSessionClntOps*, DbkEventSync_t, int64_t*) override { return S_OK; }
    HRESULT DBK_CALL createProcess(DbkProcId_t*, IDbkProcClntOps*, DbkHostId_t, LPSTR, LPSTR, LPSTR, DbkEnvBlock*,
                                   LPSTR, LPSTR, DbkDebugAs_t) override {
        return S_OK;
    }
    HRESULT DBK_CALL attachProcess(DbkProcId_t*, IDbkProcClntOps*, DbkHostId_t, uint32_t, uint32_t, LPSTR,
                                   DbkDebugAs_t) override {
        return S_OK;
    }
    HRESULT DBK_CALL destroyProcess(DbkProcId_t) override { return S_OK; }
    HRESULT DBK_CALL getProcIds(DbkProcId_t*, int32_t, int32_t* nAvail) override {
        if (nAvail) *nAvail = 0;
        return S_OK;
    }
    HRESULT DBK_CALL getProc(DbkProcId_t, IDbkProc** proc) override {
        if (proc) *proc = nullptr;
        return S_OK;
    }
    HRESULT DBK_CALL getLastErrInfo(DbkErrInfo*) override { return S_OK; }
    HRESULT DBK_CALL destruct() override { return S_OK; }
    HRESULT DBK_CALL evaluate(LPSTR, LPSTR, uint32_t, int32_t*, int32_t, LPSTR, DbkProcAddr_t*, int32_t*, LPSTR,
                              uint32_t, int32_t*) override {
        return S_OK;
    }
    HRESULT DBK_CALL getOpt(DbkOption*) override { return S_OK; }
    HRESULT DBK_CALL setOpt(DbkOption*) override { return S_OK; }
    HRESULT DBK_CALL waitForNextCallback(uint32_t, BOOL* ready) override {
        if (ready) *ready = FALSE;
        return S_OK;
    }
    HRESULT DBK_CALL connectToHost(LPSTR, LPSTR, DbkHostId_t* host) override {
        if (host) *host = 0;
        return S_OK;
    }
    HRESULT DBK_CALL getConnectionInfo(DbkHostId_t, LPSTR* name) override {
        if (name) *name = nullptr;
        return S_OK;
    }
    HRESULT DBK_CALL getOsProcs(DbkHostId_t, DbkDebugAs_t, IDbkOsProcInfo** p) override {
        if (p) *p = nullptr;
        return S_OK;
    }
    HRESULT DBK_CALL processEvents() override { return S_OK; }
};

}  // namespace

DbkCom* dbkNewRootSession() { return new (std::nothrow) NullSession; }
