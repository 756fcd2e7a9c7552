// Return instructions and the position-independent base.

#include "routine_return.h"

#include "code_emitters.h"
#include "fixups.h"
#include "helper_calls.h"
#include "system_imports.h"

namespace x86 {

namespace {

constexpr std::uint8_t kFixupPcRel = 5;
// The ADD's field lies 6 bytes behind the CALL's return address: the helper's answer plus the
// stored value plus the field's own PC-relative distance reaches the table.
constexpr std::uint32_t kPicFieldDistance = 6;

}  // namespace

void GenReturn(std::int32_t bytes) {
    if (bytes == 0) {
        GenByte(0xC3);
    } else if (bytes < 65536) {
        GenByte(0xC2);
        GenWord(static_cast<std::uint16_t>(bytes));
    } else {
        GenByte(0x59);  // POP ECX
        Gen2BytesLong(0x81, 0xC4, static_cast<std::uint32_t>(bytes));
        GenByte(0x51);  // PUSH ECX
        GenByte(0xC3);
    }
}

void GenPicBase() {
    CallSysInitHelper("@GetCallerEIP");
    Gen2Bytes(0x81, 0xC3);
    GenFixup(kFixupPcRel, SysInitHelper("_GLOBAL_OFFSET_TABLE_"));
    GenLong(kPicFieldDistance);
}

}  // namespace x86
