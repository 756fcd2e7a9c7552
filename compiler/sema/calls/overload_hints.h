#pragma once
// Parameter hints: the overloads of a call that still fit the arguments written so far, for the
// IDE's code insight.

#include <cstdint>

struct Node;
struct Symbol;
struct TypeRecord;

// What the hints read of the code-insight result of a call's argument.
struct OverloadHintRequest {
    std::uint8_t kind;      // 3 for an argument of a call
    Symbol* overloads;      // the first symbol of the overload set being called
    std::int32_t argIndex;  // 1-based number of the argument being written
    Node* args;             // the arguments already parsed
    TypeRecord* classType;  // the type the call is made through
    const char* ident;      // the identifier typed at the point ("" for none)
};

// The request of the hints being listed, or null.
extern const OverloadHintRequest* tamblorResultParam;

// The candidates that fit the arguments written so far and are visible, into out (null: only
// counted) up to capacity; when none fits, every candidate with enough parameters. 0 after a
// fatal error or a user break.
std::int32_t TamblorGetOverloads(const OverloadHintRequest* result, Symbol** out, std::int32_t capacity);
std::int32_t TamblorGetOverloadsImpl(const OverloadHintRequest* result, Symbol** out, std::int32_t capacity);
// Whether the routine type takes too few parameters for the argument being written (typing: an
// identifier is being typed there).
bool TamblorTooFewArgs(TypeRecord* routineType, std::int32_t argIndex, int typing);
