#include "WMCElementValInt.h"

#include "ElementTypes.h"
#include "ElementVal.h"

bool elementValAsInt(uint8_t elemTy, const ElementVal* value, int32_t* out) {
    if (!value) return false;
    const uint8_t* b = value->inlineVal;
    uint32_t low = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    int32_t v = 0;
    switch (elemTy) {
        case ELEMENT_TYPE_I1: v = int8_t(b[0]); break;
        case ELEMENT_TYPE_U1: v = b[0]; break;
        case ELEMENT_TYPE_I2: v = int16_t(uint16_t(b[0] | b[1] << 8)); break;
        case ELEMENT_TYPE_U2: v = uint16_t(b[0] | b[1] << 8); break;
        case ELEMENT_TYPE_I4:
        case ELEMENT_TYPE_U4:
        case ELEMENT_TYPE_I8:
        case ELEMENT_TYPE_U8:
        case ELEMENT_TYPE_I:
        case ELEMENT_TYPE_U: v = int32_t(low); break;
        default: return false;
    }
    if (out) *out = v;
    return true;
}
