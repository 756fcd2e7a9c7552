#include "DbkInterfaceTable.h"

#include <cstring>
#include <iterator>

#include "DbkGuid.h"
#include "DbkInterfaces.h"

// The interface ids.
#define DBK_INTERFACE(I, B, iid) const IID IID_##I = dbkGuid(iid);
#define DBK_METHOD(I, name, params)
#define DBK_END(I)
#include "DbkInterfaces.inc"
#undef DBK_INTERFACE
#undef DBK_METHOD
#undef DBK_END

namespace {
namespace slots {
constexpr uint32_t IUnknown_end = 3;
#define DBK_INTERFACE(I, B, iid)            \
    constexpr uint32_t I##_first = B##_end; \
    constexpr const char* I##_names[] = {
#define DBK_METHOD(I, name, params) #name,
#define DBK_END(I) \
    }              \
    ;              \
    constexpr uint32_t I##_end = I##_first + uint32_t(std::size(I##_names));
#include "DbkInterfaces.inc"
#undef DBK_INTERFACE
#undef DBK_METHOD
#undef DBK_END
}  // namespace slots

const DbkInterfaceInfo table[] = {
#define DBK_INTERFACE(I, B, iid) \
    {#I, &IID_##I, #B, slots::I##_first, uint32_t(std::size(slots::I##_names)), slots::I##_names},
#define DBK_METHOD(I, name, params)
#define DBK_END(I)
#include "DbkInterfaces.inc"
#undef DBK_INTERFACE
#undef DBK_METHOD
#undef DBK_END
};
}  // namespace

int DbkInterfaceInfo::slotOf(const char* method) const {
    for (uint32_t i = 0; i < nMethods; ++i)
        if (std::strcmp(methods[i], method) == 0) return int(firstSlot + i);
    return -1;
}

const DbkInterfaceInfo* DbkInterfaceInfo::base() const { return dbkFindInterface(baseName); }

const DbkInterfaceInfo* dbkInterfaces() { return table; }
size_t dbkInterfaceCount() { return std::size(table); }

const DbkInterfaceInfo* dbkFindInterface(const char* name) {
    for (const DbkInterfaceInfo& itf : table)
        if (std::strcmp(itf.name, name) == 0) return &itf;
    return nullptr;
}

const DbkInterfaceInfo* dbkFindInterface(REFIID iid) {
    for (const DbkInterfaceInfo& itf : table)
        if (dbkGuidEqual(*itf.iid, iid)) return &itf;
    return nullptr;
}

const char* dbkMethodAtSlot(const DbkInterfaceInfo& itf, uint32_t slot) {
    for (const DbkInterfaceInfo* p = &itf; p; p = p->base())
        if (slot >= p->firstSlot && slot < p->slotCount()) return p->methods[slot - p->firstSlot];
    return nullptr;
}
