#pragma once
// Declaration blocks: the declarations of a program, unit part or routine up to its statement
// part, IMPLEMENTATION (in an interface part) or the end of the unit.

#include <cstdint>

#include "token_codes.h"

struct Symbol;
struct UnitRecord;

// owner: the unit symbol or routine the block belongs to; unit: the unit record for a program,
// library, package or unit part, null for a routine; kind: the owner's routine kind.
void Block(Symbol* owner, UnitRecord* unit, std::uint8_t kind, int inInterface);

// The section after CONST, TYPE, RESOURCESTRING or EXPORTS (the word already scanned).
void ParseSection(TokenCode word);

// Custom attributes at "[", pending in the current scope for the declaration that follows; that
// declaration takes them (null when none are pending), every other one drops them.
void ParsePendingAttributes();
void* TakePendingAttributes();
