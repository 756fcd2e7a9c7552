// The live object-loading state record.

#include "emission_state.h"

LoadObjState loadObjState = {};
