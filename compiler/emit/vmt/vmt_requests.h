#pragma once
// Asking for a class's, class helper's or object's virtual method table: what the table needs is
// recorded when the type is complete, and the table is written when the pending symbols are
// flushed (never in code insight, never after an error).

#include <cstdint>

#include "automation_entries.h"

struct TypeRecord;

struct VmtRequest {
    TypeRecord* type;
    std::int32_t line;
    // Bytes the record takes before its appended tables.
    std::int32_t headerSize;
    // The automated members the declaration parser collected for the class.
    AutomationInfo automation;
};

VmtRequest* EmitVMT(TypeRecord* type);
void PendingEmitVMTCallBack(void* request, int codeInsight);
// Marks the type with the abstract-methods class flag when it or an ancestor has an abstract
// virtual method, or it has an abstract dynamic one.
void MarkObjAbstractFlag(TypeRecord* type);
// What the class keeps of its automated members for its unit file: the highest dispatch id and
// the ids of its entries.
void MakeAutomationEntries(TypeRecord* type, const AutomationInfo& info);
// The bytes of the header and the virtual slots; none for a generic type or an open instance.
std::int32_t CalcVmtSize(const TypeRecord* type);
