#pragma once
// The type replacements under which an instance of a generic routine is made and generated: the
// routine's own type parameters sent to its arguments, and the instances that declare it (with
// their enclosing types and ancestors) standing for their generics.

struct TRMap;
struct TypeList;
struct TypeRecord;

// Enters the replacements for generic routine type procType over typeArgs; instantiated is the
// instance's routine type, or none while it is being made.
void TRMapEnterTypeReplaceForProc(TRMap* map, TypeRecord* instantiated, TypeRecord* procType, TypeList* typeArgs);
// The declaring type, each type enclosing it, and their ancestors.
void TRMapEnterProcContainers(TRMap* map, TypeRecord* type);
// An instance as a declaring type: its generic and each of its parameters replaced by it and its
// arguments, and a class's class-reference type by the instance's.
void TRMapEnterProcContainer(TRMap* map, TypeRecord* type);
void TRMapEnterProcAncestors(TRMap* map, TypeRecord* type);
