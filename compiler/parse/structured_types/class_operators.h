#pragma once
// Class operators: the 35 operator names with their parameter counts and rules, the checks made
// on an operator a member list has declared, and the declared name ("Add") shown for an
// operator's internal member name ("&op_Addition").

#include <cstdint>

struct Symbol;
struct TypeRecord;

// Rule bits of an operator besides its parameter count.
enum : std::uint8_t {
    kOperatorConversion = 1,       // one side of the conversion is the declaring type
    kOperatorResultLikeFirst = 2,  // the result type is the first parameter's type
    kOperatorBooleanResult = 4,    // the result is Boolean
};

// Checks the routine type of the operator with directive code 59 to 93, declared in the given
// type (a record, class, object type or helper); reports the first rule it breaks.
void VerifyOpParams(int code, TypeRecord* declaringType, TypeRecord* routineType);
// The check itself: count parameters, none optional, and the rules of mask.
void VerifyOpParamsCore(int code, int count, int mask, TypeRecord* declaringType, TypeRecord* routineType);

// The directive code (59 to 93) of an operator's internal member name, 0 for any other name.
int OperatorCodeOfMemberName(std::uint8_t hash, const char* name);
// The declared name ("Add") of an internal operator name ("&op_Addition"), or null.
const char* GetOperatorDeclName(std::uint8_t hash, const char* internalName);

// How many of the leading value and var parameters are of the declaring type: the type itself
// or, in a generic type, its instance over its own parameters.
std::int32_t CountUsesOfDeclaringGenericTypeInMethodParameters(TypeRecord* declaringType, TypeRecord* routineType);

// Gives each operator entry of the directive table its check, and lets member lists and display
// names use them.
void InstallClassOperators();
