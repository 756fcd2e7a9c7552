// Symbol attributes: what only some symbols need hangs off them in a singly linked list of small
// keyed records, newest first. Twelve keys are persistent: compiled units carry them in an
// attribute block of bytes, and generic instantiation and inlining can clone them.
#pragma once

#include <cstdint>

#include "symbol.h"

struct AttrCursor;
struct CloneTypeContext;  // the generic instantiation's; opaque here
struct UnitRecord;

enum AttrKey : std::uint8_t {
    kAttrSymbol = 1,
    kAttrScribble = 3,
    kAttrHelper = 6,
    kAttrDllImport = 7,
    kAttrDoc = 8,
    kAttrHelperUsed = 9,
    kAttrInlineVersion = 14,
    kAttrFragmentsUsed = 15,
    kAttrGenericOrigin = 16,
    kAttrNestedProc = 17,
    kAttrTypedType = 18,
    kAttrHppTypeName = 19,
    kAttrFieldSelectors = 20,
    kAttrDeclLoc = 21,
    kAttrLocalName = 22,
    kAttrKeyCount = 23,
};

struct Attribute {
    Attribute* next;
    std::uint8_t key;
};

// Extended flag word of key 1.
enum : std::uint32_t {
    kSymExDeprecated = 0x1,
    kSymExPlatform = 0x2,
    kSymExLibrary = 0x4,
    kSymExExperimental = 0x10,
    kSymExInline = 0x20000,
    kSymExInlineBody = 0x40000,
    kSymExInlineVersion = 0x80000,
    kSymExFileContainer = 1u << 23,  // in the file only
    kSymExUnsafe = 1u << 24,
    kSymExWeak = 1u << 25,
    kSymExVolatile = 1u << 26,
    kSymExCustomAttrs = 1u << 31,
};

struct CustomAttribute {
    CustomAttribute* next;
    Symbol* ctor;
    Symbol* args;  // through next: constants (kind 7, flags 5) or type symbols (kind 20)
    std::uint8_t byte;
    TypeRecord* attrType;
};

struct SymbolAttr : Attribute {
    std::uint32_t flagsEx;
    TypeRecord* containerType;
    CustomAttribute* customAttrs;
    char* message;
    void* inlineBody;
    std::uint32_t inlineVersion;
};

struct HelperAttr : Attribute {
    TypeRecord* helpedType;
    std::uint32_t methodNo;
    Symbol* helperTypeSym;
};

struct DllImportAttr : Attribute {
    Symbol* sym1;
    Symbol* sym2;
    std::uint32_t number;
};

struct TextAttr : Attribute {  // keys 8 and 22
    char* text;
};

struct TypeAttr : Attribute {  // key 9
    TypeRecord* type;
};

struct InlineVersionAttr : Attribute {
    std::uint8_t byte;
    std::uint32_t number;
};

struct TypeCell {
    TypeCell* next;
    TypeRecord* type;
};

struct TypeListAttr : Attribute {  // key 15
    TypeCell* list;
};

struct GenericOriginAttr : Attribute {
    Symbol* sym;
    std::uint32_t memberNoPlus1;
};

struct SymRefAttr : Attribute {  // keys 17 and 18
    Symbol* sym;
};

struct HppTypeNameAttr : Attribute {
    std::uint32_t kindBits;
    char* typeName;
    char* objTypeName;
    char* headerText;
};

struct FieldSelector {
    FieldSelector* next;
    std::uint8_t selKind;  // 0 by name, 1 by index
    TypeRecord* type;
    std::uint8_t hash;
    std::uint32_t index;
    char* name;
};

struct FieldSelectorAttr : Attribute {
    FieldSelector* list;
};

struct DeclLocAttr : Attribute {
    std::uint32_t endLine;
};

using AttrReadProc = void (*)(AttrCursor* c, std::uint8_t key);
using AttrWriteProc = void (*)(AttrCursor* c, Attribute* attr, Symbol* owner);
using AttrCloneProc = void (*)(CloneTypeContext* ctx, Symbol* target, Attribute* source);

struct AttrPersistProcs {
    AttrReadProc read;
    AttrWriteProc write;
    AttrCloneProc clone;
};
extern AttrPersistProcs attrPersistProcs[kAttrKeyCount];

// What attributes need of type copying, importing and inline bodies. Null hooks stand for the
// identity (nothing to copy or import) and for "no inline bodies".
struct AttrServices {
    TypeRecord* (*cloneType)(CloneTypeContext* ctx, TypeRecord* type);
    // The type symbol a type record is named by, or null.
    Symbol* (*typeSymbolOf)(const TypeRecord* type);
    Symbol* (*replaceSymbol)(CloneTypeContext* ctx, Symbol* sym);
    // A type with a type symbol, or a class reference, as the type of its imported symbol.
    TypeRecord* (*importType)(TypeRecord* type);
    Symbol* (*importTypeSymbol)(Symbol* sym);
    Symbol* (*importMethodOrProc)(Symbol* sym);
    Symbol* (*importMethodOrVMT)(Symbol* sym);
    Symbol* (*fldLookupByFldNum)(TypeRecord* type, std::uint32_t memberNo);
    std::uint64_t (*cloneConstValue)(const Symbol* sym);
    int (*shouldWriteBodyBlob)(Symbol* owner, void* body);
    void (*writeBodyBlob)(AttrCursor* c, Symbol* owner, void* body);
    // Null for a stored body whose node stream is empty.
    void* (*readBodyBlob)(AttrCursor* c, Symbol* owner);
    // The copy for a new owner, in the current unit.
    void* (*cloneBodyBlob)(Symbol* owner, void* body);
};
extern AttrServices attrServices;

