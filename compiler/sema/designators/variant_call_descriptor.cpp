// The bytes of a late-bound call's descriptor.

#include "variant_call_descriptor.h"

#include <cstring>

namespace {

#ifdef QX_TARGET_X86
constexpr bool kVcdPadEightBytes = false;
#else
// The x64 dispatcher never sees a descriptor of exactly 8 bytes.
constexpr bool kVcdPadEightBytes = true;
#endif

}  // namespace

bool VariantCallDescriptor::AddName(const char* name) {
    std::size_t length = std::strlen(name) + 1;
    if (names.size() + length >= kVariantCallNamesLimit) return false;
    names.append(name, length);
    return true;
}

std::vector<std::uint8_t> VariantCallDescriptor::Bytes() const {
    std::vector<std::uint8_t> out;
    out.reserve(3 + codes.size() + names.size() + 1);
    out.push_back(callKind);
    out.push_back(static_cast<std::uint8_t>(codes.size()));
    out.push_back(namedCount);
    out.insert(out.end(), codes.begin(), codes.end());
    out.insert(out.end(), names.begin(), names.end());
    if (kVcdPadEightBytes && out.size() == 8) out.push_back(0);
    return out;
}
