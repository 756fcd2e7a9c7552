#pragma once
// What name lookup, member lookup, helper search and the run-time imports need of the compiler
// parts above the symbol tables: the unit manager, the scanner, reference information, overload
// sets, parameter-list matching and the generics engine. Each hook may be null; the lookups then
// fall back to the plain, non-generic answer named beside it.

#include <cstdint>

struct Symbol;
struct TypeRecord;
struct TypeList;
struct UnitRecord;
struct TypeReplaceRec;  // the generics engine's mapping of type parameters; opaque here
using TypeReplaceList = TypeReplaceRec;

// Unit records of the run-time units once they are loaded, and whether System itself is the
// unit being compiled.
extern UnitRecord* systemUnit;
extern UnitRecord* sysinitUnit;
extern bool compilingSystem;

struct LookupServices {
    // Unit manager. Null: no unit can be used or found.
    UnitRecord* (*unitUse)(const char* name, UnitRecord* user);
    UnitRecord* (*unitFind)(const char* name);
    UnitRecord* (*qualifiedUnitUse)(const char* dottedName, UnitRecord* current);
    // Scanner: non-zero while a conditional-compilation expression is read; the current token's
    // text. Null: never in a conditional expression.
    int (*inConditionalExpression)();
    const char* (*tokenText)();
    // A reference entry for the cross-reference information (member number 0 for a symbol
    // itself, position 0 for the current source position). Null: no entries.
    void (*genRefEntry)(Symbol* sym, std::uint32_t memberNo, std::int32_t position);
    // Overload sets: adds a routine to a set (null set starts one) and returns the set; the next
    // routine of a routine's overload chain; the variant-1 stub's method. Null concatOverload:
    // the first overloaded routine stands for the set.
    Symbol* (*concatOverload)(Symbol* set, Symbol* routine);
    Symbol* (*nextOverload)(Symbol* routine);
    Symbol* (*overloadSetMethod)(Symbol* set);
    // Whether a declaration's routine type and an implementation's have matching parameter
    // lists. Null: identical routine types only.
    int (*matchingParLists)(TypeRecord* declared, TypeRecord* implemented);  // null: MatchingParLists
    // Expression analyser. Null isDerived walks ancestors; null identicalTypes compares records.
    int (*isDerived)(TypeRecord* type, TypeRecord* base);
    int (*identicalTypes)(TypeRecord* a, TypeRecord* b);
    // Containment as the evaluator sees it, asked when no unit zone is open. Null: the
    // enclosing types are walked as in a compile.
    int (*exprIsContainedBy)(TypeRecord* type, TypeRecord* outer);
    // Generics. Null: instantiated types resolve to their stored resolved type, arguments are
    // identical when they name the same records, nothing is mapped back.
    TypeRecord* (*instantiateGenericType)(TypeRecord* instance);
    void (*enterGenInstToTypeReplaceList)(TypeReplaceList** list, TypeRecord* instance);
    TypeRecord* (*applyTypeReplace)(TypeReplaceList** list, TypeRecord* type);
    int (*identicalTypeArgs)(TypeList* a, TypeList* b);
    TypeRecord* (*makeGenericInstType)(TypeRecord* genericType, TypeList* args);
    TypeRecord* (*getContainerOf)(TypeRecord* type);
    Symbol* (*findCorrespondingMemberSymLevel)(Symbol* member, Symbol* fromList, Symbol* toList);
};
extern LookupServices lookupServices;

// Back to no run-time units and no hooks.
void ResetLookupServices();

// Plain answers of the hooks, used by the lookups themselves.
int TypeIsDerived(TypeRecord* type, TypeRecord* base);
int TypesIdentical(TypeRecord* a, TypeRecord* b);
int TypeArgsIdentical(TypeList* a, TypeList* b);
TypeRecord* ExpandInstantiatedType(TypeRecord* instance, TypeReplaceList** list);
TypeRecord* ContainerOf(TypeRecord* type);
// Adds a reference entry when the reference-information level asks for references.
void AddReference(Symbol* sym, std::uint32_t memberNo, std::int32_t position, int minimumLevel);
std::uint8_t ReferenceLevel();
// The routine-type flag word of a routine, method or routine type symbol's type (0 for others).
std::uint32_t RoutineTypeFlags(const TypeRecord* type);
bool IsOverloadedRoutine(const Symbol* sym);
