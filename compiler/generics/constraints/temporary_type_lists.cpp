// Short-lived type lists in the expression arena and the global heap zone.

#include "temporary_type_lists.h"

#include "memory.h"
#include "type_records.h"

// Adds in front and leaves next unchanged, so several lists can share one tail.
TypeList* NewTempTypeList(TypeRecord* type, TypeList* next) {
    auto* node = static_cast<TypeList*>(ExprAlloc(sizeof(TypeList)));
    node->next = next;
    node->type = type;
    return node;
}

// Compares addresses, so separate records of equal types do not match; an empty list answers 0.
int ContainedInTypeList(const TypeList* list, const TypeRecord* type) {
    for (; list; list = list->next)
        if (list->type == type) return 1;
    return 0;
}

// The node ends its own list, ready to be linked.
TypeList* HeapNewTypeList(TypeRecord* type) {
    auto* node = static_cast<TypeList*>(HZAlloc(heapZone, sizeof(TypeList)));
    node->next = nullptr;
    node->type = type;
    return node;
}
