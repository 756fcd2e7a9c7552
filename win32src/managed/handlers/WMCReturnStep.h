// Where a thread stopped inside a function's return goes on: past the native code of the
// function's last "ret". The distance is found by stepping the native code one instruction at a
// time from the thread's position; a walk that passes the end or leaves the code finds none, and
// the caller then moves nothing.
#pragma once

#include <cstdint>
#include <functional>

class WMCFuncReply;

// The native offset of the end of the function's last "ret" (from its IL, decoded with the
// kernel's rule, and the IL map), or -1 when the IL has none or the map does not place it.
int32_t wmcLastRetNativeEnd(const WMCFuncReply& info);

// The bytes from curNatOff to target, walking instructions of instrSize(offset) bytes (0: no
// instruction there) inside nativeSize bytes of code; -1 when the walk passes the target, finds no
// instruction or leaves the code.
int32_t wmcNativeDistance(int32_t curNatOff, int32_t target, int32_t nativeSize,
                          const std::function<uint32_t(int32_t natOff)>& instrSize);
