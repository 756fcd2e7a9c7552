#pragma once
// Calls of standard routines. The expression parser hands every standard routine it meets to
// CallStdProc, which parses the routine's own arguments, checks each against the type mask its
// position takes, and hands the call by the routine's id to the lowering of its family; the tree
// that comes back replaces the call, wrapped in an I/O result check where {$I+} asks for one.

#include <cstdint>

struct Node;
struct Symbol;

enum : std::uint8_t {
    kNodeIntrinsicCall = 172,  // a standard routine's call that later phases expand
    kNodeIoResultCheck = 176,  // the I/O result checked after the call it holds
};

// The tree of a standard routine's call. routineOrCall is the routine's symbol, its arguments at
// the current token, or a routine call node (kind 173) of it whose arguments are built (nothing is
// parsed then). Never null.
Node* CallStdProc(Node* routineOrCall);

// A call as the lowering of its family gets it.
struct StdProcCall {
    Symbol* routine;
    std::int32_t id;
    const char* name;  // the routine's name ("" for Defined and Declared)
    Node* prebuilt;    // the routine call node handed in, or null
    Node* args;        // the arguments (kind-34 cells) in order, checked against their masks
                       // (a width or decimals after ":" is marked in its cell's spare byte)
    // The constructor of New or the destructor of Dispose named after the first argument, to be
    // found among the members of the pointer's target type (null: none named).
    const char* memberName;
    std::uint8_t memberHash;
};

// The marks of a value's width and decimals among Write's and Str's arguments.
enum : std::uint8_t { kStdArgWidth = 1, kStdArgDecimals = 2 };

// The families of standard routines, each lowered by rules of its own.
enum StdProcFamily : std::uint8_t {
    kStdFamilyTypes,     // SizeOf, Default, TypeInfo and the other questions about types
    kStdFamilyMemory,    // New, Dispose, GetMem and the other memory routines
    kStdFamilyStrings,   // Length, Copy, SetLength and the other string and dynamic-array routines
    kStdFamilyFiles,     // Reset, Read, Write and the other file and text routines
    kStdFamilyOrdinals,  // arithmetic, ordinal, control-flow, Variant and atomic routines
    kStdFamilyCount,
};

// Each family's lowering; a null one leaves the call an intrinsic call node (kind 172) of the
// routine over its arguments, of no type (of the type of a call handed in).
struct StdProcLowering {
    Node* (*lower[kStdFamilyCount])(StdProcCall* call);
};
extern StdProcLowering stdProcLowering;

// The family whose rules lower the routine of the id.
StdProcFamily StdProcFamilyOf(std::int32_t id);

// Internal errors (tag "ST").
enum : int {
    kStNotStandardRoutine = 3464,
    kStGetClassTypeParsed = 6665,
    kStMulDivCompParsed = 6773,
    kStNeverParsed = 7016,
};
