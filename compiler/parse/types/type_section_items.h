#pragma once
// The types made while one type section is parsed, recorded as items in order of entry so that
// the section's end can lay them out together, patch large const record parameters to be passed
// by reference, give class variables their storage and bring generic instances up to date.

#include <cstdint>

struct Symbol;
struct TypeRecord;

enum : std::uint8_t {
    kItemLayoutInProgress = 0x01,
    kItemLayoutDone = 0x02,
    kItemLayoutCached = 0x04,
    kItemIgnored = 0x08,
    kItemAggregate = 0x10,
    kItemForwardClass = 0x20,
};

struct TypeSectionItem {
    TypeSectionItem* next;
    std::uint8_t flags;
    TypeRecord* type;
    std::int32_t line;
    std::uint64_t instanceInfo[4];  // the layout's cached instance information
    char name[1];
};

extern TypeSectionItem* gTypeSectionItemList;
extern TypeSectionItem** gTypeSectionItemListTable;
extern std::int32_t gTypeSectionItemListCount;

// What the end of a section needs of the layout, the generics engine and code emission. Each
// hook may be null: then nothing happens at that step (sizes stay as the constructors set them).
struct TypeSectionServices {
    // Lays out one item's type in the given mode; null: the type layout does.
    void (*calcInstanceSize)(TypeRecord* type, int mode);
    // Reserves storage of the given size for a class variable's storage symbol.
    void (*genLinkSym)(Symbol* storage, std::int32_t section, std::uint8_t alignCode, std::int32_t size);
    std::int32_t uninitializedDataSection;
    std::int32_t threadLocalSection;
    // Checks that an aggregate implements the methods of its interfaces.
    void (*verifyInterfaceMethods)(TypeRecord* type);
    // Mode 0: marks a generic instance for instantiation. Mode 1: its instantiated type.
    void (*updateInstantiatedTypeFlag)(TypeRecord* instance, int how);
    TypeRecord* (*importGenericInstType)(TypeRecord* instance, int how);
};
extern TypeSectionServices typeSectionServices;

void BeginTypeSection();
TypeSectionItem* EnterTypeSectionItem(TypeRecord* type, const char* name, std::int32_t line, std::uint8_t flags);
TypeSectionItem* EnterTypeSectionMetaType(TypeRecord* type);
void InvalidateTypeSectionItem(TypeRecord* type);
TypeSectionItem* FindTypeSectionItem(TypeRecord* type);
void EndTypeSection();
void FinalizeAggregateTypeDeclInTypeSection();
void UpdateGenericTypesInTypeSection(int mode);
void FinalizeTypeSectionItems();
