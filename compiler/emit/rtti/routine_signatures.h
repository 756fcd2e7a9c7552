#pragma once
// Routines in run-time type information: the parameter flags, the signature of a procedure type
// (present only when its result and parameter types have records and it lists fewer than 256
// parameters), the method data of method pointers, and the record of a procedure type.

#include <cstdint>

struct Symbol;
struct TypeRecord;

enum : std::uint8_t {
    kPfVar = 0x01,
    kPfConst = 0x02,
    kPfArray = 0x04,
    kPfAddress = 0x08,
    kPfReference = 0x10,
    kPfOut = 0x20,
    kPfResult = 0x40,
};

std::uint8_t CalcParamFlags(const Symbol* param);
// The declared type of a parameter, or the element type of an open array.
TypeRecord* GetParamType(const Symbol* param);
// Whether a parameter is left out of the lists: a hidden name, or not a parameter.
int IgnorableRttiParameter(const Symbol* param);

// The signature's size, or 0 when the procedure type has none. skipFirst leaves out the first
// listed parameter (the implicit Self of a record method).
std::int32_t CalcProcSigSize(TypeRecord* routineType, bool skipFirst);
// Writes the signature of that size.
void GenProcSig(TypeRecord* routineType, bool skipFirst, std::int32_t size);

// The kind data of a procedure type's record.
void GenProcedureData(TypeRecord* type, const Symbol* typeSym);
// The name of a parameter's type as the lists write it.
const char* ParamTypeName(const TypeRecord* type);
