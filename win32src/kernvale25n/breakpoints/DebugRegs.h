// The image of the four x86 debug registers that hold a process's write watches: DR7, DR6 and DR3
// to DR0 as one thread has them, the context record that carries them to every thread, and which
// breakpoint owns each register.
#pragma once

#include <cstdint>

#include "NatDebugApi.h"

class IAddrBkPt;

namespace kvn {

class DebugRegs {
public:
    // Puts bp in the first free register of DR3, DR2, DR1, DR0 as a write watch of its length;
    // answers the register's number, -1 when none is free.
    int addBp(IAddrBkPt* bp);
    // Frees the register bp owns and clears its fields in DR7; after the last one the exact-match
    // bits go too. False when bp owns none.
    bool delBp(IAddrBkPt* bp);
    // Takes DR0-DR3, DR6 and DR7 from a thread's context.
    void load(const W32Context& c);
    // A context record carrying only the debug registers; null before anything was loaded.
    const W32Context* makeContext();
    // Forgets the image and the owners.
    void clear();

    uint32_t& reg(int n);
    IAddrBkPt*& ownerOf(int n) { return owners[3 - n]; }

    uint32_t dr7 = 0;
    uint32_t dr6 = 0;
    uint32_t dr3 = 0;
    uint32_t dr2 = 0;
    uint32_t dr1 = 0;
    uint32_t dr0 = 0;
    W32Context context{};
    uint8_t haveContext = 0;
    IAddrBkPt* owners[4] = {};  // DR3, DR2, DR1, DR0
};

// DR7's fields of register n: local and global enable, access kind, length.
constexpr uint32_t dr7EnableBits(int n) { return 3u << (2 * n); }
constexpr uint32_t dr7RwLenBits(int n) { return 0xFu << (16 + 4 * n); }
// DR7's exact-match bits (LE, GE).
constexpr uint32_t kDr7ExactBits = 0x300;

}  // namespace kvn
