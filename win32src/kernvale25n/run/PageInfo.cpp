/*
 * Puts breakpoints on the line starts of one code page, or takes them off, with at most one read
 * and one write of the page however many lines it holds. The evaluator's callback receives only a
 * position and an address, so toggleFrags leaves the process and page in pageInfoScan while it
 * scans, and the callback adds one handler per position to fragBkPtVec. The set pass then patches
 * a local copy of the page and keeps each replaced byte in its handler. The clear pass gives up
 * the callbacks and restores those bytes. As the scan state is shared by the whole file, two scans
 * must not overlap.
 */
#include "PageInfo.h"

#include <cstring>

#include "DbkAssert.h"
#include "DbkTrace.h"
#include "EvHndlrs.h"
#include "Eval32.h"
#include "LinkUnit32.h"
#include "RunHndlrCallBack.h"
#include "W32Proc.h"

namespace {

constexpr uint8_t kPageInfoInt3 = 0xCC;

// The evaluator's position callback has no context of its own: the page whose fragment is scanned.
struct PageInfoScan {
    kvn::W32Proc* proc = nullptr;
    kvn::PageInfo* page = nullptr;
};
PageInfoScan pageInfoScan;

// The answer steers the evaluator's scan: 1 goes on to the next position, 0 ends it. A zero line
// number costs only that position, while a zero address or an unset pageInfoScan ends the scan.
int pageInfoCodePosIterator(CodePos cp, dbeval32::ADDRESS address) {
    const auto addr = uint32_t(address);
    if (cp.line_no == 0) {
        if (dbkDebugEnabled) dbkOds("codePosIterator: bogus line number from evaluator! ignoring.");
        return 1;
    }
    if (addr == 0) {
        if (dbkDebugEnabled) dbkOds("codePosIterator: bogus address from evaluator! aborting page scan.");
        return 0;
    }
    kvn::W32Proc* proc = pageInfoScan.proc;
    kvn::PageInfo* pi = pageInfoScan.page;
    if (!proc || !pi) return 0;
    kvn::AddrBreakHndlr* h =
        proc->evHndlrs->addAddrBreakHndlr(addr, kvn::runHndlrAddrBreakCallBack, proc->runHndlr, nullptr, false);
    if (dbkDebugEnabled) dbkOds("adding fragBkPtVec 0x%x at addr 0x%x", unsigned(uintptr_t(h)), unsigned(addr));
    pi->fragBkPtVec.push_back(h);
    if (dbkDebugEnabled)
        dbkOds("addFragBkPt for (%d, %d, %d) at %x", int(cp.file_index), int(cp.line_no), int(cp.symtab_no),
               unsigned(addr));
    return 1;
}

}  // namespace

