// Type records: one record per type, told apart by its form byte. Every record starts with the
// common head; what follows depends on the form. Records live in the unit zone of the unit that
// made them and are never freed one by one; a type of another unit is copied when imported.
#pragma once

#include <cstddef>
#include <cstdint>

#include "symbol.h"

struct UnitRecord;
struct TypeRecord;
struct TRMap;

enum TypeForm : std::uint8_t {
    kFormUntyped = 0,
    kFormBoolean = 1,
    kFormAnsiChar = 2,
    kFormWideChar = 3,
    kFormEnum = 4,
    kFormInteger = 5,
    kFormPointer = 6,
    kFormDynArray = 7,
    kFormClass = 8,
    kFormClassRef = 9,
    kFormProcedure = 10,
    kFormInt64 = 11,
    kFormReal = 12,
    kFormSet = 13,
    kFormShortString = 14,
    kFormAnsiString = 15,
    kFormWideString = 16,
    kFormUnicodeString = 17,
    kFormInterface = 18,
    kFormArray = 19,
    kFormRecord = 20,
    kFormObject = 21,
    kFormVariant = 22,
    kFormFile = 23,
    kFormText = 24,
    kFormHelper = 25,
    kFormTypeParam = 26,
    kFormInstantiated = 27,
    kFormCount = 28,
};

// Real subtypes.
enum : std::uint8_t {
    kReal48 = 0,
    kRealSingle = 1,
    kRealDouble = 2,
    kRealExtended = 3,
    kRealComp = 4,
    kRealCurrency = 5
};

// A list of types (generic arguments, constraints), in the unit zone.
struct TypeList {
    TypeList* next;
    TypeRecord* type;
};

struct GenericInfo {
    Symbol* typeParams;
    TypeRecord* genericType;
    TypeList* typeArgs;
};

// Forms whose few fields stand where the generic triple stands in the others.
struct RealInfo {
    std::uint8_t subtype;
    std::int16_t scale;
};
struct SetInfo {
    TypeRecord* elementType;
    std::int32_t firstByte;
    std::int32_t lastByte;
};
struct VariantInfo {
    std::uint8_t variantKind;  // 0 Variant, 1 OleVariant
};
struct TypeParamInfo {
    TypeRecord* owner;
    TypeList* constraints;
    std::uint32_t flags;  // constraint flags: 4 class, 8 record, 16 constructor
};

// Forms 1 to 5 and 11; firstLiteral and declUnit belong to enumerations only.
struct OrdFields {
    TypeRecord* baseType;
    std::int64_t low;
    std::int64_t high;
    std::uint16_t rangeMask;
    Symbol* firstLiteral;
    UnitRecord* declUnit;
    std::uint8_t enumFlags;  // bit 0: a scoped enumeration
};

struct PointerFields {
    TypeRecord* baseType;
    UnitRecord* declUnit;
    std::uint8_t pointerMath;
};

struct DynArrayFields {
    TypeRecord* arrayType;
    UnitRecord* declUnit;
};

struct ClassRefFields {
    TypeRecord* classType;
    std::uint32_t word;
};

// A default value of a parameter: the parameter and the hidden constant holding the value.
struct DefaultParam {
    Symbol* param;
    Symbol* constant;
    DefaultParam* next;
};

struct ProcFields {
    TypeRecord* resultType;
    Symbol* params;
    DefaultParam* defaultParams;
    UnitRecord* declUnit;
    Symbol* nextOverload;
    std::uint16_t requiredCount;
    std::uint16_t paramCount;
    std::uint8_t callConv;
    std::uint32_t routineFlags;
};

// Strings (14 to 17) and arrays (19).
struct ArrayFields {
    TypeRecord* indexType;
    TypeRecord* elementType;
    std::uint16_t arrayFlags;  // arrays only
};

struct FileFields {
    TypeRecord* elementType;
};

struct InstFields {
    UnitRecord* instUnit;
    TypeRecord* resolved;
    // The hashed type-replace map of the instance, made by its first instantiation and kept.
    TRMap* replaceHash;
};

