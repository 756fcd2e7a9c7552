#pragma once
// The set types and short-string lengths the header has spelled as templates, and the instance
// records the header makes for generic types it spells with arguments of its own.

#include <cstdint>

struct TypeList;
struct TypeRecord;

namespace hpp {

struct TemplateEntry {
    std::uint8_t kind;  // 0 a set type, 1 a short-string length
    TemplateEntry* next;
    union {
        TypeRecord* setType;
        std::uint8_t length;
    };
};

enum : std::uint8_t { kTemplateSet = 0, kTemplateString = 1 };

// A new entry at the head of the list.
TemplateEntry* NewTemplate(std::uint8_t kind);
// Entries for a set type or a length not yet listed.
void NewSetTemplate(TypeRecord* setType);
void NewStringTemplate(std::uint8_t length);
// The list, newest first; empty when a header starts.
TemplateEntry* Templates();

// A zeroed instance record (form 27) of the generic type over the arguments, owned by the
// header's work zone and by the unit being written.
TypeRecord* GHNewGenericInstType(TypeRecord* generic, TypeList* typeArguments, std::int32_t size,
                                 std::uint8_t alignCode);

}  // namespace hpp
