/*
 * Keeps one hook table, built on first use, and looks the handler up afresh for each exception
 * event, so it can be swapped between events.
 */
#include "W32ExceptHook.h"

#include "BackEndHooks.h"
#include "W32Proc.h"

namespace kvn {

W32ExceptHooks& w32ExceptHooks() {
    static W32ExceptHooks hooks;
    return hooks;
}

int W32Proc::HandleExcept(DbgEvent& ev, ContVal_t* contVal) {
    if (auto fn = w32ExceptHooks().handleExcept) return fn(*this, ev, contVal);
    natNotImplemented("W32Proc::HandleExcept");
    return 0;
}

}  // namespace kvn
