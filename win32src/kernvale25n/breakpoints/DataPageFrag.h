// The bytes of one watched range that lie on one page, and what tells whether an instruction that
// only read the page changed the range after all: a copy of its bytes (and their checksum, which
// the trace shows).
#pragma once

#include <cstdint>
#include <vector>

class IAddrBkPt;

namespace kvn {

class W32Proc;

struct DataPageFrag {
    // XOR of the fragment's bytes, each sign-extended to 32 bits.
    uint32_t computeCheckSum(W32Proc& proc) const;
    // The fragment's bytes as the debuggee holds them now; a failed read is the assertion.
    std::vector<uint8_t> readBytes(W32Proc& proc) const;

    IAddrBkPt* bkPt = nullptr;
    uint32_t addr = 0;
    int32_t len = 0;  // addr + len never passes the page's end
    uint32_t checkSum = 0;
    uint8_t haveCheckSum = 0;
    // The bytes when checkSum was taken: a change that keeps the checksum (two bytes swapped)
    // still shows.
    std::vector<uint8_t> bytesBefore;
};

}  // namespace kvn
