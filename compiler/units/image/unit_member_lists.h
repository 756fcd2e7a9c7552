#pragma once
// Member lists of structured types in compiled-unit images. A type entry writes its members with
// WrFieldList and reads them with RdFields; a list already written for another type is written
// again only as a reference to its first member (tag 163), which the reader shares.

#include <cstdint>

struct Symbol;
struct TypeRecord;
struct UnitRecord;

enum : std::uint8_t {
    kTagSharedList = 163,
};

// The members of the type, each with its attribute list, then 99. When the type's own symbol has
// flag 0x08, members that already have an index are written as new entries of fresh indices.
void WrFieldList(TypeRecord* type);
// Reads the list into the type, numbers its members from 1, enters the members that are not
// methods in the type's 32-bucket member hash and takes its first property with flag 0x20 as the
// default property.
void RdFields(UnitRecord* unit, TypeRecord* type);

// Methods, constructors and destructors: members the reader leaves out of the member hash.
bool IsMethodMemberKind(std::uint8_t kind);

// Tag 163, the index of the list's first entry and 99, when the list was written before in this
// image; otherwise marks the list as written and returns false.
bool WrSharedList(const Symbol* first);
// After tag 163: the first entry of the list named, which must have come already.
Symbol* RdSharedList();
