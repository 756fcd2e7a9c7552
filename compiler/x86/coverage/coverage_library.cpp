// Coverage modules and libraries on disk, on buffered standard file I/O.

#include "coverage_library.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif

namespace {

// Keeps a library file made of a header, the probe blocks of its modules and a directory that
// gives each block's key, probe count and offset. CvlOpen rebuilds in-memory hash chains from the
// directory. New blocks are appended at blockEnd, over the old directory, and CvlFlush writes the
// directory again behind them. Hits gather in arrays per module and reach the blocks at the next
// flush. A replaced block stays behind as a gap until CvlCompact copies the live blocks to a new
// file. CvlClose flushes an updatable library and frees everything.
void ReportAssertion(const char* condition, int line) {
    std::fprintf(stderr, "Assertion failed: %s, file cvlib, line %d\n", condition, line);
}

}  // namespace

// A handler put here may return: CVL_ASSERT then leaves the enclosing function with its failure
// value. The pointer is called without a null test, so it must stay set.
void (*cvlAssertionFailed)(const char* condition, int line) = ReportAssertion;

// The failed condition is reported in the words of the fields it reads, and the operation fails
// with the given value.
#define CVL_ASSERT(condition, text, failure)    \
    do {                                        \
        if (!(condition)) {                     \
            cvlAssertionFailed(text, __LINE__); \
            return failure;                     \
        }                                       \
    } while (0)

