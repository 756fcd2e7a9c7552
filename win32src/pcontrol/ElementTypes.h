// Tests on CLR element types and signature calling-convention bytes.
#pragma once

#include <cstdint>

enum CorElementType_t : uint8_t {
    ELEMENT_TYPE_END = 0x00,
    ELEMENT_TYPE_VOID = 0x01,
    ELEMENT_TYPE_BOOLEAN = 0x02,
    ELEMENT_TYPE_CHAR = 0x03,
    ELEMENT_TYPE_I1 = 0x04,
    ELEMENT_TYPE_U1 = 0x05,
    ELEMENT_TYPE_I2 = 0x06,
    ELEMENT_TYPE_U2 = 0x07,
    ELEMENT_TYPE_I4 = 0x08,
    ELEMENT_TYPE_U4 = 0x09,
    ELEMENT_TYPE_I8 = 0x0A,
    ELEMENT_TYPE_U8 = 0x0B,
    ELEMENT_TYPE_R4 = 0x0C,
    ELEMENT_TYPE_R8 = 0x0D,
    ELEMENT_TYPE_STRING = 0x0E,
    ELEMENT_TYPE_VALUETYPE = 0x11,
    ELEMENT_TYPE_CLASS = 0x12,
    ELEMENT_TYPE_ARRAY = 0x14,
    ELEMENT_TYPE_GENERICINST = 0x15,
    ELEMENT_TYPE_I = 0x18,
    ELEMENT_TYPE_U = 0x19,
    ELEMENT_TYPE_OBJECT = 0x1C,
    ELEMENT_TYPE_SZARRAY = 0x1D,
};

bool isClassType(uint8_t ty);
bool isObjectType(uint8_t ty);
bool isStringType(uint8_t ty);
bool isArrayType(uint8_t ty);
bool isGenericInstType(uint8_t ty);
// On a signature's calling-convention byte.
bool isPropertySig(uint8_t callConv);
bool isMethodSig(uint8_t callConv);
bool sigHasThis(uint8_t callConv);
// On a signature of the given length.
bool isElementType(const uint8_t* sig, int length);
bool isNoneType(const uint8_t* sig, int length);
bool isVoidType(const uint8_t* sig, int length);
// A class type whose formatted name carries a generic arity ("`N", N > 0).
bool isGenericClassSig(uint8_t ty, const char* formatted);
