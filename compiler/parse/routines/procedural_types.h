#pragma once
// Procedural types (procedure or function with parameters, optionally of object, with calling
// conventions), method-reference types (an interface with one Invoke method), and the routine
// symbols the compiler makes for the unit's finalisation code.

#include <cstdint>

struct Symbol;
struct TypeRecord;

// Interface flag of method-reference interfaces.
constexpr std::uint8_t kIntfMethodReference = 0x40;
// Routine flag of the Invoke method of a method-reference interface.
constexpr std::uint32_t kProcFlagMethodReference = 1u << 27;

// The current token is procedure (flags 0) or function (flags 2).
TypeRecord* ProcFuncClosureType(std::uint32_t flags, Symbol* genericParams);
// The current token follows "reference to".
TypeRecord* ParseMethRefType(Symbol* typeSym, Symbol* genericParams);
Symbol* MakeProcSym(const char* name);
Symbol* MakeProcSymHashOnly(const char* name);

// Installs ProcFuncClosureType as the general type parser's procedural-type parser.
void InstallProceduralTypeParser();
