// UTF-16 texts of the runtime as UTF-8 texts for the client.
#pragma once

#include <cstddef>
#include <string>

namespace rellisten {

// Appends n UTF-16 units; a lone half of a surrogate pair becomes U+FFFD.
void appendUtf16AsUtf8(std::string& out, const char16_t* units, size_t n);

}  // namespace rellisten
