// Dictionary layout: the block count is estimated from the entries' total size with a slack that
// grows until every entry finds a bucket.

#include "library_dictionary.h"

#include <algorithm>
#include <cstring>

namespace omflib {

namespace {

constexpr std::uint8_t kFreeStart = 19;  // word offset of byte 38
constexpr std::uint8_t kBlockFull = 0xFF;
constexpr std::uint32_t kFirstSlack = 128;
constexpr std::uint32_t kSlackStep = 16;
constexpr std::uint32_t kBlockRoom = 474;

std::uint16_t Rol2(std::uint16_t v) { return static_cast<std::uint16_t>((v << 2) | (v >> 14)); }
std::uint16_t Ror2(std::uint16_t v) { return static_cast<std::uint16_t>((v >> 2) | (v << 14)); }

std::uint32_t EntrySize(std::size_t length) { return static_cast<std::uint32_t>((length + 7) & ~std::size_t{1}); }

void ClearBlocks(std::vector<std::uint8_t>& blocks, std::uint32_t n) {
    blocks.assign(static_cast<std::size_t>(n) * kDictBlockSize, 0);
    for (std::uint32_t b = 0; b < n; ++b)
        blocks[static_cast<std::size_t>(b) * kDictBlockSize + kDictBuckets] = kFreeStart;
}

std::string ModuleEntryName(const std::string& name) { return name.substr(0, 254) + "!"; }

}  // namespace

void Dictionary::AddModule(const std::string& name, std::uint16_t page) {
    modules_.push_back({name.substr(0, 255), page, static_cast<std::uint16_t>(modules_.size()), {}});
}

void Dictionary::AddPublic(const std::string& name) {
    if (!modules_.empty()) modules_.back().publics.push_back(name.substr(0, 255));
}

std::vector<std::uint8_t> DictEntry(const std::string& name, std::uint16_t page, std::uint16_t value) {
    std::string text = name.substr(0, 255);
    std::vector<std::uint8_t> entry(EntrySize(text.size()), 0);
    entry[0] = static_cast<std::uint8_t>(text.size());
    std::memcpy(entry.data() + 1, text.data(), text.size());
    std::size_t at = 1 + text.size();
    entry[at] = static_cast<std::uint8_t>(page);
    entry[at + 1] = static_cast<std::uint8_t>(page >> 8);
    entry[at + 2] = static_cast<std::uint8_t>(value);
    entry[at + 3] = static_cast<std::uint8_t>(value >> 8);
    return entry;
}

std::uint32_t NextPrime(std::uint32_t n) {
    if (n <= 2) return std::max<std::uint32_t>(n, 1);
    for (;; ++n) {
        bool prime = true;
        for (std::uint32_t d = 2; d * d <= n && prime; ++d) prime = n % d != 0;
        if (prime) return n;
    }
}

namespace {

// The block count for a slack: by the entries' size, with room for the buckets, and by their
// number, at least 1.
std::uint32_t Estimate(std::uint32_t totalSize, std::uint32_t entries, std::uint32_t slack) {
    std::int64_t byCount = (static_cast<std::int64_t>(entries) + 34) / 35;
    std::int64_t room = static_cast<std::int64_t>(kBlockRoom) - slack;
    std::int64_t bySize = room > 0 ? (static_cast<std::int64_t>(totalSize) + room - slack) / room : 0;
    return static_cast<std::uint32_t>(std::max<std::int64_t>({bySize, byCount, 1}));
}

}  // namespace

std::uint32_t DictFirstEstimate(std::uint32_t totalSize, std::uint32_t entries) {
    return Estimate(totalSize, entries, kFirstSlack);
}

bool DictInsert(std::vector<std::uint8_t>& blocks, std::uint32_t n, const std::vector<std::uint8_t>& entry) {
    std::uint8_t length = entry[0];
    std::uint16_t h1 = 0, h2 = 0, h3 = 0, h4 = 0;
    for (std::uint32_t i = 0; i < length; ++i) {
        std::uint8_t f = entry[i] | 0x20;
        std::uint8_t r = entry[length - i] | 0x20;
        h1 = static_cast<std::uint16_t>(Ror2(h1) ^ r);
        h2 = static_cast<std::uint16_t>(Rol2(h2) ^ r);
        h3 = static_cast<std::uint16_t>(Rol2(h3) ^ f);
        h4 = static_cast<std::uint16_t>(Ror2(h4) ^ f);
    }
    std::uint32_t startBlock = h3 % n;
    std::uint32_t blockStep = h2 % n;
    if (blockStep == 0) blockStep = 1;
    std::uint32_t bucket = h1 % kDictBuckets;
    std::uint32_t bucketStep = h4 % kDictBuckets;
    if (bucketStep == 0) bucketStep = 1;
    auto size = static_cast<std::uint32_t>(entry.size());
    std::uint32_t block = startBlock;
    do {
        std::uint8_t* b = blocks.data() + static_cast<std::size_t>(block) * kDictBlockSize;
        std::uint32_t first = bucket;
        do {
            if (b[bucket] == 0) {
                std::uint32_t free = b[kDictBuckets];
                if (free != kBlockFull && kDictBlockSize - 2 * free > size) {
                    b[bucket] = static_cast<std::uint8_t>(free);
                    std::memcpy(b + 2 * free, entry.data(), size);
                    std::uint32_t next = free + size / 2;
                    b[kDictBuckets] = next >= kDictBlockSize / 2 ? kBlockFull : static_cast<std::uint8_t>(next);
                    return true;
                }
                b[kDictBuckets] = kBlockFull;
                break;
            }
            if (std::memcmp(b + 2 * b[bucket], entry.data(), size) == 0) return true;
            bucket = (bucket + bucketStep) % kDictBuckets;
        } while (bucket != first);
        block = (block + blockStep) % n;
    } while (block != startBlock);
    return false;
}

std::vector<std::uint8_t> Dictionary::Build(std::uint32_t* blockCount) const {
    std::uint32_t total = 0;
    std::uint32_t entries = 0;
    for (const DictModule& m : modules_) {
        total += EntrySize(ModuleEntryName(m.name).size());
        ++entries;
        for (const std::string& p : m.publics) {
            total += EntrySize(p.size());
            ++entries;
        }
    }
    std::vector<std::uint8_t> blocks;
    std::uint32_t previous = 0;
    for (std::uint32_t slack = kFirstSlack;; slack += kSlackStep) {
        std::uint32_t n = Estimate(total, entries, slack);
        // Each attempt has more blocks than the last.
        if (n <= previous) n = previous + 1;
        n = NextPrime(n);
        previous = n;
        ClearBlocks(blocks, n);
        bool ok = true;
        for (const DictModule& m : modules_) {
            ok = DictInsert(blocks, n, DictEntry(ModuleEntryName(m.name), m.page, m.ordinal));
            for (std::size_t i = 0; ok && i < m.publics.size(); ++i)
                ok = DictInsert(blocks, n, DictEntry(m.publics[i], m.page, 0));
            if (!ok) break;
        }
        if (ok) {
            *blockCount = n;
            return blocks;
        }
    }
}

}  // namespace omflib
