/*
 * Reads a watched fragment from the debuggee and folds its bytes into a checksum for comparison.
 */
#include "DataPageFrag.h"

#include <vector>

#include "DbkAssert.h"
#include "DbkTrace.h"
#include "W32Proc.h"

namespace kvn {

// A negative length counts as empty, and an empty fragment causes no read. A short read fails like
// a refused one.
std::vector<uint8_t> DataPageFrag::readBytes(W32Proc& proc) const {
    std::vector<uint8_t> bytes(size_t(len > 0 ? len : 0));
    uint32_t got = 0, osErr = 0;
    if (!bytes.empty() && (!proc.readMemory(addr, uint32_t(len), bytes.data(), &got, &osErr) || got != uint32_t(len)))
        dbkAssertFct("DataPageFrag::computeCheckSum() could not read memory", __FILE__, __LINE__);
    return bytes;
}

uint32_t DataPageFrag::computeCheckSum(W32Proc& proc) const {
    const std::vector<uint8_t> bytes = readBytes(proc);
    uint32_t sum = 0;
    // Bytes 0x01 and 0xFF give 0x00000001 ^ 0xFFFFFFFF = 0xFFFFFFFE.
    for (uint8_t b : bytes) sum ^= uint32_t(int32_t(int8_t(b)));
    if (dbkDebugEnabled) dbkOds("DataPageFrag::computeCheckSum(0x%x, len %d)->%d", unsigned(addr), int(len), int(sum));
    return sum;
}

}  // namespace kvn
