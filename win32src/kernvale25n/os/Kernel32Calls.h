// The few kernel32 calls this kernel makes through its own wrappers: each is looked up by name on
// first use and traced. On POSIX hosts the events are portable events behind the same calls.
#pragma once

#include <cstdint>

namespace kvn {

using NatHandle = void*;

constexpr uint32_t kNatWaitObject0 = 0;
constexpr uint32_t kNatWaitTimeout = 258;
constexpr uint32_t kNatWaitFailed = 0xFFFFFFFFu;
constexpr uint32_t kNatInfinite = 0xFFFFFFFFu;

NatHandle CreateEventA(void* attributes, bool manualReset, bool initialState, const char* name);
bool ResetEvent(NatHandle h);
bool SetEvent(NatHandle h);
bool PulseEvent(NatHandle h);
bool CloseHandle(NatHandle h);
uint32_t WaitForSingleObject(NatHandle h, uint32_t milliseconds);
// True only when the function exists and says a debugger is attached.
bool IsDebuggerPresent();

// Switches SeDebugPrivilege of this process on or off; false when it cannot.
bool enableDebugPrivilege(bool enable);

}  // namespace kvn
