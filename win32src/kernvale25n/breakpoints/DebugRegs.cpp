/*
 * Edits an in-memory image of the debug registers and turns it into a context record. Callers load
 * a thread's values, add or remove a breakpoint, then write the record from makeContext to the
 * threads. The owners live only here, not in any thread.
 */
#include "DebugRegs.h"

#include <cstring>

#include "DbkAssert.h"
#include "DbkTrace.h"
#include "IAddrBkPt.h"

namespace kvn {

namespace {

// DR7's length code: 0 for one byte, 1 for two, 3 for four.
uint32_t dr7LenCode(int32_t len) {
    switch (len) {
        case 1: return 0;
        case 2: return 1;
        case 4: return 3;
        default: dbkAssertFct("invalid data register len", __FILE__, __LINE__); return 0;
    }
}

}  // namespace

uint32_t& DebugRegs::reg(int n) {
    switch (n) {
        case 0: return dr0;
        case 1: return dr1;
        case 2: return dr2;
        default: return dr3;
    }
}

int DebugRegs::addBp(IAddrBkPt* bp) {
    const uint32_t lenCode = dr7LenCode(bp->len);
    for (int n = 3; n >= 0; --n) {
        if (ownerOf(n)) continue;
        ownerOf(n) = bp;
        // A first watch of four bytes lands in register 3 and, from an empty DR7, gives
        // 0xD00003C0: length 3 and access 1 on top, enable bits 0xC0, exact bits 0x300.
        reg(n) = uint32_t(bp->addr);
        // RW 01: break on data writes only.
        dr7 = (dr7 & ~dr7RwLenBits(n)) | (1u << (16 + 4 * n)) | (lenCode << (18 + 4 * n)) | dr7EnableBits(n) |
              kDr7ExactBits;
        if (dbkDebugEnabled)
            dbkOds("DataBkPtSummary::DebugRegs::addBp at 0x%x dr7 0x%x", unsigned(bp->addr), unsigned(dr7));
        return n;
    }
    return -1;
}

bool DebugRegs::delBp(IAddrBkPt* bp) {
    bool found = false;
    for (int n = 0; n < 4; ++n) {
        if (ownerOf(n) != bp) continue;
        dr7 &= ~(dr7RwLenBits(n) | dr7EnableBits(n));
        reg(n) = 0;
        ownerOf(n) = nullptr;
        found = true;
    }
    if (!dr0 && !dr1 && !dr2 && !dr3) dr7 &= ~kDr7ExactBits;
    return found;
}

// The owners are left alone, since a context knows nothing of breakpoints.
void DebugRegs::load(const W32Context& c) {
    dr0 = c.Dr0;
    dr1 = c.Dr1;
    dr2 = c.Dr2;
    dr3 = c.Dr3;
    dr6 = c.Dr6;
    dr7 = c.Dr7;
    haveContext = 1;
}

const W32Context* DebugRegs::makeContext() {
    if (!haveContext) return nullptr;
    // The record is a member, so the next call overwrites what an earlier pointer shows.
    std::memset(&context, 0, sizeof context);
    context.ContextFlags = kW32ContextDebugRegisters;
    context.Dr0 = dr0;
    context.Dr1 = dr1;
    context.Dr2 = dr2;
    context.Dr3 = dr3;
    context.Dr6 = dr6;
    context.Dr7 = dr7;
    return &context;
}

void DebugRegs::clear() {
    dr7 = dr6 = dr3 = dr2 = dr1 = dr0 = 0;
    haveContext = 0;
    for (IAddrBkPt*& o : owners) o = nullptr;
}

}  // namespace kvn
