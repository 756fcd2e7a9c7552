#pragma once
// The list a type section keeps of references to types declared later in the same section.

#include <cstdint>

struct Scope;
struct TypeRecord;

struct ForwardTypeEntry {
    ForwardTypeEntry* next;
    TypeRecord* type;
    void* reserved;
    std::int32_t line;
    Scope* scope;       // only in the generic-declaration mode of a type section
    std::uint8_t kind;  // 1 a name referenced before its declaration, 2 a class or interface declared forward
    std::uint8_t hash;
    char name[1];
};

// Bytes of the fixed part the entries are allocated with (the name's bytes follow).
constexpr std::int32_t kForwardTypeEntryFixedSize = 49;

// Type-section state value of the generic-declaration mode.
constexpr std::int32_t kTypeSectionGenericMode = 2;

ForwardTypeEntry* RecordForwardType(ForwardTypeEntry*** tail, TypeRecord* type, std::uint8_t kind);
ForwardTypeEntry* RecordForwardTypeId(ForwardTypeEntry*** tail, TypeRecord* type, std::uint8_t kind);
ForwardTypeEntry* RecordForwardTypeCopy(ForwardTypeEntry*** tail, TypeRecord* type, const ForwardTypeEntry* entry);
