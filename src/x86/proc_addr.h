// The decoder's view of a debuggee address: an offset with an optional segment and its form.
#pragma once

#include <cstdint>

namespace x86 {

enum AForm : uint8_t { AF_Invalid = 0, AF_16 = 1, AF_32 = 2, AF_1616 = 3, AF_1632 = 4, AF_64 = 5 };

struct ProcAddr {
    uint32_t off = 0;
    uint16_t seg = 0;
    AForm frm = AF_Invalid;

    ProcAddr() = default;
    // 16-bit forms keep only the low 16 bits of the offset.
    ProcAddr(uint32_t offset, uint16_t segment, AForm form)
        : off(form == AF_16 || form == AF_1616 ? (offset & 0xFFFF) : offset), seg(segment), frm(form) {}
    static ProcAddr flat(uint32_t offset) { return ProcAddr(offset, 0, AF_32); }

    bool valid() const { return frm != AF_Invalid; }
    // The linear address.
    uint32_t pointer() const {
        switch (frm) {
            case AF_32:
            case AF_64:
            case AF_16:
            case AF_1632: return off;
            case AF_1616: return uint32_t(seg) * 0x10000u + off;
            default: return 0;
        }
    }
    bool comparable(const ProcAddr& o) const { return frm == o.frm && seg == o.seg; }
    ProcAddr operator+(int32_t d) const { return ProcAddr(off + uint32_t(d), seg, frm); }
    int32_t operator-(const ProcAddr& o) const { return int32_t(off - o.off); }
    bool operator<(const ProcAddr& o) const { return off < o.off; }
    bool operator==(const ProcAddr& o) const { return off == o.off; }
};

}  // namespace x86
