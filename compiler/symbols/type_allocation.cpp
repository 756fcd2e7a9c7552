// Allocation and construction of type records. Every allocator returns a zeroed record, so a
// field a constructor does not name is zero; the Init operations set only what they name. Sizes
// and alignments of Pointer, Integer and Byte come from the current unit's standard table.

#include <algorithm>
#include <cstring>

#include "member_name_index.h"
#include "memory.h"
#include "name_hash.h"
#include "options.h"
#include "symbol_table.h"
#include "type_records.h"
#include "diagnostics.h"
#include "helpers.h"
#include "unit.h"

std::int32_t helperSequence = 0;

namespace {
constexpr std::uint32_t kFeaturePointerMath = 0x4000;
#ifdef QX_TARGET_X86
constexpr std::int32_t kVariantSize = 16;
#else
constexpr std::int32_t kVariantSize = 24;
#endif

std::uint8_t CodeOf(const TypeRecord* t) { return static_cast<std::uint8_t>(t->align & 0x0F); }
UnitRecord* AllocCurUnit() { return symtabState.curUnit; }

TypeRecord* AllocShape(std::int32_t size) { return static_cast<TypeRecord*>(NewAlloc(size)); }

void TakePointerSize(TypeRecord* t) {
    const TypeRecord* p = StdType(kStdPointer);
    SetTypeSizeAndAlignCode(t, p->size, CodeOf(p));
}

std::int32_t MinEnumSize() {
    std::int32_t z = compOptions.switches['Z' - 'A'];
    return z < 1 ? 1 : z;
}

void InitStructured(TypeRecord* t, std::uint8_t form, Symbol* typeSym) {
    t->form = form;
    t->typeSym = typeSym;
    t->st.memberTable = NewFieldScope(32);
    t->st.declUnit = AllocCurUnit();
}

void StampAndVisibility(TypeRecord* t) {
    t->st.stamp = static_cast<std::uint32_t>(helperSequence - 1);
    t->st.rttiVisibility = compOptions.rttiDefaults;
}
}  // namespace

// ---- allocation --------------------------------------------------------------------------

void* NewAlloc(std::int32_t size) { return HZAllocAlignedZ(unitZone, size); }

void* NewExprAlloc(std::int32_t size) { return ExprAllocAlignedZ((size + 3) & ~3); }

Symbol** NewFieldScope(std::int32_t buckets) {
    auto* table = static_cast<Symbol**>(NewAlloc(buckets * static_cast<std::int32_t>(sizeof(Symbol*))));
    // Memory given back may come again as a new table: an index of the old one says nothing of it.
    ForgetMemberIndex(table);
    return table;
}

TypeRecord* NewOrdRecord() { return AllocShape(typeSizeOfForm[kFormInteger]); }
TypeRecord* NewEnumRecord() { return AllocShape(typeSizeOfForm[kFormEnum]); }
TypeRecord* NewArrayRecord() { return AllocShape(typeSizeOfForm[kFormArray]); }
TypeRecord* NewSetRecord() { return AllocShape(typeSizeOfForm[kFormSet]); }
TypeRecord* NewRealRecord() { return AllocShape(typeSizeOfForm[kFormReal]); }
TypeRecord* NewVariantRecord() { return AllocShape(typeSizeOfForm[kFormVariant]); }
TypeRecord* NewClassRefRecord() { return AllocShape(typeSizeOfForm[kFormClassRef]); }
TypeRecord* NewObjectRecord() { return AllocShape(typeSizeOfForm[kFormClass]); }
TypeRecord* NewHelperRecord() { return AllocShape(typeSizeOfForm[kFormHelper]); }
TypeRecord* NewInterfaceRecord() { return AllocShape(typeSizeOfForm[kFormInterface]); }
TypeRecord* NewProcedureRecord() { return AllocShape(typeSizeOfForm[kFormProcedure]); }
TypeRecord* NewGRecord() { return AllocShape(typeSizeOfForm[kFormUntyped]); }
TypeRecord* NewRecordRecord() { return AllocShape(typeSizeOfForm[kFormRecord]); }
TypeRecord* NewFileRecord() { return AllocShape(typeSizeOfForm[kFormFile]); }
TypeRecord* NewPointerRecord() { return AllocShape(typeSizeOfForm[kFormPointer]); }
TypeRecord* NewGenericParamRecord() { return AllocShape(typeSizeOfForm[kFormTypeParam]); }
TypeRecord* NewGenericInstRecord() { return AllocShape(typeSizeOfForm[kFormInstantiated]); }
TypeRecord* NewGenericRecord() { return AllocShape(static_cast<std::int32_t>(sizeof(TypeRecord))); }

