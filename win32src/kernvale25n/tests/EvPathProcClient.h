// The process client of a kernel session over the fake: it answers the first stop with a stop and
// gives every thread a recording client, whose stops it counts.
#pragma once

#include <algorithm>
#include <memory>
#include <vector>

#include "NatProcFixtures.h"

class EvPathProcClient : public IDbkProcClntOps {
public:
    HRESULT DBK_CALL QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG DBK_CALL AddRef() override { return ULONG(++refs); }
    ULONG DBK_CALL Release() override { return ULONG(--refs); }
    HRESULT DBK_CALL ntfyNewEventLogData() override { return S_OK; }
    HRESULT DBK_CALL ntfyProcGone() override { return S_OK; }
    HRESULT DBK_CALL ntfyThreadGone(DbkThreadId_t) override { return S_OK; }
    HRESULT DBK_CALL ntfyNewThread(DbkThreadId_t, IDbkThreadClntOps** cb) override {
        threads.push_back(std::make_unique<NatTestThreadClient>());
        *cb = threads.back().get();
        return S_OK;
    }
    HRESULT DBK_CALL stopOnFirstAddr(const DbkProcAddr_t*, IDbkThread*, DbkShouldStop_t* stop) override {
        *stop = DbkShouldStop_STOP;
        return S_OK;
    }
    HRESULT DBK_CALL addrToString(const DbkProcAddr_t*, uint32_t, LPSTR, uint32_t, int32_t*) override { return S_OK; }
    HRESULT DBK_CALL ntfyEvaluatorDelta(DbkEvalTy_t, BOOL, IDbkEvaluatorClntOps**) override { return S_OK; }
    HRESULT DBK_CALL ntfyModulePreLoad(LPSTR, BOOL*, LPSTR*) override { return S_OK; }
    // How many stops the threads' clients were told of.
    size_t stops() const {
        size_t n = 0;
        for (const auto& t : threads) n += size_t(std::count(t->events.begin(), t->events.end(), DbkThreadEv_STOP));
        return n;
    }

    int refs = 1;
    std::vector<std::unique_ptr<NatTestThreadClient>> threads;
};
