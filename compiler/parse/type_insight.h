#pragma once
// Code insight at type positions: the context records pushed while a type is parsed and the
// requests recorded when a type or type identifier reaches the insight point.

#include <cstdint>

#include "nesting_depth.h"

struct Symbol;
struct TypeRecord;
struct TamblorRequest;

// The stack of contexts a request is answered in; the type parsers push kind 9, the expression
// parser kind 6 (a value of an expected type). Contexts are pushed at most once per level of a
// descent, so the stack holds as many as the descents may nest.
constexpr int kMaxTamblorContexts = kMaxNestingDepth;
extern int tamblorContextDepth;
extern int tamblorContextKinds[kMaxTamblorContexts];
extern int tamblorContextModes[kMaxTamblorContexts];
extern TypeRecord* tamblorContextTypes[kMaxTamblorContexts];
// Mode 3: a type identifier is expected. expected: the type a value should have.
void PushTamblorContext(int kind, int mode = 0, TypeRecord* expected = nullptr);
void PopTamblorContext();
// Copies the innermost context (kind, mode, expected type) into the request.
void NoteTamblorContext(TamblorRequest* request);

// Requests at type positions: kind 0 any type, 2 an ancestor, 4 an implemented interface, 1 or 16
// elsewhere. Like the token requests, they end the parse in code-insight mode.
void TamblorType(int kind);
void TamblorTypeIdent(int kind, const char* text);
void TamblorTypeIdentSymbol(int kind, const char* text, Symbol* sym);
// A type identifier after a qualifier, asked for in a context of its own that expects one.
void TamblorScopedTypeIdent(int kind, const char* text, Symbol* sym);