namespace {

constexpr std::uint32_t kCopyPiece = 16384;
constexpr std::uint32_t kDirEntryFixed = 8;

// Assembles the value byte by byte, low byte first, so the file format does not depend on the
// host's byte order. Bytes 1, 2, 0, 0 give 513.
std::uint32_t GetU32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint16_t GetU16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

void PutU32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Fixed weights of the byte values, from 0 to 99999, the same in every run: they decide only the
// order of buckets, hence of the directory and of flushes and exports.
struct KeyWeights {
    std::uint32_t weight[256];
    KeyWeights() {
        std::uint32_t state = 0x2545F491u;
        for (std::uint32_t& w : weight) {
            // The arithmetic wraps modulo 2^32. The low bits of such a generator repeat with short
            // periods, so eight of them are shifted out before the remainder is taken.
            state = state * 1664525u + 1013904223u;
            w = (state >> 8) % 100000u;
        }
    }
};
const KeyWeights kWeights;

// The sum ignores the order of characters, so "ab" and "ba" share a bucket and the chain's strcmp
// tells them apart. Wrapping of the sum does no harm, since equal keys still give equal sums.
int BucketOf(const char* key) {
    std::uint32_t sum = 0;
    for (const char* p = key; *p; ++p) sum += kWeights.weight[static_cast<unsigned char>(*p)];
    return static_cast<int>(sum % kCvlBuckets);
}

bool IsLeadByte(unsigned char c) {
#ifdef _WIN32
    return IsDBCSLeadByte(c) != 0;
#else
    (void)c;
    return false;
#endif
}

// Computed in 64 bits, because a probe count read from a file can be any 32-bit value and the
// product could wrap in 32 bits and pass the range checks.
std::uint64_t BlockSize(std::uint32_t probeCount) {
    return kCvrHeaderSize + static_cast<std::uint64_t>(kCvrRecordSize) * probeCount;
}

// Offsets past what a long holds are out of reach of fseek on every platform.
constexpr std::uint32_t kMaxOffset = 0x7FFFFFFF;

// The seek before every transfer also meets C's rule that a stream open for update needs a
// positioning call between writing and reading. On success the position is left just after the n
// bytes, and ReadBlock and ReadDirectory read on from there.
bool ReadAt(std::FILE* fp, std::uint32_t offset, void* to, std::size_t n) {
    if (offset > kMaxOffset) return false;
    if (std::fseek(fp, static_cast<long>(offset), SEEK_SET) != 0) return false;
    return std::fread(to, 1, n, fp) == n;
}

bool WriteAt(std::FILE* fp, std::uint32_t offset, const void* from, std::size_t n) {
    // The offset is tested first, so the subtraction cannot go below zero, and the whole range
    // written must end within reach of fseek.
    if (offset > kMaxOffset || n > kMaxOffset - offset) return false;
    if (std::fseek(fp, static_cast<long>(offset), SEEK_SET) != 0) return false;
    return std::fwrite(from, 1, n, fp) == n;
}

// Leaves the position at the end of the file, so callers must seek before they read or write.
bool FileSize(std::FILE* fp, std::uint64_t* size) {
    if (std::fseek(fp, 0, SEEK_END) != 0) return false;
    long end = std::ftell(fp);
    if (end < 0) return false;
    *size = static_cast<std::uint64_t>(end);
    return true;
}

// The probe count is stored only when magic and version match; on failure the caller's value is
// left as it was.
bool HeaderFits(const std::uint8_t* header, std::uint32_t* probeCount) {
    if (GetU32(header) != kCvrMagic || GetU16(header + 4) != kCvrVersion) return false;
    *probeCount = GetU32(header + 8);
    return true;
}

void ReleaseModule(CvlModule* mod) {
    std::free(mod->key);
    std::free(mod->pendingHits);
    std::free(mod->pendingTrueHits);
    std::free(mod->cachedBlock);
    std::free(mod);
}

// Also serves a library that CvlOpen has only half built: the bucket array and the file may each
// still be null. Pending hits are discarded here, not written, so CvlClose flushes first.
void ReleaseLibrary(CvlLibrary* lib) {
    if (lib->buckets)
        for (int b = 0; b < lib->bucketCount; ++b)
            for (CvlModule* mod = lib->buckets[b]; mod;) {
                // The link is read before the module that holds it is freed.
                CvlModule* next = mod->next;
                ReleaseModule(mod);
                mod = next;
            }
    std::free(lib->buckets);
    if (lib->fp) std::fclose(lib->fp);
    std::free(lib);
}

// Every module in bucket order.
std::vector<CvlModule*> ModulesInBucketOrder(const CvlLibrary* lib) {
    std::vector<CvlModule*> modules;
    for (int b = 0; b < lib->bucketCount; ++b)
        for (CvlModule* mod = lib->buckets[b]; mod; mod = mod->next) modules.push_back(mod);
    return modules;
}

void DropPending(CvlModule* mod) {
    std::free(mod->pendingHits);
    std::free(mod->pendingTrueHits);
    mod->pendingHits = mod->pendingTrueHits = nullptr;
}

void DropCache(CvlModule* mod) {
    std::free(mod->cachedBlock);
    mod->cachedBlock = nullptr;
}

// The module's block from the library, its header matching the entry; null when it cannot be read.
std::uint8_t* ReadBlock(CvlLibrary* lib, const CvlModule* mod) {
    // The header goes to the stack first, so that the allocation below is sized by a count already
    // checked against the directory entry. The caller owns the returned block and releases it with
    // free, as DropCache does when the block was cached.
    std::uint8_t header[kCvrHeaderSize];
    if (!ReadAt(lib->fp, mod->offset, header, sizeof header)) return nullptr;
    std::uint32_t count = 0;
    if (!HeaderFits(header, &count)) return nullptr;
    CVL_ASSERT(count == mod->probeCount, "cvrHdr->numProbes == mod->ProbeCount", nullptr);
    std::uint64_t size = BlockSize(count);
    auto* block = static_cast<std::uint8_t*>(std::malloc(static_cast<std::size_t>(size)));
    if (!block) return nullptr;
    std::memcpy(block, header, sizeof header);
    if (std::fread(block + kCvrHeaderSize, 1, static_cast<std::size_t>(size - kCvrHeaderSize), lib->fp) !=
        size - kCvrHeaderSize) {
        std::free(block);
        return nullptr;
    }
    return block;
}

// The directory in bucket order: its entries' bytes.
std::vector<std::uint8_t> DirectoryEntries(const CvlLibrary* lib, const std::vector<std::uint32_t>* offsets) {
    // Given offsets take the place of the modules' own and must be in bucket order, one per
    // module. CvlCompact uses this to write new positions while the modules still hold the old
    // ones. An entry is probe count, offset and the key with its zero: "Unit1" takes 8 + 6 = 14
    // bytes.
    std::vector<std::uint8_t> bytes;
    std::size_t i = 0;
    for (const CvlModule* mod : ModulesInBucketOrder(lib)) {
        std::uint8_t fixed[kDirEntryFixed];
        PutU32(fixed, mod->probeCount);
        PutU32(fixed + 4, offsets ? (*offsets)[i++] : mod->offset);
        bytes.insert(bytes.end(), fixed, fixed + sizeof fixed);
        bytes.insert(bytes.end(), mod->key, mod->key + std::strlen(mod->key) + 1);
    }
    return bytes;
}

// Writes the directory at the position: its entries first, the 8-byte header last.
bool WriteDirectory(std::FILE* fp, std::uint32_t at, std::int32_t count, const std::vector<std::uint8_t>& entries) {
    if (!entries.empty() && !WriteAt(fp, at + 8, entries.data(), entries.size())) return false;
    std::uint8_t header[8];
    PutU32(header, static_cast<std::uint32_t>(count));
    PutU32(header + 4, static_cast<std::uint32_t>(entries.size()));
    return WriteAt(fp, at, header, sizeof header);
}

bool WriteLibraryHeader(std::FILE* fp, std::uint32_t directory) {
    std::uint8_t header[kCvlHeaderSize];
    PutU32(header, kCvlVersion);
    PutU32(header + 4, directory);
    return WriteAt(fp, 0, header, sizeof header);
}

// The directory read from the file: every entry's block within the blocks before it.
bool ReadDirectory(CvlLibrary* lib) {
    std::uint64_t size = 0;
    if (!FileSize(lib->fp, &size)) return false;
    std::uint8_t header[kCvlHeaderSize];
    if (size < kCvlHeaderSize || !ReadAt(lib->fp, 0, header, sizeof header)) return false;
    if (GetU32(header) != kCvlVersion) return false;
    const std::uint32_t directory = GetU32(header + 4);
    // With room proved for the 8-byte directory header, the subtraction from size below cannot
    // wrap.
    if (directory < kCvlHeaderSize || static_cast<std::uint64_t>(directory) + 8 > size) return false;
    std::uint8_t dirHeader[8];
    if (!ReadAt(lib->fp, directory, dirHeader, sizeof dirHeader)) return false;
    const std::uint32_t count = GetU32(dirHeader);
    const std::uint32_t length = GetU32(dirHeader + 4);
    // The directory must run exactly to the end of the file, which also bounds the allocation
    // below by the file's real size.
    if (static_cast<std::uint64_t>(length) != size - directory - 8) return false;
    // Each entry takes at least its fixed part and a one-byte key.
    if (static_cast<std::uint64_t>(count) * (kDirEntryFixed + 1) > length) return false;
    std::vector<std::uint8_t> entries(length);
    if (length && std::fread(entries.data(), 1, length, lib->fp) != length) return false;
    std::size_t at = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        // Keeps the fixed fields and at least one key byte inside the buffer. Since at never
        // exceeds length, the subtraction cannot wrap.
        if (length - at < kDirEntryFixed + 1) return false;
        const std::uint32_t probes = GetU32(&entries[at]);
        const std::uint32_t offset = GetU32(&entries[at + 4]);
        const char* key = reinterpret_cast<const char*>(&entries[at + kDirEntryFixed]);
        // The search for the key's end is limited to the bytes left, so strlen and strcmp on the
        // key later stay inside the buffer.
        const void* end = std::memchr(key, 0, length - at - kDirEntryFixed);
        if (!end || key[0] == '\0') return false;
        // The sum is formed in 64 bits, so a huge probe count cannot wrap round to a small end
        // position.
        if (offset < kCvlHeaderSize || offset + BlockSize(probes) > directory) return false;
        // A key that occurs twice finds the module made for the first entry, and the later entry's
        // count and offset replace the earlier ones. On failure the modules added so far are left
        // for CvlOpen to release.
        CvlModule* mod = CvlFindOrCreateModule(lib, key);
        if (!mod) return false;
        mod->probeCount = probes;
        mod->offset = offset;
        // Steps past the key's zero. For a first entry "Unit1" the key fills bytes 8 to 12, its
        // zero is byte 13, and the next entry starts at 14.
        at =
            static_cast<std::size_t>(static_cast<const char*>(end) - reinterpret_cast<const char*>(entries.data())) + 1;
    }
    if (at != length) return false;
    // New blocks will start where the directory now lies; CvlFlush writes it again after them.
    lib->blockEnd = directory;
    return true;
}

