// Type records: ranges, sizes, alignment and the standard type table of each target.

#include "type_records.h"

#include <cstring>
#include <initializer_list>

#include "memory.h"
#include "name_hash.h"
#include "options.h"
#include "symbol_table.h"
#include "diagnostics.h"
#include "helpers.h"
#include "unit.h"

namespace {
constexpr std::uint8_t T(bool structured, bool fragments, bool ordinal, bool pointer, bool aggregate) {
    return static_cast<std::uint8_t>((structured ? kTdStructured : 0) | (fragments ? kTdFragments : 0) |
                                     (ordinal ? kTdOrdinal : 0) | (pointer ? kTdPointerValue : 0) |
                                     (aggregate ? kTdAggregate : 0));
}

constexpr std::int32_t kTailOffset = static_cast<std::int32_t>(offsetof(TypeRecord, ord));
constexpr std::int32_t Tail(std::size_t fieldsEnd) { return kTailOffset + static_cast<std::int32_t>(fieldsEnd); }
constexpr std::int32_t kStructHead = Tail(offsetof(StructFields, cls));
constexpr std::uint32_t kFeatureOldTypeLayout = 0x10000;
}  // namespace

const std::uint8_t typeDesc[kFormCount] = {
    T(0, 0, 0, 0, 0),  // 0 untyped
    T(0, 0, 1, 0, 0),  // 1 Boolean
    T(0, 0, 1, 0, 0),  // 2 AnsiChar
    T(0, 0, 1, 0, 0),  // 3 WideChar
    T(0, 0, 1, 0, 0),  // 4 enumeration
    T(0, 0, 1, 0, 0),  // 5 Integer
    T(0, 0, 0, 1, 0),  // 6 pointer
    T(0, 0, 0, 1, 0),  // 7 dynamic array
    T(1, 1, 0, 1, 0),  // 8 class
    T(0, 0, 0, 1, 0),  // 9 class reference
    T(0, 0, 0, 1, 0),  // 10 procedure
    T(0, 0, 1, 0, 0),  // 11 Int64
    T(0, 0, 0, 0, 0),  // 12 real
    T(0, 0, 0, 0, 0),  // 13 set
    T(0, 0, 0, 0, 0),  // 14 ShortString
    T(0, 0, 0, 1, 0),  // 15 AnsiString
    T(0, 0, 0, 1, 0),  // 16 WideString
    T(0, 0, 0, 1, 0),  // 17 UnicodeString
    T(1, 1, 0, 1, 0),  // 18 interface
    T(0, 0, 0, 0, 1),  // 19 array
    T(1, 1, 0, 0, 1),  // 20 record
    T(1, 0, 0, 0, 1),  // 21 object
    T(0, 0, 0, 0, 0),  // 22 variant
    T(0, 0, 0, 0, 0),  // 23 file
    T(0, 0, 0, 0, 0),  // 24 text
    T(1, 0, 0, 0, 0),  // 25 helper
    T(0, 0, 0, 0, 0),  // 26 type parameter
    T(0, 0, 0, 0, 1),  // 27 instantiated
};

// Generic declarations are classes, interfaces, records, objects, routine types, arrays and
// dynamic arrays, pointers and helpers; instantiated types carry the generic type and arguments.
const std::uint8_t possibleGenericType[kFormCount] = {
    0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 1, 0, 1,
};

const std::int32_t typeSizeOfForm[kFormCount] = {
    kTailOffset,                                                               // 0
    Tail(offsetof(OrdFields, firstLiteral)),                                   // 1
    Tail(offsetof(OrdFields, firstLiteral)),                                   // 2
    Tail(offsetof(OrdFields, firstLiteral)),                                   // 3
    Tail(sizeof(OrdFields)),                                                   // 4
    Tail(offsetof(OrdFields, firstLiteral)),                                   // 5
    Tail(sizeof(PointerFields)),                                               // 6
    Tail(sizeof(DynArrayFields)),                                              // 7
    kStructHead + static_cast<std::int32_t>(offsetof(ClassTail, nextHelper)),  // 8
    Tail(sizeof(ClassRefFields)),                                              // 9
    Tail(sizeof(ProcFields)),                                                  // 10
    Tail(offsetof(OrdFields, firstLiteral)),                                   // 11
    kTailOffset,                                                               // 12
    kTailOffset,                                                               // 13
    Tail(offsetof(ArrayFields, arrayFlags)),                                   // 14
    Tail(sizeof(ArrayFields)),                                                 // 15: with its code page
    Tail(offsetof(ArrayFields, arrayFlags)),                                   // 16
    Tail(offsetof(ArrayFields, arrayFlags)),                                   // 17
    kStructHead + static_cast<std::int32_t>(sizeof(InterfaceTail)),            // 18
    Tail(sizeof(ArrayFields)),                                                 // 19
    kStructHead + static_cast<std::int32_t>(sizeof(RecordTail)),               // 20
    kStructHead + static_cast<std::int32_t>(offsetof(ClassTail, nextHelper)),  // 21
    kTailOffset,                                                               // 22
    Tail(sizeof(FileFields)),                                                  // 23
    Tail(sizeof(FileFields)),                                                  // 24
    kStructHead + static_cast<std::int32_t>(sizeof(ClassTail)),                // 25
    kTailOffset,                                                               // 26
    Tail(sizeof(InstFields)),                                                  // 27
};

