// Names in a debugger expression resolved as at the debuggee's execution point: the executing
// routine's locals and those of the routines enclosing it, the members of the method's object and
// its helper, static locals, the unit, the units it uses, every unit of the process, and last the
// register names.
#pragma once

#include <cstdint>

struct Symbol;
struct TypeRecord;
struct UnitRecord;

// The unit of the execution point: the current frame's, else the unit whose code holds the
// instruction pointer. When routine is given it receives the executing routine, or null.
UnitRecord* FindExecutionPoint(Symbol** routine);
// The same without the routine.
UnitRecord* ExecutionUnit();
// The symbol a name denotes at the execution point, or null.
Symbol* LookupAtExecutionPoint(std::uint8_t hash, const char* name);
// A symbol one level deeper than the routine, declared in the unit's list before the routine and
// after the last routine of the routine's own level: a static local of a nested routine's scope.
Symbol* SearchStaticLocal(UnitRecord* unit, Symbol* routine, std::uint8_t hash, const char* name);
// The member of that name found from a structured type through its ancestors, or null. A private
// member counts only from the unit that declares its type, or when that unit lets the debugger
// see all its members; without a unit (a walk over every member) all count.
Symbol* DbugObjFldLookup(TypeRecord* type, std::uint8_t hash, const char* name, UnitRecord* unit);
