#pragma once
// Entries of a class's method table: a method's size, code address and name, and, where its
// signature can be described, the tail with its calling convention, result type, parameter area
// and the parameters as parameter allocation lays them out for the method's own scope.

#include <cstdint>

struct Symbol;
struct TypeRecord;

// What an entry holds: the plain entry; a published entry under method information, which gets
// the tail its signature allows (a hint when it allows none); an appended full entry of an
// extended method, which also gets the tail its signature allows.
enum class MethodEntryMode : std::uint8_t { Plain = 0, Published = 1, Appended = 2 };

std::int32_t CalcMethodTableEntrySize(Symbol* method, MethodEntryMode mode);
// Writes the entry; its size, negative when it was written without tail.
std::int32_t GenMethodTableEntry(Symbol* method, MethodEntryMode mode);
// Makes every type that the entries of a class's methods describe exist as a concrete type before
// any of them is written.
void PrepareToAllocParms(TypeRecord* type);
