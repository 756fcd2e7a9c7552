#pragma once
// The instantiated routines of the unit being compiled: one list per instance of a generic routine
// (or per overload group of a method of an instantiated type), found again by its container, the
// name hash of the generic member and its type arguments, and chained in creation order with a
// cursor that tells how far their code has been generated.

#include <cstdint>

struct Symbol;
struct TypeList;
struct TypeRecord;

struct InstProcCandidate {
    InstProcCandidate* next;
    Symbol* method;
};

struct InstProcList {
    InstProcList* next;        // the unit's lists in creation order
    InstProcList* nextInSlot;  // the next list of the same key, in creation order
    Symbol* routine;           // the instantiated routine, forward until its code is generated
    TypeRecord* container;     // the declaring type as the unit being compiled sees it
    Symbol* generic;           // the generic routine, or the generic implementation of a method
    TypeList* typeArgs;        // the routine's own type arguments; none for methods of instances
    TypeRecord* instance;      // the instance whose methods the list instantiates, or none
    TypeRecord* procType;      // the routine type that selected an overload group
    InstProcCandidate* overloadCandidates;
    Symbol* chosen;
};

// The lists of the current unit: the first, the last, and the last one whose code generation is
// settled (none: generation starts at the first).
struct InstProcLists {
    InstProcList* head;
    InstProcList* tail;
    InstProcList* cursor;
};
InstProcLists* CurrentInstProcLists();
// Empties the lists for the unit being started.
void StartInstProcLists();
// Forgets the lists of every unit (their records went with the unit zones).
void ForgetInstProcLists();
// Forgets one freed unit's lists.
void ForgetInstProcListsOf(const UnitRecord* unit);

// A new list appended to the unit's chain (not yet in the hash map).
InstProcList* NewInstantiatedProcList(TypeRecord* container, Symbol* generic, TypeList* typeArgs, Symbol* routine,
                                      TypeRecord* instance);
// Enters the list at the end of the slot of its container and the name hash.
void EnterInstantiatedProcInHashMap(InstProcList* list, std::uint8_t nameHash);
// The list of generic routine over typeArgs in container (the arguments imported first), or none.
InstProcList* FindInstantiatedGenericProcList(TypeRecord* container, Symbol* generic, TypeList* typeArgs);
// The list of a method of an instance that is no overload group: its container, generic
// implementation, no chosen method and no type arguments; or none.
InstProcList* FindInstantiatedProcList_NoOverload(TypeRecord* container, Symbol* member, Symbol* implementation);
// The overload group of container whose chosen method bears member's name and which has member
// among its candidates; or none.
InstProcList* FindInstantiatedProcList_Overload(TypeRecord* container, Symbol* member);
// Makes list an overload group: the overloads of instance's member of that name whose parameters
// match procType and whose own type-parameter count is procType's; the candidate of the smallest
// generic routine kind (the first of equal ones) is the chosen method.
void BuildOverloadedMethodList(InstProcList* list, TypeRecord* instance, std::uint8_t nameHash, const char* name,
                               TypeRecord* procType);
