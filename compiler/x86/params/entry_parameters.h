#pragma once
// Where each parameter of the routine being compiled arrives on entry, under its calling
// convention: in EAX, EDX or ECX or in a stack slot above the return address, by value or by
// reference; how far the stack parameters reach and which registers carry parameters. The answer
// goes into the current routine's record and into the parameter symbols (their frame offsets and
// memory flags).

struct ParamPlace;
struct Scope;
struct Symbol;

namespace x86 {

// Lays out the parameters (symbols of kinds 1 to 3, from the first one on through their next
// links; others are skipped) in curProc.
void AllocParms(Symbol* firstParam);
// Nothing to reserve in this code generator.
void ReserveConstructorFrameSlots();
// A fresh record for the scope's routine, its parameters laid out.
void AllocScopeParms(Scope* scope);

// The bytes of the stack parameters and a parameter's place, as the last allocation laid them out.
std::int32_t ParamAreaSize();
ParamPlace ParamPlaceOf(const Symbol* param);

// Fills the block services' parameter allocation with this code generator's.
void InstallParameterAllocation();

}  // namespace x86
