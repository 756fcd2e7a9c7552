#pragma once
// Code insight at type positions: the context records pushed while a type is parsed and the
// requests recorded when a type or type identifier reaches the insight point.

#include <cstdint>

struct Symbol;

// The stack of contexts a request is answered in; the type parsers push kind 9.
constexpr int kMaxTamblorContexts = 64;
extern int tamblorContextDepth;
extern int tamblorContextKinds[kMaxTamblorContexts];
void PushTamblorContext(int kind);
void PopTamblorContext();

// Requests at type positions: kind 0 any type, 2 an ancestor, 4 an implemented interface, 1 or 16
// elsewhere. Like the token requests, they end the parse in code-insight mode.
void TamblorType(int kind);
void TamblorTypeIdent(int kind, const char* text);
void TamblorTypeIdentSymbol(int kind, const char* text, Symbol* sym);
