#pragma once
// The names that no source declares, entered into System's scope when System itself is compiled:
// the basic types, their aliases and a few constants. The Ansi-strings option makes Char, PChar
// and string the one-byte types.

#include <cstdint>

struct Symbol;
struct TypeRecord;

// All 47 entries in their order; sets systemAChar, systemWChar and systemChar.
void EnterStdNames();

Symbol* EnterStdName(const char* name);
// Names the type after the symbol and generates its type information.
Symbol* EnterStdType(const char* name, TypeRecord* type);
// The type keeps its own name.
Symbol* EnterStdTypeAlias(const char* name, TypeRecord* type);
Symbol* EnterStdConst(const char* name, TypeRecord* type, std::uint32_t value);
Symbol* EnterStdFloatConst(const char* name, TypeRecord* type, long double value);
Symbol* CreateRealType(const char* name, std::int32_t size, std::uint8_t realKind, std::int16_t currency);
