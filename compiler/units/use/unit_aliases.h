#pragma once
// Unit aliases (the -A option, text such as A=B;C=D): every unit lookup by name goes through them.
// The list is kept most recently used first, and that order is the order of the flat list
// written back into the options.

#include <cstdint>

struct UnitAlias;

void InitUnitAliasList();
UnitAlias* FindAlias(const char* name);
void SetUnitAlias(const char* name, const char* target);
// The target when the name has an alias with a target, else the name itself.
const char* GetUnitAlias(const char* name);
int IsAliasUnit(const char* name);
void ClrUnitAliases();
int EmptyUnitAliasList();
// 1, or 0 at the first syntax error (aliases entered before it stay).
int EnterUnitAliases(const char* text);
// name=target entries joined by ';', each left out when it would not fit; the length written.
std::int32_t MakeFlatAliasList(char* buffer, std::int32_t size, const UnitAlias* list);
std::int32_t GetFlatAliasList(char* buffer, std::int32_t size);
void FillCompOptionsAliasList();
void FillDefOptionsAliasList();
