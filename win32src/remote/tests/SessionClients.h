// Client callback objects for session tests: the session's callbacks recorded, the process's
// answered with success. Both stand on the stack, so reference counting does nothing.
#pragma once

#include <string>
#include <vector>

#include "IDbk.h"

// These clients take the calls that a session and a process make back to their owner. The session
// client appends what it is handed to vectors and a counter, which a test reads afterwards. Three
// of its methods answer with codes of their own, 0x21 to 0x23, so a test can tell whose result
// came through. The process client keeps no record and answers S_OK, so it suits tests that only
// need some client to be there.
class SessionClient : public IDbkSessionClntOps {
public:
    HRESULT DBK_CALL QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG DBK_CALL AddRef() override { return 2; }
    ULONG DBK_CALL Release() override { return 1; }
    HRESULT DBK_CALL apiComplete(DbkErrInfo* e) override {
        // Stored by value, because the caller's record need not outlive the call.
        completed.push_back(*e);
        return HRESULT(0x21);
    }
    HRESULT DBK_CALL evalDllHandle(DbkEvalTy_t, DbkHMODULE*) override { return S_OK; }
    HRESULT DBK_CALL procSpawn(IDbkProc*, IDbkProcClntOps**) override { return S_OK; }
    HRESULT DBK_CALL ntfyProcObjectDeleted(IDbkProc* p) override {
        // Only the pointer value is kept and no reference is taken, so compare it and do not call
        // through it.
        deleted.push_back(p);
        return HRESULT(0x22);
    }
    HRESULT DBK_CALL ntfyHostDisconnected(DbkHostId_t h) override {
        hosts.push_back(h);
        return S_OK;
    }
    HRESULT DBK_CALL getSubSessionAPI(SubSessionOps**, SubSessionCallbacks*) override { return S_OK; }
    HRESULT DBK_CALL eventsPending() override {
        ++pending;
        return S_OK;
    }
    HRESULT DBK_CALL msgBox(LPCSTR title, LPCSTR message, LPCSTR query, uint32_t buttons,
                            DbkMsgBtn_t* answer) override {
        // One string holds the whole call: "T", "M", "Q" and 3 give "T|M|Q|3". None of the texts
        // may be null.
        boxes.push_back(std::string(title) + "|" + message + "|" + query + "|" + std::to_string(buttons));
        *answer = DbkMsgBtn_t(6);
        return HRESULT(0x23);
    }
    std::vector<DbkErrInfo> completed;
    std::vector<IDbkProc*> deleted;
    std::vector<DbkHostId_t> hosts;
    std::vector<std::string> boxes;
    int pending = 0;
};

class ProcClient : public IDbkProcClntOps {
public:
    // Kept in containers by value, some of a derived client: destroyed as what they are.
    virtual ~ProcClient() = default;
    HRESULT DBK_CALL QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG DBK_CALL AddRef() override { return 2; }
    ULONG DBK_CALL Release() override { return 1; }
    HRESULT DBK_CALL ntfyNewEventLogData() override { return S_OK; }
    HRESULT DBK_CALL ntfyProcGone() override { return S_OK; }
    HRESULT DBK_CALL ntfyThreadGone(DbkThreadId_t) override { return S_OK; }
    HRESULT DBK_CALL ntfyNewThread(DbkThreadId_t, IDbkThreadClntOps**) override { return S_OK; }
    // The stop answer is left unwritten, so the caller sees whatever it stored there before the
    // call.
    HRESULT DBK_CALL stopOnFirstAddr(const DbkProcAddr_t*, IDbkThread*, DbkShouldStop_t*) override { return S_OK; }
    HRESULT DBK_CALL addrToString(const DbkProcAddr_t*, uint32_t, LPSTR, uint32_t, int32_t*) override { return S_OK; }
    HRESULT DBK_CALL ntfyEvaluatorDelta(DbkEvalTy_t, BOOL, IDbkEvaluatorClntOps**) override { return S_OK; }
    HRESULT DBK_CALL ntfyModulePreLoad(LPSTR, BOOL*, LPSTR*) override { return S_OK; }
};
