#pragma once
// Calls that do not go to the method itself: a virtual method of a helper reached through the
// interface the helper implements, and a method or property of a dispatch interface called by
// its dispatch id through the run-time dispatcher with a descriptor of the call.

#include <cstdint>
#include <vector>

struct Attribute;
struct Node;
struct Symbol;

// The call redirected to the helper interface's member; the instance becomes the interface the
// run time hands out for it.
Node* MakeVirtualHelperCall(Node* instance, Symbol* method, Node* call);
// The member of the helper attribute's interface (or an ancestor) in the attribute's slot.
Symbol* FindIntfHelperMethod(Attribute* helperAttribute);

// The call of a dispatch interface's method or property redirected to "@IntfDispCall".
Node* MakeIDispatchCall(Node* call);

// The descriptor "@IntfDispCall" reads: dispatch id, result code, call kind, the argument count,
// no named arguments, then one code per argument (0x80 added for a var parameter).
std::vector<std::uint8_t> DispatchDescriptor(std::uint32_t dispId, std::uint8_t resultCode, std::uint8_t callKind,
                                             const std::vector<std::uint8_t>& argumentCodes);
