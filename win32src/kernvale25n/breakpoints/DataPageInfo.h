// One page of a native debuggee that holds watched ranges: the fragments on it, in the order they
// were added, and the protection the kernel put on it (read-only while every fragment watches
// writes, no access at all once one watches reads) or took off again.
#pragma once

#include <cstdint>
#include <vector>

#include "DataPageFrag.h"

namespace kvn {

class W32Proc;

constexpr uint32_t kDataPageSize = 4096;

struct DataPageInfo {
    DataPageInfo(W32Proc& proc, uint32_t page) : iProc(&proc), pageAddr(page) {}

    // protect: an unprotected page gets its watching protection, a protected one the stricter
    // protection a new read watch needs; !protect: a protected page gets back what it had.
    void toggleProtect(bool protect);

    uint32_t savedProt = 0;    // the protection before the kernel changed it
    uint32_t appliedProt = 0;  // the protection the kernel put on it
    W32Proc* iProc;
    int32_t isProtected = 0;
    uint32_t pageAddr;
    std::vector<DataPageFrag> frags;
};

}  // namespace kvn
