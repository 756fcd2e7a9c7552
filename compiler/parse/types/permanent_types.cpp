// Making types permanent: records made in the heap zone or the expression arena for one
// expression are copied into the current unit's zone before something lasting refers to them.

#include "permanent_types.h"

#include <cstring>

#include "memory.h"
#include "symbol.h"
#include "type_records.h"

TypeRecord* CloneType(const TypeRecord* type) {
    std::int32_t size = typeSizeOfForm[type->form];
    auto* copy = static_cast<TypeRecord*>(HZAllocAligned(unitZone, size));
    std::memcpy(static_cast<void*>(copy), type, static_cast<std::size_t>(size));
    return copy;
}

TypeRecord* MakePermanentTypeIfNot(TypeRecord* type) {
    if (!type || type == errorType || !unitZone || HZhasPtr(unitZone, type)) return type;
    // Another unit's types live as long as that unit; a copy would only break type identity.
    HZDesc* zone = HZFindPtr(type);
    if (zone && zone != heapZone && zone->user != 0) return type;
    return CloneType(type);
}
