#pragma once
// Method resolution clauses in member lists (procedure IName.Method = ClassMethod;): the
// interface named by the clause, in plain or generic form, and the resolution recorded on the
// class's entry for that interface.

#include <cstdint>

struct InterfaceEntry;
struct TypeRecord;

// At the name after PROCEDURE or FUNCTION of a class that implements interfaces: when the name
// (with its type arguments, in the generic form) names an interface of the class, reads the
// clause and returns 1; otherwise returns 0 and consumes nothing.
int ParseMethodResolution(TypeRecord* type, std::uint8_t kind, std::uint32_t routineFlags);

// From the "." after the interface's name: the interface method, "=", the class method's name and
// ";". The resolution is recorded on the entry; a null entry reads the clause and records nothing.
void AddMethodResolution(TypeRecord* type, InterfaceEntry* entry, std::uint8_t kind, std::uint32_t routineFlags);

// Installs ParseMethodResolution in the member lists.
void InstallMethodResolutionClauses();