bool Exists(const char* path) {
    std::FILE* fp = std::fopen(path, "rb");
    if (!fp) return false;
    std::fclose(fp);
    return true;
}

// Copies n bytes from one file's position to another's, in pieces.
bool CopyBytes(std::FILE* from, std::FILE* to, std::uint64_t n) {
    // A length of 40000 goes as pieces of 16384, 16384 and 7232 bytes. A short read or write ends
    // the copy with false, leaving the target partly written.
    std::uint8_t piece[kCopyPiece];
    while (n > 0) {
        std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(n, kCopyPiece));
        if (std::fread(piece, 1, chunk, from) != chunk || std::fwrite(piece, 1, chunk, to) != chunk) return false;
        n -= chunk;
    }
    return true;
}

}  // namespace

// A name beside the path that no file has yet.
bool CvlNameBeside(const char* path, std::string* name) {
    // For "a.cvl" the names tried run from "a.cvl.~0" to "a.cvl.~99". The name stays in the
    // target's own directory, so that CvlReplaceFile can move the file without crossing volumes.
    for (int i = 0; i < 100; ++i) {
        *name = std::string(path) + ".~" + std::to_string(i);
        if (!Exists(name->c_str())) return true;
    }
    return false;
}

// Moves the file over the target, which stays as it was when that fails.
bool CvlReplaceFile(const char* from, const char* to) {
#ifdef _WIN32
    return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING) != 0;
