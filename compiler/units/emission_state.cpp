// The live emission state records.

#include "emission_state.h"

ObjOutState objOutState = {};
LoadObjState loadObjState = {};
