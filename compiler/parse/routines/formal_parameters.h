#pragma once
// Formal parameter lists of routine headings, procedural types and array properties: parameter
// groups by mode, open arrays with their hidden high-bound parameters, default values, and the
// result type; they become the parameter chain of a routine type.

#include <cstdint>

struct Node;
struct Symbol;
struct TypeRecord;

// Options of FormalArgs.
enum : std::uint32_t {
    kFormalAutomated = 0x1,
    kFormalConstructor = 0x2,
    kFormalIndexParams = 0x4,
};

// Reads an optional "(" parameters ")", an optional ":" result type and trailing directives into
// a new routine type whose flag word gets routineFlags.
TypeRecord* FormalParList(std::uint32_t routineFlags, Symbol* routine);
// Reads parameter groups up to ")" or "]" into the routine type.
void FormalArgs(TypeRecord* routineType, std::uint32_t options, Symbol* owner);
std::uint32_t BuildFormalArgsFlagsFromProcFlags(std::uint32_t routineFlags);
// Gives each parameter of the working chain from *first up to stop a hidden high-bound parameter
// linked in front of it.
void MakeOpenPars(Symbol** first, Symbol* stop);
void NewDefaultParm(TypeRecord* routineType, Node* value, Symbol* param);
void AppendDefaultValues(TypeRecord* routineType);

// Internal-error number (tag "D"): a parameter mode outside the five.
enum : int { kDParameterMode = 4410 };
