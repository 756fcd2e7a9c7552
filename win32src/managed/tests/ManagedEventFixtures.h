// A mapped managed test process with its handler manager and continue decision, one known thread
// (kernel id 5, OS id 0x77) with recording callbacks, and the messages the decision posts.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

#include "ManagedThreadFixtures.h"
#include "PCntrlCodes.h"
#include "WMCEvHndlrMgr.h"
#include "WMCEvent.h"
#include "WMCOSEvent.h"
#include "WMCProcDecision.h"
#include "WMCTContext.h"
#include "WMCThread.h"

class EventsTestThreadClient : public IDbkThreadClntOps {
public:
    HRESULT DBK_CALL QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG DBK_CALL AddRef() override { return 2; }
    ULONG DBK_CALL Release() override { return 1; }
    HRESULT DBK_CALL ntfyThread(DbkThreadEv_t ev) override {
        events.push_back(ev);
        return S_OK;
    }
    HRESULT DBK_CALL ntfy1stChanceException(uint32_t, uint32_t, int32_t*) override { return S_OK; }
    std::vector<DbkThreadEv_t> events;
};

// A handler that records the events it sees and votes as told.
class EventsTestHndlr : public EvHndlr {
public:
    EventsTestHndlr(IProc* proc, WMCProcServices* svc, ContVal_t vote)
        : EvHndlr(proc, EvHndlrOp_RUN), svc(svc), vote(vote) {}
    void cancel() override {}
    void advance(DbgEvent* ev) override {
        seen.push_back(*static_cast<WMCEvent*>(ev));
        if (vote != ContVal_NOT_SET) svc->setProcContinue(vote, 0);
    }
    EvHndlrState_t start(DbkRetVal&) override { return EvHndlrState_ACTIVE; }
    bool checkCallArg(DbgEvent* ev, void* data) override {
        auto* a = static_cast<const DbkProcAddr_t*>(data);
        auto* w = static_cast<WMCEvent*>(ev);
        return w->data[1] == a->u.wmcil.modId && w->data[2] == a->u.wmcil.funcTok && w->data[3] == a->u.wmcil.off;
    }
    WMCProcServices* svc;
    ContVal_t vote;
    std::vector<WMCEvent> seen;
};

class ManagedEventsTest : public ManagedCodeTest {
protected:
    void SetUp() override {
        ManagedCodeTest::SetUp();
        p->state = DbkPState_MAPPED;
        mgr = new WMCEvHndlrMgr(p, p);
        decision = new WMCProcDecision(p, p, mgr);
        decision->postOsEvent = [this](uintptr_t wp, uint32_t lp) { posts.push_back({uint32_t(wp), lp}); };
        p->decision = decision;
        p->mgr = mgr;
        thread = new WMCThread(p, p, 5, 0x77, &threadClient);
        thread->callBacks = &threadClient;
        p->addThread(thread);
        thread->threadState(DbkTState_STOPPED);
    }
    void TearDown() override {
        p->decision = nullptr;
        p->mgr = nullptr;
        delete decision;
        delete mgr;
        p->delThread(thread, false);
        thread->DbkRelease();
        ManagedCodeTest::TearDown();
    }
    // The events a handler registered for the code saw from one OS event.
    std::vector<WMCEvent> translate(DbgEv_t code, uint32_t kind, uint32_t tid, uint32_t clientData) {
        auto* h = new EventsTestHndlr(p, p, ContVal_CONTINUE);
        mgr->addHndlr(h);
        if (code != DbgEv_NONE) mgr->registerHndlr(code, h, nullptr, nullptr, false);
        deliver(kind, tid, clientData);
        std::vector<WMCEvent> seen = h->seen;
        mgr->cancelHndlr(h);
        mgr->dispatchEvents();
        return seen;
    }
    // Delivers an OS event; an event of the test thread first fetches the thread's context when
    // it has none, which the script answers ahead of the commands the decision sends.
    void deliver(uint32_t kind, uint32_t tid, uint32_t clientData, uint32_t dom = 1) {
        if (tid == 5 && !thread->context->valid()) {
            std::deque<Wire> rest;
            rest.swap(p->client.replies);
            p->client.scriptFrameContext(1, managedCodeTok);
            for (Wire& w : rest) p->client.replies.push_back(w);
        }
        decision->handleOsEvent(WMCOSEvent(p->_dbkProcId, dom, tid, kind, clientData));
    }
    // The test thread stopped again, no command sent yet and the next continue answered.
    void freshStop() {
        p->client.commands.clear();
        p->client.replies.clear();
        p->client.scriptPlain(PCS_CONTINUE, 0);
        thread->threadState(DbkTState_STOPPED);
    }
    size_t sent(uint32_t code) const {
        size_t n = 0;
        for (const auto& c : p->client.commands)
            if (!c.empty() && c[0] == code) ++n;
        return n;
    }

    WMCEvHndlrMgr* mgr = nullptr;
    WMCProcDecision* decision = nullptr;
    WMCThread* thread = nullptr;
    EventsTestThreadClient threadClient;
    std::vector<std::pair<uint32_t, uint32_t>> posts;
};
