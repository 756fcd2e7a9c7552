#pragma once
// The symbols of generic instances: the name symbol of a concrete type, its VMT symbol and the
// anonymous symbol of an instance, each at unit level. Several units may instantiate one generic
// over the same arguments and so make symbols of the same name; the shared flag tells the linker
// that they are one definition, which holds only when every type involved is visible to all of
// those units.

struct Symbol;
struct TypeList;
struct TypeRecord;

// An import entry, or a declaration visible to other units (of this unit: while its interface is
// compiled, or when it is the main unit).
bool TypeSymIsDeclaredInInterfaceSection(const Symbol* sym);
// A generic's symbol that lets its instances share their symbols.
bool GenericSymbolCanBeShared(const Symbol* sym);
// Whether a type qualifies as an argument of a shared instance; chain holds the instances being
// examined, innermost first.
struct SharedTestChain {
    const SharedTestChain* outer;
    const TypeRecord* type;
};
bool CanBeSharedSymbolRecursive(const SharedTestChain* chain, const TypeRecord* type);
bool CanBeSharedSymbol(const TypeList* args);

// The type symbol of the concrete type of generic over args, entered in the unit scope at level 0.
Symbol* MakeInstantiatedGenericSymbol(TypeRecord* owner, TypeRecord* generic, TypeList* args);
// The VMT symbol of a concrete class, made at unit level.
Symbol* NewVMTInUnitScope(TypeRecord* concrete, TypeRecord* generic, TypeList* args);
// Gives an instance an anonymous unit-level type symbol listed in the unit's declarations.
TypeRecord* MakeGenericInstLocalSymbol(TypeRecord* instance);
