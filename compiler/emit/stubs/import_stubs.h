#pragma once
// Routines the compiler makes from fixed byte sequences, each its own block in the code section:
// the jump stub of an imported routine, the delay-load stub, thunk entry and thunk tail, the stub
// of an abstract method, and the entry routines of a package. Each block is sized in its symbol's
// type and aligned as the compiler's routine alignment says.

#include <cstdint>

struct Symbol;

void GenImportStub(Symbol* stub, Symbol* cell);
// The stub keeps every symbol of the list before the stub itself alive with it.
void GenTypeInitImportStub(Symbol* stub, Symbol* cell, Symbol* list);
void GenDelayImportStub(Symbol* stub, Symbol* cell);
void GenDelayImportThunkEntry(Symbol* stub, Symbol* descriptor, Symbol* tail);
void GenDelayImportThunkTail(Symbol* stub, Symbol* moduleDescriptor);
void GenAbstractStub(Symbol* stub);
void GenGetPackageInfoTable(Symbol* stub, Symbol* table);
void GenDynaPackageEntry(Symbol* stub, Symbol* target);
void GenPackageBody(Symbol* stub);

// The aligned moves of an XMM register to and from [base + displacement]; registers by number.
void GenStoreXmmIndir(int base, std::int32_t displacement, int xmm);
void GenLoadXmmIndir(int xmm, int base, std::int32_t displacement);

// A jump to a run-time helper of System, of SysInit.
void JmpHelperFunc(const char* name);
void JmpSysInitHelperFunc(const char* name);

// Internal-error numbers (tag "C"): a stub of the wrong size.
enum : int {
    kCThunkTailSize = 26217,
    kCThunkEntrySize = 26250,
    kCDelayStubSize = 26277,
};
