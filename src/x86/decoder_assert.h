// Table inconsistencies found while decoding are reported through the owning kernel's
// assertion; the kernel installs its handler here. Without one they are ignored.
#pragma once

namespace x86 {

using AssertHandler = void (*)(const char* expr, const char* file, int line);
void setAssertHandler(AssertHandler handler);
void reportAssert(const char* expr, const char* file, int line);

}  // namespace x86

#define X86_ASSERT_FAIL(text) ::x86::reportAssert(text, __FILE__, __LINE__)
