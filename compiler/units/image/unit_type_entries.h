#pragma once
// Type entries of the compiled-unit image: one entry per type index of the unit, a header every
// form shares (tag, header word, size, name symbol, context type) and the payload of the form.
// Structured types carry their interface and member lists; generic types their descriptor.

#include <cstdint>

struct Symbol;
struct TypeRecord;
struct UnitRecord;

enum : std::uint8_t {
    kTagVariantPart = 161,
    kTagVariantEnd = 162,
    kTagGenericInfo = 165,
    kTagGenericArgs = 167,
    kTagGenericParamsRef = 168,
};

enum : int {
    kUrwProcTypeSize = 140,
    kUrwVariantSelector = 141,
    kUrwVariantNotClosed = 142,
    kUrwMemberOrdinal = 143,
    kUrwEnumWithoutContext = 144,
    kUrwNoTypeToWrite = 145,
};

// Format bits the type entries look at.
constexpr std::uint32_t kImageStructFlags = 0x20;
constexpr std::uint32_t kImageParamsAtTop = 0x100;
constexpr std::uint32_t kImageInstActual = 0x400;
constexpr std::uint32_t kImageIntfResolutions = 0x800;
constexpr std::uint32_t kImageTypeAlignCodes = 0x1000;
constexpr std::uint32_t kImageInstGeneric = 0x4000;
constexpr std::uint32_t kImageObjectFlags = 0x20000;

// Class flag: the class carries a dispatch-id descriptor (ClassTail::reserved).
constexpr std::uint32_t kClassHasDispIds = 0x8;
// Procedure type flag: a method pointer, twice the pointer size.
constexpr std::uint32_t kProcMethodPointer = 0x10;
// Enumeration flag: the first literal is a member of the context type.
constexpr std::uint8_t kEnumMemberRef = 0x2;

// Dispatch ids of a dispatch interface's class, kept in ClassTail::reserved.
struct DispIdDesc {
    std::int32_t first;
    std::int32_t count;
    std::int32_t* values;
};

// A variant part of a record as the image stores it.
struct ImageVariantPart {
    ImageVariantPart* next;
    std::int32_t value;
    Symbol* ref1;
    Symbol* ref2;
    std::uint32_t word;
    std::uint32_t selectorCount;
    std::int32_t* selectors;
    ImageVariantPart* nested;
};

// A record's variant parts in the image's form, from and to the record (the unit services join
// them to the parser's branches and labels); without these hooks a record is written without
// variant parts and parts read are dropped.
struct UnitTypeEntryServices {
    ImageVariantPart* (*variantPartsOf)(const TypeRecord* record);
    void (*setVariantParts)(TypeRecord* record, ImageVariantPart* parts);
};
extern UnitTypeEntryServices unitTypeEntryServices;

std::uint8_t tagOfForm(std::uint8_t form);
// kFormCount for a tag that names no form.
std::uint8_t formOfTag(std::uint8_t tag);
// Record bytes a read type of the tag's form takes.
std::int32_t typeSizeOfTag(std::uint8_t tag);

// The type entry of the type with that index.
void WrTypeEntry(std::uint32_t index);
// A type entry (tags 64 to 91); false for any other tag.
bool RdTypeEntry(UnitRecord* unit, std::uint8_t tag);

// After the whole image is read: the first literal of each enumeration stored as a member
// reference of its context type.
void RdResolveNonScopedEnumType(TypeRecord* type);

// The generic descriptor of a type, when it has type parameters or arguments: inside a routine
// entry the parameter list is always written out and the generic type is left out.
void WrGenericInfo(const TypeRecord* t, bool inRoutineEntry);
// A generic descriptor when one comes next; false otherwise.
bool RdGenericInfo(TypeRecord* t);

// Installs the type entries as the image's type writer and in front of its entry reader.
void InstallUnitTypeEntries();
