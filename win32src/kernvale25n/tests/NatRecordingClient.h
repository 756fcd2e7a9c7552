// A recording client of the native kernel: scripted msgBox answers, counted sub-session services
// with a log handle, and a recording window procedure in place of the back end's.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "BackEndHooks.h"
#include "NatSession.h"

struct NatMsgBoxCall {
    std::string title, text, query;
    uint32_t buttons;
    DbkMsgBtn_t preset;
};

class NatRecordingOps : public SubSessionOps {
public:
    void* DBK_CALL logFileHandle() override {
        ++logAsked;
        return log;
    }
    DbkProcId_t DBK_CALL newProcId() override { return ++procIds; }
    DbkThreadId_t DBK_CALL newThreadId() override { return ++threadIds; }
    uint32_t DBK_CALL newDeferredApiId() override { return ++deferredIds; }

    void* log = nullptr;
    int logAsked = 0;
    uint32_t procIds = 100, threadIds = 200, deferredIds = 300;
};

class NatRecordingClient : public IDbkSessionClntOps {
public:
    HRESULT DBK_CALL QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG DBK_CALL AddRef() override { return ULONG(++refs); }
    ULONG DBK_CALL Release() override { return ULONG(--refs); }
    HRESULT DBK_CALL apiComplete(DbkErrInfo*) override { return S_OK; }
    HRESULT DBK_CALL evalDllHandle(DbkEvalTy_t, DbkHMODULE* handle) override {
        *handle = evalModule;
        return S_OK;
    }
    HRESULT DBK_CALL procSpawn(IDbkProc*, IDbkProcClntOps** cb) override {
        *cb = nullptr;
        return S_OK;
    }
    HRESULT DBK_CALL ntfyProcObjectDeleted(IDbkProc* proc) override {
        deleted.push_back(proc);
        return S_OK;
    }
    HRESULT DBK_CALL ntfyHostDisconnected(DbkHostId_t) override { return S_OK; }
    HRESULT DBK_CALL getSubSessionAPI(SubSessionOps** ops, SubSessionCallbacks* api) override {
        ++subSessionAsked;
        kernelSide = api;
        *ops = withOps ? &opsObj : nullptr;
        return S_OK;
    }
    HRESULT DBK_CALL eventsPending() override { return S_OK; }
    HRESULT DBK_CALL msgBox(LPCSTR title, LPCSTR message, LPCSTR query, uint32_t buttons,
                            DbkMsgBtn_t* answer) override {
        boxes.push_back({title ? title : "", message ? message : "", query ? query : "", buttons, *answer});
        *answer = nextAnswer;
        return S_OK;
    }

    std::atomic<int> refs{1};
    DbkHMODULE evalModule = nullptr;  // the evaluator library the client names
    bool withOps = false;
    NatRecordingOps opsObj;
    int subSessionAsked = 0;
    SubSessionCallbacks* kernelSide = nullptr;
    std::vector<NatMsgBoxCall> boxes;
    std::vector<IDbkProc*> deleted;
    DbkMsgBtn_t nextAnswer = DbkMsgBtn_YES;
};

// Installs a window procedure that records the kernel messages it is given, for one test.
class NatRecordingWindowProc {
public:
    NatRecordingWindowProc() {
        saved = kvn::backEnd();
        self() = this;
        kvn::backEnd().windowProc = record;
    }
    ~NatRecordingWindowProc() {
        kvn::backEnd() = saved;
        self() = nullptr;
    }
    struct Call {
        void* window;
        uint32_t msg;
        uintptr_t wParam;
        intptr_t lParam;
    };
    std::vector<Call> calls;

private:
    static NatRecordingWindowProc*& self() {
        static NatRecordingWindowProc* current = nullptr;
        return current;
    }
    static intptr_t record(kvn::NatSession&, void* window, uint32_t msg, uintptr_t wParam, intptr_t lParam) {
        self()->calls.push_back({window, msg, wParam, lParam});
        return 0;
    }
    kvn::NatBackEnd saved;
};
