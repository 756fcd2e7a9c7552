// The integer an index or count written in an expression stands for, from its element value.
#pragma once

#include <cstdint>

class ElementVal;

// True with the value for the integral element types up to 32 bits (sign- or zero-extended by
// type) and the low 32 bits of the wider and native ones; false for a null value or any other type.
bool elementValAsInt(uint8_t elemTy, const ElementVal* value, int32_t* out);
