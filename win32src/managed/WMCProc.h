// The managed-code process object as the root session drives it: bound to its process-control
// client, initialised from the start reply, fed the managed OS events and ended by the session.
// The debugging itself (threads, evaluators, breakpoints, memory) belongs to the classes derived
// from it, which the managed-process seam makes.
#pragma once

#include <cstdint>

#include "WMCOSEvent.h"
#include "WinProc.h"

class WMCDisasm;
class WMCEvaluator;
class WMCPCntrl;
class WMCProcStartReply;

class WMCProc : public WinProc {
public:
    // Takes ownership of the process-control client. entryTok: the image's entry-point token, 0
    // for an attached process.
    WMCProc(WMCPCntrl* pcntrl, IDbk* session, DbkProcId_t dbkProcId, IDbkProcClntOps* callBacks, uint32_t entryTok);
    ~WMCProc() override;

    // Called once, right after construction, with the start command's reply.
    virtual void init(const WMCProcStartReply& reply);
    // One managed OS event. Afterwards the state tells the session what to do: NONE removes the
    // process, TERMINATING has the session call handleProcEnd.
    virtual void handleOsEvent(WMCOSEvent& ev);
    // The process has exited: the client is told, the threads go, an attached launcher is ended.
    virtual void handleProcEnd();

    // A copy of a non-empty path; an empty or absent one leaves the process without.
    void setSymPath(const char* path);
    const char* symPath() const { return _symPath; }
    // The launcher (browser) of an ASP.NET page, ended with the process; the process owns it.
    void setLauncherProcess(void* process);
    void* launcherProcess() const { return _launcherProcess; }

    // Memory is the native code of managed functions, read only; addresses are managed ones.
    HRESULT DBK_CALL getMem(const DbkProcAddr_t* addr, int32_t count, uint8_t* buf, int32_t* got) override;
    HRESULT DBK_CALL setMem(const DbkProcAddr_t* addr, int32_t count, uint8_t* buf, int32_t* put) override;
    HRESULT DBK_CALL disasmAt(const DbkProcAddr_t* addr, int32_t* size, uint32_t* flags, LPSTR text, int32_t textLen,
                              BOOL symbolic) override;
    HRESULT DBK_CALL addrOfEnclosingProcedure(const DbkProcAddr_t* addr, DbkProcAddr_t* out) override;
    HRESULT DBK_CALL convertAddr(const DbkProcAddr_t* src, DbkProcAddr_t* dst) override;
    // Restart, link names and ORB event breakpoints do not exist for a managed process: refused.
    HRESULT DBK_CALL reStart(LPSTR args) override;
    HRESULT DBK_CALL getLinkName(const DbkProcAddr_t* addr, LPSTR name, int32_t size, BOOL* found) override;
    HRESULT DBK_CALL setOrbEvBkPt(IDbkBkPtClntOps* callBacks, IDbkOrbEvBkPt** bkPt) override;
    int32_t getMemInternal(uint32_t addr, void* buf, int32_t count) override;
    int32_t setMemInternal(uint32_t addr, const void* buf, int32_t count) override;

    uint32_t osProcId() override { return _osProcId; }
    uint32_t entryToken() const { return _entryTok; }
    WMCPCntrl* pcntrl() const { return _pcntrl; }

protected:
    WMCPCntrl* _pcntrl;
    uint32_t _entryTok;
    uint32_t _osProcId = 0;
    char* _symPath = nullptr;
    void* _launcherProcess = nullptr;
    // The C#-syntax evaluator, which holds the modules and so the functions, and the process's
    // disassembler; until the derived process makes them, every code request is refused.
    WMCEvaluator* clrEval = nullptr;
    WMCDisasm* codeDisasm = nullptr;
};