#else
    return std::rename(from, to) == 0;
#endif
}

// Reduces a path to the key that modules are stored under: "out/Unit1.CVR" gives "Unit1". The
// extension is dropped in any case of letters, but the rest keeps its case, so keys differing only
// in case are different modules. A name of just ".cvr" is kept whole, and a key too long for the
// buffer is cut to size - 1 characters.
void CvlModuleKeyOf(const char* name, char* key, std::size_t size) {
    if (!size) return;
    const char* start = name;
    for (const char* p = name; *p; ++p) {
        // In a double-byte code page the second byte of a character can equal the backslash, so a
        // lead byte takes its successor with it. The test of p[1] keeps the loop from stepping
        // over the terminating zero.
        if (IsLeadByte(static_cast<unsigned char>(*p)) && p[1]) {
            ++p;
            continue;
        }
        if (*p == '\\' || *p == '/' || *p == ':') start = p + 1;
    }
    std::size_t length = std::strlen(start);
    if (length > 4 && start[length - 4] == '.' && std::tolower(static_cast<unsigned char>(start[length - 3])) == 'c' &&
        std::tolower(static_cast<unsigned char>(start[length - 2])) == 'v' &&
        std::tolower(static_cast<unsigned char>(start[length - 1])) == 'r')
        length -= 4;
    if (length >= size) length = size - 1;
    std::memcpy(key, start, length);
    key[length] = '\0';
}

CvlModule* CvlFindModule(CvlLibrary* lib, const char* name) {
    CVL_ASSERT(lib, "lib", nullptr);
    char key[kCvlPathMax];
    CvlModuleKeyOf(name, key, sizeof key);
    for (CvlModule* mod = lib->buckets[BucketOf(key)]; mod; mod = mod->next)
        if (std::strcmp(mod->key, key) == 0) return mod;
    return nullptr;
}

CvlModule* CvlFindOrCreateModule(CvlLibrary* lib, const char* name) {
    if (CvlModule* mod = CvlFindModule(lib, name)) return mod;
    // CvlFindModule also returns null for a null library, after reporting it, so this test must
    // come before the buckets are touched.
    if (!lib) return nullptr;
    char key[kCvlPathMax];
    CvlModuleKeyOf(name, key, sizeof key);
    // A name that ends in a separator, such as "out/", leaves an empty key, which ReadDirectory
    // would refuse.
    if (!key[0]) return nullptr;
    auto* mod = static_cast<CvlModule*>(std::calloc(1, sizeof(CvlModule)));
    if (!mod) return nullptr;
    std::size_t length = std::strlen(key) + 1;
    mod->key = static_cast<char*>(std::malloc(length));
    if (!mod->key) {
        std::free(mod);
        return nullptr;
    }
    std::memcpy(mod->key, key, length);
    int bucket = BucketOf(key);
    // A new module goes to the head of its chain, so it changes the bucket order that numbering,
    // directory and export follow.
    mod->next = lib->buckets[bucket];
    lib->buckets[bucket] = mod;
    ++lib->moduleCount;
    return mod;
}