// ---- ordinals ----------------------------------------------------------------------------

void InitOrdType(TypeRecord* t, std::uint8_t form, std::int32_t size, std::uint8_t align, std::int64_t low,
                 std::int64_t high) {
    t->form = form;
    SetTypeSizeAndAlignCode(t, size, align);
    t->ord.baseType = t;
    t->ord.low = low;
    t->ord.high = high;
    t->ord.rangeMask = CalcRangeOf(low, high);
}

void InitLongBoolType(TypeRecord* t) {
    const TypeRecord* i = StdType(kStdInteger);
    InitOrdType(t, kFormBoolean, i->size, CodeOf(i), 0, 1);
    t->ord.rangeMask = 0x50;
}

void InitEnumType(TypeRecord* t, Symbol* typeSym, std::int32_t count, std::int64_t low, std::int64_t high,
                  Symbol* firstLiteral) {
    std::int32_t size = std::max(OrdTypeSize(CalcRangeOf(low, high)), MinEnumSize());
    InitOrdType(t, kFormEnum, size, AlignCodeOfSize(size), low, high);
    t->typeSym = typeSym;
    t->ord.firstLiteral = firstLiteral;
    t->ord.declUnit = AllocCurUnit();
    Symbol* s = firstLiteral;
    for (std::int32_t i = 0; i < count && s; ++i, s = s->next) s->type = t;
}

TypeRecord* NewEnumType(Symbol* typeSym, std::int32_t count, std::int64_t low, std::int64_t high,
                        Symbol* firstLiteral) {
    TypeRecord* t = NewEnumRecord();
    InitEnumType(t, typeSym, count, low, high, firstLiteral);
    return t;
}

void InitSubrangeType(TypeRecord* t, TypeRecord* base, std::int64_t low, std::int64_t high) {
    std::uint16_t mask = CalcRangeOf(low, high);
    std::int32_t size = OrdTypeSize(mask);
    if (base->form == kFormEnum && size < MinEnumSize()) size = base->size;
    if (base->form == kFormWideChar) size = base->size;
    if (size <= 0) InternalError("TA", kTaSubrangeSize);
    InitOrdType(t, base->form, size, AlignCodeOfSize(size), low, high);
    t->ord.baseType = base->ord.baseType ? base->ord.baseType : base;
    if (base->form == kFormEnum) t->ord.declUnit = AllocCurUnit();
}

TypeRecord* NewSubrangeType(TypeRecord* base, std::int64_t low, std::int64_t high) {
    TypeRecord* t = NewEnumRecord();
    InitSubrangeType(t, base, low, high);
    return t;
}

void InitIndexType(TypeRecord* t, TypeRecord* base, std::int64_t low, std::int64_t high) {
    InitOrdType(t, kFormInteger, base->size, CodeOf(base), low, high);
    t->ord.baseType = base;
}

TypeRecord* NewIndexType(TypeRecord* base, std::int64_t low, std::int64_t high) {
    TypeRecord* t = NewOrdRecord();
    InitIndexType(t, base, low, high);
    return t;
}

TypeRecord* NewOpenIndexType() {
    TypeRecord* t = NewOrdRecord();
    InitOrdType(t, kFormInteger, 4, 2, 0, -1);
    t->ord.rangeMask = 0x50;
    t->ord.baseType = StdType(kStdInteger);
    return t;
}

TypeRecord* NewOpenIndexType64() {
#ifdef QX_TARGET_X86
    return NewOpenIndexType();  // the 32-bit target indexes everything with 32 bits
#else
    TypeRecord* t = NewOrdRecord();
    InitOrdType(t, kFormInt64, 8, 3, 0, -1);
    t->ord.rangeMask = 0x40;
    t->ord.baseType = StdType(kStdInt64);
    return t;
#endif
}

TypeRecord* NewCharType() {
    TypeRecord* t = NewOrdRecord();
    InitOrdType(t, kFormAnsiChar, 1, 0, 0, 255);
    return t;
}

