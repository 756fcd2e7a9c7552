#pragma once
// The x86 build's body driver, as far as it exists: every routine body that is not an assembler
// block goes through the common-subexpression walk and then the temporaries pass before its code
// would be generated.

#include <cstdint>

struct Node;
struct Symbol;

void PrepareRoutineBody(Node* body, Symbol* routine, std::uint8_t kind);
