// One registration of a handler's interest in an event code, and the list of them kept per code.
#pragma once

#include "DbgEvent.h"
#include "DbkList.h"

class EvHndlr;
class IThread;

class HndlrCallParm : public ListLink {
public:
    HndlrCallParm(DbgEv_t code, EvHndlr* h, IThread* thread, void* data);
    ~HndlrCallParm() override;

    bool active() const { return hndlr != nullptr; }
    void markInactive() { hndlr = nullptr; }
    // Same code; any thread or the event's; and, with client data, the handler's argument check.
    bool matches(DbgEvent* ev);

    DbgEv_t evCode;
    EvHndlr* hndlr;    // none: inactive
    IThread* iThread;  // none: any thread
    void* clientData;  // none: no argument check; for DbgEv_EXEC_BKPT the breakpoint address
};

class HndlrCallList : public IListOfPtrs<HndlrCallParm> {};
