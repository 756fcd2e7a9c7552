// Reading ".res" entries and laying out the resource section.

#include "resource_section_layout.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <tuple>

namespace {
namespace res_layout {

constexpr std::uint32_t kTableHeader = 16;
constexpr std::uint32_t kTableEntry = 8;
constexpr std::uint32_t kDataEntry = 16;
constexpr std::uint32_t kDataAlign = 8;
constexpr std::uint32_t kSubdirectory = 0x80000000u;
constexpr std::uint32_t kNamedEntry = 0x80000000u;
// The section's bytes stay addressable from its RVA with room to spare for the image's end.
constexpr std::uint64_t kLargestSection = 0x7FFFFFFFu;

std::uint32_t Get32(const std::string& b, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(b[at + static_cast<std::size_t>(i)]);
    return v;
}

std::uint16_t Get16(const std::string& b, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(b[at]) | static_cast<std::uint8_t>(b[at + 1]) << 8);
}

void Put32(std::string& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i) & 0xFF);
}

void Put16(std::string& b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>(v >> 8);
}

std::uint64_t Align(std::uint64_t v, std::uint64_t to) { return (v + to - 1) / to * to; }

// A type or name field of a header that ends at end: 0xFFFF and a number, or characters up to a 0.
bool ReadKey(const std::string& b, std::size_t* at, std::size_t end, BoundResKey* key) {
    if (end - *at < 2) return false;
    if (Get16(b, *at) == 0xFFFF) {
        if (end - *at < 4) return false;
        key->numbered = true;
        key->id = Get16(b, *at + 2);
        *at += 4;
        return true;
    }
    key->numbered = false;
    key->name.clear();
    while (true) {
        if (end - *at < 2) return false;
        std::uint16_t c = Get16(b, *at);
        *at += 2;
        if (c == 0) break;
        key->name.push_back(static_cast<char16_t>(c));
    }
    // A name longer than its counted form in the section holds is not a resource name.
    return key->name.size() <= 0xFFFF;
}

// Names sort before numbers; names by their characters, numbers by value.
bool KeyLess(const BoundResKey& a, const BoundResKey& b) {
    if (a.numbered != b.numbered) return !a.numbered;
    if (a.numbered) return a.id < b.id;
    return a.name < b.name;
}

struct KeyOrder {
    bool operator()(const BoundResKey& a, const BoundResKey& b) const { return KeyLess(a, b); }
};

using Languages = std::map<std::uint16_t, const BoundResource*>;
using Names = std::map<BoundResKey, Languages, KeyOrder>;
using Types = std::map<BoundResKey, Names, KeyOrder>;

std::size_t Entries(const Types& types) {
    std::size_t n = 0;
    for (const auto& t : types)
        for (const auto& nm : t.second) n += nm.second.size();
    return n;
}

template <typename Map>
std::uint32_t TableSize(const Map& m) {
    return kTableHeader + kTableEntry * static_cast<std::uint32_t>(m.size());
}

void PutTableHeader(std::string& b, std::size_t at, std::uint16_t named, std::uint16_t numbered) {
    Put16(b, at + 12, named);
    Put16(b, at + 14, numbered);
}

template <typename Map>
void PutKeyedHeader(std::string& b, std::size_t at, const Map& m) {
    std::uint16_t named = 0;
    for (const auto& e : m)
        if (!e.first.numbered) ++named;
    PutTableHeader(b, at, named, static_cast<std::uint16_t>(m.size() - named));
}

}  // namespace res_layout
}  // namespace

bool ReadBoundResources(const std::string& bytes, std::vector<BoundResource>* entries) {
    using namespace res_layout;
    std::size_t at = 0;
    while (at < bytes.size()) {
        if (bytes.size() - at < 8) return false;
        std::uint32_t dataSize = Get32(bytes, at);
        std::uint32_t headerSize = Get32(bytes, at + 4);
        std::size_t room = bytes.size() - at;
        if (headerSize < 8 || headerSize > room || dataSize > room - headerSize) return false;
        std::size_t end = at + headerSize;
        std::size_t field = at + 8;
        BoundResource entry;
        if (!ReadKey(bytes, &field, end, &entry.type) || !ReadKey(bytes, &field, end, &entry.name)) return false;
        field = at + static_cast<std::size_t>(Align(field - at, 4));
        // Data version, memory flags, language, version and characteristics.
        if (field > end || end - field < 16) return false;
        entry.language = Get16(bytes, field + 6);
        bool empty = entry.type.numbered && entry.type.id == 0;
        if (!empty) {
            entry.data = bytes.substr(end, dataSize);
            entries->push_back(std::move(entry));
        }
        std::uint64_t next = Align(static_cast<std::uint64_t>(end) + dataSize, 4);
        at = next < bytes.size() ? static_cast<std::size_t>(next) : bytes.size();
    }
    return true;
}

