#pragma once
// The emission state records a unit being compiled owns while it is current: the emission
// buffer (its tables move into the unit record when the unit ends) and the object files linked
// into the unit. Plain records so that the compile engine can swap them whole.

#include <cstdint>

#include "emission_buffer.h"
#include "unit_emission.h"

struct LoadObjState {
    void* objects;  // object files named by the unit, newest first
    std::int32_t objectCount;
};

extern LoadObjState loadObjState;
