#pragma once
// The code generator's hooks that the compiler's entry points and the unit driver call: its
// start, the reset before each compile and its end; a unit's start, writing and finish; and the
// body of a routine, which only the x86 code generator generates.

#include <cstdint>

struct HZDesc;
struct Node;
struct Symbol;
struct UnitRecord;

// The code generator's heap zone, from InitCodeGen to DoneCodeGen.
extern HZDesc* specHZ;

int InitCodeGen();
void ResetCodeGen();
void DoneCodeGen();
void UnitStartCG(UnitRecord* unit);
void WriteUnitCG(UnitRecord* unit);
// The x64 build generates no bodies: the compiler's mode byte.
std::uint8_t GenBody(Node* body, Symbol* routine, std::uint8_t kind);

// Fills the hooks of the constant pool, the stubs, routine alignment and the code listing.
void InstallCodeGenerationServices();