bool LayOutResSection(const std::vector<BoundResource>& entries, std::uint32_t rva, BoundResSection* section) {
    using namespace res_layout;
    section->bytes.clear();
    section->duplicates.clear();
    Types types;
    for (const BoundResource& e : entries) {
        const BoundResource*& slot = types[e.type][e.name][e.language];
        if (slot)
            section->duplicates.push_back(e);
        else
            slot = &e;
    }
    if (types.empty()) return true;
    // A table counts its entries in 16 bits.
    if (types.size() > 0xFFFF) return false;
    for (const auto& t : types) {
        if (t.second.size() > 0xFFFF) return false;
        for (const auto& nm : t.second)
            if (nm.second.size() > 0xFFFF) return false;
    }

    // The tables breadth first: the root, the types' tables, then the names' tables.
    std::uint64_t size = TableSize(types);
    for (const auto& t : types) size += TableSize(t.second);
    for (const auto& t : types)
        for (const auto& nm : t.second) size += TableSize(nm.second);
    const std::uint64_t dataEntries = size;
    size += kDataEntry * static_cast<std::uint64_t>(Entries(types));
    const std::uint64_t strings = size;
    for (const auto& t : types) {
        if (!t.first.numbered) size += 2 + 2 * static_cast<std::uint64_t>(t.first.name.size());
        for (const auto& nm : t.second)
            if (!nm.first.numbered) size += 2 + 2 * static_cast<std::uint64_t>(nm.first.name.size());
    }
    std::uint64_t dataAt = Align(size, kDataAlign);
    size = dataAt;
    for (const auto& t : types)
        for (const auto& nm : t.second)
            for (const auto& lang : nm.second) size = Align(size, kDataAlign) + lang.second->data.size();
    if (size > kLargestSection || rva + size > 0xFFFFFFFFu) return false;

    std::string& b = section->bytes;
    b.assign(static_cast<std::size_t>(size), '\0');
    std::size_t table = 0;
    std::size_t nextTable = TableSize(types);
    std::size_t nextData = static_cast<std::size_t>(dataEntries);
    std::size_t nextString = static_cast<std::size_t>(strings);
    std::size_t nextBlob = static_cast<std::size_t>(dataAt);

    auto putKey = [&](std::size_t at, const BoundResKey& key) {
        if (key.numbered) {
            Put32(b, at, key.id);
            return;
        }
        Put32(b, at, kNamedEntry | static_cast<std::uint32_t>(nextString));
        Put16(b, nextString, static_cast<std::uint16_t>(key.name.size()));
        for (std::size_t i = 0; i < key.name.size(); ++i)
            Put16(b, nextString + 2 + 2 * i, static_cast<std::uint16_t>(key.name[i]));
        nextString += 2 + 2 * key.name.size();
    };

    // The root and its entries, each pointing at its type's table.
    PutKeyedHeader(b, table, types);
    std::vector<std::size_t> typeTables;
    std::size_t slot = table + kTableHeader;
    for (const auto& t : types) {
        putKey(slot, t.first);
        Put32(b, slot + 4, kSubdirectory | static_cast<std::uint32_t>(nextTable));
        typeTables.push_back(nextTable);
        nextTable += TableSize(t.second);
        slot += kTableEntry;
    }
    // The types' tables, each entry pointing at its name's table of languages.
    std::vector<std::size_t> nameTables;
    std::size_t i = 0;
    for (const auto& t : types) {
        PutKeyedHeader(b, typeTables[i], t.second);
        slot = typeTables[i] + kTableHeader;
        for (const auto& nm : t.second) {
            putKey(slot, nm.first);
            Put32(b, slot + 4, kSubdirectory | static_cast<std::uint32_t>(nextTable));
            nameTables.push_back(nextTable);
            nextTable += TableSize(nm.second);
            slot += kTableEntry;
        }
        ++i;
    }
    // The languages' tables, each entry pointing at its data entry, and the data.
    i = 0;
    for (const auto& t : types)
        for (const auto& nm : t.second) {
            PutTableHeader(b, nameTables[i], 0, static_cast<std::uint16_t>(nm.second.size()));
            slot = nameTables[i] + kTableHeader;
            for (const auto& lang : nm.second) {
                Put32(b, slot, lang.first);
                Put32(b, slot + 4, static_cast<std::uint32_t>(nextData));
                const std::string& data = lang.second->data;
                nextBlob = static_cast<std::size_t>(Align(nextBlob, kDataAlign));
                Put32(b, nextData, rva + static_cast<std::uint32_t>(nextBlob));
                Put32(b, nextData + 4, static_cast<std::uint32_t>(data.size()));
                if (!data.empty()) std::memcpy(&b[nextBlob], data.data(), data.size());
                nextBlob += data.size();
                nextData += kDataEntry;
                slot += kTableEntry;
            }
            ++i;
        }
    return true;
}

std::string BoundResKeyText(const BoundResKey& key) {
    if (key.numbered) return "#" + std::to_string(key.id);
    std::string text;
    for (char16_t c : key.name) text.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return text;
}