// Returns null for a path that is null or too long for the path field, and for a file whose
// directory does not check out. Only a library opened for update is created when it is missing.
CvlLibrary* CvlOpen(const char* path, bool readOnly) {
    if (!path || std::strlen(path) >= kCvlPathMax) return nullptr;
    auto* lib = static_cast<CvlLibrary*>(std::calloc(1, sizeof(CvlLibrary)));
    if (!lib) return nullptr;
    lib->bucketCount = kCvlBuckets;
    lib->buckets = static_cast<CvlModule**>(std::calloc(kCvlBuckets, sizeof(CvlModule*)));
    // Fits, because the length was checked on entry. CvlCompact needs the path to replace and
    // reopen the file.
    std::strcpy(lib->path, path);
    lib->readOnly = readOnly;
    if (!lib->buckets) {
        ReleaseLibrary(lib);
        return nullptr;
    }
    // Mode "r+b" never creates a file, so a missing library falls through to the creation below.
    lib->fp = std::fopen(path, readOnly ? "rb" : "r+b");
    if (lib->fp) {
        if (!ReadDirectory(lib)) {
            ReleaseLibrary(lib);
            return nullptr;
        }
        return lib;
    }
    // A file that exists but would not open for update is not made anew.
    if (readOnly || Exists(path)) {
        ReleaseLibrary(lib);
        return nullptr;
    }
    lib->fp = std::fopen(path, "w+b");
    // Only reserves the header's room; CvlFlush writes the real header and the directory.
    const std::uint8_t zeros[kCvlHeaderSize] = {};
    if (!lib->fp || std::fwrite(zeros, 1, sizeof zeros, lib->fp) != sizeof zeros || std::fflush(lib->fp) != 0) {
        ReleaseLibrary(lib);
        return nullptr;
    }
    lib->blockEnd = kCvlHeaderSize;
    return lib;
}

// Returns nonzero on success. Every block lies below blockEnd, so the updates in place further
// down cannot touch the directory written first.
int CvlFlush(CvlLibrary* lib) {
    CVL_ASSERT(lib, "lib", 0);
    if (lib->readOnly) return 1;
    CVL_ASSERT(lib->fp, "lib->fp", 0);
    if (!WriteLibraryHeader(lib->fp, lib->blockEnd)) return 0;
    if (!WriteDirectory(lib->fp, lib->blockEnd, lib->moduleCount, DirectoryEntries(lib, nullptr))) return 0;
    for (CvlModule* mod : ModulesInBucketOrder(lib)) {
        if (!mod->pendingHits) continue;
        CVL_ASSERT(mod->pendingTrueHits, "mod->TrueHits", 0);
        std::uint8_t* block = ReadBlock(lib, mod);
        if (!block) return 0;
        for (std::uint32_t i = 0; i < mod->probeCount; ++i) {
            std::uint8_t* record = block + kCvrHeaderSize + static_cast<std::size_t>(i) * kCvrRecordSize;
            // The record's two counters lie at bytes 8 and 12. A stored 5 with 3 pending becomes
            // 8; past 32 bits the sum wraps.
            PutU32(record + 8, GetU32(record + 8) + mod->pendingHits[i]);
            PutU32(record + 12, GetU32(record + 12) + mod->pendingTrueHits[i]);
        }
        bool written = WriteAt(lib->fp, mod->offset, block, static_cast<std::size_t>(BlockSize(mod->probeCount)));
        std::free(block);
        if (!written) return 0;
        // Dropped as soon as this module's block is written, so that a repeated flush after a
        // later module's failure does not add the same hits twice.
        DropPending(mod);
    }
    return std::fflush(lib->fp) == 0;
}

