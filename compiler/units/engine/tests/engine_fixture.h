#pragma once
// The compile engine's own tests: whole compiles of the compile fixture, each case of a table
// started afresh.

#include "compile_engine.h"
#include "compile_fixture.h"

class EngineTest : public CompileTest {
protected:
    // A fresh compiler for the next case of a table, with System and SysInit when asked.
    void NextCase(bool runtimeUnits);
    static UnitRecord* Listed(const char* name);
};
