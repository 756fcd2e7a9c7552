#pragma once
// The dictionary of an OMF static library: prime-numbered 512-byte blocks of 37 buckets each,
// where the librarian's standard hashing finds each module name (with "!" appended) and each
// public name, with the page of the module that holds it. Collected while the library's modules
// are written, laid out once all are known.

#include <cstdint>
#include <string>
#include <vector>

namespace omflib {

constexpr std::int32_t kDictBlockSize = 512;
constexpr std::int32_t kDictBuckets = 37;

struct DictModule {
    std::string name;
    std::uint16_t page;
    std::uint16_t ordinal;
    std::vector<std::string> publics;
};

// The modules and their publics, in the order they are written.
class Dictionary {
public:
    void AddModule(const std::string& name, std::uint16_t page);
    // A public of the last module added (none before the first module is added).
    void AddPublic(const std::string& name);
    void Clear() { modules_.clear(); }
    const std::vector<DictModule>& Modules() const { return modules_; }
    // The blocks, their count in *blockCount.
    std::vector<std::uint8_t> Build(std::uint32_t* blockCount) const;

private:
    std::vector<DictModule> modules_;
};

// The bytes of an entry: length byte, name, page, value, a zero byte, and a pad byte for an odd
// name length. A module name of 255 bytes is cut to 254 so that its "!" fits.
std::vector<std::uint8_t> DictEntry(const std::string& name, std::uint16_t page, std::uint16_t value);
// The smallest prime not below n (1 counts as one).
std::uint32_t NextPrime(std::uint32_t n);
// The first block count tried for entries of that total size and number.
std::uint32_t DictFirstEstimate(std::uint32_t totalSize, std::uint32_t entries);
// Puts the entry into the n blocks; false when no block takes it.
bool DictInsert(std::vector<std::uint8_t>& blocks, std::uint32_t n, const std::vector<std::uint8_t>& entry);

}  // namespace omflib
