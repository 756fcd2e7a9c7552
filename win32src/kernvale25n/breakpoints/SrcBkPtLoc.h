// One code address of a source breakpoint, and the process's pool of them: a slot whose owner is
// empty is free and taken again before the pool grows.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "DbkRecords.h"

namespace kvn {

class AddrBreakHndlr;
class W32SrcBkPt;

struct SrcBkPtLoc {
    CodePos _cp{0, 0, 0};             // file index, line and symbol-table number of the lookup
    uint32_t _addr = 0;               // the code address
    AddrBreakHndlr* hndlr = nullptr;  // holds the int3 at _addr
    W32SrcBkPt* owner = nullptr;      // null: the slot is free
};

class SrcBkPtLocPool {
public:
    // The first free slot, or a new one at the end; its owner is still empty.
    SrcBkPtLoc* alloc();
    // Drops every free slot (after every breakpoint was unbound, that is every slot).
    void freeAll();
    size_t nSlots() const { return slots.size(); }

private:
    std::vector<std::unique_ptr<SrcBkPtLoc>> slots;  // addresses stay put while a slot lives
};

}  // namespace kvn
