#pragma once
// The scope a symbol's scope inherits from: the ancestor of the class-like type it leads to.

struct Symbol;
struct TypeRecord;

// An instantiated reference stands for its instance, or for its generic definition while it has none.
const TypeRecord* BrowserResolvedType(const TypeRecord* type);
// The ancestor's type symbol, or null: none for routines, labels and units, nor for a property
// whose type is not known; a class reference inherits from its class's ancestor.
Symbol* InheritedScope(const Symbol* s);
