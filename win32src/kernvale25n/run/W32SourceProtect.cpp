// Source page protection of the native process: the page tables of the images, built from the
// evaluator's code ranges, and the switches that take all access away from code pages with source
// lines, open the page a thread enters with breakpoints at its line starts, and put everything back.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "DbkAssert.h"
#include "DbkTrace.h"
#include "EvHndlrs.h"
#include "Eval32.h"
#include "LinkUnit32.h"
#include "NatSession.h"
#include "W32Proc.h"

namespace {

// These are the Win32 values PAGE_NOACCESS and PAGE_READONLY.
constexpr uint32_t kSrcProtectNoAccess = 0x01;
constexpr uint32_t kSrcProtectReadOnly = 0x02;

// The evaluator's range callback has no context of its own: the list being filled.
std::vector<kvn::CodeRange>* srcProtectRanges = nullptr;

// Runs inside getCodeRanges, while getPageInfo has srcProtectRanges pointing at its local list. At
// other times the pointer is null and nothing is recorded.
int srcProtectLineRangeIterator(dbeval32::ADDRESS address, int length) {
    if (!srcProtectRanges) return 0;
    if (dbkDebugEnabled)
        dbkOds(" compLineRangeIterator: code range[%d] 0x%x-0x%x", int(srcProtectRanges->size()), unsigned(address),
               unsigned(uint32_t(address) + uint32_t(length)));
    srcProtectRanges->push_back({uint32_t(address), int32_t(length)});
    return 1;
}

// Compares without regard to case, so "kernel32.dll" starts with "KERNEL32"; a name shorter than
// the prefix does not match. The casts matter because tolower is undefined for negative char
// values.
bool srcProtectNameStarts(const char* name, const char* prefix) {
    for (; *prefix; ++name, ++prefix)
        if (!*name ||
            std::tolower(static_cast<unsigned char>(*name)) != std::tolower(static_cast<unsigned char>(*prefix)))
            return false;
    return true;
}

// Cuts a code range at page boundaries; each cut that starts in the page becomes one of its
// fragments.
void srcProtectLineRange(kvn::PageInfo& pi, const kvn::CodeRange& r) {
    // The end is kept in 64 bits so that a range reaching the top of the address space does not
    // wrap to a small number. A negative length counts as an empty range.
    const uint64_t end = uint64_t(r.start) + uint64_t(std::max<int32_t>(r.length, 0));
    // The cuts before the page's own boundary start nowhere in it.
    const uint64_t pageEnd = uint64_t(pi.start) + 4096;
    // Starting at the later of the range and the page spares a walk over all earlier pages of a
    // long range. For the page 0x401000 and a range at 0x400F80 of length 0x200, the end is
    // 0x401180, the walk starts at 0x401000, and the single cut is 0x180 bytes long.
    for (uint64_t at = std::max(r.start, kvn::pageInfoPageStart(pi.start)); at < end && at < pageEnd;) {
        const uint64_t cutEnd = std::min<uint64_t>(uint64_t(kvn::pageInfoPageStart(uint32_t(at))) + 4096, end);
        if (pi.holds(uint32_t(at))) {
            pi.addFrag(uint32_t(at), int32_t(cutEnd - at));
            if (dbkDebugEnabled)
                dbkOds("doLineRange page 0x%x-0x%x nFrags %d %s", unsigned(pi.start), unsigned(pi.start + 4096),
                       int(pi.nFrags), "PARTIAL");
        }
        at = cutEnd;
    }
}

}  // namespace

