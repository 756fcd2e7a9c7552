#pragma once
// Concatenations and Variant operators, which never compute in registers: each calls a run-time
// helper that writes its result into a variable given by address (the assignment's destination,
// the left operand's own temporary or a new temporary); a chain a + b + c + ... becomes one call
// with every piece.

#include <cstdint>

struct Node;

namespace x86 {

enum : int {
    kNodeConcatStr = 148,
    kNodeConcatLStr = 149,
    kNodeConcatDynArray = 150,
    kNodeVarAdd = 151,
    kNodeVarRDiv = 163,
    kNodeAsgAddVar = 170,
    kNodeAsgSubVar = 171,
};

// dest := cat for a long-string concatenation tree.
void GenLStrCatInto(Node* dest, Node* cat);
// dest := cat for a dynamic-array concatenation tree.
void GenDynArrayCatInto(Node* dest, Node* cat);
void GenConcatStr(Node* node, std::uint32_t regs);
void GenConcatLStr(Node* node, std::uint32_t regs);
void GenConcatDynArray(Node* node, std::uint32_t regs);
void GenVariantOp(Node* node, std::uint32_t regs);
// The run-time helper of a Variant operation kind, or nullptr.
const char* VariantOpHelper(int kind);

// Enters the handlers above into the node-kind table.
void InstallConcatenations();

}  // namespace x86
