/*
 * Keeps the texts of one debug block in a shared pool and gives out 1-based indexes, with 0
 * meaning no name. The other generators all end in GenName, which finds an equal text through a
 * hash bucket or appends a new one. Indexes follow the order of insertion and are never reassigned
 * within a block, so the writers simply list the pool in order. Both writers must run after the
 * last GenName of the block, or later names are missing.
 */
#include "debug_names.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "cpp_names.h"
#include "debug_record_buffer.h"
#include "link_names.h"
#include "options.h"
#include "multibyte_text.h"
#include "symbol.h"
#include "unit_symbols.h"

namespace {

struct NamePool {
    std::vector<std::string> names;  // index i + 1
    std::vector<std::vector<std::uint32_t>> buckets;
};
NamePool pool;
// Read only by NameBytes; WriteNames ends its names in a NUL whatever the setting.
bool namesEndInNul = true;

}  // namespace

void InitNamePool() {
    pool.names.clear();
    pool.buckets.assign(kDebugNameBuckets, {});
}

void ShutdownNamePool() {
    pool.names.clear();
    pool.names.shrink_to_fit();
    pool.buckets.clear();
    pool.buckets.shrink_to_fit();
}

// The hash runs in 16 bits and is masked to the bucket count, which therefore has to stay a power
// of two. For "ab" it is 97 * 5 + 98 = 583.
std::uint32_t DebugNameBucket(const char* text, std::uint32_t length) {
    if (length == 0) return 0;
    auto h = static_cast<std::uint16_t>(static_cast<std::uint8_t>(text[0]));
    for (std::uint32_t i = 1; i < length; ++i)
        h = static_cast<std::uint16_t>(h * 5 + static_cast<std::uint8_t>(text[i]));
    return h & (kDebugNameBuckets - 1);
}

std::uint32_t GenName(const char* text, std::uint32_t length) {
    if (pool.buckets.empty()) InitNamePool();
    // Cut before hashing and comparing, so texts that agree in their first 255 bytes share one
    // index and every stored length fits the length byte.
    if (length > kDebugNameMax) length = kDebugNameMax;
    std::vector<std::uint32_t>& bucket = pool.buckets[DebugNameBucket(text, length)];
    for (std::uint32_t index : bucket) {
        const std::string& stored = pool.names[index - 1];
        if (stored.size() == length && std::memcmp(stored.data(), text, length) == 0) return index;
    }
    pool.names.emplace_back(text, length);
    auto index = static_cast<std::uint32_t>(pool.names.size());
    bucket.push_back(index);
    return index;
}

std::uint32_t GenName(const char* text) { return GenName(text, static_cast<std::uint32_t>(std::strlen(text))); }

bool HasLinkName(const Symbol* sym) {
    switch (sym->kind) {
        case kSymVar:
        case kSymThreadVar:
        case kSymClassVarStorage:
        case kSymTypedConst:
        case kSymProc:
        case kSymResString: return true;
        default: return false;
    }
}

void SetNamesEndInNul(bool withNul) { namesEndInNul = withNul; }

std::uint8_t DebugManglingMode() {
    return static_cast<std::uint8_t>(compOptions.objOutput & (kMangleCpp | kMangleNamespaces));
}

std::uint32_t GenSymName(Symbol* sym) {
    // An empty name also counts as having none, since its NUL lies below '9'. The unsigned cast
    // keeps bytes from 0x80 up, as in UTF-8 letters, from comparing as negative and losing their
    // names.
    if (!sym || static_cast<unsigned char>(sym->name[0]) <= '9') return 0;
    if (sym->level != 0) return GenName(QualName(GetUnitOf(sym), sym));
    // Types and constants have no link name: their own names are what a debugger shows.
    if (!HasLinkName(sym)) return GenName(sym->name);
    std::string link = DebugLinkName(sym);
    return GenName(link.data(), static_cast<std::uint32_t>(link.size()));
}

std::string DebugLinkName(Symbol* sym) {
    char link[kMangledNameMax + 1];
    std::int32_t length = 0;
    MangleName(sym, sym->kind, GetUnitOf(sym), link, &length, DebugManglingMode());
    return std::string(link, static_cast<std::size_t>(length));
}

std::string MakeLinkName(Symbol* sym) {
    std::string name = DebugLinkName(sym);
    return std::string(1, static_cast<char>(name.size())) + name;
}

// The counter is raised first, so one that starts at 0 gives "$1". GenName is called directly
// because GenSymName would answer 0 for a text starting with '$'.
std::uint32_t GenTempName(std::int32_t* counter) {
    char text[24];
    std::snprintf(text, sizeof text, "$%ld", static_cast<long>(++*counter));
    return GenName(text);
}

std::uint32_t GenUnitName(const char* name) {
    // Capitalising works in place, so it is done on a terminated copy and the unit's own name
    // stays as it is.
    char copy[kDebugNameMax + 1];
    std::size_t n = std::strlen(name);
    if (n > kDebugNameMax) n = kDebugNameMax;
    std::memcpy(copy, name, n);
    copy[n] = 0;
    Utf8StrCapitalize(copy);
    return GenName(copy);
}

std::uint32_t NameCount() { return static_cast<std::uint32_t>(pool.names.size()); }

std::string NameOfIndex(std::uint32_t index) {
    return index >= 1 && index <= pool.names.size() ? pool.names[index - 1] : std::string();
}

std::uint32_t WriteNames() {
    DebugRecordBuffer out;
    std::uint32_t count = NameCount();
    // The count is stored low byte first: 300 names give 2C 01 00 00.
    std::uint8_t head[4] = {static_cast<std::uint8_t>(count), static_cast<std::uint8_t>(count >> 8),
                            static_cast<std::uint8_t>(count >> 16), static_cast<std::uint8_t>(count >> 24)};
    out.Append(head, 4);
    for (const std::string& name : pool.names) {
        auto length = static_cast<std::uint8_t>(name.size());
        out.Append(&length, 1);
        out.Append(name.data(), length);
        // The length byte leaves the NUL out: "abc" is written as 03 61 62 63 00.
        std::uint8_t nul = 0;
        out.Append(&nul, 1);
        out.FlushFull();
    }
    out.Flush();
    return out.Size();
}

std::string NameBytes() {
    std::string out;
    for (const std::string& name : pool.names) {
        out.push_back(static_cast<char>(name.size()));
        out += name;
        if (namesEndInNul) out.push_back('\0');
    }
    return out;
}
