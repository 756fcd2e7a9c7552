// Method-reference interfaces of anonymous methods.

#include "method_ref_interfaces.h"

// Both makers return null whatever they are given, and the third function returns its intf
// argument unchanged.
TypeRecord* MakeMethRefInterface(const char*, const char*, TypeRecord*, TypeList*, int) { return nullptr; }
TypeRecord* EmitAnonMethInterface(ProcBlock*) { return nullptr; }
TypeRecord* InstantiateIfGenericInProcBlockForMethRefIntf(ProcBlock*, TypeRecord* intf) { return intf; }