// An implemented (or, for interfaces, inherited) interface.
struct InterfaceEntry {
    InterfaceEntry* next;
    TypeRecord* interfaceType;
    Symbol* namedAs;
    void* reserved[4];
    InterfaceEntry* resolvedThrough;  // the entry whose slot this one shares, as the unit image keeps it
    std::uint32_t imageWord;          // carried through the unit image
};

struct ClassTail {
    std::int32_t vmtOffset;
    std::uint32_t instanceSize;
    Symbol* vmtSym;
    std::int16_t nextDynamic;
    std::uint32_t classFlags;
    void* reserved;
    // helpers only
    TypeRecord* nextHelper;
    TypeRecord* extendedType;
    void* helperReserved;
};
struct RecordTail {
    std::int32_t vmtOffset;
    std::uint32_t instanceSize;
    void* variantParts;
    void* variantTags;
};
struct InterfaceTail {
    std::uint8_t intfFlags;
    std::uint8_t guid[16];
};

// Forms 8, 18, 20, 21 and 25.
struct StructFields {
    Symbol* members;
    Symbol** memberTable;
    UnitRecord* declUnit;
    InterfaceEntry* interfaces;
    TypeRecord* ancestor;
    Symbol* defaultProp;
    std::uint32_t stamp;
    std::uint32_t word1;
    std::uint64_t word2;
    TypeRecord* nextFragment;
    std::uint64_t word3;
    std::uint32_t count;
    std::uint16_t typeFlags;
    std::uint8_t alignInfo;
    std::int16_t virtualCount;
    std::uint16_t nextPublished;  // the number the next published property takes
    std::uint32_t rttiVisibility;
    union {
        ClassTail cls;
        RecordTail rec;
        InterfaceTail intf;
    };
};

struct TypeRecord {
    std::uint8_t form;
    std::uint8_t align;  // low four bits: alignment code; high four: instance-data code of classes
    std::uint32_t rttiFlag;
    std::uint32_t debugIndex;
    std::int32_t sectionIndex;  // the type's item in its type section, while the section is finished
    std::int32_t size;
    Symbol* typeSym;
    TypeRecord* outerType;
    std::int32_t helperStamp;
    TypeRecord* helper;
    union {
        GenericInfo gen;
        RealInfo real;
        SetInfo set;
        VariantInfo variant;
        TypeParamInfo param;
    };
    union {
        OrdFields ord;
        PointerFields ptr;
        DynArrayFields dyn;
        ClassRefFields ref;
        ProcFields proc;
        ArrayFields arr;
        FileFields file;
        InstFields inst;
        StructFields st;
    };
};

// Type flags of structured types.
enum : std::uint16_t { kTypeHasFragments = 0x02, kTypeIsFragment = 0x04 };

// typeDesc traits.
enum : std::uint8_t {
    kTdStructured = 0x01,
    kTdFragments = 0x02,
    kTdOrdinal = 0x04,
    kTdPointerValue = 0x08,
    kTdAggregate = 0x10,
};

extern const std::uint8_t typeDesc[kFormCount];
extern const std::uint8_t possibleGenericType[kFormCount];
// Bytes of a record of each form: what a copy of the record must take.
extern const std::int32_t typeSizeOfForm[kFormCount];

// ---- ranges, sizes and alignment ----------------------------------------------------------

// Range-mask bits: the standard integer types a value fits.
enum : std::uint16_t {
    kRangeShortInt = 0x01,
    kRangeByte = 0x02,
    kRangeSmallInt = 0x04,
    kRangeWord = 0x08,
    kRangeInteger = 0x10,
    kRangeCardinal = 0x20,
    kRangeInt64 = 0x40,
    kRangeUInt64 = 0x80,
    kRangeNativeInt = 0x100,
    kRangeNativeUInt = 0x200,
};

std::uint16_t CalcRange(std::int64_t v);
std::uint16_t CalcRangeOf(std::int64_t low, std::int64_t high);
std::int32_t OrdTypeSize(std::uint16_t mask);

