#pragma once
// The x86 build's body hook until its code generator starts (the code generator's body driver
// then takes its place and runs the same preparation first): every routine body that is not an
// assembler block goes through the common-subexpression walk and then the temporaries pass.

#include <cstdint>

struct Node;
struct Symbol;

void PrepareRoutineBody(Node* body, Symbol* routine, std::uint8_t kind);
