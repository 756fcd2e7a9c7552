// The evaluator's result text and the format it is written in. The value formatter writes values,
// error messages and types through the services below; until it is installed they write nothing.
#pragma once

#include <cstdint>

struct ExprValue;
struct TypeRecord;

// Types being written, innermost first: a type met again writes its name only.
struct TypeStackNode {
    TypeStackNode* next;
    TypeRecord* type;
};

// A caller's buffer: every writer stops at its end and sets the overflow; the buffer's owner ends
// an overflowed text with "..." (OutCheckOvf) once it has written everything.
struct OutBuf {
    char* text;  // start of the caller's buffer
    char* pos;   // the terminating NUL of the text so far
    std::int32_t remaining;
    std::int32_t size;
    std::int32_t overflow;
    TypeStackNode* typeStack;
    std::int32_t depth;  // nesting of parameter lists being written
};
void OutInit(OutBuf* out, char* text, std::int32_t size);
// The exports' sizes are unsigned; one beyond the signed range leaves no room.
inline void OutStart(OutBuf* out, char* text, std::uint32_t size) {
    OutInit(out, text, size > 0x7FFFFFFFu ? 0 : static_cast<std::int32_t>(size));
}
void OutChar(OutBuf* out, char byte);
void OutStr(OutBuf* out, const char* text);
// Bytes that may hold NULs or lack a terminator.
void OutBytes(OutBuf* out, const char* bytes, std::int32_t count);
// Text in the ANSI code page, converted to UTF-8.
void OutStrACP(OutBuf* out, const char* text);
// UTF-16 units; a negative count means NUL-terminated.
void OutWStr(OutBuf* out, const char16_t* wide, std::int32_t count);
void OutSetOvf(OutBuf* out);
void OutCheckOvf(OutBuf* out);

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
    kFmtInitial = 0x0100,     // set by InitFormat
    kFmtTilde = 0x0200,       // ~
    kFmtFloat = 0x0400,       // F with its digit count
    kFmtDefaultPtr = 0x0800,  // expand class instances: set by an options string and by default
    kFmtNoOptions = 0x1000,   // no options string
    kFmtExponent = 0x2000,    // E: sets list every element
};
constexpr std::int32_t kDefaultRealDigits = 15;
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
