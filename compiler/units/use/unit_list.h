#pragma once
// The unit list: every live unit, in the order units became live; every lookup returns the first
// match in that order. The need marks that find units to drop, the directories and packages units
// come from, and the special units System, SysInit and System.Variants.

#include <cstdint>

#include "memo_cache.h"

struct Symbol;
struct UnitRecord;

extern UnitRecord* unitList;
extern UnitRecord* unitLast;
extern Cache cache_UnitFindByAlias;

// Appends the unit at the tail (its next cleared).
void AttachUnit(UnitRecord* unit);
// Unlinks the unit, keeping the tail right; 0 when the unit is not in the list.
int KillUnit(UnitRecord* unit);
int UnitUnlink(UnitRecord* unit);

// By namespace (a dotted unit name less its last part; a plain name is its own namespace).
UnitRecord* UnitFindNSH(std::uint8_t hash, const char* name);
UnitRecord* UnitFindNS(const char* name);
// By the unit symbol's name; UnitFindByAlias goes through the lookup cache while it is active.
UnitRecord* UnitFindByAlias_Orig(const char* name);
UnitRecord* UnitFindByAlias(const char* name);
// By name after the unit aliases.
UnitRecord* UnitFind(const char* name);
// By name among the units of one package (null: units outside packages).
UnitRecord* FindPkgUnitByAlias(const char* name, const void* package);
UnitRecord* FindPkgUnit(const char* name, const void* package);
// Every unit is an aggregate of itself alone.
UnitRecord* UnitFirstAggregate(UnitRecord* unit);
UnitRecord* UnitNextAggregate(UnitRecord* unit);

// Need marks: every unit not needed (state 5, not loaded) with its imports to be linked again.
void MarkAllUnitsNotNeeded();
void MarkUnitNotNeeded(UnitRecord* unit);
void MarkAggregateSetsNotLoaded(const char* name);
void UnlinkAllUnitImports();

// The directory part of the absolute path, interned; CheckUnitDir compares it as a file name.
void SetUnitDir(UnitRecord* unit, const char* path);
int CheckUnitDir(const UnitRecord* unit, const char* path);
void SetUnitPackageName(UnitRecord* unit, const char* path);

// Against the special units selected in specialUnits (1 System, 2 SysInit, 4 System.Variants).
int IsSpecialUnit(const UnitRecord* unit);
// Against all three.
int IsSpecialUnitNameSym(const Symbol* unitSym);

// Library reset: an empty list (the units are not freed), the lookup cache ended.
void ResetUnitList();
