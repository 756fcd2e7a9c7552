// A debuggee address as the kernel interfaces pass it: a form word and 12 bytes of form data.
// The record travels unchanged as raw bytes, so it is 16 bytes with 4-byte packing on every target.
#pragma once

#include <cstddef>
#include <cstdint>

enum DbkAddrForm_t : uint32_t {
    DAF_Invalid = 0,
    DAF_32 = 1,
    DAF_F32 = 2,
    DAF_64 = 3,
    DAF_JAVA = 4,
    DAF_WMCIL = 5,
};

#pragma pack(push, 4)
struct DbkAddr32 {
    uint32_t off;
};
struct DbkAddrF32 {
    uint32_t off;
    uint16_t sel;
};
struct DbkAddr64 {
    uint64_t off;
};
struct DbkAddrJava {
    uint64_t loc;
};
struct DbkAddrWMCIL {
    uint32_t modId;
    uint32_t funcTok;
    uint32_t off;
};
struct DbkProcAddr_t {
    uint32_t form;  // a DbkAddrForm_t
    union {
        DbkAddr32 a32;
        DbkAddrF32 a32f;
        DbkAddr64 a64;
        DbkAddrJava j;
        DbkAddrWMCIL wmcil;
        uint8_t raw[12];
    } u;
};
#pragma pack(pop)

static_assert(sizeof(DbkProcAddr_t) == 16);
static_assert(offsetof(DbkProcAddr_t, u) == 4);
static_assert(alignof(DbkProcAddr_t) == 4);

// The managed form's empty address. Built through the IL member, which is what its readers test:
// braces alone would set only the union's first member, 4 of its 12 bytes.
inline constexpr DbkProcAddr_t kEmptyWmcAddr{DAF_WMCIL, {.wmcil = {}}};