TypeRecord* NewWindowsBoolType(std::int32_t size, std::uint16_t mask) {
    TypeRecord* t = NewOrdRecord();
    InitOrdType(t, kFormBoolean, size, AlignCodeOfSize(size), -2147483648LL, 2147483647LL);
    t->ord.rangeMask = mask;
    return t;
}

// ---- reals, arrays, sets and strings -----------------------------------------------------

void InitRealType(TypeRecord* t, std::uint8_t subtype, std::int32_t size, std::int16_t scale) {
    t->form = kFormReal;
    SetTypeSizeAndAlignCode(t, size, size >= 10 ? 3 : AlignCodeOfSize(size));
    t->real.subtype = subtype;
    t->real.scale = scale;
}

TypeRecord* NewRealType(std::uint8_t subtype, std::int32_t size, std::int16_t scale) {
    TypeRecord* t = NewRealRecord();
    InitRealType(t, subtype, size, scale);
    return t;
}

void InitArrayType(TypeRecord* t, TypeRecord* index, TypeRecord* element, std::int32_t count) {
    t->form = kFormArray;
    SetTypeSizeAndAlignCode(t, count * element->size, CodeOf(element));
    t->arr.indexType = index;
    t->arr.elementType = element;
}

TypeRecord* NewArrayType(TypeRecord* index, TypeRecord* element, std::int32_t count) {
    TypeRecord* t = NewArrayRecord();
    InitArrayType(t, index, element, count);
    return t;
}

TypeRecord* NewOpenArray2(TypeRecord* element, TypeRecord* index) {
    TypeRecord* t = NewArrayRecord();
    t->form = kFormArray;
    SetTypeSizeAndAlignCode(t, -1, CodeOf(element));
    t->arr.indexType = index;
    t->arr.elementType = element;
    return t;
}

TypeRecord* NewOpenArray(TypeRecord* element) { return NewOpenArray2(element, NewOpenIndexType()); }

TypeRecord* NewOpenString(TypeRecord* element) {
    TypeRecord* t = NewArrayRecord();
    t->form = kFormShortString;
    t->size = -1;
    t->arr.indexType = NewOpenIndexType();
    t->arr.elementType = element;
    return t;
}

void InitSetType(TypeRecord* t, TypeRecord* element, std::int32_t size) {
    t->form = kFormSet;
    SetTypeSizeAndAlignment(t, size);
    t->set.elementType = element;
    t->set.firstByte = 0;
    t->set.lastByte = size - 1;
}

TypeRecord* NewSetType(TypeRecord* element, std::int32_t size) {
    TypeRecord* t = NewSetRecord();
    InitSetType(t, element, size);
    return t;
}

void SetSetTypeSize(TypeRecord* set, std::int32_t last, std::int32_t first) {
    std::int32_t size = last - first + 1;
    // Sizes the machine cannot move in one piece are widened to the next one it can.
    if (size == 3) {
        size = 4;
        ++last;
    } else if (size >= 5 && size <= 7) {
        size = 8;
        last = first + 7;
    }
    set->set.firstByte = first;
    set->set.lastByte = last;
    SetTypeSizeAndAlignment(set, size);
}

void InitStringType(TypeRecord* t, std::int32_t size) {
    t->form = kFormShortString;
    SetTypeSizeAndAlignCode(t, size, 0);
    t->arr.indexType = StdType(kStdByte);
    t->arr.elementType = StdType(kStdAnsiChar);
}

TypeRecord* NewStringType(std::int32_t size) {
    TypeRecord* t = NewArrayRecord();
    InitStringType(t, size);
    return t;
}

TypeRecord* NewExprStringType(std::int32_t size) {
    auto* t = static_cast<TypeRecord*>(NewExprAlloc(typeSizeOfForm[kFormShortString]));
    InitStringType(t, size);
    return t;
}

TypeRecord* NewStringIndex() {
    const TypeRecord* i = StdType(kStdInteger);
    TypeRecord* t = NewOrdRecord();
    InitOrdType(t, kFormInteger, i->size, CodeOf(i), 1, 0);
    t->ord.rangeMask = i->ord.rangeMask;
    return t;
}

namespace {
TypeRecord* NewLongString(std::uint8_t form, int elementSlot) {
    TypeRecord* t = NewArrayRecord();
    t->form = form;
    TakePointerSize(t);
    t->arr.indexType = NewStringIndex();
    t->arr.elementType = StdType(elementSlot);
    return t;
}
}  // namespace