int CvlAddModule(CvlLibrary* lib, const char* name, const void* image, std::uint32_t size) {
    CVL_ASSERT(lib, "lib", 0);
    if (lib->readOnly || !lib->fp || !image || size < kCvrHeaderSize) return 0;
    std::uint32_t count = 0;
    // The image must be exactly a header plus the records it announces, since ReadBlock later
    // works out the length from the count alone.
    if (!HeaderFits(static_cast<const std::uint8_t*>(image), &count) || BlockSize(count) != size) return 0;
    if (static_cast<std::uint64_t>(lib->blockEnd) + size > kMaxOffset) return 0;
    CvlModule* mod = CvlFindOrCreateModule(lib, name);
    if (!mod) return 0;
    if (!WriteAt(lib->fp, lib->blockEnd, image, size)) return 0;
    // Hits counted for the old block do not fit the new one.
    DropPending(mod);
    // Frees the block that earlier CvlReadProbe results point into, so those pointers end here.
    DropCache(mod);
    // Only the entry moves. The module's former block stays in the file as a gap for CvlCompact to
    // reclaim.
    mod->offset = lib->blockEnd;
    mod->probeCount = count;
    lib->blockEnd += size;
    return 1;
}

int CvlAddModuleFile(CvlLibrary* lib, const char* path) {
    CVL_ASSERT(lib, "lib", 0);
    std::FILE* fp = std::fopen(path, "rb");
    if (!fp) return 0;
    std::uint64_t size = 0;
    std::uint8_t header[kCvrHeaderSize];
    std::uint32_t count = 0;
    int added = 0;
    // The file ends exactly after its records.
    if (FileSize(fp, &size) && size >= kCvrHeaderSize && ReadAt(fp, 0, header, sizeof header) &&
        HeaderFits(header, &count) && BlockSize(count) == size && size <= kMaxOffset) {
        auto* image = static_cast<std::uint8_t*>(std::malloc(static_cast<std::size_t>(size)));
        if (image) {
            // ReadAt left the position just past the header, so only the records remain to be
            // read.
            std::memcpy(image, header, sizeof header);
            std::size_t rest = static_cast<std::size_t>(size - kCvrHeaderSize);
            if (std::fread(image + kCvrHeaderSize, 1, rest, fp) == rest)
                added = CvlAddModule(lib, path, image, static_cast<std::uint32_t>(size));
            std::free(image);
        }
    }
    std::fclose(fp);
    return added;
}

// Hits are only gathered in memory here; CvlFlush adds them to the block.
int CvlAddHits(CvlModule* mod, std::uint32_t probeNum, std::uint32_t hits, std::uint32_t trueHits) {
    if (!mod) return 0;
    CVL_ASSERT(probeNum < mod->probeCount, "ProbeNum < mod->ProbeCount", 0);
    if (!mod->pendingHits) {
        mod->pendingHits = static_cast<std::uint32_t*>(std::calloc(mod->probeCount, sizeof(std::uint32_t)));
        mod->pendingTrueHits = static_cast<std::uint32_t*>(std::calloc(mod->probeCount, sizeof(std::uint32_t)));
        // Both arrays exist or neither does, so the test of pendingHits above can stand for the
        // pair.
        if (!mod->pendingHits || !mod->pendingTrueHits) {
            DropPending(mod);
            return 0;
        }
    }
    // A cached block would show counts from before these hits. Pointers returned by CvlReadProbe
    // for this module end here.
    DropCache(mod);
    mod->pendingHits[probeNum] += hits;
    mod->pendingTrueHits[probeNum] += trueHits;
    return 1;
}

// Reads the whole block anew on each call and returns a pointer into it. The library owns that
// memory, and the pointer lasts only until the module's cache is dropped or the library is closed.
const CvrProbeRecord* CvlReadProbe(CvlLibrary* lib, CvlModule* mod, std::uint32_t probeNum) {
    CVL_ASSERT(lib, "lib", nullptr);
    if (!mod || !lib->fp || probeNum >= mod->probeCount) return nullptr;
    if (mod->pendingHits && !CvlFlush(lib)) return nullptr;
    std::uint8_t* block = ReadBlock(lib, mod);
    if (!block) return nullptr;
    // The old cache goes only after the new block was read, so a failed read leaves earlier
    // pointers usable.
    DropCache(mod);
    mod->cachedBlock = block;
    return reinterpret_cast<const CvrProbeRecord*>(block + kCvrHeaderSize +
                                                   static_cast<std::size_t>(probeNum) * kCvrRecordSize);
}

std::int32_t CvlModuleCount(const CvlLibrary* lib) {
    CVL_ASSERT(lib, "lib", 0);
    return lib->moduleCount;
}

