// The address-break handlers of one 4096-byte page of a native process, so that a hit, a lookup by
// address or a search over a range touches one page. A stored handler never moves (others point at
// it): removal only marks it deleted, and the storage goes only when every handler of the page is.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "AddrBreakHndlr.h"

namespace kvn {

class AddrBreakPgSummary {
public:
    static constexpr uint32_t kPageSize = 4096;

    explicit AddrBreakPgSummary(uint32_t pageArg) : page(pageArg) {}
    // Moving a summary (the list keeps them in page order) hands over the storage whole, so the
    // handlers stay where they are.
    AddrBreakPgSummary(AddrBreakPgSummary&&) noexcept = default;
    AddrBreakPgSummary& operator=(AddrBreakPgSummary&&) noexcept = default;
    AddrBreakPgSummary(const AddrBreakPgSummary&) = delete;
    AddrBreakPgSummary& operator=(const AddrBreakPgSummary&) = delete;

    // The live handler at addr, or null.
    AddrBreakHndlr* find(uint32_t addr) const;
    // The live handler with the lowest address in [lo, hi), or null.
    AddrBreakHndlr* findInRange(uint32_t lo, uint64_t hi) const;
    // Stores a new handler for addr and returns it.
    AddrBreakHndlr* add(NatProc* proc, uint32_t addr);
    void remove(AddrBreakHndlr* abh);
    // Frees the storage once every stored handler is deleted; true if it did.
    bool freeIfAllDeleted();

    uint32_t page;
    int32_t nAll = 0;
    int32_t nDel = 0;

private:
    std::deque<AddrBreakHndlr> hndlrs;    // a deque never moves what it holds
    std::vector<AddrBreakHndlr*> lookup;  // the live handlers in address order
};

}  // namespace kvn