extern const std::uint8_t g_alignTable[17];
extern const std::uint8_t g_encodedAlignTable[17];
std::int32_t AlignmentOfSize(std::int32_t size);
std::uint8_t AlignCodeOfSize(std::int32_t size);
std::uint8_t EncodeAlignCode_Func(std::int32_t alignment);
std::uint8_t GetCurAlignInfo();
void SetOrigAlignInfo(TypeRecord* type, std::uint8_t info, bool packed);
std::uint8_t GetAlignInfo(const TypeRecord* type);
std::int32_t GetMaxAlign(bool packed);
std::int32_t AlignOffs(std::int32_t offset, std::int32_t alignment, std::int32_t maximum);

void SetTypeSizeAndAlignCode(TypeRecord* type, std::int32_t size, std::uint8_t code);
void SetTypeSizeAndAlignment(TypeRecord* type, std::int32_t size);
void SetTypeSize(TypeRecord* type, std::int32_t size);

// ---- the standard type table ---------------------------------------------------------------

enum StdTypeSlot : int {
    kStdUntyped = 0,
    kStdBoolean = 1,
    kStdAnsiChar = 2,
    kStdWideChar = 3,
    kStdPosShortInt = 4,
    kStdShortInt = 5,
    kStdByte = 6,
    kStdPosSmallInt = 7,
    kStdSmallInt = 8,
    kStdWord = 9,
    kStdPosInteger = 10,
    kStdInteger = 11,
    kStdCardinal = 12,
    kStdInt64 = 13,
    kStdUInt64 = 14,
    kStdNativeInt = 15,
    kStdNativeUInt = 16,
    kStdUInt64NoMask = 17,
    kStdExtended = 18,
    kStdCurrency = 19,
    kStdPointer = 20,
    kStdTypeCount = 21,
};

// The master table; every unit works on its own copy (symtabState.stdTypes).
extern TypeRecord stdTypTab[kStdTypeCount];
// Completes a table whose slots hold the static part; points every baseType into this table.
void InitStdTypeTab(TypeRecord* table);
// A unit-zone copy of the master table for the current unit.
TypeRecord* NewStdTypeTabCopy();
// The current unit's slot (the master table between units).
TypeRecord* StdType(int slot);

// Sizes of the run-time file records.
std::int32_t FileRecordSize();
std::int32_t TextRecordSize();

// ---- allocation --------------------------------------------------------------------------

void* NewAlloc(std::int32_t size);
void* NewExprAlloc(std::int32_t size);
Symbol** NewFieldScope(std::int32_t buckets);

TypeRecord* NewOrdRecord();
TypeRecord* NewEnumRecord();
TypeRecord* NewArrayRecord();
TypeRecord* NewSetRecord();
TypeRecord* NewRealRecord();
TypeRecord* NewVariantRecord();
TypeRecord* NewClassRefRecord();
TypeRecord* NewObjectRecord();
TypeRecord* NewHelperRecord();
TypeRecord* NewInterfaceRecord();
TypeRecord* NewProcedureRecord();
TypeRecord* NewGRecord();
TypeRecord* NewRecordRecord();
TypeRecord* NewFileRecord();
TypeRecord* NewPointerRecord();
TypeRecord* NewGenericParamRecord();
TypeRecord* NewGenericInstRecord();
TypeRecord* NewGenericRecord();

// The type a declaration works on: an instantiated generic type stands for its generic type; any
// other type (or null) for itself.
TypeRecord* GenericOfInstance(TypeRecord* t);

// Whether two declarations' type-parameter lists name the same parameters in the same order.
bool SameTypeParams(const Symbol* a, const Symbol* b);

// ---- initialisers and constructors ---------------------------------------------------------

void InitOrdType(TypeRecord* t, std::uint8_t form, std::int32_t size, std::uint8_t align, std::int64_t low,
                 std::int64_t high);
void InitLongBoolType(TypeRecord* t);
void InitEnumType(TypeRecord* t, Symbol* typeSym, std::int32_t count, std::int64_t low, std::int64_t high,
                  Symbol* firstLiteral);
