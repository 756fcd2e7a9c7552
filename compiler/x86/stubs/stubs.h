#pragma once
// The fixed code sequences of the x86 build that are routines of their own: the jump through an
// imported routine's slot, the delay-load entry, tail and stub, the stub standing in an abstract
// method's slot, and a run-time package's entry routines. Each is a block of the code section,
// its length recorded as the size of its symbol's type.

#include <cstdint>

struct Symbol;

namespace x86 {

// JMP [slot]: 6 bytes.
void GenImportStub(Symbol* stub, Symbol* slot);
// The same jump; the stub also keeps linked every symbol of the list before it.
void GenTypeInitImportStub(Symbol* stub, Symbol* slot, Symbol* list);
// The module's shared tail: pushes its descriptor, calls the delay-load helper, which binds the
// slot pushed by the entry and answers the routine's address, and returns into the routine with
// EAX, EDX and ECX restored: 16 bytes.
void GenDelayImportThunkTail(Symbol* stub, Symbol* descriptor);
// Saves EAX, EDX and ECX, pushes the slot's address and jumps to the tail: 13 bytes.
void GenDelayImportThunkEntry(Symbol* stub, Symbol* slot, Symbol* tail);
// JMP [slot] padded with two NOPs: 8 bytes.
void GenDelayImportStub(Symbol* stub, Symbol* slot);
// JMP "@AbstractError".
void GenAbstractStub(Symbol* stub);
// Answers the package's information table in EAX.
void GenGetPackageInfoTable(Symbol* stub, Symbol* table);
// Hands the table in EAX to the SysInit routine of the stub's own name.
void GenDynaPackageEntry(Symbol* stub, Symbol* table);
// JMP "@initpkg".
void GenPackageBody(Symbol* stub);

// Fills the front end's and the package writer's stub hooks with the x86 forms.
void InstallStubs();

}  // namespace x86

// Internal-error numbers of the stubs (tag "C").
enum : int {
    kCgStubThunkTailSize = 5701,
    kCgStubThunkEntrySize = 5702,
    kCgStubDelayStubSize = 5703,
    kCgStubPackageData = 5704,
};
