// Entries of the binary resource file.

#include "resource_binary.h"

#include <cstring>

#include "code_pages.h"
#include "multibyte_text.h"
#include "options.h"
#include "resource_files.h"

namespace {
namespace res_binary {

constexpr std::uint16_t kOrdinalMark = 0xFFFF;
// A name of at most 31 characters and its NUL.
constexpr std::int32_t kNameUnits = 32;

void Put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    Put16(out, static_cast<std::uint16_t>(v));
    Put16(out, static_cast<std::uint16_t>(v >> 16));
}

void PadTo4(std::vector<std::uint8_t>& out) {
    while (out.size() % 4) out.push_back(0);
}

// The header of one entry: the type as an ordinal, the name as text (name non-null) or an ordinal.
void AppendHeader(std::vector<std::uint8_t>& out, std::uint32_t dataSize, std::uint16_t type, const char* name,
                  std::uint16_t ordinal, std::uint16_t memoryFlags) {
    std::vector<std::uint8_t> nameField;
    if (name) {
        char16_t units[kNameUnits] = {};
        std::int32_t n = Utf8ToWideString(units, kNameUnits, name, -1);
        if (n <= 0 || units[n - 1] != 0) {
            // Cut to the room, the NUL kept.
            n = n <= 0 ? 1 : n;
            if (n > kNameUnits) n = kNameUnits;
            units[n - 1] = 0;
        }
        for (std::int32_t i = 0; i < n; ++i) Put16(nameField, units[i]);
        PadTo4(nameField);
    } else {
        Put16(nameField, kOrdinalMark);
        Put16(nameField, ordinal);
    }
    constexpr std::uint32_t kFixedFields = 8 + 4 + 16;
    Put32(out, (dataSize + 3) & ~3u);
    Put32(out, kFixedFields + static_cast<std::uint32_t>(nameField.size()));
    Put16(out, kOrdinalMark);
    Put16(out, type);
    out.insert(out.end(), nameField.begin(), nameField.end());
    Put32(out, 0);  // DataVersion
    Put16(out, memoryFlags);
    Put16(out, 0);  // LanguageId
    Put32(out, 0);  // Version
    Put32(out, 0);  // Characteristics
}

// The UTF-16 units of one string-table entry.
std::vector<char16_t> EntryUnits(const StringEntry& e) {
    if (e.charSize == 2) {
        const auto* units = static_cast<const char16_t*>(e.chars);
        return std::vector<char16_t>(units, units + e.length);
    }
    const auto* text = static_cast<const char*>(e.chars);
    int n = e.length > 0 ? CpToWide(defaultAnsiStrCodePage, text, e.length, nullptr, 0) : 0;
    std::vector<char16_t> units(n > 0 ? static_cast<std::size_t>(n) : 0);
    if (n > 0) CpToWide(defaultAnsiStrCodePage, text, e.length, units.data(), n);
    return units;
}

void AppendStringBlock(std::vector<std::uint8_t>& out, const StringBlock* block) {
    std::vector<std::uint8_t> data;
    for (int i = 0; i < kStringBlockEntries; ++i) {
        if (i >= block->count) {
            Put16(data, 0);
            continue;
        }
        std::vector<char16_t> units = EntryUnits(block->entries[i]);
        Put16(data, static_cast<std::uint16_t>(units.size()));
        for (char16_t u : units) Put16(data, u);
    }
    PadTo4(out);
    AppendHeader(out, static_cast<std::uint32_t>(data.size()), kResTypeStringTable, nullptr,
                 static_cast<std::uint16_t>(block->number + 1), kResMemoryStrings);
    out.insert(out.end(), data.begin(), data.end());
    PadTo4(out);
}

}  // namespace res_binary
}  // namespace

void AppendEmptyResEntry(std::vector<std::uint8_t>& out) {
    res_binary::Put32(out, 0);
    res_binary::Put32(out, 32);
    res_binary::Put16(out, res_binary::kOrdinalMark);
    res_binary::Put16(out, 0);
    res_binary::Put16(out, res_binary::kOrdinalMark);
    res_binary::Put16(out, 0);
    out.insert(out.end(), 16, 0);
}

void AppendResEntries(std::vector<std::uint8_t>& out, const Resource* resource) {
    if (resource->kind == kResKindStrings) {
        for (const StringBlock* b = resource->blocks; b; b = b->next) res_binary::AppendStringBlock(out, b);
        return;
    }
    res_binary::PadTo4(out);
    res_binary::AppendHeader(out, static_cast<std::uint32_t>(resource->length), kResTypeRcData, resource->name, 0,
                             kResMemoryData);
    if (resource->length > 0) out.insert(out.end(), resource->data, resource->data + resource->length);
    res_binary::PadTo4(out);
}
