// The evaluator's result text and the format it is written in. The value formatter writes values,
// error messages and types through the services below; until it is installed they write nothing.
#pragma once

#include <cstdint>

struct ExprValue;
struct TypeRecord;

// A caller's buffer: every writer stops at its end and marks the overflow with "...".
struct OutBuf {
    char* text;
    std::uint32_t size;
    std::uint32_t used;
    std::uint8_t overflow;
};
void OutStart(OutBuf* out, char* text, std::uint32_t size);
void OutStr(OutBuf* out, const char* text);

// What format specifiers ask for.
struct FormatSpec {
    std::uint16_t flags;
    std::int32_t repeat;
    std::int32_t digits;
};
enum : std::uint16_t {
    kFmtChar = 0x0001,        // C
    kFmtDecimal = 0x0002,     // D
    kFmtMemory = 0x0004,      // M
    kFmtPointer = 0x0008,     // P
    kFmtFieldNames = 0x0010,  // R
    kFmtString = 0x0020,      // S
    kFmtHex = 0x0040,         // H, X
    kFmtTilde = 0x0200,       // ~
    kFmtFloat = 0x0400,       // F with its digit count
    kFmtDefaultPtr = 0x0800,  // set by an options string and by default
    kFmtNoOptions = 0x1000,   // no options string
    kFmtExponent = 0x2000,    // E
};
void InitFormat(FormatSpec* format);

struct ValueTextServices {
    void (*exprValToOut)(OutBuf* out, ExprValue* value, FormatSpec* format);
    void (*outError)(OutBuf* out, ExprValue* value);
    void (*outType)(OutBuf* out, TypeRecord* type);
};
extern ValueTextServices valueTextServices;

void ExprValToOut(OutBuf* out, ExprValue* value, FormatSpec* format);
void OutError(OutBuf* out, ExprValue* value);
void OutType(OutBuf* out, TypeRecord* type);
