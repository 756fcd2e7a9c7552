#pragma once
// The code-insight point: where it is, the marker planted into the source text there, and the
// requests the scanner records when a parse reaches it.

#include <cstdint>
#include <string>

#include "token_codes.h"

struct Symbol;
struct TypeRecord;

extern char tamblorFileName[260];
extern std::int32_t tamblorLine;
extern std::int32_t tamblorCol;
extern char tamblorChar;
extern char* tamblorSrc;

// Sets the insight point (an absolute file name; null clears it).
void SetTamblor(const char* fileName, std::int32_t line, std::int32_t column);
// 1 while the scanner reads the insight line of the insight file.
int InTamblorLine();
// Plants the marker on the current line when it is the insight line of the insight file.
void CheckTamblor(char* p);

// What a parse that reached the insight point asked for: context kind 9 an expected token,
// 10 an expected token set.
struct TamblorRequest {
    int kind;
    std::uint32_t value;
    // The innermost context it was asked in (kind and mode; 0 without one).
    int contextKind = 0;
    int contextMode = 0;
    // The type the innermost context expects a value to have (null: none).
    TypeRecord* expectedType = nullptr;
    // What a request in an expression found: the symbol the point follows, the word written
    // before it.
    Symbol* symbol = nullptr;
    std::string text{};
};
extern TamblorRequest lastTamblorRequest;
extern int tamblorRequestCount;

// Thrown to end a parse at the insight point; caught by the entry point. A parse ended by the
// code-insight job carries the filled result record; the parser's own tests throw it empty.
struct TamblorUnwind {
    const void* record = nullptr;
};

// The code-insight job's recorders, installed while it runs: each fills the insight result and
// ends the parse (none returns). Null: the request is recorded in lastTamblorRequest.
struct TamblorHooks {
    void (*token)(TokenCode code);
    void (*tokens)(std::uint32_t classSet);
    void (*procDecl)(std::uint8_t kind, std::uint32_t methodFlags, Symbol* scope, const char* ident, Symbol* sym);
    // A type position: the filter, the word typed (or null), the symbol found (or null).
    void (*type)(int filter, const char* ident, Symbol* sym);
    // An expression: the word typed (null for none).
    void (*expr)(const char* ident);
    void (*exprSymbol)(Symbol* item);
    // A point where nothing can be offered; a constant of the innermost context's type.
    void (*invalidExpr)();
    void (*constExpr)();
    // After a qualifier and a dot: a type's members, a record type's (field context), a unit's.
    void (*field)(TypeRecord* type, const char* ident, Symbol* sym);
    void (*recordTypeField)(TypeRecord* type);
    void (*unit)(Symbol* unit, const char* ident, Symbol* sym);
};
extern TamblorHooks tamblorHooks;

// In code-insight mode these record the request and end the parse; otherwise they return.
void TamblorToken(TokenCode code);
void TamblorTokens(std::uint32_t classSet);
// Inside a routine heading (context kind 11, the routine kind as its value); owner is the type
// of a method implementation, partialName the name read so far.
void TamblorProcDecl(std::uint8_t kind, std::uint32_t flags, Symbol* owner, const char* partialName, Symbol* sym);

void ResetCodeInsight();