// ---- list operations ----------------------------------------------------------------------
Attribute* GetAttr(const Symbol* sym, std::uint8_t key);
Attribute* AttrAlloc(Symbol* sym, std::int32_t size, std::uint8_t key);
Attribute* FetchAttr(Symbol* sym, std::int32_t size, std::uint8_t key);
SymbolAttr* FetchSymAttr(Symbol* sym);
void AttachAttr(Symbol* sym, Attribute* attr);
Attribute* RemoveAttr(Symbol* sym, Attribute* attr);

AttrReadProc GetAttrReadProc(std::uint32_t key);
AttrWriteProc GetAttrWriteProc(std::uint32_t key);
AttrCloneProc GetAttrCloneProc(std::uint32_t key);
void RegisterPersistentAttrProcs(std::uint32_t key, AttrReadProc read, AttrWriteProc write, AttrCloneProc clone);
void RegisterPersistentAttributes();

// ---- key 1 --------------------------------------------------------------------------------
int TestSymFlagsEx(const Symbol* sym, std::uint32_t bits);
std::uint32_t GetSymFlagsEx(const Symbol* sym);
void SetSymFlagsEx(Symbol* sym, std::uint32_t bits);
void ClearSymFlagsEx(Symbol* sym, std::uint32_t bits);
TypeRecord* GetContainerType(const Symbol* sym);
void SetContainerType(Symbol* sym, TypeRecord* type);
void SetCustomAttr(Symbol* sym, CustomAttribute* list);
CustomAttribute* NewCustomAttribute(Symbol* ctor, Symbol* args);
void SetInlineVersionAttr(Symbol* sym, std::uint32_t version);
std::uint32_t GetInlineVersionAttr(const Symbol* sym);
void SetSymMessage(Symbol* sym, const char* text);
const char* GetSymMessage(const Symbol* sym);

// ---- other keys ---------------------------------------------------------------------------
void SetOrgGenericMethod(Symbol* instance, Symbol* genericMethod);
Symbol* GetOrgGenericMethod(const Symbol* sym);
void SetOuterProcSym(Symbol* sym, Symbol* outer);
Symbol* GetOuterProcSym(const Symbol* sym);
TypeRecord* GetOuterProcContainerType(const Symbol* sym);
void SetTypedTypeBaseTypeSym(Symbol* sym, Symbol* base);
Symbol* GetTypedTypeBaseTypeSym(const Symbol* sym);
int IsTypedTypeSym(const Symbol* sym);
void SetHppTypeName(Symbol* sym, std::uint32_t kind, const char* typeName, const char* headerText);
void SetObjTypeName(Symbol* sym, std::uint32_t kind, const char* objTypeName);
std::uint8_t GetHppTypeNameSpecialSymKind(const Symbol* sym);
int CheckHppTypeNameAcceptable(const Symbol* sym);
FieldSelector* NewFieldSelectorByName(TypeRecord* type, std::uint8_t hash, const char* name);
FieldSelector* NewFieldSelectorByIndex(TypeRecord* type, std::uint32_t index);
void SetFieldSelectorAttr(Symbol* sym, FieldSelector* list);
FieldSelector* GetFieldSelectorList(const Symbol* sym);
void SetDeclLocAttrEndLocLineNum(Symbol* sym, std::uint32_t line);
std::uint32_t GetDeclLocAttrEndLocLineNum(const Symbol* sym);
void SetLocalName(Symbol* sym, const char* name);
const char* GetLocalName(const Symbol* sym);

void SetImportInlineVersionAttr(UnitRecord* unit, Symbol* sym, std::uint32_t version);
void UpdateImportInlineVersionAttr(UnitRecord* unit, Symbol* sym, std::uint32_t version);
std::uint32_t GetImportInlineVersionAttr(const UnitRecord* unit, const Symbol* sym);

// ---- unit-file attribute block ------------------------------------------------------------
constexpr std::uint8_t kAttrBlockStart = 156;
constexpr std::uint8_t kAttrBlockEnd = 255;
constexpr std::uint8_t kAttrBlockEndOld = 15;

void WrSymbolAttribute(AttrCursor* c, Symbol* sym);
void RdSymbolAttribute(AttrCursor* c);

// ---- cloning ------------------------------------------------------------------------------
TypeRecord* AttrImportType(CloneTypeContext* ctx, TypeRecord* type);
Symbol* AttrImportTypeSymbol(CloneTypeContext* ctx, Symbol* sym);
Symbol* AttrImportMethodOrProc(CloneTypeContext* ctx, Symbol* sym);
CustomAttribute* CloneCustomAttr(CloneTypeContext* ctx, CustomAttribute* list);
void CloneInlineBlob(Symbol* target, const Symbol* source);
// Gives the target an attribute list of its own: the copies made by every source attribute's clone
// procedure (they come out in reverse order).
void CloneAttrs(CloneTypeContext* ctx, Symbol* target, const Symbol* source);

// Back to the state of a freshly loaded library.
void ResetAttributes();
