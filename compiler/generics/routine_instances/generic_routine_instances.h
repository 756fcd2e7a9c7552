#pragma once
// Instances of generic routines: a generic routine (or a method with type parameters of its own)
// applied to type arguments becomes a forward routine of the unit being compiled, with the
// instantiated routine type, made once per container, routine and arguments.

struct Symbol;
struct TypeList;
struct TypeRecord;

// The unit's routine for generic over typeArgs, made on first use.
Symbol* InstantiateGenericProc(Symbol* generic, TypeList* typeArgs);
// A copy of the generic routine type without its own parameters, its signature under typeArgs; the
// copier instantiates the default-value constants recorded as generic bodies as it copies them.
TypeRecord* MakeInstantiatedProcType(TypeRecord* procType, TypeList* typeArgs);
// Makes calls and type clones instantiate generic routines while a body decoder is set, and makes
// them stand for the generic routine again once it is not: without a decoder no instance could
// ever get its code. Run at the start of every unit.
void FollowGenericBodyDecoder();
