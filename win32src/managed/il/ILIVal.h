// One item of the IL interpreter's evaluation stack: an owned clone of a managed value and, once
// read, its value in the interpreter's stack type.
#pragma once

#include <cstdint>

class SingleVal;
class WMCVal;

// Stack types of an item.
constexpr int32_t ilStackUnread = 0;
constexpr int32_t ilStackObject = 2;  // O: the value itself
constexpr int32_t ilStackInt32 = 7;
constexpr int32_t ilStackInt64 = 8;
constexpr int32_t ilStackFloat = 10;  // F

// Raises the interpreter's exception with the text: the run ends with no value.
[[noreturn]] void ilRaise(const char* text);

class ILIVal {
public:
    // Clones a single value or an aggregate; anything else raises.
    explicit ILIVal(const WMCVal& val);
    ILIVal(const ILIVal& other);
    ILIVal& operator=(const ILIVal&) = delete;
    ~ILIVal();

    // Reads the value from the debuggee and sets the stack type and value (raises when the value
    // cannot be read or has an element type the interpreter does not compute with).
    void setILIVal();
    // A string item becomes the int32 1 when it is not empty, else 0.
    void ref2Bool();
    // The clone as a single value, or null for an aggregate.
    SingleVal* single() const;

    WMCVal* wmcVal;
    int32_t stackTy = ilStackUnread;
    int32_t i4 = 0;
    int64_t i8 = 0;
    double r = 0;
};