// ---- ranges -------------------------------------------------------------------------------

std::uint16_t CalcRange(std::int64_t v) {
    if (v < 0) {
        if (v >= -128) return 0x55;
        if (v >= -32768) return 0x54;
        if (v >= -2147483648LL) return 0x50;
        return 0x40;
    }
    if (v < 128) return 0xFF;
    if (v < 256) return 0xFE;
    if (v <= 32767) return 0xFC;
    if (v <= 65535) return 0xF8;
    if (v <= 2147483647LL) return 0xF0;
    if (v <= 4294967295LL) return 0xE0;
    return 0x40;
}

std::uint16_t CalcRangeOf(std::int64_t low, std::int64_t high) {
    return static_cast<std::uint16_t>(CalcRange(low) & CalcRange(high));
}

std::int32_t OrdTypeSize(std::uint16_t mask) {
    if (mask & 0x03) return 1;
    if (mask & 0x0C) return 2;
    if (mask & 0x30) return 4;
    return 8;
}

// ---- alignment ----------------------------------------------------------------------------

const std::uint8_t g_alignTable[17] = {1, 1, 2, 4, 4, 8, 8, 8, 8, 16, 16, 16, 16, 16, 16, 16, 16};
const std::uint8_t g_encodedAlignTable[17] = {0, 0, 1, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4};

std::int32_t AlignmentOfSize(std::int32_t size) {
    if (size <= 16) return size < 0 ? 1 : g_alignTable[size];
    std::int32_t a = 32;
    while (a < size && a < (1 << 30)) a <<= 1;
    return a;
}

std::uint8_t AlignCodeOfSize(std::int32_t size) {
    if (size <= 16) return size < 0 ? 0 : g_encodedAlignTable[size];
    if (size > 32767) return 15;
    std::int32_t a = AlignmentOfSize(size);
    std::uint8_t code = 0;
    while ((1 << code) < a) ++code;
    return code;
}

std::uint8_t EncodeAlignCode_Func(std::int32_t alignment) {
    std::uint8_t code = 0;
    while (code < 16 && (1 << code) < alignment) ++code;
    if (code >= 16) InternalError("TA", kTaAlignCode);
    return code;
}

std::uint8_t GetCurAlignInfo() {
    std::uint8_t info;
    switch (compOptions.switches['A' - 'A']) {
        case 0: info = 0x00; break;
        case 1: info = 0x80; break;
        case 2: info = 0x81; break;
        case 4: info = 0x82; break;
        case 8: info = 0x83; break;
        case 16: info = 0x84; break;
        default: InternalError("TA", kTaAlignSwitch);
    }
    if (compOptions.featureFlags & kFeatureOldTypeLayout) info |= 0x40;
    return info;
}

void SetOrigAlignInfo(TypeRecord* type, std::uint8_t info, bool packed) {
    if (packed) info = (info & 0x40) ? 0xE0 : 0xA0;
    type->st.alignInfo = info;
}

std::uint8_t GetAlignInfo(const TypeRecord* type) {
    if (!(typeDesc[type->form] & kTdStructured)) InternalError("TA", kTaAlignInfo);
    return type->st.alignInfo;
}

std::int32_t GetMaxAlign(bool packed) {
    if (packed) return 1;
    std::int32_t a = compOptions.switches['A' - 'A'];
    return a == 0 ? 1 : a;
}

std::int32_t AlignOffs(std::int32_t offset, std::int32_t alignment, std::int32_t maximum) {
    std::int32_t mask = (alignment - 1) & (maximum - 1);
    return (offset + mask) & ~mask;
}

void SetTypeSizeAndAlignCode(TypeRecord* type, std::int32_t size, std::uint8_t code) {
    type->size = size;
    type->align = static_cast<std::uint8_t>((type->align & 0xF0) | (code & 0x0F));
}

void SetTypeSizeAndAlignment(TypeRecord* type, std::int32_t size) {
    SetTypeSizeAndAlignCode(type, size, AlignCodeOfSize(size));
}