TypeRecord* NewAnsiStringType() { return NewLongString(kFormAnsiString, kStdAnsiChar); }
TypeRecord* NewWideStringType() { return NewLongString(kFormWideString, kStdWideChar); }
TypeRecord* NewUnicodeStringType() { return NewLongString(kFormUnicodeString, kStdWideChar); }

// ---- pointers and routine types ------------------------------------------------------------

void InitPointerType(TypeRecord* t, TypeRecord* base) {
    t->form = kFormPointer;
    TakePointerSize(t);
    t->ptr.baseType = base;
    t->ptr.pointerMath = (compOptions.featureFlags & kFeaturePointerMath) && base && base->form != kFormUntyped;
}

TypeRecord* NewPointerType(TypeRecord* base, Symbol* typeSym) {
    TypeRecord* t = NewPointerRecord();
    InitPointerType(t, base);
    t->typeSym = typeSym;
    t->ptr.declUnit = AllocCurUnit();
    return t;
}

TypeRecord* NewDynamicArrayType(TypeRecord* element) {
    TypeRecord* t = AllocShape(typeSizeOfForm[kFormDynArray]);
    t->form = kFormDynArray;
    TakePointerSize(t);
    t->dyn.arrayType = NewOpenArray2(element, NewOpenIndexType64());
    t->dyn.declUnit = AllocCurUnit();
    return t;
}

void InitProcedureType(TypeRecord* t) {
    t->form = kFormProcedure;
    TakePointerSize(t);
    t->proc.resultType = StdType(kStdUntyped);
    t->proc.declUnit = AllocCurUnit();
    t->proc.routineFlags = 0x08;
}

TypeRecord* NewProcedureType() {
    TypeRecord* t = NewProcedureRecord();
    InitProcedureType(t);
    return t;
}

void InitClassRefType(TypeRecord* t, TypeRecord* classType) {
    t->form = kFormClassRef;
    TakePointerSize(t);
    t->ref.classType = classType;
}

TypeRecord* NewClassRefType(TypeRecord* classType) {
    TypeRecord* t = NewClassRefRecord();
    InitClassRefType(t, classType);
    return t;
}

// ---- structured types ----------------------------------------------------------------------

void InitRecordType(TypeRecord* t, Symbol* typeSym) {
    InitStructured(t, kFormRecord, typeSym);
    StampAndVisibility(t);
}

TypeRecord* NewRecordType(Symbol* typeSym) {
    TypeRecord* t = NewRecordRecord();
    InitRecordType(t, typeSym);
    return t;
}

void InitObjectType(TypeRecord* t, Symbol* typeSym) {
    InitStructured(t, kFormObject, typeSym);
    t->rttiFlag = 1;
    t->st.cls.vmtOffset = -1;
    t->st.cls.nextDynamic = -1;
    t->st.cls.classFlags = (compOptions.switches['M' - 'A'] & 0x01) ? 0x01 : 0;
    t->st.cls.vmtSym = NewVMT(t);
}

TypeRecord* NewObjectType(Symbol* typeSym) {
    TypeRecord* t = NewObjectRecord();
    InitObjectType(t, typeSym);
    return t;
}

void InitInstanceType(TypeRecord* t, Symbol* typeSym) {
    InitObjectType(t, typeSym);
    t->form = kFormClass;
    StampAndVisibility(t);
    if (compOptions.switches['M' - 'A'] & 0x02) t->st.cls.classFlags = 0x21;
}

TypeRecord* NewInstanceType(Symbol* typeSym) {
    TypeRecord* t = NewObjectRecord();
    InitInstanceType(t, typeSym);
    return t;
}

void InitHelperType(TypeRecord* t, Symbol* typeSym) {
    InitInstanceType(t, typeSym);
    t->form = kFormHelper;
    if (symtabServices.bumpHelperSequence)
        symtabServices.bumpHelperSequence();
    else
        BumpHelperSequence();
}

TypeRecord* NewHelperType(Symbol* typeSym) {
    TypeRecord* t = NewHelperRecord();
    InitHelperType(t, typeSym);
    return t;
}

