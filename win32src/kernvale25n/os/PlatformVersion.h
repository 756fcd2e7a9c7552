// What this kernel asks of the platform's version, through one function that tests replace.
#pragma once

#include <cstdint>

namespace kvn {

struct NatPlatformVersion {
    uint32_t versionWord;  // as GetVersion answers: high bit set on the 9x family
    uint32_t major;        // as GetVersionExA answers
    uint32_t minor;
};

using NatPlatformVersionFn = NatPlatformVersion (*)();
// The system's own answer.
NatPlatformVersion systemPlatformVersion();
// The function the session asks; systemPlatformVersion unless a test replaced it.
extern NatPlatformVersionFn platformVersion;

}  // namespace kvn
