// A stand-in for the process's data-breakpoint handler: it takes no decision, it only logs what
// the data-breakpoint summary asks of it ("armSite 0x<site>", "cancel") and how many were made.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "DataBkPtHndlr.h"
#include "W32Proc.h"

struct DataHndlrStandInLog {
    static std::vector<std::string>& calls() {
        static std::vector<std::string> v;
        return v;
    }
    static int& made() {
        static int n = 0;
        return n;
    }
};

class DataBkPtHndlrStandIn : public kvn::DataBkPtHndlr {
public:
    explicit DataBkPtHndlrStandIn(kvn::W32Proc& p) : DataBkPtHndlr(&p) { ++DataHndlrStandInLog::made(); }
    int advance(kvn::DbgEvent&) override { return kvn::kEvHandled; }
    void cancel() override { DataHndlrStandInLog::calls().push_back("cancel"); }
    kvn::EvHndlrState_t start(DbkRetVal*) override { return kvn::EvHndlrState_ACTIVE; }
    void armSite(uint32_t site) override {
        char text[32];
        std::snprintf(text, sizeof text, "armSite 0x%x", unsigned(site));
        DataHndlrStandInLog::calls().push_back(text);
    }

    // Puts the stand-in in the handler's place (a fresh log), or puts the kernel's handler back.
    static void install(bool on) {
        DataHndlrStandInLog::calls().clear();
        DataHndlrStandInLog::made() = 0;
        kvn::DataBkPtHndlr::make = kvn::DataBkPtHndlr::makeDefault;
        if (on)
            kvn::DataBkPtHndlr::make = [](kvn::W32Proc& p) -> kvn::DataBkPtHndlr* {
                return new DataBkPtHndlrStandIn(p);
            };
    }
};
