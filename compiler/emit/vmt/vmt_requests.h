#pragma once
// Asking for a class's, class helper's or object's virtual method table: what the table needs is
// recorded when the type is complete, and the table is written when the pending symbols are
// flushed (never in code insight, never after an error).

#include <cstdint>

struct TypeRecord;

struct VmtRequest {
    TypeRecord* type;
    std::int32_t line;
    // Bytes the record takes before its appended tables.
    std::int32_t headerSize;
};

VmtRequest* EmitVMT(TypeRecord* type);
void PendingEmitVMTCallBack(void* request, int codeInsight);
// Marks the type with the abstract-methods class flag when it or an ancestor has an abstract
// virtual method, or it has an abstract dynamic one.
void MarkObjAbstractFlag(TypeRecord* type);
// The bytes of the header and the virtual slots; none for a generic type or an open instance.
std::int32_t CalcVmtSize(const TypeRecord* type);
