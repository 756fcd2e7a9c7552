// Reads and writes of located bytes.

#include "debuggee_access.h"

#include <algorithm>
#include <cstring>

#include "debuggee_symbol_locations.h"
#include "evaluator_client.h"
#include "expression_values.h"
#include "host_callbacks.h"
#include "register_cache.h"

namespace {

// A register pair holds the low register's bytes and then the high register's: two 8-byte
// registers in the 64-bit build, two 4-byte ones in the x86 build.
#ifdef QX_TARGET_X86
constexpr std::int64_t kPairHalf = 4;
#else
constexpr std::int64_t kPairHalf = 8;
#endif
constexpr std::int64_t kPairBytes = 2 * kPairHalf;

bool IsPair(std::int32_t reg) { return LoRegOfPairReg(reg) >= 0; }

// The pair's value, low half first.
void ReadPair(std::int32_t reg, std::uint8_t* pair) {
    std::memcpy(pair, UserRegAddr(LoRegOfPairReg(reg)), kPairHalf);
    std::memcpy(pair + kPairHalf, UserRegAddr(HiRegOfPairReg(reg)), kPairHalf);
}

void WritePair(std::int32_t reg, const std::uint8_t* pair) {
    std::memcpy(UserRegAddr(LoRegOfPairReg(reg)), pair, kPairHalf);
    std::memcpy(UserRegAddr(HiRegOfPairReg(reg)), pair + kPairHalf, kPairHalf);
}

// The register's cache bytes and how many of them there are.
std::uint8_t* RegisterBytes(std::int32_t reg, std::int32_t* available) {
    std::uint8_t* at = UserRegAddr(reg);
    if (at) *available = UserRegSize(reg);
    return at;
}

}  // namespace

int FetchFromAddress(void* buffer, const ValueLocation* location, std::int32_t count) {
    switch (location->kind) {
        case kLocRegister: {
            auto reg = static_cast<std::int32_t>(location->registerNo);
            auto offset = static_cast<std::int64_t>(location->address);
            if (IsPair(reg)) {
                // A read never goes past the pair's end.
                if (offset < 0 || offset >= kPairBytes || count < 0) return 1;
                std::uint8_t pair[kPairBytes];
                ReadPair(reg, pair);
                std::int64_t n = std::min<std::int64_t>(count, kPairBytes - offset);
                std::memcpy(buffer, pair + offset, static_cast<std::size_t>(n));
                return 0;
            }
            std::int32_t available = 0;
            std::uint8_t* at = RegisterBytes(reg, &available);
            if (!at || offset < 0 || offset + count > available) return 1;
            std::memcpy(buffer, at + offset, static_cast<std::size_t>(count));
            return 0;
        }
        case kLocDebuggee: return UserMemGet(buffer, location->address, count);
        case kLocCompiler:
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
                    source -= offset;
                    n += offset;
                    offset = 0;
                }
                if (offset >= kPairBytes || n < 0) return 1;
                n = std::min<std::int64_t>(n, kPairBytes - offset);
                std::uint8_t pair[kPairBytes];
                ReadPair(reg, pair);
                std::memcpy(pair + offset, source, static_cast<std::size_t>(n));
                WritePair(reg, pair);
                return 0;
            }
            std::int32_t available = 0;
            std::uint8_t* at = RegisterBytes(reg, &available);
            if (!at || offset < 0 || offset + count > available) return 1;
            std::memcpy(at + offset, buffer, static_cast<std::size_t>(count));
            return 0;
        }
        case kLocDebuggee: return UserMemPut(location->address, buffer, count);
        case kLocCompiler:
            std::memcpy(reinterpret_cast<void*>(static_cast<std::uintptr_t>(location->address)), buffer,
                        static_cast<std::size_t>(count));
            return 0;
        default: return 1;
    }
}