// Numbers start at 0 and follow bucket order, so they hold only until a module is added or the
// library is reopened. A number past the last module gives null.
CvlModule* CvlModuleByNumber(CvlLibrary* lib, std::int32_t modNum) {
    CVL_ASSERT(lib, "lib", nullptr);
    CVL_ASSERT(modNum >= 0, "modNum >= 0", nullptr);
    for (int b = 0; b < lib->bucketCount; ++b)
        for (CvlModule* mod = lib->buckets[b]; mod; mod = mod->next)
            if (modNum-- == 0) return mod;
    return nullptr;
}

const char* CvlModuleKey(const CvlModule* mod) { return mod ? mod->key : nullptr; }

std::uint32_t CvlModuleProbeCount(const CvlModule* mod) { return mod ? mod->probeCount : 0; }

// The threshold is the share of the file that must be gaps before the work is done; zero or less
// compacts regardless. Returns 1 also when nothing needed doing.
int CvlCompact(CvlLibrary* lib, double threshold) {
    CVL_ASSERT(lib, "lib", 0);
    if (lib->readOnly || lib->moduleCount == 0) return 1;
    CVL_ASSERT(lib->fp, "lib->fp", 0);
    std::vector<CvlModule*> modules = ModulesInBucketOrder(lib);
    std::vector<CvlModule*> byOffset = modules;
    std::stable_sort(byOffset.begin(), byOffset.end(),
                     [](const CvlModule* a, const CvlModule* b) { return a->offset < b->offset; });
    // Adds up the gap before the first block and those between neighbours. A block at 400 that is
    // 100 bytes long, followed by one at 650, adds 150. Overlapping blocks make a negative
    // contribution.
    std::int64_t wastedSpace = static_cast<std::int64_t>(byOffset[0]->offset) - kCvlHeaderSize;
    for (std::size_t i = 1; i < byOffset.size(); ++i)
        wastedSpace += static_cast<std::int64_t>(byOffset[i]->offset) - byOffset[i - 1]->offset -
                       static_cast<std::int64_t>(BlockSize(byOffset[i - 1]->probeCount));
    CVL_ASSERT(wastedSpace >= 0, "WastedSpace >= 0", 0);
    std::uint64_t fileSize = 0;
    if (!FileSize(lib->fp, &fileSize)) return 0;
    CVL_ASSERT(static_cast<std::uint64_t>(wastedSpace) < fileSize, "WastedSpace < ftell(lib->fp)", 0);
    // With 300 of 1000 bytes wasted the share is 0.3: a threshold of 0.4 returns here, 0.25 goes
    // on.
    if (threshold > 0 && threshold > static_cast<double>(wastedSpace) / static_cast<double>(fileSize)) return 1;
    std::fputs("compacting...\n", stdout);
    std::fflush(stdout);
    // The blocks are copied from the file, so pending hits must be in it first.
    if (!CvlFlush(lib)) return 0;
    std::string tmpName;
    if (!CvlNameBeside(lib->path, &tmpName)) return 0;
    std::FILE* tmpFile = std::fopen(tmpName.c_str(), "w+b");
    if (!tmpFile) return 0;
    // Takes null once the temporary file has been closed, so it is not closed twice.
    auto fail = [&](std::FILE* open) {
        if (open) std::fclose(open);
        std::remove(tmpName.c_str());
        return 0;
    };
    const std::uint8_t zeros[kCvlHeaderSize] = {};
    if (std::fwrite(zeros, 1, sizeof zeros, tmpFile) != sizeof zeros) return fail(tmpFile);
    // The new offsets hold only once the copy has replaced the library.
    std::vector<std::uint32_t> newOffset(modules.size());
    std::uint64_t curPos = kCvlHeaderSize;
    // The copy runs in file order, which keeps the blocks in their old sequence.
    for (CvlModule* mod : byOffset) {
        std::uint64_t size = BlockSize(mod->probeCount);
        if (std::fseek(lib->fp, static_cast<long>(mod->offset), SEEK_SET) != 0 || !CopyBytes(lib->fp, tmpFile, size))
            return fail(tmpFile);
        // Turns file order back into the bucket order that DirectoryEntries expects. If bucket
        // order is A, B but B lies first in the file, B is copied first and its new offset goes to
        // slot 1.
        std::size_t slot = static_cast<std::size_t>(std::find(modules.begin(), modules.end(), mod) - modules.begin());
        newOffset[slot] = static_cast<std::uint32_t>(curPos);
        curPos += size;
    }
    long tmpPos = std::ftell(tmpFile);
    if (tmpPos < 0) return fail(tmpFile);
    if (curPos != static_cast<std::uint64_t>(tmpPos)) {
        cvlAssertionFailed("CurPos == (unsigned long)ftell(tmpFile)", __LINE__);
        return fail(tmpFile);
    }
    const auto directory = static_cast<std::uint32_t>(curPos);
    if (!WriteDirectory(tmpFile, directory, lib->moduleCount, DirectoryEntries(lib, &newOffset)) ||
        !WriteLibraryHeader(tmpFile, directory))
        return fail(tmpFile);
    // Closing writes out buffered data, so a full disk can show up only here, before the library
    // is replaced.
    if (std::fclose(tmpFile) != 0) return fail(nullptr);
    // Windows does not move a file over one that is still open this way, so the library is closed
    // first.
    std::fclose(lib->fp);
    lib->fp = nullptr;
    bool replaced = CvlReplaceFile(tmpName.c_str(), lib->path);
    if (!replaced) std::remove(tmpName.c_str());
    // Reopened even if the replacement failed: the old file is then still in place and the
    // modules' old offsets still match it.
    lib->fp = std::fopen(lib->path, "r+b");
    if (!replaced || !lib->fp) return 0;
    for (std::size_t i = 0; i < modules.size(); ++i) {
        modules[i]->offset = newOffset[i];
        // Ends the pointers CvlReadProbe gave out before compaction.
        DropCache(modules[i]);
    }
    lib->blockEnd = directory;
    return 1;
}

