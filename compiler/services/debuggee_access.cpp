// Reads and writes of located bytes.

#include "debuggee_access.h"

#include <algorithm>
#include <cstring>

#include "evaluator_client.h"
#include "expression_values.h"
#include "host_callbacks.h"
#include "register_cache.h"

namespace {

// A register pair names two 8-byte registers, low half first; the x86 cache has no pairs.
bool IsPair(std::int32_t reg) {
#ifdef QX_TARGET_X86
    return false;
#else
    return reg >= kRegPairFirst && reg <= kRegPairLast;
#endif
}
// The distance from kRegPairFirst holds the low register in its lowest four bits and the high one
// above them: a distance of 0x21 means low 1 and high 2.
std::int32_t PairLow(std::int32_t reg) { return (reg - kRegPairFirst) & 15; }
std::int32_t PairHigh(std::int32_t reg) { return (reg - kRegPairFirst) >> 4; }

// The register's cache bytes and how many of them there are.
std::uint8_t* RegisterBytes(std::int32_t reg, std::int32_t* available) {
    std::uint8_t* at = UserRegAddr(reg);
    // The size is set only when the register has cache bytes; callers test the pointer first.
    if (at) *available = UserRegSize(reg);
    return at;
}

}  // namespace

int FetchFromAddress(void* buffer, const ValueLocation* location, std::int32_t count) {
    switch (location->kind) {
        case kLocRegister: {
            auto reg = static_cast<std::int32_t>(location->registerNo);
            // For a register location the address field is a byte offset into the register, signed
            // so that a negative one can be recognised.
            auto offset = static_cast<std::int64_t>(location->address);
            if (IsPair(reg)) {
                // The low half's 8 bytes and then the high half's; a read never goes past them.
                if (offset < 0 || offset > 15 || count < 0) return 1;
                std::uint8_t pair[16];
                std::memcpy(pair, UserRegAddr(PairLow(reg)), 8);
                std::memcpy(pair + 8, UserRegAddr(PairHigh(reg)), 8);
                // A read running past the pair is shortened and still returns 0: offset 12 with
                // count 8 copies 4 bytes and leaves the rest of the buffer as it was.
                std::int64_t n = std::min<std::int64_t>(count, 16 - offset);
                std::memcpy(buffer, pair + offset, static_cast<std::size_t>(n));
                return 0;
            }
            std::int32_t available = 0;
            std::uint8_t* at = RegisterBytes(reg, &available);
            // A single register is not shortened: 8 bytes at offset 4 of an 8-byte register give 1
            // and copy nothing.
            if (!at || offset < 0 || offset + count > available) return 1;
            std::memcpy(buffer, at + offset, static_cast<std::size_t>(count));
            return 0;
        }
        case kLocDebuggee: return UserMemGet(buffer, location->address, count);
        case kLocCompiler:
            // Here the address is a pointer in the compiler's own memory, so a plain copy does.
            std::memcpy(buffer, reinterpret_cast<const void*>(static_cast<std::uintptr_t>(location->address)),
                        static_cast<std::size_t>(count));
            return 0;
        default: return 1;
    }
}

int PutToAddress(const ValueLocation* location, const void* buffer, std::int32_t count) {
    switch (location->kind) {
        case kLocRegister: {
            auto reg = static_cast<std::int32_t>(location->registerNo);
            auto offset = static_cast<std::int64_t>(location->address);
            if (IsPair(reg)) {
                // Bytes before the pair are dropped, bytes past its end cut off.
                const auto* source = static_cast<const std::uint8_t*>(buffer);
                std::int64_t n = count;
                if (offset < 0) {
                    // Offset is negative, so subtracting it moves the source forward: offset -4
                    // with count 8 skips 4 source bytes and writes the other 4 at offset 0.
                    source -= offset;
                    n += offset;
                    offset = 0;
                }
                // A negative n means the whole range ended before the pair, as with offset -10 and
                // count 8.
                if (offset > 15 || n < 0) return 1;
                n = std::min<std::int64_t>(n, 16 - offset);
                std::uint8_t pair[16];
                // Both halves are read first because both are written back whole; bytes outside
                // the written range thus keep their values.
                std::memcpy(pair, UserRegAddr(PairLow(reg)), 8);
                std::memcpy(pair + 8, UserRegAddr(PairHigh(reg)), 8);
                std::memcpy(pair + offset, source, static_cast<std::size_t>(n));
                std::memcpy(UserRegAddr(PairLow(reg)), pair, 8);
                std::memcpy(UserRegAddr(PairHigh(reg)), pair + 8, 8);
                return 0;
            }
            std::int32_t available = 0;
            std::uint8_t* at = RegisterBytes(reg, &available);
            // Unlike a pair, a single register takes the whole write or none of it.
            if (!at || offset < 0 || offset + count > available) return 1;
            std::memcpy(at + offset, buffer, static_cast<std::size_t>(count));
            return 0;
        }
        // The result of the debuggee write is passed on to the caller unchanged.
        case kLocDebuggee: return UserMemPut(location->address, buffer, count);
        case kLocCompiler:
            std::memcpy(reinterpret_cast<void*>(static_cast<std::uintptr_t>(location->address)), buffer,
                        static_cast<std::size_t>(count));
            return 0;
        default: return 1;
    }
}
