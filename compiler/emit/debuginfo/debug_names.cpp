#include "debug_names.h"

#include <cstring>
#include <vector>

#include "cpp_names.h"
#include "debug_record_buffer.h"
#include "multibyte_text.h"
#include "symbol.h"
#include "unit_symbols.h"

namespace {

struct NamePool {
    std::vector<std::string> names;  // index i + 1
    std::vector<std::vector<std::uint32_t>> buckets;
};
NamePool pool;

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

std::uint32_t DebugNameBucket(const char* text, std::uint32_t length) {
    if (length == 0) return 0;
    auto h = static_cast<std::uint16_t>(static_cast<std::uint8_t>(text[0]));
    for (std::uint32_t i = 1; i < length; ++i)
        h = static_cast<std::uint16_t>(h * 5 + static_cast<std::uint8_t>(text[i]));
    return h & (kDebugNameBuckets - 1);
}

std::uint32_t GenName(const char* text, std::uint32_t length) {
    if (pool.buckets.empty()) InitNamePool();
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

std::uint32_t GenSymName(Symbol* sym) {
    if (!sym || static_cast<unsigned char>(sym->name[0]) <= '9') return 0;
    if (sym->level != 0) return GenName(QualName(GetUnitOf(sym), sym));
    return GenName(sym->name);
}

std::uint32_t GenUnitName(const char* name) {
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
    std::uint8_t head[4] = {static_cast<std::uint8_t>(count), static_cast<std::uint8_t>(count >> 8),
                            static_cast<std::uint8_t>(count >> 16), static_cast<std::uint8_t>(count >> 24)};
    out.Append(head, 4);
    for (const std::string& name : pool.names) {
        auto length = static_cast<std::uint8_t>(name.size());
        out.Append(&length, 1);
        out.Append(name.data(), length);
        std::uint8_t nul = 0;
        out.Append(&nul, 1);
        out.FlushFull();
    }
    out.Flush();
    return out.Size();
}
