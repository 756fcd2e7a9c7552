#pragma once
// Symbol entries of the compiled-unit image: the tag of each symbol kind, the prefix every entry
// shares, the payload of each kind in symbol lists (routines with their procedure types, parameters
// and locals inline), the bound symbol, constant values and attribute lists. Installed as the
// image's symbol writer and entry reader.

#include <cstdint>

struct AttrCursor;
struct Symbol;
struct TypeRecord;
struct UnitRecord;

enum : std::uint8_t {
    kTagDefaultParam = 154,
    kTagAttributes = 156,
    kTagOverloadNext = 182,
    kTagUnitInstance = 169,
    kNoSymbolTag = 0,
};

enum : int {
    kUrwKindNotInList = 120,
    kUrwConstString = 122,
    kUrwConstSize = 123,
    kUrwConstKind = 124,
    kUrwConstLength = 125,
    kUrwDefaultParam = 127,
    kUrwNotTypeSymbol = 128,
    kUrwMemberKind = 131,
    kUrwSharedList = 132,
    kUrwListNotClosed = 133,
};

// 0 for kinds that have no tag.
std::uint8_t tagOfKind(std::uint8_t kind);
// kSymKindCount for a tag that names no kind.
std::uint8_t kindOfTag(std::uint8_t tag);

// The prefix every entry shares: the index (tag 158 when the reader cannot count it), the tag, the
// name and the three flag values; the interface version only in symbol lists. Returns the index the
// entry takes.
std::uint32_t WrSymbolPrefix(const Symbol* s, bool reEntry, bool inSymbolList);
// A new symbol of the kind, with the name and flag values of the prefix after its tag.
Symbol* RdSymbolPrefix(std::uint8_t kind);

// Writes the entries of a symbol list with the level markers between them. With reEntry, entries
// of symbols already numbered become new symbols of the next index.
void WrSymbols(Symbol* list, bool reEntry);
// A symbol entry (tags 32 to 55) or a default-parameter pair; false for any other tag.
bool RdSymbolEntry(UnitRecord* unit, std::uint8_t tag);

// The parameter list of a procedure type entry up to its 99, opened one level deeper, and one
// default-parameter pair after tag 154.
void RdTypeParamList(UnitRecord* unit, TypeRecord* owner);
void RdTypeDefaultParam(TypeRecord* owner);

// Constant values: the type, the value kind, the length and the value.
void WrConst(const Symbol* sym);
void RdConst(Symbol* sym);
// The same layout inside attribute lists, through the attribute cursor.
void AttrWrImageConst(AttrCursor* c, const Symbol* sym);
void AttrRdImageConst(AttrCursor* c, Symbol* sym);

// The attribute list (tag 156) of a symbol, when it has attributes to store.
void WrSymAttributes(const Symbol* sym);
// Reads the list when tag 156 follows.
void RdSymAttributes();

// Whether a type symbol is an alias rather than the name its type is known by: never for its
// type's own name symbol, always for a type without a context type, otherwise when the type's
// member lookup finds another name. Asked of another kind of symbol: internal error URW.
bool IsAliasTypeSym(Symbol* sym);

// Installs the writers and readers above as the image's services.
void InstallUnitSymbolEntries();
