// The native sub-kernel as the root session nests it: loaded on demand by file name, its session
// made through the library's class factory and started with this wrapper as its client, its
// callbacks passed on to the root's client, and the root's id counters lent to it.
#pragma once

#include <windows.h>

#include <atomic>

#include "IDbk.h"
#include "SubSessionApi.h"

class W32Dbk;

// A nested kernel's session as the root session sees it.
class SubDbkSession : public SubSessionBinding {
public:
    // Loads and starts the sub-kernel when needed; whether a sub-kernel session exists.
    virtual bool init() { return true; }
    virtual void destruct() {}
    virtual bool handles(DbkDebugAs_t dbgAs) { return false; }

    // SubSessionBinding
    bool handlesDebugKind(DbkDebugAs_t dbgAs) override { return handles(dbgAs); }
    void shutdown() override { destruct(); }
};

class OldDbkSession : public SubDbkSession, public IDbkSessionClntOps {
public:
    static constexpr const char* libraryName = "kernvale26n.dll";
    static const CLSID sessionClass;  // {94A98E04-4C2B-4935-91A3-7DA7787DAD62}

    // The root's services for the sub-kernel.
    class IdProvider : public SubSessionOps {
    public:
        explicit IdProvider(IDbk& owner) : owner(owner) {}
        void* DBK_CALL logFileHandle() override;
        DbkProcId_t DBK_CALL newProcId() override;
        DbkThreadId_t DBK_CALL newThreadId() override;
        uint32_t DBK_CALL newDeferredApiId() override;

    private:
        IDbk& owner;
    };

    explicit OldDbkSession(IDbk& owner);
    ~OldDbkSession() override;

    bool init() override;
    void destruct() override;
    bool handles(DbkDebugAs_t dbgAs) override { return dbgAs == DbkDebugAs_WIN32_NATIVE; }
    IDbkSession* session() override { return init() ? _iSubDbk : nullptr; }
    IDbkSession* loadedSession() override { return _iSubDbk; }

    // The sub-kernel's window, once it handed its service object over; else null.
    HWND subSessionWindow();

    // IDbkSessionClntOps, given to the sub-kernel.
    HRESULT DBK_CALL QueryInterface(REFIID iid, void** out) override;
    ULONG DBK_CALL AddRef() override { return ++refs; }
    ULONG DBK_CALL Release() override { return --refs; }
    HRESULT DBK_CALL apiComplete(DbkErrInfo* errInfo) override;
    HRESULT DBK_CALL evalDllHandle(DbkEvalTy_t evalTy, DbkHMODULE* handle) override;
    HRESULT DBK_CALL procSpawn(IDbkProc* proc, IDbkProcClntOps** ops) override;
    HRESULT DBK_CALL ntfyProcObjectDeleted(IDbkProc* proc) override;
    HRESULT DBK_CALL ntfyHostDisconnected(DbkHostId_t hostId) override;
    HRESULT DBK_CALL getSubSessionAPI(SubSessionOps** ops, SubSessionCallbacks* api) override;
    HRESULT DBK_CALL eventsPending() override;
    HRESULT DBK_CALL msgBox(LPCSTR title, LPCSTR message, LPCSTR query, uint32_t buttons, DbkMsgBtn_t* answer) override;

    IDbkSession* _iSubDbk = nullptr;
    IDbk& owner;
    SubSessionCallbacks* subApi = nullptr;
    IdProvider idProvider;
    HMODULE hLib = nullptr;

private:
    IDbkSessionClntOps* client() const { return owner.callBacks; }
    std::atomic<ULONG> refs{1};
};
