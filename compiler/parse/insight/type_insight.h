#pragma once
// Code insight at type positions: the requests recorded when a type or type identifier reaches
// the insight point.

#include <cstdint>

#include "tamblor_context.h"

struct Symbol;
struct TypeRecord;
struct TamblorRequest;

// Copies the active context (kind, mode, expected type) into the request.
void NoteTamblorContext(TamblorRequest* request);

// Requests at type positions: kind 0 where a type definition begins (a type, or an ordinal
// constant that starts a subrange), 1 where a type identifier is expected, 2 an ancestor, 4 an
// implemented interface, 8 a label, 16 an attribute class. Like the token requests, they end the
// parse in code-insight mode.
constexpr int kTamblorTypeIdentifier = 1;
constexpr int kTamblorAttributeClasses = 16;
void TamblorType(int kind);
void TamblorTypeIdent(int kind, const char* text);
void TamblorTypeIdentSymbol(int kind, const char* text, Symbol* sym);
// A type identifier after a qualifier, asked for in a context of its own that expects one.
void TamblorScopedTypeIdent(int kind, const char* text, Symbol* sym);