// Joins the records of all modules, in bucket order, behind a single header. The blocks come from
// the file, so hits still pending in memory are not included.
int CvlExport(CvlLibrary* lib, const char* path) {
    CVL_ASSERT(lib, "lib", 0);
    if (!lib->fp) return 0;
    std::FILE* out = std::fopen(path, "wb");
    if (!out) return 0;
    bool ok = true;
    // Holds the header's place, since the total is known only after the last block.
    const std::uint8_t placeholder[kCvrHeaderSize] = {};
    ok = std::fwrite(placeholder, 1, sizeof placeholder, out) == sizeof placeholder;
    std::uint64_t total = 0;
    for (CvlModule* mod : ModulesInBucketOrder(lib)) {
        if (!ok) break;
        std::uint8_t* block = ReadBlock(lib, mod);
        if (!block) {
            ok = false;
            break;
        }
        std::size_t records = static_cast<std::size_t>(BlockSize(mod->probeCount) - kCvrHeaderSize);
        ok = std::fwrite(block + kCvrHeaderSize, 1, records, out) == records;
        std::free(block);
        total += mod->probeCount;
    }
    // The header's count field has 32 bits, so a larger total cannot be recorded.
    if (ok && total > 0xFFFFFFFFu) ok = false;
    if (ok) {
        std::uint8_t header[kCvrHeaderSize] = {};
        PutU32(header, kCvrMagic);
        header[4] = static_cast<std::uint8_t>(kCvrVersion);
        header[5] = static_cast<std::uint8_t>(kCvrVersion >> 8);
        PutU32(header + 8, static_cast<std::uint32_t>(total));
        ok = WriteAt(out, 0, header, sizeof header);
    }
    // Buffered data may fail to reach the disk only at this point, so the result of closing counts
    // too.
    if (std::fclose(out) != 0) ok = false;
    // No half-written export is left behind.
    if (!ok) std::remove(path);
    return ok ? 1 : 0;
}

// The library is freed whatever the result, so the pointer must not be used again even after a 0.
int CvlClose(CvlLibrary* lib) {
    CVL_ASSERT(lib, "lib", 0);
    // A read-only library succeeds without a flush. One with no open file, as after a failed
    // reopen in CvlCompact, reports failure.
    bool ok = lib->readOnly || !lib->fp ? lib->fp != nullptr : CvlFlush(lib) != 0;
    if (lib->fp) {
        if (std::fclose(lib->fp) != 0) ok = false;
        // Cleared so that ReleaseLibrary does not close the file a second time.
        lib->fp = nullptr;
    }
    ReleaseLibrary(lib);
    return ok ? 1 : 0;
}
