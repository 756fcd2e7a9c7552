// The header's list of template spellings and its instance records.

#include "hpp_templates.h"

#include "hpp_state.h"
#include "memory.h"
#include "type_records.h"

namespace hpp {

// Keeps a singly linked list, headed by gen.templates, of set types and short-string lengths, and
// makes instance records in the same work zone. NewSetTemplate and NewStringTemplate scan the list
// and call NewTemplate only when nothing matches, so repeated requests add no second entry; set
// types match by pointer, not by structure.
TemplateEntry* NewTemplate(std::uint8_t kind) {
    auto* entry = static_cast<TemplateEntry*>(HZAllocAlignedZ(gen.hppWorkZone, sizeof(TemplateEntry)));
    entry->kind = kind;
    entry->next = static_cast<TemplateEntry*>(gen.templates);
    gen.templates = entry;
    return entry;
}

TemplateEntry* Templates() { return static_cast<TemplateEntry*>(gen.templates); }

void NewSetTemplate(TypeRecord* setType) {
    // Without a work zone the request is dropped here, since NewTemplate allocates from the zone
    // without checking it.
    if (!gen.hppWorkZone) return;
    for (TemplateEntry* e = Templates(); e; e = e->next)
        if (e->kind == kTemplateSet && e->setType == setType) return;
    NewTemplate(kTemplateSet)->setType = setType;
}

void NewStringTemplate(std::uint8_t length) {
    if (!gen.hppWorkZone) return;
    for (TemplateEntry* e = Templates(); e; e = e->next)
        if (e->kind == kTemplateString && e->length == length) return;
    NewTemplate(kTemplateString)->length = length;
}

TypeRecord* GHNewGenericInstType(TypeRecord* generic, TypeList* typeArguments, std::int32_t size,
                                 std::uint8_t alignCode) {
    // Fields not assigned below stay zero from the allocation.
    auto* type = static_cast<TypeRecord*>(HZAllocAlignedZ(gen.hppWorkZone, sizeof(TypeRecord)));
    type->form = kFormInstantiated;
    type->align = alignCode;
    type->size = size;
    type->gen.genericType = generic;
    type->gen.typeArgs = typeArguments;
    type->inst.instUnit = gen.thisUnit;
    return type;
}

}  // namespace hpp
