// Routine alignment codes, kept in the low four bits of byte 1 of the routine's type.

#include "routine_alignment.h"

#include "symbol.h"
#include "type_records.h"

std::uint32_t GetProcAlignDefault() {
#ifdef QX_TARGET_X86
    return 4;
#else
    return 16;
#endif
}

std::uint8_t ProcAlignCode(std::uint32_t alignment) {
    if (alignment == 0) alignment = GetProcAlignDefault();
    if (alignment <= 16) return g_encodedAlignTable[alignment];
    return EncodeAlignCode_Func(static_cast<std::int32_t>(alignment));
}

void SetProcAlign(Symbol* routine, std::uint32_t alignment) {
    TypeRecord* type = routine ? routine->type : nullptr;
    if (!type) return;
    type->align = static_cast<std::uint8_t>((type->align & 0xF0) | (ProcAlignCode(alignment) & 0x0F));
}
