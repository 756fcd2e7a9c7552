#pragma once
// Finding a symbol by name for the IDE: in a scope (with its inherited scopes on request), at a
// source position (the scopes and routines around the line, then everywhere), or globally among
// the unit-level symbols of every loaded unit.

#include <cstdint>

#include "evaluator_client.h"
#include "host_callbacks.h"

struct Symbol;
struct UnitRecord;

// Flags of the find by name.
enum : std::uint8_t {
    kBrowserFindAtPosition = 0x02,  // the scope argument carries a position
    kBrowserFindInherited = 0x04,   // the inherited scopes follow the scope
};

// The scope's symbol of that name (case-insensitive); a routine of an overloaded method found in
// a type with members stands for the first of the type's overloads. With kBrowserFindInherited
// the ancestors' scopes follow in order.
Symbol* FindSymScope(const char* name, Symbol* scope, std::uint8_t flags);
// The symbol of that name visible at the position: the scopes around its line innermost first,
// the routine at that line and its enclosing routines (a method's class members with them), then
// the global search. Null at line 0 or a position of no unit.
Symbol* FindSymSource(const char* name, const CodePos& pos);
// The first unit-level symbol of that name in unit-list order, its unit linked; else one of the
// current unit's own when it is a main or package-building unit.
Symbol* FindSymGlobal(const char* name);

// By name in a scope, at a position (flag 2: the scope's low 32 bits are the file index, the high
// 32 bits the line; file index 0 searches globally) or, without a scope, globally; null when not
// found.
extern "C" Symbol* QX_HOSTCALL BrowserFindSymbol(const char* name, Symbol* scope, std::uint8_t flags);
extern "C" Symbol* QX_HOSTCALL BrowserFindSymSource(const char* name, CodePos pos);
// The unit of that name (after unit aliases), or null.
extern "C" UnitRecord* QX_HOSTCALL BrowserFindUnit(const char* unitName);
// The unit-level symbol of that name in the unit's aggregate, the unit linked first; null for a
// pointer that is not a unit.
extern "C" Symbol* QX_HOSTCALL BrowserFindSymUnit(UnitRecord* unit, const char* name);
// The same with the unit given by name.
extern "C" Symbol* QX_HOSTCALL BrowserFindSymNamespace(const char* unitName, const char* name);
