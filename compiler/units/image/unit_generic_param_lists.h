#pragma once
// Generic parameter lists in compiled-unit images: tag 166, then the parameters (or, for a list
// written before, tag 163 with the index of its first parameter), then 99.

#include <cstdint>

struct Symbol;
struct TypeRecord;
struct UnitRecord;

enum : std::uint8_t {
    kTagGenericParams = 166,
};

void WrGenericParamList(const Symbol* params);
// After tag 166: the list, its parameters numbered from 0; a shared list is the earlier one.
Symbol* RdGenericParamList();

// After the unit's symbol list: the parameter lists of the generic types and methods that the list
// and the parameter lists of its routines declare, so that the parameters take their indices
// before any type entry refers to them.
void WrGenericTypeParamsInSymbols(const Symbol* list);
// The list of one type, when its form carries a generic descriptor and it has parameters.
void WrGenericTypeParams(const TypeRecord* type);

// After a read: the owner of every generic parameter list (the routine type or type that declares
// it), which the image does not store; a parameter of an enclosing declaration keeps its owner.
void RestoreGenericParamOwners(UnitRecord* unit);
