// The bytes of PACKAGEINFO names, PACKAGEOPTIONS and DESCRIPTION. The description is converted
// from UTF-8 here rather than through the C library, whose result would depend on the locale.

#include "package_resources.h"

#include <cstring>
#include <string>

#include "name_hash.h"
#include "options.h"

namespace {

// The extra bits every PACKAGEINFO flags word carries, and the one a package built with -JL adds.
constexpr std::uint32_t kPackageInfoAlways = 0x0C000000 | 0x00100000;
constexpr std::uint32_t kPackageInfoJL = 0x00200000;
constexpr std::uint8_t kObjOutputJL = 0x20;

constexpr std::size_t kDescriptionUnits = 256;

void AppendOptionsString(ResourceBytes& out, const char* text) {
    std::size_t length = std::strlen(text);
    if (length < 255) {
        out.push_back(static_cast<std::uint8_t>(length));
    } else {
        out.push_back(255);
        AppendUInt32(out, static_cast<std::uint32_t>(length));
    }
    out.insert(out.end(), text, text + length);
}

// Decodes one UTF-8 character at text[i], advancing i; U+FFFD for a malformed sequence.
char32_t DecodeUtf8(std::string_view text, std::size_t& i) {
    auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(text[k]); };
    std::uint8_t lead = byte(i++);
    if (lead < 0x80) return lead;
    int extra;
    char32_t c;
    char32_t minimum;
    if ((lead & 0xE0) == 0xC0) {
        extra = 1, c = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2, c = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3, c = lead & 0x07, minimum = 0x10000;
    } else {
        return 0xFFFD;
    }
    for (int k = 0; k < extra; ++k) {
        if (i >= text.size() || (byte(i) & 0xC0) != 0x80) return 0xFFFD;
        c = (c << 6) | (byte(i++) & 0x3F);
    }
    if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0xFFFD;
    return c;
}

void AppendUnit(ResourceBytes& out, char16_t unit) {
    out.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    out.push_back(static_cast<std::uint8_t>(unit >> 8));
}

}  // namespace

std::uint32_t PackageInfoFlags(const OptionsRecord& options, std::uint32_t kind) {
    std::uint32_t flags = options.packageFlags | kPackageInfoAlways | kind;
    if (kind == kPackageInfoPackage && (options.objOutput & kObjOutputJL)) flags |= kPackageInfoJL;
    return flags;
}

void AppendUInt32(ResourceBytes& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

std::string_view CutUtf8(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return text;
    std::size_t end = limit;
    // Step back over continuation bytes to the start of the character that does not fit.
    while (end > 0 && (static_cast<std::uint8_t>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

void AppendPackageInfoName(ResourceBytes& out, std::string_view name) {
    std::string cut(CutUtf8(name, kPackageInfoNameLimit));
    out.push_back(HashName(cut.c_str()));
    out.insert(out.end(), cut.begin(), cut.end());
    out.push_back(0);
}

ResourceBytes PackageOptionsResource(const OptionsRecord& options) {
    // The marker and the switch states, laid down at once.
    ResourceBytes out(1 + sizeof options.switches);
    out[0] = '0';
    std::memcpy(out.data() + 1, options.switches, sizeof options.switches);
    out.push_back(options.debugInfoFlags);
    AppendUInt32(out, options.minStackSize);
    AppendUInt32(out, options.maxStackSize);
    AppendUInt32(out, options.resourceReserve);
    AppendUInt32(out, options.imageBase);
    AppendOptionsString(out, options.defines);
    AppendOptionsString(out, options.unitAliases);
    AppendOptionsString(out, options.description);
    return out;
}

ResourceBytes DescriptionResource(std::string_view utf8) {
    ResourceBytes out;
    std::size_t units = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t c = DecodeUtf8(utf8, i);
        if (c >= 0x10000) {
            if (units + 2 > kDescriptionUnits) break;
            c -= 0x10000;
            AppendUnit(out, static_cast<char16_t>(0xD800 + (c >> 10)));
            AppendUnit(out, static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
            units += 2;
        } else {
            if (units + 1 > kDescriptionUnits) break;
            AppendUnit(out, static_cast<char16_t>(c));
            ++units;
        }
    }
    AppendUnit(out, 0);
    return out;
}
