// Addresses of the evaluator contract in the kernel's address record: the 64-bit contract's are
// DAF_64 addresses, the 32-bit contract's DAF_32 ones.
#pragma once

#include <cstring>

#include "DbkRecords.h"
#include "dbeval32.h"

#ifdef DBEVAL32_X64
constexpr DbkAddrForm_t evalAddrForm = DAF_64;
#else
constexpr DbkAddrForm_t evalAddrForm = DAF_32;
#endif

inline DbkProcAddr_t evalProcAddr(dbeval32::ADDRESS off) {
    DbkProcAddr_t a;
    std::memset(&a, 0, sizeof a);
    a.form = evalAddrForm;
#ifdef DBEVAL32_X64
    a.u.a64.off = off;
#else
    a.u.a32.off = off;
#endif
    return a;
}

inline dbeval32::ADDRESS evalAddrOff(const DbkProcAddr_t& a) {
#ifdef DBEVAL32_X64
    return a.u.a64.off;
#else
    return a.u.a32.off;
#endif
}
