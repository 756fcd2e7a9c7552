// Versions of names and interface-method signatures, and their fold into the GUID of a class
// helper's hidden interface.

#include "helper_interfaces.h"

#include "diagnostics.h"
#include "symbol.h"
#include "type_compatibility.h"
#include "type_records.h"

const std::uint8_t kHelperInterfaceBaseGuid[16] = {0x8A, 0xEE, 0x35, 0xD0, 0x9B, 0x5F, 0x9E, 0x46,
                                                   0x87, 0x8F, 0x76, 0xF0, 0xE6, 0xF8, 0xD3, 0x4D};

std::uint32_t NameVersion(const char* name) {
    std::uint32_t version = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(name);
    for (; p[0] && p[1]; p += 2) version = p[1] + version * 289u + p[0] * 17u;
    if (p[0]) version = p[0] + version * 17u;
    return version;
}

namespace {

std::uint32_t TypeNameVersion(const TypeRecord* type) {
    return type && type->typeSym ? NameVersion(type->typeSym->name) : 0;
}

}  // namespace

std::uint32_t MethodVersionByName(const Symbol* method) {
    if (!method || method->kind != kSymMethod || !method->type || method->type->form != kFormProcedure)
        InternalError("D", kDHelperMethodVersion);
    const TypeRecord* rt = method->type;
    std::uint32_t version = NameVersion(method->name);
    if ((rt->proc.routineFlags & kRoutineFunction) && rt->proc.resultType)
        version += TypeNameVersion(rt->proc.resultType);
    for (const Symbol* p = rt->proc.params; p; p = p->next) {
        if (p->kind == kSymResult) continue;
        if (p->kind != kSymValParam && p->kind != kSymVarParam) break;
        if (p->name[0] == '.') continue;
        version += TypeNameVersion(p->type);
    }
    return version;
}

std::uint32_t FoldHelperVersion(std::uint32_t running, std::uint32_t methodVersion) {
    return running * 0x01000193u + methodVersion;
}
