// A handler for dispatch tests: it records each event offered to it (name and event kind) into a
// shared log and answers what its action says (not handled when it has none).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "DbgEvent.h"
#include "EvHndlr.h"

class EvRecordingHndlr : public kvn::EvHndlr {
public:
    using Action = std::function<int(kvn::DbgEvent&)>;
    EvRecordingHndlr(kvn::NatProc* proc, std::vector<std::string>& log, std::string name, uint32_t mask,
                     Action action = nullptr, bool doDelete = false)
        : EvHndlr(kvn::EvHndlrOp_RUN_CMD, proc, doDelete), log(log), name(std::move(name)), action(std::move(action)) {
        this->mask = mask;
    }
    ~EvRecordingHndlr() override {
        if (destroyed) ++*destroyed;
    }
    int advance(kvn::DbgEvent& ev) override {
        log.push_back(name + (ev.group == kvn::DbgEvent::REDUCE    ? ":reduce"
                              : ev.group == kvn::DbgEvent::ADVANCE ? ":advance"
                                                                   : ""));
        return action ? action(ev) : kvn::kEvNotHandled;
    }
    void cancel() override { state = kvn::EvHndlrState_CANCELLED; }
    kvn::EvHndlrState_t start(DbkRetVal*) override { return startAs; }

    std::vector<std::string>& log;
    std::string name;
    Action action;
    kvn::EvHndlrState_t startAs = kvn::EvHndlrState_ACTIVE;
    int* destroyed = nullptr;
};
