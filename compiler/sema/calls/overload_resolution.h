#pragma once
// Choosing the candidate of an overloaded routine that a call's arguments fit: every candidate
// whose parameters take the arguments and which is visible here is ranked, the candidates no
// other one beats are kept, and the single winner is chosen or the failure reported.

#include <cstdint>

struct Node;
struct Symbol;
struct TypeRecord;
struct TypeReplaceRec;

// Flags of ResolveOverloadEx2.
enum : std::uint32_t {
    kResolveQuiet = 0x01,             // no report; none is chosen on failure or ambiguity
    kResolveSameResult = 0x02,        // the result type must be identical to the one given
    kResolveNotThroughSelf = 0x04,    // strict-protected methods with Self not visible through descendants
    kResolveNoConversions = 0x08,     // conversion operators are not tried while ranking arguments
    kResolvePropertyAccessor = 0x08,  // setters and array-property lookups rank without them
    kResolveNoImport = 0x10,          // the winner is not imported into the current unit
    kResolveClassOperators = 0x20,    // only methods without Self (class operators) are candidates
    kResolveInGeneric = 0x40,         // a method of a generic type stands as its generic stub
};

// One candidate that no other kept candidate beats.
struct OverloadCandidate {
    OverloadCandidate* next;
    Symbol* routine;
    TypeReplaceRec* replaceList;  // under which the routine was found; null for an ordinary one
    std::uint32_t argRank;        // the worst argument's rank
    std::uint32_t resultRank;
};

// The winning routine of the set for count arguments (argument nodes, kind 34), reached through
// contextType (for visibility), its result fitting resultType (may be null). With no winner, or
// several, *failed is set (when given) and the failure reported unless quiet; after a report the
// set itself (none fits) or the first of the equal candidates stands in so that the call can be
// finished; quiet, none. argFlags (may be null) holds one byte per parameter.
Symbol* ResolveOverloadEx2(Symbol* set, std::int32_t count, Node* arguments, TypeRecord* contextType,
                           TypeRecord* resultType, std::uint32_t flags, const std::uint8_t* argFlags, int* failed);

// Ranks every candidate of the set into *list; a member that fitted but is not visible here goes
// to *inaccessible (when given). Gives the set back.
Symbol* ResolveOverloadCore(OverloadCandidate** list, Symbol* set, std::int32_t count, Node* arguments,
                            TypeRecord* contextType, TypeRecord* resultType, const std::uint8_t* argFlags,
                            Symbol** inaccessible, std::uint32_t flags);
// Adds the routine to the list unless a kept candidate beats it, dropping those it beats.
void MergeCandidate(OverloadCandidate** list, Symbol* routine, TypeReplaceRec* replaceList, std::uint32_t argRank,
                    std::uint32_t resultRank, std::int32_t count, Node* arguments, TypeRecord* resultType,
                    const std::uint8_t* argFlags);

// The single winner of the list (none when empty or undecided): its generic stub under
// kResolveInGeneric when found through a generic instance, else the instance's method.
Symbol* GetResolvedOverloadProc(OverloadCandidate* list, std::uint32_t flags);
bool IsSingleResolvedOverloadProc(const OverloadCandidate* list);
// The member of the generic type's instance under the list that stands where method stands.
Symbol* GetInstantiatedMethod(Symbol* method, TypeReplaceRec* replaceList);
// Identity of result types that sees through generic instances.
bool IsIdenticalResultType(TypeRecord* a, TypeRecord* b);

// E2251 for the name with one E2494 line per candidate, each at the candidate's declaration.
void AmbiguousOverloadError(OverloadCandidate* list, const char* name);
// The same for an operator, named "operator " and its declaration name.
void AmbiguousOverloadedOperatorError(OverloadCandidate* list, int stdNameIndex);

// The overloads of the member of the type with the standard name, found by the member lookup
// (lookupFlags of ObjFldLookupExG); a member found through a generic instance comes as a set
// under its replacement list.
Symbol* OverloadObjFldLookup(TypeRecord* type, int stdNameIndex, std::uint16_t lookupFlags);

// Starts and resets the resolution's state; InitOverload also makes the resolution the one the
// property accessors, the argument ranks and the expression parser ask.
void InitOverload();
void ResetOverload();

// The depth of conversion-operator searches in progress (a search started inside another finds
// nothing).
extern std::int32_t recursionControl;
