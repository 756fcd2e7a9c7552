#pragma once
// Stand-ins for the unit manager's decisions, for compiles over sources a host serves as files
// Name.pas (the benchmarks', the fuzzer's and the whole-compile tests'): a unit use takes a listed
// unit in whatever state it is, or compiles the unit's source first, and a unit with neither is not
// found; a use from inside the parser (System, SysInit) compiles in a nested engine level.

struct CXStack;

// Installs both uses: the engine's and the parser's.
void InstallSourceUnitUses();
// One step of a unit use of the engine (entry kinds 5 to 7).
void SourceUnitUse(CXStack* entry);
