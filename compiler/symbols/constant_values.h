// Constant values as constant nodes point to them, in the shapes code emission writes unchanged:
// copying and comparing them, the four run-time string payloads, conversions between UTF-8,
// UTF-16 and ANSI code pages, the narrowing and widening tests, and string-constant nodes.
#pragma once

#include <cstdint>
#include <string>

#include "memory.h"

struct Node;
struct Symbol;
struct TypeRecord;

// The run-time payloads of the long string forms: header, text, terminator.
#pragma pack(push, 1)
struct AnsiStringVal {
    std::uint16_t codePage;
    std::uint16_t elementSize;  // 1
    std::int32_t refCount;      // -1: a constant
    std::uint32_t length;       // bytes
    char text[1];
};
struct WideStringVal {
    std::uint32_t length;  // characters
    char16_t text[1];
};
struct UnicodeStringVal {
    std::uint16_t codePage;     // 1200
    std::uint16_t elementSize;  // 2
    std::int32_t refCount;      // -1
    std::uint32_t length;       // characters
    char16_t text[1];
};
#pragma pack(pop)

constexpr std::int32_t kAnsiStringHeader = 12;
constexpr std::int32_t kWideStringHeader = 4;
constexpr std::int32_t kUnicodeStringHeader = 12;

// ---- values -------------------------------------------------------------------------------

void CloneConstValue(void** out, void* value, TypeRecord* type, const AllocatorTable* allocator);
// A copied constant symbol's own copy of the source's value (in the unit's zone), read by the copy's
// type.
void CloneConstSymbolValue(Symbol* copy, const Symbol* source);
int CompareConstValues(const void* a, const void* b, TypeRecord* type);
// buffer: at least 20 bytes.
char* PointerToText(char* buffer, std::uint64_t value);
int BitInSet(std::int32_t bit, const std::uint8_t* bytes);

// ---- string values ------------------------------------------------------------------------

AnsiStringVal* NewAnsiStringVal(const char* text, std::int32_t length, std::uint32_t codePage);
AnsiStringVal* HeapNewAnsiStringVal(const char* text, std::int32_t length, std::uint32_t codePage);
WideStringVal* NewWideStringVal(const char16_t* text, std::int32_t length);
WideStringVal* HeapNewWideStringVal(const char16_t* text, std::int32_t length);
UnicodeStringVal* NewUnicodeStringVal(const char16_t* text, std::int32_t length);
UnicodeStringVal* HeapNewUnicodeStringVal(const char16_t* text, std::int32_t length);
std::uint8_t* HeapNewShortStringVal(std::int32_t length, const char* text);

// ---- conversions --------------------------------------------------------------------------

AnsiStringVal* ToAnsiString(const char16_t* text, std::int32_t count, std::uint32_t codePage);
WideStringVal* ToWideString(const char* bytes, std::int32_t count, std::uint32_t codePage);
UnicodeStringVal* AToUnicodeString(const char* bytes, std::int32_t count, std::uint32_t codePage);
UnicodeStringVal* ACToUnicodeString(char c);
WideStringVal* ACToWideString(char c);
UnicodeStringVal* WToUnicodeString(const char16_t* text, std::int32_t count);
UnicodeStringVal* WCToUnicodeString(char16_t c);
WideStringVal* WCToWideString(char16_t c);
int IsNarrowableChar(char16_t c);
int IsWidenableChar(char c);
int IsNarrowableString(const char16_t* text, std::int32_t count, std::uint32_t codePage);
int IsWidenableString(const char* bytes, std::int32_t count, std::uint32_t codePage);

// ---- string-constant nodes ----------------------------------------------------------------

Node* MakeAnsiStringConst(const char* utf8, std::int32_t length);
Node* MakeAnsiStringConstFromToken(const char* bytes, std::int32_t length);
Node* MakeWideStringConst(const char16_t* text, std::int32_t count);
Node* MakeWideStringConstFromUTF8(const char* utf8, std::int32_t length);
Node* MakeUnicodeStringConst(const char16_t* text, std::int32_t count);
Node* MakeUnicodeStringConstFromUTF8(const char* utf8, std::int32_t length);
Node* MakeShortStringConst(const char* utf8, std::int32_t length);
Node* MakeShortStringConstFromToken(const char* bytes, std::int32_t length);
Node* MakeStringConst(const char* utf8, std::int32_t length);
Node* MakeStringConstFromFilename(const char* name);
// The UTF-16 text of a character or string constant (AnsiChar and AnsiString through their code
// page); false for any other node.
bool ConstantText(const Node* value, std::u16string* text);
