// The session's two desktop-wide window-message hooks: each is installed when the first thread of
// a debugged process needs it and removed when the last use is given back, or with the session.
// A thread takes or gives back its uses whenever it resumes, by its process's log mask.
#pragma once

#include <cstdint>

namespace kvn {

class NatSession;

class WMHooks {
public:
    explicit WMHooks(NatSession& session) : iDbk(session) {}
    ~WMHooks();
    WMHooks(const WMHooks&) = delete;
    WMHooks& operator=(const WMHooks&) = delete;

    // One use of the hook, installed first if need be; the count goes up even when the
    // installation failed (the answer is then null).
    void* getWMSentHook();
    void* getWMPostedHook();
    // A use given back; the last one removes the hook.
    void releaseWMSentHook();
    void releaseWMPostedHook();

    void* sentHook = nullptr;
    void* postedHook = nullptr;
    int32_t nSentUsers = 0;
    int32_t nPostedUsers = 0;
    NatSession& iDbk;
};

}  // namespace kvn
