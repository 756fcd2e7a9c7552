// The page records of an image's code for source page protection: one record per 4096-byte page of
// the managed code sections, with the runs of source code (fragments) that lie in the page, the
// protection the kernel took away from it and the breakpoints it wrote at the page's line starts.
#pragma once

#include <cstdint>
#include <vector>

namespace kvn {

class AddrBreakHndlr;
class W32Proc;
}  // namespace kvn
class LinkUnit32;
namespace kvn {

constexpr uint32_t kPageInfoPageSize = 4096;

// The page start at or below an address.
constexpr uint32_t pageInfoPageStart(uint32_t addr) { return addr & ~(kPageInfoPageSize - 1); }
// The first page boundary at or above an address (the 32-bit space's end is 2^32).
constexpr uint64_t pageInfoPageEnd(uint64_t addr) {
    return (addr + kPageInfoPageSize - 1) & ~uint64_t(kPageInfoPageSize - 1);
}
// The number of pages that the range [v1, v2) touches.
int32_t pageCount(uint32_t v1, uint64_t v2);

// One run of source code inside a page.
struct PageFrag {
    uint32_t start = 0;
    int32_t length = 0;
};

// One code range of a symbol table as the evaluator reports it.
struct CodeRange {
    uint32_t start = 0;
    int32_t length = 0;
};

struct PageInfo {
    enum Flag : uint8_t {
        isOSPage = 1,           // never protected
        isAccessProtected = 2,  // PAGE_NOACCESS set by the kernel
        fragsSet = 4,           // the fragment breakpoints of the page are written
    };
    enum Coverage : int32_t {
        ALL = 0,  // one code range covers the whole page; nothing produces it
        NONE = 1,
        PARTIAL = 2,
    };

    PageInfo() {
        frags.reserve(50);
        fragBkPtVec.reserve(100);
    }
    bool has(Flag f) const { return (flags & f) != 0; }
    void set(Flag f, bool on) { flags = uint8_t(on ? flags | f : flags & ~f); }
    bool holds(uint32_t addr) const { return addr >= start && addr - start < kPageInfoPageSize; }
    void addFrag(uint32_t fragStart, int32_t length);
    // Writes (setIt) or removes the breakpoints at the line starts of the page's fragments, with one
    // read and one write of the whole page; the link unit's evaluator gives the line starts.
    void toggleFrags(W32Proc& proc, LinkUnit32* lu, bool setIt);

    uint8_t flags = 0;
    int32_t nFrags = 0;
    uint32_t start = 0;
    int32_t coverage = NONE;
    uint32_t oldProtect = 0;
    std::vector<PageFrag> frags;
    std::vector<AddrBreakHndlr*> fragBkPtVec;
};

// The page table of one image, built on its first protection request.
struct ImagePages {
    int32_t nPages = 0;
    std::vector<PageInfo> pageInfoVec;
    // The image's pages are protected by the last SET of toggleAccessProtect.
    bool accessProtected = false;

    // The page that holds the address, or null.
    PageInfo* pageAt(uint32_t addr);
};

}  // namespace kvn
