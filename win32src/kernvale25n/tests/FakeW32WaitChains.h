// The OS's Wait Chain Traversal and COM's call-state functions behind the kernel's by-name lookup,
// scripted: the chain a query answers (nodes, reported count, cycle, failure), functions or
// libraries that are missing, and a record of what the kernel asked. Put in force for its lifetime.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "NatDynaApi.h"
#include "W32WaitChain.h"

// The OS's wait-chain functions and COM's call-state functions, scripted.
class WctMachine : public kvn::NatWinLibs {
public:
    WctMachine() : saved(kvn::setNatWinLibs(this)) { active = this; }
    ~WctMachine() override {
        kvn::setNatWinLibs(saved);
        active = nullptr;
    }
    void* moduleHandle(const char*) override { return nullptr; }
    void* loadLibrary(const char* name) override {
        const std::string n(name);
        if (missing.count(n)) return nullptr;
        if (n == "ole32.dll") return &ole32;
        if (n == "advapi32.dll") {
            ++advapiLoads;
            return &advapi32;
        }
        return nullptr;
    }
    void* procAddress(void* module, const char* name) override;
    void freeLibrary(void* module) override { freed.push_back(module); }
    uint32_t lastError() override { return 0x57; }

    // The chain GetThreadWaitChain answers: its nodes, the count it reports (the nodes' number when
    // 0), the cycle flag, and failure.
    std::vector<kvn::W32WaitChainNode> chain;
    uint32_t reportedCount = 0;
    bool cycle = false;
    bool fail = false;
    std::set<std::string> missing;

    // What the kernel did.
    struct Query {
        void* session;
        uint32_t flags, threadId, countIn;
    };
    std::vector<Query> queries;
    std::vector<std::pair<void*, void*>> comCallbacks;
    std::vector<uint32_t> openFlags;
    std::vector<void*> closed, freed;
    int advapiLoads = 0;
    // Sessions opened and closed, read while another thread may open or close one.
    std::atomic<int> opens{0}, closes{0};

    int ole32 = 0, advapi32 = 0, wctSession = 0;
    static inline WctMachine* active = nullptr;

private:
    kvn::NatWinLibs* saved;
};

inline void NAT_WINAPI wctCoGetCallState() {}
inline void NAT_WINAPI wctCoGetActivationState() {}
inline void NAT_WINAPI wctRegister(void* callState, void* activationState) {
    WctMachine::active->comCallbacks.emplace_back(callState, activationState);
}
inline void* NAT_WINAPI wctOpen(uint32_t flags, void* callback) {
    WctMachine::active->openFlags.push_back(flags);
    ++WctMachine::active->opens;
    return callback ? nullptr : &WctMachine::active->wctSession;
}
inline void NAT_WINAPI wctClose(void* session) {
    WctMachine::active->closed.push_back(session);
    ++WctMachine::active->closes;
}
inline int32_t NAT_WINAPI wctGetChain(void* session, uintptr_t, uint32_t flags, uint32_t threadId, uint32_t* count,
                                      kvn::W32WaitChainNode* nodes, int32_t* isCycle) {
    WctMachine& m = *WctMachine::active;
    m.queries.push_back({session, flags, threadId, *count});
    if (m.fail) return 0;
    const size_t n = std::min<size_t>(m.chain.size(), *count);
    for (size_t i = 0; i < n; ++i) nodes[i] = m.chain[i];
    *count = m.reportedCount ? m.reportedCount : uint32_t(m.chain.size());
    *isCycle = m.cycle;
    return 1;
}

inline void* WctMachine::procAddress(void* module, const char* name) {
    const std::string n(name);
    if (missing.count(n)) return nullptr;
    static const std::map<std::string, void*> kOle32 = {
        {"CoGetCallState", reinterpret_cast<void*>(wctCoGetCallState)},
        {"CoGetActivationState", reinterpret_cast<void*>(wctCoGetActivationState)},
    };
    static const std::map<std::string, void*> kAdvapi32 = {
        {"RegisterWaitChainCOMCallback", reinterpret_cast<void*>(wctRegister)},
        {"OpenThreadWaitChainSession", reinterpret_cast<void*>(wctOpen)},
        {"CloseThreadWaitChainSession", reinterpret_cast<void*>(wctClose)},
        {"GetThreadWaitChain", reinterpret_cast<void*>(wctGetChain)},
    };
    const auto& table = module == &ole32 ? kOle32 : kAdvapi32;
    auto it = table.find(n);
    return it == table.end() ? nullptr : it->second;
}
