// Wait chains of a stopped thread on Windows Vista and later: what the thread waits for (locks,
// other threads, COM calls), as the OS's Wait Chain Traversal reports it, with a blocked flag, a
// deadlock flag and a one-line description. The session keeps one synchronous traversal session
// (WaitChainInfo) for the life of its debug-event thread; every function of the OS is bound by
// name, so a system without them simply reports no wait chains.
#pragma once

#include <cstdint>

namespace kvn {

class W32Thread;

// WAITCHAIN_NODE_INFO.
struct alignas(8) W32WaitChainNode {
    uint32_t ObjectType;
    uint32_t ObjectStatus;
    union {
        struct {
            char16_t ObjectName[128];
            int64_t Timeout;
            int32_t Alertable;
        } LockObject;
        struct {
            uint32_t ProcessId;
            uint32_t ThreadId;
            uint32_t WaitTime;
            uint32_t ContextSwitches;
        } ThreadObject;
    };
};
static_assert(sizeof(W32WaitChainNode) == 280);

// The object types and states of the nodes the description reads.
constexpr uint32_t kW32WctThreadType = 8;
constexpr uint32_t kW32WctStatusBlocked = 3;
constexpr uint32_t kW32WctStatusAbandoned = 8;
// The nodes one query asks for and keeps.
constexpr uint32_t kW32WctMaxNodes = 16;
// WCT_OUT_OF_PROC_FLAG | WCT_OUT_OF_PROC_COM_FLAG | WCT_OUT_OF_PROC_CS_FLAG.
constexpr uint32_t kW32WctQueryFlags = 7;
// The longest description kept, in characters.
constexpr uint32_t kW32WctMaxDescr = 1023;

// What one thread's last query found.
struct ThreadWaitChainInfo {
    ThreadWaitChainInfo() = default;
    ~ThreadWaitChainInfo();
    ThreadWaitChainInfo(const ThreadWaitChainInfo&) = delete;
    ThreadWaitChainInfo& operator=(const ThreadWaitChainInfo&) = delete;

    // The chain must be queried before it is reported.
    bool needsQuery = true;
    // The last query succeeded.
    bool valid = false;
    // The thread is a node of its own chain, and blocked.
    bool isBlocked = false;
    // The OS found a cycle: a deadlock.
    bool cycleDetected = false;
    W32WaitChainNode nodes[kW32WctMaxNodes]{};
    // The description, none when the chain was empty.
    char* descr = nullptr;
};

// The session's traversal session.
class WaitChainInfo {
public:
    // Binds the OS's functions, hands COM's call-state functions to the traversal and opens a
    // synchronous session: 1 when one is open, else 0.
    int initCOMAccess();
    // Closes the session and lets advapi32 go.
    void close();
    // Queries the thread's chain again (only while the session allows queries).
    void getChain(W32Thread& thread);

    void* advapi32 = nullptr;
    void* session = nullptr;
};

}  // namespace kvn
