// The compile engine's tests over the compile fixture.

#include "engine_fixture.h"

#include "unit_list.h"

void EngineTest::NextCase(bool runtimeUnits) {
    TearDown();
    SetUp();
    host.messages.clear();
    if (runtimeUnits) AddRuntimeUnits();
}

UnitRecord* EngineTest::Listed(const char* name) { return UnitFindByAlias(name); }