TypeRecord* NewEnumType(Symbol* typeSym, std::int32_t count, std::int64_t low, std::int64_t high, Symbol* firstLiteral);
void InitSubrangeType(TypeRecord* t, TypeRecord* base, std::int64_t low, std::int64_t high);
TypeRecord* NewSubrangeType(TypeRecord* base, std::int64_t low, std::int64_t high);
void InitRealType(TypeRecord* t, std::uint8_t subtype, std::int32_t size, std::int16_t scale);
TypeRecord* NewRealType(std::uint8_t subtype, std::int32_t size, std::int16_t scale);
void InitArrayType(TypeRecord* t, TypeRecord* index, TypeRecord* element, std::int32_t count);
TypeRecord* NewArrayType(TypeRecord* index, TypeRecord* element, std::int32_t count);
void InitIndexType(TypeRecord* t, TypeRecord* base, std::int64_t low, std::int64_t high);
TypeRecord* NewIndexType(TypeRecord* base, std::int64_t low, std::int64_t high);
TypeRecord* NewOpenIndexType();
TypeRecord* NewOpenIndexType64();
TypeRecord* NewOpenArray2(TypeRecord* element, TypeRecord* index);
TypeRecord* NewOpenArray(TypeRecord* element);
TypeRecord* NewOpenString(TypeRecord* element);
void InitPointerType(TypeRecord* t, TypeRecord* base);
TypeRecord* NewPointerType(TypeRecord* base, Symbol* typeSym);
TypeRecord* NewDynamicArrayType(TypeRecord* element);
void InitSetType(TypeRecord* t, TypeRecord* element, std::int32_t size);
TypeRecord* NewSetType(TypeRecord* element, std::int32_t size);
void SetSetTypeSize(TypeRecord* set, std::int32_t last, std::int32_t first);
void InitStringType(TypeRecord* t, std::int32_t size);
TypeRecord* NewStringType(std::int32_t size);
TypeRecord* NewExprStringType(std::int32_t size);
TypeRecord* NewAnsiStringType();
TypeRecord* NewWideStringType();
TypeRecord* NewUnicodeStringType();
TypeRecord* NewStringIndex();
void InitProcedureType(TypeRecord* t);
TypeRecord* NewProcedureType();
void InitClassRefType(TypeRecord* t, TypeRecord* classType);
TypeRecord* NewClassRefType(TypeRecord* classType);
void InitRecordType(TypeRecord* t, Symbol* typeSym);
TypeRecord* NewRecordType(Symbol* typeSym);
void InitObjectType(TypeRecord* t, Symbol* typeSym);
TypeRecord* NewObjectType(Symbol* typeSym);
void InitInstanceType(TypeRecord* t, Symbol* typeSym);
TypeRecord* NewInstanceType(Symbol* typeSym);
void InitHelperType(TypeRecord* t, Symbol* typeSym);
TypeRecord* NewHelperType(Symbol* typeSym);
void InitInterfaceType(TypeRecord* t, Symbol* typeSym);
TypeRecord* NewInterfaceType(Symbol* typeSym);
InterfaceEntry* NewInterface(TypeRecord* interfaceType);
Symbol* NewVMT(TypeRecord* classType);
TypeRecord* NewVoidType(std::int32_t size);
TypeRecord* NewFileData(std::uint8_t form, TypeRecord* element, std::int32_t size);
TypeRecord* NewFileType(TypeRecord* element);
TypeRecord* NewTextType();
TypeRecord* NewCharType();
TypeRecord* NewWindowsBoolType(std::int32_t size, std::uint16_t mask);
TypeRecord* NewVariantType(std::uint8_t kind);
TypeRecord* NewGenericParamType(Symbol* typeSym, TypeRecord* owner, TypeList* constraints);
TypeRecord* NewGenericInstType(TypeRecord* genericType, TypeList* args);

TypeList* NewTypeList(TypeRecord* type);
std::int32_t CountTypeList(const TypeList* list);
TypeList* CloneTypeList(const TypeList* list);
void InitGenericInfo(GenericInfo* info);

// The helper sequence number: bumped whenever the helpers in force may change.
extern std::int32_t helperSequence;

// Connects the type records to the symbol tables: the standard table each unit starts from,
// the shared error type and the hooks the tables ask about types through.
void InitTypeRecords();

// Internal-error numbers of the type records (tag "TA").
enum : int {
    kTaSubrangeSize = 343,
    kTaVoidSize = 1175,
    kTaAlignSwitch = 1758,
    kTaAlignInfo = 1819,
    kTaAlignCode = 1940,
};
