// A managed primitive value or string of one CLR element type, with its wire and text forms.
#pragma once

#include <cstdint>

class WMCPCntrlEndPoint;

class ElementVal {
public:
    // Display flags of valueStr.
    static constexpr uint32_t decimalFlag = 4;
    static constexpr uint32_t hexFlag = 8;

    ElementVal() = default;
    // An owned copy of size bytes of data; the type must be an element type.
    ElementVal(uint8_t elemTy, uint32_t size, const void* data);
    ElementVal(const ElementVal& other);
    ElementVal& operator=(const ElementVal& other);
    ~ElementVal();

    // Takes its own copy of a string that lives elsewhere.
    void makeOwned();

    bool put(WMCPCntrlEndPoint& ep) const;
    // A value read does not own its bytes: a string lives in the end's pool.
    bool read(WMCPCntrlEndPoint& ep);

    // The display text, always terminated within length.
    char* valueStr(char* buffer, int length, uint32_t flags) const;
    bool isZero() const;
    bool toInt64(int64_t* out) const;

    const char* str() const { return strVal; }

    bool owns = true;
    uint8_t elemTy = 0;
    uint32_t size = 0;
    uint8_t inlineVal[8] = {};  // every type but STRING
    char* strVal = nullptr;     // STRING: size bytes, none when size is 0

private:
    void release();
    void copyFrom(const ElementVal& other);
    uint64_t bits() const;  // the inline bytes, little-endian, zero beyond size
};
