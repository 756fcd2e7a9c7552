// One internal debug event of a Win64 process.
#include "W64Event.h"

#include "IThread.h"

namespace w64 {

W64Event::W64Event(W64EventProcess& proc, DbgEv_t code, DEBUG_EVENT* osEvent) : osEv(osEvent), w64Proc(&proc) {
    eventCode = code;
    iProc = proc.eventProc();
    W64EventThread* t = proc.reportingThread();
    iThread = t ? t->eventThread() : nullptr;
}

W64EventThread* W64Event::ourThread() const { return dynamic_cast<W64EventThread*>(iThread); }

}  // namespace w64
