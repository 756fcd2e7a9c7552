#pragma once
// Method resolution clauses of a class's implemented interfaces (procedure IName.Method =
// ClassMethod;): the record kept for each clause on the class's interface-list entry.

#include <cstdint>

struct InterfaceEntry;
struct Symbol;
struct TypeReplaceRec;
using TypeReplaceList = TypeReplaceRec;

struct MethodResolution {
    MethodResolution* next;
    Symbol* interfaceMethod;       // a member of the interface
    Symbol* implementingMethod;    // filled when the class is completed
    std::uint8_t hash;             // of the implementing method's name
    const char* name;              // the implementing method's name, in the unit zone
    TypeReplaceList* replaceList;  // the interface's parameters mapped for an instance
};

// The clauses of an interface-list entry, newest first.
MethodResolution* MethodResolutionsOf(const InterfaceEntry* entry);
void AddMethodResolutionRecord(InterfaceEntry* entry, MethodResolution* resolution);
