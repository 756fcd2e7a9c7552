#pragma once
// The body's types made concrete before any of its code is emitted: the instances of generic types
// that its nodes and symbols name are instantiated here, so that no handler has to instantiate one
// in the middle of an instruction sequence.

struct IterateNodeContext;
struct Node;
struct Symbol;

namespace x86 {

// The tree walk's visitor: a node from kind 27 up keeps its concrete type; a symbol leaf's type
// is instantiated without being replaced. It always continues the walk.
int InstantiateNodeTypes(IterateNodeContext* context, Node* node, void* userData);

// The types of a block's symbols (labels, units and namespaces aside): a static array's element
// types, an instance that is not open any more, a type whose arguments are all closed.
void MakeBlockTypesConcrete(Symbol* block);

// The whole body: its tree, then its block, then the unit's outer block when the body is a unit's
// initialization or finalization that runs in a block of its own.
void MakeBodyTypesConcrete(Node* tree, Symbol* block, Symbol* outerBlock);

// The types of the variables the temporaries pass numbered for the body that are still instances.
void InstantiateVariableTableTypes();

}  // namespace x86
