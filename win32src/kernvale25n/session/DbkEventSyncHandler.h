// How work of the debug-event thread reaches the client's thread: as kernel messages 1814-1826
// queued for the hidden synchronisation window (message-loop mode), or as one pending message
// behind an event that the client polls (poll mode).
#pragma once

#include <cstdint>
#include <mutex>

#include "Kernel32Calls.h"

namespace kvn {

class NatSession;

constexpr uint32_t kNatFirstKernelMsg = 1814;
constexpr uint32_t kNatLastKernelMsg = 1826;

class DbkEventSyncHandler {
public:
    explicit DbkEventSyncHandler(NatSession& session) : session(session) {}
    virtual ~DbkEventSyncHandler() = default;
    virtual bool init() = 0;
    // Runs the waiting kernel messages; false when this thread may not.
    virtual bool processEvents() = 0;
    // Whether kernel work waits, after waiting up to timeout milliseconds for some.
    virtual bool waitForNextCallback(uint32_t timeout) = 0;
    virtual bool post(uint32_t msg, uintptr_t wParam, intptr_t lParam) = 0;
    // The hidden window, or null for a handler without one.
    virtual void* window() const { return nullptr; }

protected:
    NatSession& session;
};

// One pending message and an auto-reset event that says it is there. A later post takes the place
// of a message still pending.
class DbkPollSyncHandler : public DbkEventSyncHandler {
public:
    explicit DbkPollSyncHandler(NatSession& session);
    ~DbkPollSyncHandler() override;
    bool init() override;
    bool processEvents() override;
    bool waitForNextCallback(uint32_t timeout) override;
    bool post(uint32_t msg, uintptr_t wParam, intptr_t lParam) override;

private:
    NatHandle event;
    std::mutex pendingLock;  // posts come from the debug-event thread
    uint32_t pendingMsg = 0;
    uintptr_t pendingWParam = 0;
    intptr_t pendingLParam = 0;
};

#ifdef _WIN32
// The hidden window "QRMDBKSYNCHWND-NAT" of the thread that started the session, and a waitable
// timer that bounds a wait for its messages.
class DbkMsgSyncHandler : public DbkEventSyncHandler {
public:
    explicit DbkMsgSyncHandler(NatSession& session);
    ~DbkMsgSyncHandler() override;
    bool init() override;
    bool processEvents() override;
    bool waitForNextCallback(uint32_t timeout) override;
    bool post(uint32_t msg, uintptr_t wParam, intptr_t lParam) override;
    void* window() const override { return hwnd; }

private:
    bool onWindowThread() const;

    void* hwnd = nullptr;
    void* timer = nullptr;
};
#endif

}  // namespace kvn
