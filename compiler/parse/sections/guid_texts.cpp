// The GUID text reader: only the braced registry form of hexadecimal digits is a GUID, and an
// empty constant stands for the all-zero GUID.

#include "guid_texts.h"

#include <cstring>

#include "diagnostics.h"
#include "external_routines.h"

namespace {

constexpr std::int32_t kMsgImproperGuid = ErrId(286);  // E2204

// Characters of "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
constexpr std::size_t kBracedLength = 38;

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The fields in text order, most significant digit first; false for anything but the braced form.
bool BracedFields(const char* text, std::uint8_t bytes[16]) {
    static constexpr int kGroupDigits[] = {8, 4, 4, 4, 12};
    if (std::strlen(text) != kBracedLength || text[0] != '{' || text[kBracedLength - 1] != '}') return false;
    const char* p = text + 1;
    int n = 0;
    for (int group = 0; group < 5; ++group) {
        if (group > 0 && *p++ != '-') return false;
        for (int i = 0; i < kGroupDigits[group]; i += 2) {
            int high = HexDigit(p[0]);
            int low = HexDigit(p[1]);
            if (high < 0 || low < 0) return false;
            bytes[n++] = static_cast<std::uint8_t>(high * 16 + low);
            p += 2;
        }
    }
    return true;
}

}  // namespace

int StrToGuid(const char* text, std::uint8_t guid[16]) {
    std::uint8_t bytes[16];
    if (std::strlen(text) >= static_cast<std::size_t>(kGuidTextLimit) || !BracedFields(text, bytes)) {
        Error(kMsgImproperGuid);
        return 1;
    }
    // The 32-bit and the two 16-bit fields are stored little-endian; the last eight bytes as written.
    guid[0] = bytes[3];
    guid[1] = bytes[2];
    guid[2] = bytes[1];
    guid[3] = bytes[0];
    guid[4] = bytes[5];
    guid[5] = bytes[4];
    guid[6] = bytes[7];
    guid[7] = bytes[6];
    std::memcpy(guid + 8, bytes + 8, 8);
    return 0;
}

void ConstGuidExpr(std::uint8_t guid[16]) {
    const char* text = ConstByteStringExpr();
    if (!text[0]) {
        std::memset(guid, 0, 16);
        return;
    }
    StrToGuid(text, guid);
}
