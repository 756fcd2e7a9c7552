#pragma once
// The directive words after routine headings and procedural types (calling conventions,
// forward, external, overload, inline, local, varargs, unsafe and the hint directives), and the
// comparison of an implementation's parameter names, defaults and generic parameters with its
// earlier declaration.

#include <cstdint>

struct DefaultParam;
struct Symbol;
struct TypeRecord;

// Set by the unit parser while an interface section is compiled: inline bodies are then kept
// for other units, and local is refused.
extern int compilingInterfaceSection;

// Reads directive words; returns whether the declaration became forward or external.
bool ParseDirectives(Symbol* routine, TypeRecord* routineType);
void SetCallingConvention(Symbol* routine, TypeRecord* routineType, std::uint8_t code);

int MatchingParNames(TypeRecord* earlier, TypeRecord* later);
int MatchingDefaults(TypeRecord* earlier, TypeRecord* later);
int MatchingDefaultValue(DefaultParam* a, DefaultParam* b);
int MatchingTypeParams(Symbol* a, Symbol* b);

// What the directives need of the inline engine: whether a routine may be inlined at all (null:
// every routine may).
extern int (*inlinePreCheck)(Symbol* routine);

// Internal-error number (tag "D"): a default value of a form without a comparison.
enum : int { kDDefaultValueForm = 4411 };
