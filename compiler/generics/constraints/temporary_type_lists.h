#pragma once
// Short-lived type lists: nodes in the expression arena for the path of a walk through
// constraints, and one-element lists in the global heap zone for inference, which marks the zone
// and cuts it back when it is done.

struct TypeList;
struct TypeRecord;

TypeList* NewTempTypeList(TypeRecord* type, TypeList* next);
int ContainedInTypeList(const TypeList* list, const TypeRecord* type);
TypeList* HeapNewTypeList(TypeRecord* type);
