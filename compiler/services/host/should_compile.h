#pragma once
// Whether anything the library holds needs compiling: a host asks before it starts a job.

#include "host_callbacks.h"

struct UnitRecord;

// Internal error (tag "DM"): a dependency file of a kind the check does not know.
enum : int { kDmUnknownDependencyKind = 1961 };

// 1 when the unit (null: a used unit no longer loaded) or a unit it uses needs compiling; each
// unit is looked at once (visit marks set here, cleared by the caller).
int ShouldCompileUnit(UnitRecord* unit);

// 1 when no unit is loaded or some loaded unit needs compiling, else 0 (also after an internal
// error, which is reported).
extern "C" int QX_HOSTCALL CompilerShouldCompileCmdLine();
