#pragma once
// The standard routines that allocate, release, initialise and finalise memory (New, Dispose,
// GetMem, FreeMem, ReallocMem, FillChar, Initialize, Finalize) and the node makers that the rest of
// the compiler uses for values of managed types: a managed value is allocated, released and
// cleared through the run-time routines that know its type information.

#include <cstdint>

struct Node;
struct Symbol;
struct TypeRecord;
struct StdProcCall;

constexpr std::uint8_t kInitializeValue = 67;
constexpr std::uint8_t kFinalizeValue = 68;

// The allocation of the pointer's target, typed as the pointer type.
Node* MakeNewMemValueNode(Node* pointerSymOrExpr, Symbol* routine);
// The release of the target the pointer expression points to.
Node* MakeDisposeMemValueNode(Node* pointer, Symbol* routine);
// The statement or call that initialises (kInitializeValue) or finalises (kFinalizeValue) the value
// of the type at the address; count elements of it when count is not null. With hint set, a value
// that needs neither is reported.
Node* MakeInitializeValueNode(std::uint8_t kind, Node* destination, TypeRecord* type, Symbol* typeSym, Node* count,
                              Symbol* routine, int hint);
// The statement that gives the dynamic-array variable the length.
Node* SetDynArrayLength(Node* array, Node* length);
// An expression made a statement (a statement as it stands).
Node* AsStatement(Node* n);

// The lowering of the family's calls in CallStdProc.
Node* LowerMemoryRoutine(StdProcCall* call);

// Internal errors (tag "ST").
enum : int {
    kStNewManagedNoSymbol = 1331,
    kStDisposeManagedNoSymbol = 1372,
};
