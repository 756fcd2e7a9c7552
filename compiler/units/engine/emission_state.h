#pragma once
// The emission state records a unit being compiled owns while it is current: the tables the code
// generator is filling (they move into the unit record when the unit ends) and the object files
// linked into the unit. Plain records so that the compile engine can swap them whole.

#include <cstdint>

#include "unit.h"

struct Symbol;

struct ObjOutState {
    EmittedTable tables[kEmittedTables];  // as they will move into the unit record
    std::int32_t codeSize;
    std::int32_t lastLine;  // last source line a correspondence stretch covers
    Symbol* threadVars;     // the unit's thread variables as the code generator lays them out
};

struct LoadObjState {
    void* objects;  // object files named by the unit, newest first
    std::int32_t objectCount;
};

extern ObjOutState objOutState;
extern LoadObjState loadObjState;

// The finished tables of the current emission move into the unit record; the live ones are empty.
void PrepareCode(UnitRecord* unit);
