#include "BackEndHooks.h"
#include "DbkEventSyncHandler.h"
#include "DbkTrace.h"

namespace kvn {

DbkPollSyncHandler::DbkPollSyncHandler(NatSession& s)
    : DbkEventSyncHandler(s), event(kvn::CreateEventA(nullptr, false, false, nullptr)) {}

DbkPollSyncHandler::~DbkPollSyncHandler() {
    if (event) kvn::CloseHandle(event);
}

bool DbkPollSyncHandler::init() { return event != nullptr; }

bool DbkPollSyncHandler::post(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
    {
        std::lock_guard<std::mutex> guard(pendingLock);
        pendingMsg = msg;
        pendingWParam = wParam;
        pendingLParam = lParam;
    }
    return kvn::SetEvent(event);
}

bool DbkPollSyncHandler::waitForNextCallback(uint32_t timeout) {
    if (kvn::WaitForSingleObject(event, timeout) != kNatWaitObject0) return false;
    // Looking does not take the message: processEvents still finds it.
    kvn::SetEvent(event);
    return true;
}

bool DbkPollSyncHandler::processEvents() {
    if (kvn::WaitForSingleObject(event, 20) != kNatWaitObject0) return true;
    uint32_t msg;
    uintptr_t wParam;
    intptr_t lParam;
    {
        std::lock_guard<std::mutex> guard(pendingLock);
        msg = pendingMsg;
        wParam = pendingWParam;
        lParam = pendingLParam;
    }
    backEnd().windowProc(session, nullptr, msg, wParam, lParam);
    return true;
}

}  // namespace kvn
