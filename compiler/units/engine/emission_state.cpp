// The live emission state records.

#include "emission_state.h"

ObjOutState objOutState = {};
LoadObjState loadObjState = {};

void PrepareCode(UnitRecord* unit) {
    for (int i = 0; i < kEmittedTables; ++i) {
        unit->emitted[i] = objOutState.tables[i];
        objOutState.tables[i] = EmittedTable{nullptr, 0};
    }
}
