#pragma once
// The value of an assignment statement, parsed and converted by the form of its target's type,
// and the assignment node's kind that tells the later stages how the value is stored.

#include <cstdint>

struct Node;

// Assignment node kinds besides the plain store (35).
enum : std::uint8_t {
    kNodeAssignReal = 36,
    kNodeAssignShortString = 37,
    kNodeAssignBlock = 38,
    kNodeAssignLongString = 39,
    kNodeAssignInterface = 40,
    kNodeAssignDynArray = 41,
    kNodeAssignInt64 = 69,
};

// Internal-error number (tag "E") of a procedural target that is neither a pointer nor a method
// pointer in size.
enum : int { kEAssignProcSize = 1285 };

// The assignment node (kind 35, target as first operand) with the token after ":=" current: the
// value parsed with the context the target's type asks, converted to it, stored as the second
// operand, and the kind set. The token after the value is current afterwards.
Node* TypeAssignmentValue(Node* assignment);
