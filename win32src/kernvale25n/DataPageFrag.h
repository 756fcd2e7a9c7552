// The bytes of one watched range that lie on one page, and the checksum of its bytes that tells
// whether an instruction that only read the page changed the range after all.
#pragma once

#include <cstdint>

class IAddrBkPt;

namespace kvn {

class W32Proc;

struct DataPageFrag {
    // XOR of the fragment's bytes, each sign-extended to 32 bits.
    uint32_t computeCheckSum(W32Proc& proc) const;

    IAddrBkPt* bkPt = nullptr;
    uint32_t addr = 0;
    int32_t len = 0;  // addr + len never passes the page's end
    uint32_t checkSum = 0;
    uint8_t haveCheckSum = 0;
};

}  // namespace kvn
