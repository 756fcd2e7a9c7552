// The Win64 kernel's view of an interface address: the record in its 64-bit form, and the
// conversions between it and the decoder's flat addresses.
#pragma once

#include <cstdint>

#include "DbkProcAddr.h"
#include "x64_types.h"

struct DbkProcAddr64 : DbkProcAddr_t {
    // A DAF_64 address with the given offset.
    explicit DbkProcAddr64(uint64_t offset = 0);
    // A decoder address goes out as its flat value (0 for an invalid address).
    DbkProcAddr64(const x64::ProcAddr& a);  // NOLINT: the usual way out of the kernel
    // A client's record; its form must be DAF_64.
    explicit DbkProcAddr64(const DbkProcAddr_t& a);

    uint64_t val() const { return u.a64.off; }
    // Inward: a decoder address of form AF_64 with the offset.
    operator x64::ProcAddr() const { return x64::ProcAddr(val()); }  // NOLINT
};

static_assert(sizeof(DbkProcAddr64) == sizeof(DbkProcAddr_t));
