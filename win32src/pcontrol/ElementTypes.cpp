// Tests on CLR element types and signature calling-convention bytes.
#include "ElementTypes.h"

#include <cstring>

bool isClassType(uint8_t ty) { return ty == ELEMENT_TYPE_CLASS || ty == ELEMENT_TYPE_VALUETYPE; }
bool isObjectType(uint8_t ty) { return ty == ELEMENT_TYPE_OBJECT; }
bool isStringType(uint8_t ty) { return ty == ELEMENT_TYPE_STRING; }
bool isArrayType(uint8_t ty) { return ty == ELEMENT_TYPE_SZARRAY || ty == ELEMENT_TYPE_ARRAY; }
bool isGenericInstType(uint8_t ty) { return ty == ELEMENT_TYPE_GENERICINST; }
bool isPropertySig(uint8_t cc) { return (cc & 0x0F) == 8; }
bool isMethodSig(uint8_t cc) { return (cc & 0x0F) == 0 || (cc & 0x0F) == 5; }
bool sigHasThis(uint8_t cc) { return (cc & 0x20) != 0; }

bool isElementType(const uint8_t* sig, int length) {
    if (length != 1 || !sig) return false;
    return (sig[0] >= ELEMENT_TYPE_BOOLEAN && sig[0] <= ELEMENT_TYPE_STRING) || sig[0] == ELEMENT_TYPE_I ||
           sig[0] == ELEMENT_TYPE_U;
}
bool isNoneType(const uint8_t* sig, int length) { return length == 1 && sig && sig[0] == 0; }
bool isVoidType(const uint8_t* sig, int length) { return length == 1 && sig && sig[0] == ELEMENT_TYPE_VOID; }

bool isGenericClassSig(uint8_t ty, const char* formatted) {
    if (!isClassType(ty) || !formatted) return false;
    for (const char* p = std::strchr(formatted, '`'); p; p = std::strchr(p + 1, '`')) {
        long n = 0;
        const char* d = p + 1;
        while (*d >= '0' && *d <= '9' && n < 1000000) n = n * 10 + (*d++ - '0');
        if (n > 0) return true;
    }
    return false;
}
