#pragma once
// Identity of generic types: two records that denote one type (an instance made twice, an instance
// against its definition seen from its own body, arrays and pointers built over type parameters in
// two declarations, the type parameters of two declarations of one generic method), and whether
// two type parameters take the same place in two generic bases.

#include <cstdint>

struct Symbol;
struct TypeList;
struct TypeRecord;

// The generic base of a routine for matching parameter lists: the type that declares it, a second
// pointer no caller sets, and the routine's type.
struct GenericBase {
    TypeRecord* baseType;
    void* second;
    TypeRecord* routineType;
};

// The routine types are given when a and b are parameter or result types of two routine
// declarations being compared; both null otherwise.
int IdenticalInstantiatedTypes(TypeRecord* a, TypeRecord* b, TypeRecord* routineA, TypeRecord* routineB);
int IdenticalGenericTypeArgsForProcParam(const TypeList* a, const TypeList* b, TypeRecord* routineA,
                                         TypeRecord* routineB);
int IdenticalGenericTypeArgsAndParamsForProcParam(const TypeList* args, const Symbol* params, TypeRecord* routineA,
                                                  TypeRecord* routineB);
// Both parameters have an owner and the same position.
int IdenticalGenericMethodParamPos(const TypeRecord* a, const TypeRecord* b);
// The same position, and owners that are identical types.
int IdenticalGenericMethodParam(TypeRecord* a, TypeRecord* b);
// Pairwise the same names (case ignored) and the same constraints.
int IdenticalGenericParamList(const Symbol* a, const Symbol* b);
int IdenticalClassRefType(TypeRecord* a, TypeRecord* b);
// Dynamic arrays: the same record, or generic ones that are identical.
int IsSameGenericType(TypeRecord* a, TypeRecord* b);

void InitGenericBaseType(GenericBase* base, TypeRecord* baseType, void* second, TypeRecord* routineType);
int IsOwnGenParam(const TypeRecord* param, const GenericBase* base);
// The parameter as own parameter number relative of the type level steps outwards from baseType;
// level -1 when baseType does not own it.
void GetTypeParamRelPos(const TypeRecord* param, const TypeRecord* baseType, std::int32_t* level,
                        std::int32_t* relative);
int MatchingGenericParamGB(const TypeRecord* a, const TypeRecord* b, const GenericBase* baseA,
                           const GenericBase* baseB);
int MatchingInstantiatedTypesGB(TypeRecord* a, TypeRecord* b, const GenericBase* baseA, const GenericBase* baseB);
int IdenticalGenericTypeArgsForProcParamGB(const TypeList* a, const TypeList* b, const GenericBase* baseA,
                                           const GenericBase* baseB);
int IdenticalGenericTypeArgsAndParamsForProcParamGB(const TypeList* args, const Symbol* params,
                                                    const GenericBase* baseA, const GenericBase* baseB);

// Installs identity and openness in the type-compatibility tests' hooks, and the instance-name
// skip in the display names.
void InstallGenericIdentityServices();

// Internal-error numbers (tag "G").
enum : int {
    kGTypeParamChainEnded = 2471,
    kGOpenTestForm = 2472,
    kGInstanceNotRegistered = 2473,
};