void SetTypeSize(TypeRecord* type, std::int32_t size) { SetTypeSizeAndAlignment(type, size); }

// ---- the standard type table ---------------------------------------------------------------

TypeRecord stdTypTab[kStdTypeCount];

namespace {
#ifdef QX_TARGET_X86
constexpr std::int32_t kTargetPtrSize = 4;
constexpr std::int32_t kFileSize = 592;
constexpr std::int32_t kTextSize = 730;
#else
constexpr std::int32_t kTargetPtrSize = 8;
constexpr std::int32_t kFileSize = 616;
constexpr std::int32_t kTextSize = 754;
#endif
// Char one byte instead of two takes this off both file records.
constexpr std::int32_t kAnsiFileShrink = 260;

void StdOrd(TypeRecord* table, int slot, std::uint8_t form, std::int32_t size, std::int64_t low, std::int64_t high) {
    TypeRecord* t = &table[slot];
    InitOrdType(t, form, size, AlignCodeOfSize(size), low, high);
}
}  // namespace

std::int32_t FileRecordSize() {
    return (compOptions.featureFlags & kFeatureAnsiMode) ? kFileSize - kAnsiFileShrink : kFileSize;
}
std::int32_t TextRecordSize() {
    return (compOptions.featureFlags & kFeatureAnsiMode) ? kTextSize - kAnsiFileShrink : kTextSize;
}

void InitStdTypeTab(TypeRecord* table) {
    std::memset(static_cast<void*>(table), 0, sizeof(TypeRecord) * kStdTypeCount);
    table[kStdUntyped].form = kFormUntyped;
    StdOrd(table, kStdBoolean, kFormBoolean, 1, 0, 1);
    StdOrd(table, kStdAnsiChar, kFormAnsiChar, 1, 0, 255);
    StdOrd(table, kStdWideChar, kFormWideChar, 2, 0, 65535);
    StdOrd(table, kStdPosShortInt, kFormInteger, 1, 0, 127);
    StdOrd(table, kStdShortInt, kFormInteger, 1, -128, 127);
    StdOrd(table, kStdByte, kFormInteger, 1, 0, 255);
    StdOrd(table, kStdPosSmallInt, kFormInteger, 2, 0, 32767);
    StdOrd(table, kStdSmallInt, kFormInteger, 2, -32768, 32767);
    StdOrd(table, kStdWord, kFormInteger, 2, 0, 65535);
    StdOrd(table, kStdPosInteger, kFormInteger, 4, 0, 2147483647LL);
    StdOrd(table, kStdInteger, kFormInteger, 4, -2147483648LL, 2147483647LL);
    StdOrd(table, kStdCardinal, kFormInteger, 4, 0, 4294967295LL);
    StdOrd(table, kStdInt64, kFormInt64, 8, INT64_MIN, INT64_MAX);
    StdOrd(table, kStdUInt64, kFormInt64, 8, 0, -1);
    table[kStdUInt64].ord.rangeMask = kRangeUInt64;  // the bounds read as signed would say otherwise
    StdOrd(table, kStdUInt64NoMask, kFormInt64, 8, 0, -1);
    table[kStdUInt64NoMask].ord.rangeMask = 0;
    for (int slot = kStdPosShortInt; slot <= kStdInteger; ++slot) table[slot].ord.baseType = &table[kStdInteger];

#ifdef QX_TARGET_X86
    StdOrd(table, kStdNativeInt, kFormInteger, 4, -2147483648LL, 2147483647LL);
    StdOrd(table, kStdNativeUInt, kFormInteger, 4, 0, 4294967295LL);
    table[kStdNativeInt].ord.rangeMask = static_cast<std::uint16_t>(table[kStdInteger].ord.rangeMask | kRangeNativeInt);
    table[kStdNativeUInt].ord.rangeMask =
        static_cast<std::uint16_t>(table[kStdCardinal].ord.rangeMask | kRangeNativeUInt);
    InitRealType(&table[kStdExtended], kRealExtended, 10, 0);
#else
    for (int slot : {kStdNativeInt, kStdNativeUInt}) {
        table[slot] = table[slot - 2];
        table[slot].ord.baseType = &table[slot];
        table[slot].ord.rangeMask |= slot == kStdNativeInt ? kRangeNativeInt : kRangeNativeUInt;
    }
    InitRealType(&table[kStdExtended], kRealDouble, 8, 0);
#endif
    InitRealType(&table[kStdCurrency], kRealComp, 8, 1);
    table[kStdCurrency].align = 2;

    TypeRecord* p = &table[kStdPointer];
    p->form = kFormPointer;
    SetTypeSizeAndAlignCode(p, kTargetPtrSize, AlignCodeOfSize(kTargetPtrSize));
    p->ptr.baseType = &table[kStdUntyped];
}

