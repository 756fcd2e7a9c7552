#include "AddrBreakPgSummary.h"

#include <algorithm>

#include "DbkAssert.h"
#include "DbkTrace.h"

namespace {

bool pgSummaryAddrBelow(const kvn::AddrBreakHndlr* h, uint32_t addr) { return h->addr < addr; }

}  // namespace

namespace kvn {

AddrBreakHndlr* AddrBreakPgSummary::find(uint32_t addr) const {
    const auto it = std::lower_bound(lookup.begin(), lookup.end(), addr, pgSummaryAddrBelow);
    AddrBreakHndlr* h = it != lookup.end() && (*it)->addr == addr ? *it : nullptr;
    if (dbkDebugEnabled)
        dbkOds("AddrBreakPgSummary::find(0x%x)-> abhPtr 0x%x deleted %d", unsigned(addr), unsigned(uintptr_t(h)),
               h ? int(h->deleted) : -1);
    return h && !h->deleted ? h : nullptr;
}

AddrBreakHndlr* AddrBreakPgSummary::findInRange(uint32_t lo, uint64_t hi) const {
    for (auto it = std::lower_bound(lookup.begin(), lookup.end(), lo, pgSummaryAddrBelow);
         it != lookup.end() && (*it)->addr < hi; ++it)
        if (!(*it)->deleted) return *it;
    return nullptr;
}

AddrBreakHndlr* AddrBreakPgSummary::add(NatProc* proc, uint32_t addr) {
    if (dbkDebugEnabled) dbkOds("AddrBreakPgSummary::add(0x%x)", unsigned(addr));
    ++nAll;
    AddrBreakHndlr* h = &hndlrs.emplace_back(proc, addr);
    lookup.insert(std::lower_bound(lookup.begin(), lookup.end(), addr, pgSummaryAddrBelow), h);
    return h;
}

void AddrBreakPgSummary::remove(AddrBreakHndlr* abh) {
    if (dbkDebugEnabled)
        dbkOds("AddrBreakPgSummary::remove abh 0x%x addr 0x%x nAll %d nDel %d", unsigned(uintptr_t(abh)),
               unsigned(abh->addr), int(nAll), int(nDel));
    if (abh->deleted) {
        dbkAssertFct("(abh->deleted == FALSE)", __FILE__, __LINE__);
        // Counted once: a second count would keep the page's storage for ever (nDel past nAll).
        return;
    }
    const auto it = std::find(lookup.begin(), lookup.end(), abh);
    if (it != lookup.end()) lookup.erase(it);
    if (lookup.empty()) lookup.shrink_to_fit();
    abh->deleted = 1;
    ++nDel;
}

bool AddrBreakPgSummary::freeIfAllDeleted() {
    if (nDel != nAll) return false;
    hndlrs.clear();
    hndlrs.shrink_to_fit();
    nAll = nDel = 0;
    return true;
}

}  // namespace kvn
