#pragma once
// Members of structured types (classes, objects, records, interfaces, helpers): entering them
// into a type's member list and 32-bucket member table, finding them by name under the
// visibility rules, by number and by identity, and searching a type together with its helper,
// its ancestors and its interfaces.

#include <cstdint>

struct Symbol;
struct TypeRecord;
struct UnitRecord;
struct TypeReplaceRec;
using TypeReplaceList = TypeReplaceRec;

// The member a lookup found but refused for visibility, and its type; read by IdentError.
extern Symbol* deniedSym;
extern TypeRecord* deniedType;

// Options of EnterField and FldEnterEx.
enum : std::uint32_t {
    kFieldCheckDup = 0x01,
    kFieldDefEntry = 0x02,
    kFieldImportConflict = 0x04,
    kFieldDoc = 0x08,
};

// Options of the member lookups.
enum : std::uint16_t {
    kFldRefEntry = 0x0001,
    kFldCountUse = 0x0002,
    kFldSkipCtorDtor = 0x0004,
    kFldInherited = 0x0008,
    kFldNoHelpers = 0x0010,
    kFldNoAncestorInterfaces = 0x0040,
    kFldCheckAccess = 0x0080,
    kFldStrictProtectedOwn = 0x0100,
    kFldHelperIntoOtherForms = 0x0400,
};

void EnterField(TypeRecord* type, Symbol* member, std::int32_t line, std::uint32_t options);
// The number of the member entered next into type: one past the newest member's. Numbers are
// 16 bits wide and 0xFFFF stands for no member: a type past the last number stops the compile.
std::uint16_t NextMemberNumber(const TypeRecord* type);
Symbol* FldEnterEx(TypeRecord* type, std::uint8_t hash, const char* name, std::uint32_t options);
Symbol* UnlinkLastSymbolFromFieldList(TypeRecord* type);
void UnlinkSymbolFromFieldScope(TypeRecord* type, Symbol* member);

Symbol* FindFieldByName(TypeRecord* type, std::uint8_t hash, const char* name);
Symbol* FindFieldByNameInAllFragments(TypeRecord* type, std::uint8_t hash, const char* name);
Symbol* FldLookupEx(TypeRecord* type, std::uint8_t hash, const char* name, std::uint16_t options);
Symbol* FldLookup(TypeRecord* type, std::uint8_t hash, const char* name);
Symbol* FldLookupInAllFragments(TypeRecord* type, std::uint8_t hash, const char* name, std::uint16_t options);

Symbol* ObjFldLookupCore(TypeRecord* type, std::uint8_t hash, const char* name, UnitRecord* unit, TypeRecord* context,
                         TypeReplaceList** replaceList, std::uint16_t options);
Symbol* ObjFldLookupEx2G(TypeRecord* type, std::uint8_t hash, const char* name, UnitRecord* unit, TypeRecord* context,
                         TypeReplaceList** replaceList, std::uint16_t options);
Symbol* ObjFldLookupEx2(TypeRecord* type, std::uint8_t hash, const char* name, UnitRecord* unit, TypeRecord* context,
                        std::uint16_t options);
Symbol* ObjFldLookupExG(TypeRecord* type, std::uint8_t hash, const char* name, UnitRecord* unit,
                        TypeReplaceList** replaceList, std::uint16_t options);
Symbol* ObjFldLookupEx(TypeRecord* type, std::uint8_t hash, const char* name, UnitRecord* unit, std::uint16_t options);
Symbol* ObjFldLookupG(TypeRecord* type, std::uint8_t hash, const char* name, UnitRecord* unit,
                      TypeReplaceList** replaceList);
Symbol* ObjFldLookup(TypeRecord* type, std::uint8_t hash, const char* name, UnitRecord* unit);
// The first structured type of a list (type parameters skipped, instantiated types expanded)
// in which the name is found; that type comes back through foundType.
struct TypeList;
Symbol* ObjListFldLookup(TypeList* types, std::uint8_t hash, const char* name, UnitRecord* unit, TypeRecord* context,
                         std::uint16_t options, TypeRecord** foundType);

Symbol* FldLookupByFldNum(TypeRecord* type, std::uint32_t number);
std::uint32_t GetFldNum(TypeRecord* type, const Symbol* member);
Symbol* ObjFldLookupFldNum(TypeRecord* type, std::uint32_t number);

Symbol* FindMember(TypeRecord* type, Symbol* sym);
Symbol* FindMemberInAllFragments(TypeRecord* type, Symbol* sym);
Symbol* FindMethodByName(TypeRecord* type, std::uint8_t hash, const char* name);
Symbol* FindMethodByNameForHelperFor(TypeReplaceList** replaceList, TypeRecord* type, std::uint8_t hash,
                                     const char* name);

Symbol* FindMemberTypeSym(TypeRecord* type);
Symbol* FindMemberTypeSymByName(TypeRecord* type, const char* name);
bool IsGlobalTypeSym(Symbol* typeSym);
bool IsNestedAliasTypeSym(Symbol* typeSym, TypeRecord* type);

Symbol* FindMethodFromProcType(TypeRecord* type, TypeRecord* routineType);
Symbol* FindVirtualMethodByIndex(TypeRecord* type, std::int32_t slot, TypeReplaceList** replaceList);
TypeRecord* FindDefaultPropOwnerType(TypeRecord* type);

struct ObjTypeVisitor {
    int (*callback)(ObjTypeVisitor* visitor, TypeRecord* type);
    TypeReplaceList* replaceList;
    void* userData;
};
int SearchInObjType(ObjTypeVisitor* visitor, TypeRecord* type, TypeReplaceList** replaceList);

Symbol* NewStaticVarSym(std::uint8_t hash, const char* name, TypeRecord* type, std::uint8_t memberFlags,
                        std::uint8_t flags, std::uint8_t kind);
Symbol* NewClassStaticVarSym(TypeRecord* classType, const char* name, TypeRecord* varType, std::uint8_t memberFlags,
                             std::uint8_t flags);
Symbol* NewClassThreadVarSym(TypeRecord* classType, const char* name, TypeRecord* varType, std::uint8_t memberFlags,
                             std::uint8_t flags);
Symbol* ImportClassStaticField(TypeRecord* type, Symbol* member);
Symbol* FindStaticFieldFromVar(TypeRecord* type, Symbol* storage);

void MakeGlobalTypeParameterSymbols(Symbol* list);
int NewGlobalTypeParameterSym(Symbol* param);

// Whether a type record is one of the structured forms that hold members.
bool IsStructuredType(const TypeRecord* type);
// Whether a member belongs to the class itself rather than to its instances: class fields,
// properties and static methods carry the class member flag, other class methods (and their
// overload sets) only the class bit of their routine type.
bool IsClassMember(const Symbol* member);

// Internal-error numbers (tag "SY").
enum : int {
    kSyMemberAncestorInstance = 4397,
    kSyMemberChainInstance = 4650,
    kSySearchAncestorInstance = 4232,
    kSyNoContainingDescendant = 4568,
    kSyHelperForAncestor = 5151,
    kSyGlobalTypeSymKind = 5252,
    kSyStaticFieldKind = 6718,
};
