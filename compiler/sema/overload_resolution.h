#pragma once
// Choosing the candidate of an overloaded routine that a call's arguments fit.

#include <cstdint>

struct Node;
struct Symbol;
struct TypeRecord;

// Flags of ResolveOverloadEx2.
enum : std::uint32_t {
    kResolveQuiet = 0x01,             // no report; none is chosen on failure
    kResolveSameResult = 0x02,        // the result type must be identical to the one given
    kResolveNotThroughSelf = 0x04,    // for the visibility test
    kResolvePropertyAccessor = 0x08,  // setters and array-property lookups
    kResolveNoImport = 0x10,
    kResolveInGeneric = 0x40,
};

// The candidate of the set whose parameter count admits count arguments and whose parameters
// accept each argument of the list (argument nodes, kind 34); among those the one whose
// parameter types are identical to the arguments', else the first. On failure *failed is set
// (when given), E2250 is reported unless quiet, and the first candidate is chosen (none when
// quiet). argFlags may be null.
Symbol* ResolveOverloadEx2(Symbol* set, std::int32_t count, Node* arguments, TypeRecord* contextType,
                           TypeRecord* resultType, std::uint32_t flags, const std::uint8_t* argFlags, int* failed);

// Starts and resets the resolution's state; InitOverload also makes the resolution the one the
// property accessors ask.
void InitOverload();
void ResetOverload();
