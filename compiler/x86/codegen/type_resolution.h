#pragma once
// The concrete types behind instantiated generic types, as the code generator needs them for
// sizes, type information and the virtual method tables of instantiated classes.

struct Node;
struct Symbol;
struct TypeRecord;

// An instance made concrete now when it has not been yet.
TypeRecord* MakeTypeConcrete(TypeRecord* type);
// An instance's concrete type, which must exist already.
TypeRecord* ConcreteType(TypeRecord* type);
// The element types of nested static arrays made concrete; the first element type that is no
// static array.
TypeRecord* MakeElemTypesConcrete(TypeRecord* arrayType);
// The symbol of the node's concrete type.
Symbol* ConcreteTypeSym(Node* node);
// A class or type symbol standing for an instance: the concrete type's symbol; others unchanged.
Symbol* ConcreteSymbolOf(Symbol* symbol);
// A method of another unit's instance: the method at its place in this unit's own instance of the
// same generic, whose code this unit holds. Any other symbol unchanged.
Symbol* ConcreteMemberOf(Symbol* member);
