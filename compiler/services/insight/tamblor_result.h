#pragma once
// The code-insight result record exchanged with the IDE, which keeps a copy of the same size:
// its layout is fixed, 476 bytes with natural alignment in the 64-bit library, 340 bytes with no
// padding at all in the 32-bit one. The padding of the 64-bit layout is spelled out so that both
// layouts come from one packed record.

#include <cstddef>
#include <cstdint>

struct Node;
struct Symbol;
struct TypeRecord;
struct UnitRecord;

#if UINTPTR_MAX > 0xFFFFFFFFu
#define QX_TAMBLOR_PAD(name, bytes) std::uint8_t name[bytes];
#else
#define QX_TAMBLOR_PAD(name, bytes)
#endif

#pragma pack(push, 1)
struct TamblorResult {
    std::uint8_t kind;  // context kind; 1: nothing can be offered
    QX_TAMBLOR_PAD(pad1, 7)
    UnitRecord* unit;  // the unit whose source holds the point
    std::int32_t scopeCount;
    QX_TAMBLOR_PAD(pad20, 4)
    Symbol* scopes[20];  // searched innermost first
    Symbol* overloads;   // first symbol of the overload set being called
    Symbol** argParams;  // per overload its formal parameter number argIndex, or null
    std::int32_t overloadCount;
    std::int32_t argIndex;  // 1-based number of the argument being written
    Node* args;             // the arguments already parsed
    TypeRecord* classType;
    std::int32_t filter;  // kind-specific selector
    QX_TAMBLOR_PAD(pad228, 4)
    TypeRecord* expectedType;
    std::uint8_t expectedToken;
    QX_TAMBLOR_PAD(pad241, 3)
    std::int32_t tokenSet;
    std::uint16_t fileIndex;  // in the unit's file list, where the parse stopped
    std::uint16_t line;
    std::uint16_t column;
    char ident[64];  // NUL-terminated, at most 63 characters
    struct {
        std::uint16_t line;
        std::uint16_t column;
    } argPos[33];  // 0: the called routine's name; 1..32: start of each argument
    QX_TAMBLOR_PAD(pad450, 6)
    Symbol* symbol;
    char* useUnits;  // unit names separated by ";", set by the IDE
    std::int32_t mode;
};
#pragma pack(pop)

#undef QX_TAMBLOR_PAD

#if UINTPTR_MAX > 0xFFFFFFFFu
static_assert(sizeof(TamblorResult) == 476);
static_assert(offsetof(TamblorResult, unit) == 8);
static_assert(offsetof(TamblorResult, scopeCount) == 16);
static_assert(offsetof(TamblorResult, scopes) == 24);
static_assert(offsetof(TamblorResult, overloads) == 184);
static_assert(offsetof(TamblorResult, argParams) == 192);
static_assert(offsetof(TamblorResult, overloadCount) == 200);
static_assert(offsetof(TamblorResult, argIndex) == 204);
static_assert(offsetof(TamblorResult, args) == 208);
static_assert(offsetof(TamblorResult, classType) == 216);
static_assert(offsetof(TamblorResult, filter) == 224);
static_assert(offsetof(TamblorResult, expectedType) == 232);
static_assert(offsetof(TamblorResult, expectedToken) == 240);
static_assert(offsetof(TamblorResult, tokenSet) == 244);
static_assert(offsetof(TamblorResult, fileIndex) == 248);
static_assert(offsetof(TamblorResult, line) == 250);
static_assert(offsetof(TamblorResult, column) == 252);
static_assert(offsetof(TamblorResult, ident) == 254);
static_assert(offsetof(TamblorResult, argPos) == 318);
static_assert(offsetof(TamblorResult, symbol) == 456);
static_assert(offsetof(TamblorResult, useUnits) == 464);
static_assert(offsetof(TamblorResult, mode) == 472);
#else
static_assert(sizeof(TamblorResult) == 340);
static_assert(offsetof(TamblorResult, unit) == 1);
static_assert(offsetof(TamblorResult, scopeCount) == 5);
static_assert(offsetof(TamblorResult, scopes) == 9);
static_assert(offsetof(TamblorResult, overloads) == 89);
static_assert(offsetof(TamblorResult, argParams) == 93);
static_assert(offsetof(TamblorResult, overloadCount) == 97);
static_assert(offsetof(TamblorResult, argIndex) == 101);
static_assert(offsetof(TamblorResult, args) == 105);
static_assert(offsetof(TamblorResult, classType) == 109);
static_assert(offsetof(TamblorResult, filter) == 113);
static_assert(offsetof(TamblorResult, expectedType) == 117);
static_assert(offsetof(TamblorResult, expectedToken) == 121);
static_assert(offsetof(TamblorResult, tokenSet) == 122);
static_assert(offsetof(TamblorResult, fileIndex) == 126);
static_assert(offsetof(TamblorResult, line) == 128);
static_assert(offsetof(TamblorResult, column) == 130);
static_assert(offsetof(TamblorResult, ident) == 132);
static_assert(offsetof(TamblorResult, argPos) == 196);
static_assert(offsetof(TamblorResult, symbol) == 328);
static_assert(offsetof(TamblorResult, useUnits) == 332);
static_assert(offsetof(TamblorResult, mode) == 336);
#endif
