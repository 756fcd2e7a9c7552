#pragma once
// Hint directives (deprecated, platform, library, experimental) after declarations, the
// deprecation message, and the ALIGN directive of record types.

#include <cstdint>

struct Symbol;

// Hint flags of the symbol's extended flag word.
enum : std::uint32_t { kHintDeprecated = 0x01, kHintPlatform = 0x02, kHintLibrary = 0x04, kHintExperimental = 0x10 };

// Reads the optional message after deprecated (the current token) and marks symbol; returns 1.
int ParseDeprecated(Symbol* symbol);
// Marks symbol deprecated with message (null: none); report 1 says a second marking is an
// invalid directive, 0 that it is a repeated deprecation.
void TagObsolete(Symbol* symbol, const char* message, int report);

// Hint directives after constants, variables, fields and types; with alignOut, ALIGN n of a
// record type as well (*alignOut: the value given, 0 when none). Returns the hint flags.
std::uint32_t ParseConstAttributesEx(Symbol* symbol, std::int32_t* alignOut);
std::uint32_t ParseConstAttributes(Symbol* symbol);
// Hint directives after a structured type's END: they hold for the type symbol and for every member
// from first up to (not including) endMark, deprecated ones tagging the member obsolete.
void ParseMemberHints(Symbol* typeSym, Symbol* first, Symbol* endMark);
// The ALIGN value given after a record type (0 when none).
std::int32_t ParseRecordAttributes(Symbol* recordTypeSymbol);
// After class, interface, object and method-reference headers and program and unit headers:
// every other word is an invalid directive.
std::uint32_t ParseClassDirectives(Symbol* symbol);
// After declarators: hint directives, then a directive word left over is an invalid directive.
std::uint32_t ParseDeclaratorAttributes(Symbol* symbol);
