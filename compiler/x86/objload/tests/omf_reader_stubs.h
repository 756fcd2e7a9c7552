#pragma once
// What the reader's damage test sees of the compiler: the messages the reader gives and the
// segments it emits, recorded by stand-ins for the compiler's services.

#include <cstdint>
#include <string>
#include <vector>

struct StubState {
    std::vector<std::int32_t> errors;  // message ids
    std::int32_t segments = 0;         // segments emitted
    std::int64_t emittedBytes = 0;
    std::uint32_t checksum = 0;  // of the bytes emitted
};
extern StubState stub;

void ResetStubs();
