#include "decoder_assert.h"

#include <atomic>

namespace x86 {

namespace {
std::atomic<AssertHandler> g_handler{nullptr};
}

void setAssertHandler(AssertHandler handler) { g_handler.store(handler); }

void reportAssert(const char* expr, const char* file, int line) {
    if (AssertHandler h = g_handler.load()) h(expr, file, line);
}

}  // namespace x86
