// Making a unit named in a uses clause (or loaded implicitly) available in the unit being
// compiled: the unit manager loads it, namespace symbols are made for its dotted names, its unit
// symbol is imported and the hint directives it carries are reported.
#pragma once

struct Symbol;
struct UnitRecord;

// What using a unit needs of the unit manager beyond lookupServices.unitUse. Null isAliasUnit:
// no name is a unit alias.
struct UnitUseServices {
    int (*isAliasUnit)(const char* name);
};
extern UnitUseServices unitUseServices;

// Indexes of the named unit hint warnings.
enum : int {
    kWarnUnitLibrary = 4,       // x1004
    kWarnUnitPlatform = 5,      // x1005
    kWarnUnitDeprecated = 6,    // x1006
    kWarnUnitExperimental = 7,  // x1007
};

// The unit's symbol as imported into the current unit, or null when the unit could not be used.
Symbol* UseUnit1(const char* name);
// The rest of UseUnit1 once the unit manager has found the unit.
Symbol* UseFoundUnit(UnitRecord* unit, const char* name);
// Warns of the hint directives the unit carries and the current unit does not carry itself.
void CheckUnitAccess(UnitRecord* unit, const char* nameUsed);
// UseUnit1 for code insight: a fatal error during the use yields null, and the compiler's trap
// and compile mode are as they were afterwards.
Symbol* tamblorUseUnit(const char* name);
