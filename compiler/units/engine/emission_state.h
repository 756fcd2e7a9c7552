#pragma once
// The emission state records a unit being compiled owns while it is current: the emission
// buffer (its tables move into the unit record when the unit ends) and the object files linked
// into the unit. Plain records so that the compile engine can swap them whole.

#include <cstdint>

#include "emission_buffer.h"
#include "unit_emission.h"

struct LoadObjEntry;
struct LoadObjNameEntry;

// The object files the unit names ($L) and the object-file names of its external routines, both
// in the order the unit gives them; the entries live in the unit's temporary zone.
struct LoadObjState {
    LoadObjEntry* loadList;
    LoadObjEntry* loadTail;
    LoadObjNameEntry* nameMap;
    LoadObjNameEntry* nameTail;
};

extern LoadObjState loadObjState;