namespace kvn {

// Gives the first link unit whose evaluator is bound, or null when the image has none;
// protectSource answers 0 for a single address in such an image.
LinkUnit32* W32Proc::symTabUnitOf(PEFile* pe) {
    for (ILinkUnit* lu : linkUnitsOf(static_cast<ExeFile*>(pe)))
        if (auto* lu32 = dynamic_cast<LinkUnit32*>(lu); lu32 && lu32->eval && lu32->eval->bound()) return lu32;
    return nullptr;
}

// Builds an image's page table on first use and returns the same table afterwards, so the saved
// protections and page flags in it last between calls. The table is held through a pointer, so
// references to it stay good when other images are added.
ImagePages& W32Proc::getPageInfo(PEFile* pe) {
    std::unique_ptr<ImagePages>& slot = pageTables[pe];
    if (slot) return *slot;
    slot = std::make_unique<ImagePages>();
    ImagePages& t = *slot;
    t.accessProtected = false;
    const NatHandle h = NatHandle(uintptr_t(procCreateInfo.hProcess));
    struct TextObj {
        uint32_t start;
        int32_t pages;
    };
    std::vector<TextObj> objs;
    for (int32_t i = 0; i < pe->nObjects(); ++i) {
        const ObjInfo& o = pe->object(i);
        if (!o.isText || o.len == 0) continue;
        const auto start = uint32_t(o.base);
        NatMemoryInfo info{};
        uint64_t regionBase = start;
        // The seam fills a record of its own layout: any filled record is an answer.
        if (natDebugApi().virtualQueryEx(h, start, info) == 0)
            dbkAssertFct("(!\"SymTab32::toggleProtect VirtualQueryEx failed\")", __FILE__, __LINE__);
        else
            regionBase = info.baseAddress;
        const int32_t n = pageCount(uint32_t(regionBase), regionBase + o.len);
        if (dbkDebugEnabled)
            dbkOds("getPageInfo:: text object at 0x%x-0x%x has %d pages", unsigned(start), unsigned(start + o.len),
                   int(n));
        objs.push_back({start, n});
        t.nPages += n;
    }
    // The pages of all text objects lie one after another in a single vector, in object order:
    // objects of 3 and 2 pages take the indexes 0 to 2 and 3 to 4. The size is set once, before
    // any page is filled in.
    t.pageInfoVec.resize(size_t(t.nPages));
    const bool osModule = (session.isVista || session.isWin7Up) && (srcProtectNameStarts(pe->modName(), "KERNEL32") ||
                                                                    srcProtectNameStarts(pe->modName(), "ntdll"));
    if (osModule && dbkDebugEnabled) dbkOds("VISTA/WIN7 : %s flagged as osModule", pe->modName());
    size_t at = 0;
    for (const TextObj& o : objs)
        for (int32_t n = 0; n < o.pages; ++n) {
            PageInfo& pi = t.pageInfoVec[at++];
            pi.start = o.start + uint32_t(n) * kPageInfoPageSize;
            if (dbkDebugEnabled)
                dbkOds("getPageInfo:: page 0x%x-0x%x NONE", unsigned(pi.start), unsigned(pi.start + kPageInfoPageSize));
            if (osModule) {
                pi.set(PageInfo::isOSPage, true);
                if (dbkDebugEnabled) dbkOds("page marked isOSPage");
            }
        }
    // An image of this kind keeps its pages without fragments. The system module marks are already
    // set by now, which matters because protecting all code also covers these images.
    if (pe->evalTy == DbkEval_ASM) return t;

    std::vector<CodeRange> ranges;
    for (ILinkUnit* lu : linkUnitsOf(static_cast<ExeFile*>(pe))) {
        auto* lu32 = dynamic_cast<LinkUnit32*>(lu);
        if (!lu32 || !lu32->eval || !lu32->eval->bound()) continue;
        // The pointer is set only around this call, since the list it points to is local and ends
        // with this method.
        srcProtectRanges = &ranges;
        const int n = lu32->eval->compEval(nullptr)->getCodeRanges(lu32->stabIndex, srcProtectLineRangeIterator);
        srcProtectRanges = nullptr;
        if (dbkDebugEnabled) dbkOds("compiler getCodeRanges(%d)", n);
        // The first link unit that yields ranges stands for the whole image; later ones are not
        // asked.
        if (!ranges.empty()) break;
    }
    if (ranges.empty()) return t;
    // The order by start address is what lets the page loop below stop at the first range that
    // starts past the page.
    std::sort(ranges.begin(), ranges.end(), [](const CodeRange& a, const CodeRange& b) { return a.start < b.start; });
    if (dbkDebugEnabled) {
        dbkOds(" codeRanges.nItems() %d", int(ranges.size()));
        for (size_t i = 0; i < ranges.size(); ++i)
            dbkOds("[%d] start 0x%x- 0x%x", int(i), unsigned(ranges[i].start),
                   unsigned(ranges[i].start + uint32_t(ranges[i].length)));
    }
    for (PageInfo& pi : t.pageInfoVec) {
        const uint64_t pageEnd = uint64_t(pi.start) + kPageInfoPageSize;
        for (const CodeRange& r : ranges) {
            if (r.start >= pageEnd) break;
            // A range that ends exactly where the page starts does not touch it: 0x400F00 with
            // length 0x100 ends at 0x401000 and is passed over for the page 0x401000.
            if (uint64_t(r.start) + uint64_t(std::max<int32_t>(r.length, 0)) > pi.start) srcProtectLineRange(pi, r);
        }
    }
    return t;
}

int32_t W32Proc::toggleAllAccessProtect(bool on, bool onlyWithFrags) {
    IListIter<ExeFile> it(exeFiles);
    while (ExeFile* exe = it.next()) {
        auto* pe = dynamic_cast<PEFile*>(exe);
        if (!pe) continue;
        ImagePages& pages = getPageInfo(pe);
        // This skip applies only when switching on. Switching off visits these images too, because
        // protectAllCode may have protected them.
        if (on && onlyWithFrags && pe->evalTy == DbkEval_ASM) continue;
        // On Windows 9x the addresses above 0x80000000 are shared between processes, so a change
        // there would reach beyond the debuggee. The test holds for both directions, so nothing
        // skipped here is left protected.
        if (!session.multiProcOk && pe->evalTy == DbkEval_ASM && pe->baseAddr() > 0x80000000u) continue;
        toggleAccessProtect(pages, on, onlyWithFrags);
    }
    return 1;
}

// Works on one image, and its accessProtected flag makes a repeated call do nothing. A table
// protected only where it has fragments therefore has to be switched off before it can be
// protected in full.
void W32Proc::toggleAccessProtect(ImagePages& t, bool on, bool onlyWithFrags) {
    NatDebugApi& api = natDebugApi();
    const NatHandle h = NatHandle(uintptr_t(procCreateInfo.hProcess));
    if (on && !t.accessProtected) {
        if (dbkDebugEnabled) dbkOds("PEFile::toggleAccessProtect SET");
        for (PageInfo& pi : t.pageInfoVec) {
            if (onlyWithFrags && pi.nFrags == 0) {
                if (dbkDebugEnabled)
                    dbkOds("toggleAccessProtect page at 0x%x has no breakpoints : skipped", unsigned(pi.start));
                continue;
            }
            if (pi.has(PageInfo::isOSPage)) {
                if (dbkDebugEnabled) dbkOds("skipping protection of OS Page");
                continue;
            }
            // The page's former protection is kept in oldProtect, the only record from which it
            // can be put back.
            if (api.virtualProtectEx(h, pi.start, kPageInfoPageSize, kSrcProtectNoAccess, &pi.oldProtect)) {
                pi.set(PageInfo::isAccessProtected, true);
                if (dbkDebugEnabled) dbkOds("protecting page 0x%x nFrags", unsigned(pi.start));
            } else {
                // The page stays unmarked, so neither switching off nor opening a single page will
                // try to restore a protection that was never replaced.
                pi.oldProtect = 0;
                if (dbkDebugEnabled)
                    dbkOds("could not protect page at 0x%x - err %d", unsigned(pi.start), int(api.lastError()));
            }
        }
        // Set even if some pages were skipped or failed; the flag on each page tells which ones
        // are really protected.
        t.accessProtected = true;
    } else if (!on && t.accessProtected) {
        if (dbkDebugEnabled) dbkOds("SymTab32::toggleAccessProtect UNSET");
        for (PageInfo& pi : t.pageInfoVec) {
            // Pages already opened by togglePageSourceProtect have lost this mark and their
            // oldProtect is 0, so they must not be restored again.
            if (!pi.has(PageInfo::isAccessProtected)) continue;
            uint32_t old = 0;
            if (api.virtualProtectEx(h, pi.start, kPageInfoPageSize, pi.oldProtect, &old)) {
                if (dbkDebugEnabled)
                    dbkOds("expect oldProtect == PAGE_NOACCESS: %d == %d", int(old), int(kSrcProtectNoAccess));
                pi.oldProtect = 0;
            } else {
                dbkAssertFct("(!\"could not unprotect page\")", __FILE__, __LINE__);
            }
            pi.set(PageInfo::isAccessProtected, false);
            if (dbkDebugEnabled) dbkOds("UNprotecting page 0x%x", unsigned(pi.start));
        }
        t.accessProtected = false;
    }
}

// Switching on opens one protected page and sets its breakpoints; switching off removes them but
// does not protect the page again. An opened page stays open until the whole image is switched off
// and on. The caller may pass the page itself, or null to have it looked up by address.
void W32Proc::togglePageSourceProtect(LinkUnit32* lu, bool on, uint32_t address, PageInfo* pi) {
    if (dbkDebugEnabled)
        dbkOds("ILinkUnit::togglePageSourceProtect onOff %d, ADDRESS 0x%x, PageInfo 0x%x", int(on), unsigned(address),
               unsigned(uintptr_t(pi)));
    auto* pe = lu ? dynamic_cast<PEFile*>(lu->image) : nullptr;
    if (!pe) return;
    ImagePages& t = getPageInfo(pe);
    if (!pi) pi = t.pageAt(address);
    if (!pi) {
        dbkAssertFct("(pi != &pef->pageInfoVec[pef->nPages])", __FILE__, __LINE__);
        return;
    }
    if (on && !pi->has(PageInfo::fragsSet)) {
        if (dbkDebugEnabled)
            dbkOds("pi: start 0x%x isAccessProtected %d nFrags %d", unsigned(pi->start),
                   int(pi->has(PageInfo::isAccessProtected)), int(pi->nFrags));
        // A page that was not protected is left alone.
        if (!pi->has(PageInfo::isAccessProtected)) return;
        NatDebugApi& api = natDebugApi();
        uint32_t old = 0;
        if (api.virtualProtectEx(NatHandle(uintptr_t(procCreateInfo.hProcess)), pi->start, kPageInfoPageSize,
                                 pi->oldProtect, &old)) {
            if (old != kSrcProtectNoAccess && old != kSrcProtectReadOnly)
                dbkAssertFct("( (oldProtect == PAGE_NOACCESS) || (oldProtect == PAGE_READONLY) )", __FILE__, __LINE__);
            if (dbkDebugEnabled) dbkOds("unprotected access to page at 0x%x", unsigned(pi->start));
            pi->oldProtect = 0;
        } else {
            if (dbkDebugEnabled) dbkOds("could not unprotect page - err %d", int(api.lastError()));
            dbkAssertFct("(!\"could not unprotect page\")", __FILE__, __LINE__);
        }
        // The mark is cleared and access is back before the breakpoints go in. The page then
        // counts as set even with no fragments, so a second call for it does nothing.
        pi->set(PageInfo::isAccessProtected, false);
        if (pi->nFrags) pi->toggleFrags(*this, lu, true);
        pi->set(PageInfo::fragsSet, true);
    } else if (!on && pi->has(PageInfo::fragsSet)) {
        if (pi->nFrags) pi->toggleFrags(*this, lu, false);
        pi->set(PageInfo::fragsSet, false);
    }
}

// With an address, handles the one page that holds it; with 0, handles the whole process.
// Switching on for the process only takes access away, and breakpoints come later, page by page,
// through calls with an address. The tracing flag is off meanwhile and restored at the single
// exit, so an early return would leave it off.
int32_t W32Proc::protectSource(bool on, uint32_t addr) {
    const bool tracing = evHndlrs->tracing;
    evHndlrs->tracing = false;
    int32_t ret = 1;
    if (addr) {
        PEFile* pe = peFileMap(addr);
        LinkUnit32* lu = pe ? symTabUnitOf(pe) : nullptr;
        if (lu) {
            togglePageSourceProtect(lu, on, addr, nullptr);
        } else {
            if (dbkDebugEnabled) dbkOds("W32Proc::protectSource no symbol table at fault");
            ret = 0;
        }
    } else if (on) {
        toggleAllAccessProtect(true, true);
    } else {
        // Access is given back to all images first, and only then are the breakpoints taken out of
        // the pages that were opened.
        toggleAllAccessProtect(false, false);
        IListIter<ExeFile> it(exeFiles);
        while (ExeFile* exe = it.next()) {
            auto* pe = dynamic_cast<PEFile*>(exe);
            if (!pe || pe->evalTy == DbkEval_ASM) continue;
            LinkUnit32* lu = symTabUnitOf(pe);
            if (!lu) continue;
            // Each page is passed along with its start, which saves a lookup; pages without
            // breakpoints set fall through unchanged.
            for (PageInfo& pi : getPageInfo(pe).pageInfoVec) togglePageSourceProtect(lu, false, pi.start, &pi);
        }
    }
    evHndlrs->tracing = tracing;
    return ret;
}

// Looks the table up without building one, so a mere question does not create page tables. The
// image's flag is only a first filter: a page opened since then answers false although its image
// still counts as protected.
bool W32Proc::isAccessProtected(uint32_t addr) {
    PEFile* pe = peFileMap(addr);
    if (!pe) return false;
    auto it = pageTables.find(pe);
    if (it == pageTables.end() || !it->second->accessProtected) return false;
    const PageInfo* pi = it->second->pageAt(addr);
    if (!pi) {
        dbkAssertFct("(pi != &pageInfoVec[nPages])", __FILE__, __LINE__);
        return false;
    }
    return pi->has(PageInfo::isAccessProtected);
}

PEFile* W32Proc::peFileOfTextAddr(uint32_t addr) {
    // The segment with the greatest start at or below the address, if it reaches the address.
    const TextSegItem* best = nullptr;
    // The loop relies on textSegs being sorted by start address, since it stops at the first
    // segment beyond the address.
    for (size_t i = 0; i < textSegs.size() && textSegs[i].start <= addr; ++i) best = &textSegs[i];
    // Subtracting avoids the overflow that start plus size could cause. A segment at 0x401000 of
    // size 0x3000 holds 0x403FFF, but for 0x404000 the difference equals the size and the answer
    // is null.
    return best && addr - best->start < best->size ? best->pe : nullptr;
}

}  // namespace kvn