void InitInterfaceType(TypeRecord* t, Symbol* typeSym) {
    InitStructured(t, kFormInterface, typeSym);
    TakePointerSize(t);
    StampAndVisibility(t);
    if (compOptions.switches['M' - 'A'] & 0x01) t->st.intf.intfFlags = 8;
}

TypeRecord* NewInterfaceType(Symbol* typeSym) {
    TypeRecord* t = NewInterfaceRecord();
    InitInterfaceType(t, typeSym);
    return t;
}

InterfaceEntry* NewInterface(TypeRecord* interfaceType) {
    auto* e = static_cast<InterfaceEntry*>(NewAlloc(static_cast<std::int32_t>(sizeof(InterfaceEntry))));
    e->interfaceType = interfaceType;
    return e;
}

Symbol* NewVMT(TypeRecord* classType) {
    char name[257];
    name[0] = '.';
    std::size_t len = 0;
    if (classType->typeSym) {
        len = std::strlen(classType->typeSym->name);
        if (len > 255) len = 255;
        std::memcpy(name + 1, classType->typeSym->name, len);
    }
    name[len + 1] = '\0';
    Symbol* s = ProcEnter(HashName(name), name, 0);
    s->kind = kSymClassVmt;
    s->flags = 0;
    TypeRecord* ref = NewClassRefRecord();
    InitClassRefType(ref, classType);
    s->type = ref;
    return s;
}

// ---- the rest ------------------------------------------------------------------------------

TypeRecord* NewVoidType(std::int32_t size) {
    if (size < 0) InternalError("TA", kTaVoidSize);
    TypeRecord* t = NewGRecord();
    SetTypeSizeAndAlignment(t, size);
    return t;
}

TypeRecord* NewFileData(std::uint8_t form, TypeRecord* element, std::int32_t size) {
    TypeRecord* t = NewFileRecord();
    t->form = form;
    SetTypeSizeAndAlignCode(t, size, CodeOf(StdType(kStdPointer)));
    t->file.elementType = element;
    return t;
}

TypeRecord* NewFileType(TypeRecord* element) {
    return NewFileData(kFormFile, element ? element : StdType(kStdUntyped), FileRecordSize());
}

TypeRecord* NewTextType() { return NewFileData(kFormText, StdType(kStdAnsiChar), TextRecordSize()); }

TypeRecord* NewVariantType(std::uint8_t kind) {
    TypeRecord* t = NewVariantRecord();
    t->form = kFormVariant;
    SetTypeSizeAndAlignCode(t, kVariantSize, 3);
    t->variant.variantKind = kind;
    return t;
}

TypeRecord* NewGenericParamType(Symbol* typeSym, TypeRecord* owner, TypeList* constraints) {
    TypeRecord* t = NewGenericParamRecord();
    t->form = kFormTypeParam;
    SetTypeSizeAndAlignCode(t, StdType(kStdByte)->size, CodeOf(StdType(kStdPointer)));
    t->typeSym = typeSym;
    t->param.owner = owner;
    t->param.constraints = constraints;
    return t;
}

TypeRecord* NewGenericInstType(TypeRecord* genericType, TypeList* args) {
    TypeRecord* t = NewGenericInstRecord();
    t->form = kFormInstantiated;
    const TypeRecord* like = StdType(genericType && genericType->form == kFormRecord ? kStdByte : kStdPointer);
    SetTypeSizeAndAlignCode(t, like->size, CodeOf(like));
    t->gen.genericType = genericType;
    t->gen.typeArgs = args;
    t->inst.instUnit = AllocCurUnit();
    return t;
}

TypeList* NewTypeList(TypeRecord* type) {
    auto* n = static_cast<TypeList*>(NewAlloc(static_cast<std::int32_t>(sizeof(TypeList))));
    n->type = type;
    return n;
}

std::int32_t CountTypeList(const TypeList* list) {
    std::int32_t n = 0;
    for (; list; list = list->next) ++n;
    return n;
}

TypeList* CloneTypeList(const TypeList* list) {
    TypeList* head = nullptr;
    TypeList** tail = &head;
    for (; list; list = list->next) {
        *tail = NewTypeList(list->type);
        tail = &(*tail)->next;
    }
    return head;
}

void InitGenericInfo(GenericInfo* info) {
    info->typeParams = nullptr;
    info->genericType = nullptr;
    info->typeArgs = nullptr;
}
