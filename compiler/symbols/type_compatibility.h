#pragma once
// Type-level compatibility: whether two types, two routine types or two parameter lists may
// stand for one another, with the compiler's incompatibility messages or silently, and the
// parameter class of a parameter symbol.

#include <cstdint>

struct Symbol;
struct TypeRecord;
struct TypeReplaceRec;
using TypeReplaceList = TypeReplaceRec;

// What the compatibility tests need of the generics engine and the expression analyser. Each
// hook may be null; the tests then give the plain answer named beside it.
struct TypeCheckServices {
    // Null: identical when the records or their type symbols are the same.
    int (*identicalInstantiatedTypes)(TypeRecord* a, TypeRecord* b, TypeRecord* routineA, TypeRecord* routineB);
    // Null: same record. Dynamic arrays.
    int (*isSameGenericType)(TypeRecord* a, TypeRecord* b);
    // Null: same class type. Class references.
    int (*identicalClassRefType)(TypeRecord* a, TypeRecord* b);
    // Null: same record. Type parameters of generic methods; silent, the callers report.
    int (*identicalGenericMethodParam)(TypeRecord* a, TypeRecord* b);
    // Null: same position in the owners' parameter lists is not known, so same record.
    int (*identicalGenericMethodParamPos)(TypeRecord* a, TypeRecord* b, TypeRecord* routineA, TypeRecord* routineB);
    // Null: same record or type symbol. Parameter types of two routine declarations that may be
    // type parameters or generic types, each side seen from its own routine.
    int (*matchingParamTypesGB)(TypeRecord* a, TypeRecord* b, TypeRecord* routineA, TypeRecord* routineB);
    // Null: nothing is open.
    int (*isOpenInstantiatedType)(TypeRecord* type);
    // Null: the list is shared rather than copied.
    TypeReplaceList* (*cloneTypeReplaceList)(TypeReplaceList* list);
    // Null: every list counts as empty.
    int (*typeReplaceListIsEmpty)(TypeReplaceList* list);
};
extern TypeCheckServices typeCheckServices;
void ResetTypeCheckServices();

// Routine-type flags read by the tests.
enum : std::uint32_t {
    kRoutineClassMethod = 0x01,
    kRoutineFunction = 0x02,
    kRoutineMethod = 0x04,
    kRoutineNoParamList = 0x08,
    kRoutineOfObject = 0x10,
    kRoutineHiddenSelf = 0x40,
    kRoutineConstructor = 0x80,
    kRoutineDestructor = 0x100,
    kRoutinePropAccessor = 0x10000,
    kRoutineOperator = 0x800000,
    kRoutineAnonBody = 0x8000000,
    kRoutineNoMethodPtrTest = 1u << 27,
    kRoutineUnsafeResult = 1u << 29,
};

// Parameter-symbol flags.
enum : std::uint8_t {
    kParAssignable = 0x02,
    kParRef = 0x40,
    kParOut = 0x80,
};

int CompTypes(TypeRecord* a, TypeRecord* b);
int CompTypesNoError(TypeRecord* a, TypeRecord* b);
int CompProcTypes(TypeRecord* a, TypeRecord* b, int ignoreMethodPointerMismatch);
int CompProcTypesNoError(TypeRecord* a, TypeRecord* b, int ignoreMethodPointerMismatch);
void CompTypeError(TypeRecord* a, TypeRecord* b);
int ParKind(const Symbol* sym);
int CompProcPartTypes(TypeRecord* a, TypeRecord* b, TypeRecord* routineA, TypeRecord* routineB);
int MatchingParLists(TypeRecord* a, TypeRecord* b);
int MatchingParListsG(TypeRecord* a, TypeRecord* b, TypeReplaceList* replaceA, TypeReplaceList* replaceB);
int MatchingParListsLoose(TypeRecord* a, TypeRecord* b);
int MatchingParListsLooseG(TypeRecord* a, TypeRecord* b, TypeReplaceList* replaceA, TypeReplaceList* replaceB);
int SameParType(TypeRecord* a, TypeRecord* b, TypeRecord* routineA, TypeRecord* routineB, TypeReplaceList* replaceA,
                TypeReplaceList* replaceB);
int NeedToUpdateConstParToVarPar(TypeRecord* type, TypeReplaceList* replaceList);

// Shared by the managed-type and query modules.
bool IsGenericShaped(const TypeRecord* type);
bool IsOpenArrayType(const TypeRecord* type);
TypeRecord* ApplyReplace(TypeReplaceList** list, TypeRecord* type);
bool ReplaceListEmpty(TypeReplaceList* list);
bool IsMethodTypeParam(const TypeRecord* type);

// Internal-error numbers (tag "SY").
enum : int {
    kSyCompTypesHelper = 2751,
    kSyCompTypesForm = 2752,
};

struct UnitRecord;
// The unit that declared a type, where the record keeps it; null when unknown.
UnitRecord* TypeDeclUnit(const TypeRecord* type);
