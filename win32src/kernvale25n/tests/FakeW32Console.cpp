/*
 * Serves console calls on emulated memory, gathering standard output in the caller's string.
 */
#include "FakeW32Console.h"

namespace fakew32 {

uint32_t fakeGetStdHandle(int32_t which) {
    return which == -11 ? kFakeStdOutput : which == -12 ? kFakeStdError : which == -10 ? kFakeStdInput : 0xFFFFFFFFu;
}

uint32_t fakeWriteFile(FakeW32Memory& memory, uint32_t handle, uint32_t buffer, uint32_t count, uint32_t written,
                       std::string& output) {
    std::string bytes(count, '\0');
    // Another handle or an unreadable buffer fails the call and stores a count of 0.
    const bool ok = (handle == kFakeStdOutput || handle == kFakeStdError) && memory.peek(buffer, bytes.data(), count);
    if (ok && handle == kFakeStdOutput) output += bytes;
    if (written) memory.poke32(written, ok ? count : 0);
    return ok ? 1 : 0;
}

}  // namespace fakew32
