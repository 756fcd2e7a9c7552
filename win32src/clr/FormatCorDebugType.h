// A runtime type object written back as signature bytes, so that the client decodes it like any
// metadata signature.
#pragma once

#include <cstdint>

struct ICorDebugType;

namespace rellisten {

// Bytes that grow by doubling; the capacity starts non-zero.
struct SigByteBuffer {
    uint8_t* data = nullptr;
    uint32_t capacity = 0;
    uint32_t length = 0;
};

// Appends n bytes; false (nothing appended) when the buffer cannot grow.
bool addBytes(SigByteBuffer& buffer, const uint8_t* bytes, uint32_t n);
// Appends the type's signature bytes: basic types as their element type; classes and value types
// as their element type and token; instantiations as GENERICINST, the element type, the token,
// the argument count and the arguments. Other types append nothing.
void formatCorDebugType(ICorDebugType* type, SigByteBuffer& buffer);

}  // namespace rellisten