namespace kvn {

// Rounds v1 down and v2 up to page boundaries: for v1 0x1FFF and v2 0x2001 that is (0x3000 -
// 0x1000) / 4096 = 2 pages. v2 has 64 bits so that a range can end at 2^32.
int32_t pageCount(uint32_t v1, uint64_t v2) {
    if (v2 < v1) dbkAssertFct("(v2 >= v1)", __FILE__, __LINE__);
    if (v2 < v1) return 0;
    return int32_t((pageInfoPageEnd(v2) - pageInfoPageStart(v1)) / kPageInfoPageSize);
}

// The answer points into pageInfoVec, so it must not be kept across a change that reallocates the
// vector.
PageInfo* ImagePages::pageAt(uint32_t addr) {
    for (PageInfo& pi : pageInfoVec)
        if (pi.holds(addr)) return &pi;
    return nullptr;
}

void PageInfo::addFrag(uint32_t fragStart, int32_t length) {
    if (dbkDebugEnabled)
        dbkOds("PageInfo::addFrag 0x%x-0x%x len %d", unsigned(fragStart), unsigned(fragStart + uint32_t(length)),
               int(length));
    frags.push_back({fragStart, length});
    ++nFrags;
    // Even a fragment as long as the page leaves the coverage at PARTIAL.
    coverage = PARTIAL;
}

void PageInfo::toggleFrags(W32Proc& proc, LinkUnit32* lu, bool setIt) {
    uint8_t page[kPageInfoPageSize];
    if (setIt) {
        // Without a bound evaluator no position is added, and the pass below only plants handlers
        // that are already in the vector.
        dbeval32::DbEval32* ev = lu && lu->eval && lu->eval->bound() ? lu->eval->compEval(nullptr) : nullptr;
        pageInfoScan = {&proc, this};
        for (const PageFrag& f : frags) {
            const size_t before = fragBkPtVec.size();
            if (ev) ev->getCodePosRanges(dbeval32::ADDRESS(f.start), f.length, pageInfoCodePosIterator);
            if (dbkDebugEnabled)
                dbkOds("PageInfo::toggleFrags setIt %d : frag [0x%x-0x%x), %d bkpts", 1, unsigned(f.start),
                       unsigned(f.start + uint32_t(f.length)), int(fragBkPtVec.size() - before));
        }
        pageInfoScan = {};
        bool read = false, changed = false;
        int32_t nSet = 0;
        for (AddrBreakHndlr* h : fragBkPtVec) {
            // A planted handler must be skipped: its byte in the page is already the breakpoint,
            // and saving that would lose the original instruction byte.
            if (h->_isSet) continue;
            if (!read) {
                uint32_t nRead = 0, osErr = 0;
                const bool readRet =
                    proc.readMemory(start, kPageInfoPageSize, page, &nRead, &osErr) && nRead == kPageInfoPageSize;
                // Without the page's bytes nothing is planted: writing the buffer back would put
                // garbage over the code.
                if (!readRet) {
                    dbkAssert((readRet));
                    break;
                }
                read = true;
            }
            // A position the evaluator placed outside the page has no byte in this page's buffer.
            if (!holds(h->addr)) continue;
            // For a page at 0x401000, a handler at 0x401023 patches page[0x23].
            uint8_t& b = page[h->addr - start];
            h->savedByte = b;
            b = kPageInfoInt3;
            h->_isSet = 1;
            changed = true;
            ++nSet;
        }
        if (changed) {
            int32_t nWritten = 0;
            proc.setMem(start, int32_t(kPageInfoPageSize), page, &nWritten);
            if (nWritten != int32_t(kPageInfoPageSize)) dbkAssertFct("( nWritten == PAGE_SIZE )", __FILE__, __LINE__);
        }
        if (dbkDebugEnabled) dbkOds("toggleFrags(page at 0x%x):  written with %d bkPts", unsigned(start), int(nSet));
        return;
    }
    AddrBreakPgSummary* summary = nullptr;
    bool first = true, readRet = false, changed = false;
    for (AddrBreakHndlr* h : fragBkPtVec) {
        if (dbkDebugEnabled)
            dbkOds("deleting fragBkPtVec 0x%x at addr 0x%x", unsigned(uintptr_t(h)), unsigned(h->addr));
        // The summary lookup and the page read serve the whole loop, so they wait for the first
        // handler; an empty vector touches no memory.
        if (first) {
            first = false;
            proc.evHndlrs->findAddrBreakHndlr(start, 0, &summary);
            uint32_t nRead = 0, osErr = 0;
            readRet = proc.readMemory(start, kPageInfoPageSize, page, &nRead, &osErr) && nRead == kPageInfoPageSize;
            dbkAssert((readRet));
        }
        // A position the evaluator placed outside the page belongs to its own page's summary and
        // pulls its own byte; so does every handler when the page could not be read.
        const bool inPage = holds(h->addr);
        AddrBreakPgSummary* own = summary;
        if (!inPage) proc.evHndlrs->findAddrBreakHndlr(h->addr, 0, &own);
        proc.evHndlrs->removeCallBack(h, runHndlrAddrBreakCallBack, proc.runHndlr, nullptr, own, !readRet || !inPage);
        // The byte goes back only when no callback is left on the handler. With nCallB above 0
        // someone else still uses this address, and the breakpoint stays.
        if (readRet && inPage && h->nCallB == 0 && h->_isSet) {
            page[h->addr - start] = h->savedByte;
            h->_isSet = 0;
            changed = true;
        }
    }
    if (changed) {
        int32_t nWritten = 0;
        proc.setMem(start, int32_t(kPageInfoPageSize), page, &nWritten);
        if (nWritten != int32_t(kPageInfoPageSize)) dbkAssertFct("( nWritten == PAGE_SIZE )", __FILE__, __LINE__);
    }
    fragBkPtVec.clear();
}

}  // namespace kvn
