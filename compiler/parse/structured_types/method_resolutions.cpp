// Method resolution clauses kept on interface-list entries.

#include "method_resolutions.h"

#include "type_records.h"

// The entry's first spare slot holds the list head.
MethodResolution* MethodResolutionsOf(const InterfaceEntry* entry) {
    return static_cast<MethodResolution*>(entry->reserved[0]);
}

void AddMethodResolutionRecord(InterfaceEntry* entry, MethodResolution* resolution) {
    resolution->next = MethodResolutionsOf(entry);
    entry->reserved[0] = resolution;
}