namespace {
bool StdTableReady() { return stdTypTab[kStdPointer].form == kFormPointer; }
}  // namespace

TypeRecord* NewStdTypeTabCopy() {
    if (!StdTableReady()) InitStdTypeTab(stdTypTab);
    auto* copy = static_cast<TypeRecord*>(
        HZAllocAligned(unitZone, static_cast<std::int32_t>(sizeof(TypeRecord) * kStdTypeCount)));
    std::memcpy(static_cast<void*>(copy), stdTypTab, sizeof(TypeRecord) * kStdTypeCount);
    // Point every link at the copy, so that the unit owns each standard record it reaches.
    for (int slot = 0; slot < kStdTypeCount; ++slot) {
        TypeRecord* t = &copy[slot];
        TypeRecord** link = (typeDesc[t->form] & kTdOrdinal) ? &t->ord.baseType
                            : t->form == kFormPointer        ? &t->ptr.baseType
                                                             : nullptr;
        if (link && *link) *link = &copy[*link - stdTypTab];
    }
    return copy;
}

TypeRecord* StdType(int slot) {
    if (symtabState.stdTypes) return &symtabState.stdTypes[slot];
    if (!StdTableReady()) InitStdTypeTab(stdTypTab);
    return &stdTypTab[slot];
}

// ---- connection to the symbol tables -----------------------------------------------------

namespace {
TypeRecord errorTypeRecord;

int HookTypeForm(const TypeRecord* t) { return t ? t->form : -1; }
std::uint32_t HookRoutineFlags(const TypeRecord* t) {
    return t && t->form == kFormProcedure ? t->proc.routineFlags : 0;
}
int HookHasTypeInfo(const TypeRecord* t) { return t && t->rttiFlag != 0; }

void HookAppendParam(Symbol* routine, Symbol* sym) {
    if (!routine->type || routine->type->form != kFormProcedure) return;
    Symbol** p = &routine->type->proc.params;
    while (*p) p = &(*p)->next;
    sym->next = nullptr;
    *p = sym;
}

void HookSetParamList(Symbol* routine, Symbol* list) {
    if (routine->type && routine->type->form == kFormProcedure) routine->type->proc.params = list;
}

Symbol* HookRoutineParams(const TypeRecord* t) { return t->form == kFormProcedure ? t->proc.params : nullptr; }
int HookPossibleGeneric(const TypeRecord* t) { return possibleGenericType[t->form]; }
int HookHasTypeParams(const TypeRecord* t) { return possibleGenericType[t->form] && t->gen.typeParams; }
TypeRecord* HookDeclaringType(const TypeRecord* t) { return t->outerType; }
TypeRecord* HookHelperExtended(const TypeRecord* t) {
    return t->form == kFormHelper ? t->st.cls.extendedType : nullptr;
}
TypeRecord* HookGenericOf(const TypeRecord* t) { return possibleGenericType[t->form] ? t->gen.genericType : nullptr; }
void HookBumpHelperSequence() { BumpHelperSequence(); }
}  // namespace

void InitTypeRecords() {
    helperSequence = 0;
    InitStdTypeTab(stdTypTab);
    errorTypeRecord = TypeRecord{};
    InitOrdType(&errorTypeRecord, kFormInteger, 4, 2, -2147483648LL, 2147483647LL);
    errorTypeRecord.typeSym = &errTypSym;
    SetErrorType(&errorTypeRecord);

    symtabServices.typeForm = HookTypeForm;
    symtabServices.routineFlags = HookRoutineFlags;
    symtabServices.typeHasTypeInfo = HookHasTypeInfo;
    symtabServices.appendParam = HookAppendParam;
    symtabServices.setParamList = HookSetParamList;
    symtabServices.routineParams = HookRoutineParams;
    symtabServices.hasTypeParams = HookHasTypeParams;
    symtabServices.possibleGenericType = HookPossibleGeneric;
    symtabServices.declaringType = HookDeclaringType;
    symtabServices.helperExtendedType = HookHelperExtended;
    symtabServices.genericOf = HookGenericOf;
    symtabServices.bumpHelperSequence = HookBumpHelperSequence;
}

TypeRecord* GenericOfInstance(TypeRecord* t) {
    return t && t->form == kFormInstantiated && t->gen.genericType ? t->gen.genericType : t;
}

bool SameTypeParams(const Symbol* a, const Symbol* b) {
    for (; a && b; a = a->next, b = b->next)
        if (a->hash != b->hash || NameCmp(a->name, b->name) != 0) return false;
    return !a && !b;
}
