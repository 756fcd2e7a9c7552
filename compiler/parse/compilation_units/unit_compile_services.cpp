// The hooks through which compiling a whole unit reaches the unit manager, packages, generics,
// code generation and code insight; empty until the subsystems that provide them are built.

#include "unit_compile_services.h"

UnitCompileServices unitCompileServices = {};
