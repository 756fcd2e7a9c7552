// What every run, step, stop and terminate handler of a native process does the same way: a start
// that answers DEFERRED with a fresh number (the client hears of the end through apiComplete when
// asked), a start refused with an error, the completion record filled at the end, a stop of a
// thread reported to the client, and the trace and assertion of a reduce value the handler does
// not expect.
#pragma once

#include <cstdint>

#include "DbkRetVal.h"
#include "EvHndlr.h"

namespace kvn {

class NatThread;

// Numbers the handler's completion record afresh from the session's counter and answers DEFERRED
// with that number; with callBack the client's apiComplete gets the record at the end.
DbkRetVal hndlrDeferredStart(EvHndlr& h, bool callBack);
// A refused start: the error (with the kernel bit) that the command answers at once.
DbkRetVal hndlrRefusedStart(DbkErr_t code);
// The handler's work is done: its completion record says OK (code 0) or the error, and the list
// removes it after the event.
void hndlrComplete(EvHndlr& h, uint32_t code);
// The thread stops for the client with why-stopped mask: the current event is not continued.
void hndlrReportStop(EvHndlr& h, NatThread* thread, uint32_t mask);
// The reduce value of the event's first instance (NONE when it has none).
uint32_t hndlrReduceVal(const DbgEvent& ev);
// "<name>: unexpected reduce transition: <value>" in the trace, and the internal assertion.
void hndlrUnexpectedTransition(const char* name, uint32_t reduceVal);

}  // namespace kvn
