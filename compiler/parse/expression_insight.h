#pragma once
// Code insight inside expressions: the requests recorded when a parse of a value reaches the
// insight point, and the context of a value of an expected type.

#include <cstdint>

struct Symbol;
struct TypeRecord;

// Requests in expressions are recorded with kind 6; the value tells which of them.
enum : std::uint32_t {
    kTamblorAtExpr = 0,        // an expression is being typed
    kTamblorAtExprSymbol = 1,  // a symbol is followed by the point (its members are wanted)
    kTamblorAtExprIdent = 2,   // a word is followed by the point (names that begin with it)
};

// Whether the compilation runs for code insight.
bool CodeInsightMode();

// Like the other requests they end the parse in code-insight mode and return otherwise.
void TamblorExpr();
void TamblorExprSymbol(Symbol* symbol);
void TamblorExprIdent(const char* text);

// A context of kind 6 for as long as it lives: a value of the expected type is parsed. Pushed
// only in code-insight mode, where alone a request reads it.
class TamblorValueContext {
public:
    explicit TamblorValueContext(TypeRecord* expected);
    ~TamblorValueContext();
    TamblorValueContext(const TamblorValueContext&) = delete;
    TamblorValueContext& operator=(const TamblorValueContext&) = delete;

private:
    bool pushed_;
};
