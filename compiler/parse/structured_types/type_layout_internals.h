#pragma once
// The layout engine's own records and routines, shared by its files: the result record of one
// calculation, the layout context with its processing stack, the three modes and the internal
// calculations of sizes, offsets and alignments.

#include <cstdint>

struct InterfaceEntry;
struct Symbol;
struct TypeList;
struct TypeRecord;
struct TypeReplaceMap;
struct TypeSectionItem;
struct VariantLabel;

// Modes: 0 query (nothing stored, caches used), 1 final (offsets, sizes and codes stored, the
// item marked done), 2 locate (only the target field's offset is wanted).
enum : int { kLayoutQuery = 0, kLayoutFinal = 1, kLayoutLocate = 2 };

struct CalcInstanceInfo {
    std::int32_t size;
    std::int32_t align;
    std::int32_t cacheable;  // 1 when the result depends on no class type and no type parameter
    std::int32_t vmtPtrOffset;
    Symbol* targetField;
    std::int32_t targetOffset;
    TypeRecord** targetTypeOut;
};

// The part of the result a type-section item caches.
struct CachedInstanceInfo {
    std::int32_t size;
    std::int32_t align;
    std::int32_t cacheable;
    std::int32_t vmtPtrOffset;
};

struct CTSProcessingEntry {
    CTSProcessingEntry* next;
    TypeRecord* type;
    std::int32_t nested;  // pushed as one of the enclosing types of the type in question
};

struct CTSContext {
    CTSContext* outer;
    TypeReplaceMap* map;  // null or empty when no parameters are replaced
    CTSProcessingEntry* stack;
};

void InitCalcInstanceInfo(CalcInstanceInfo* info);
void InitCalcInstanceInfoForGetFieldOffset(CalcInstanceInfo* info, Symbol* field, TypeRecord** typeOut);
void InitContext(CTSContext* context, CTSContext* outer);
void FinishContext(CTSContext* context);
bool MapInForce(const CTSContext* context);

void CTSPushProcessingType(CTSContext* context, CTSProcessingEntry* entry, TypeRecord* type, std::int32_t nested);
void CTSPopProcessingType(CTSContext* context, CTSProcessingEntry* entry);
// The entry of this context or an enclosing one that holds type, or null.
CTSProcessingEntry* CTSCheckProcessingType(const CTSContext* context, const TypeRecord* type);

std::int32_t CalcTypeSize(CTSContext* context, TypeRecord* type, std::int32_t* align, std::int32_t* cacheable,
                          int mode);
std::int32_t CalcInstanceSize(CTSContext* context, CalcInstanceInfo* info, TypeSectionItem* item, TypeRecord* type,
                              int mode);
std::int32_t CalcAggregateSize(CTSContext* context, CalcInstanceInfo* info, TypeRecord* type, int mode);
std::int32_t CalcArrayTypeSize(CTSContext* context, TypeRecord* type, std::int32_t* align, std::int32_t* cacheable,
                               int mode);
// Places the tag field and the branches of one variant part from offset; returns its end and
// its alignment through alignOut.
std::int32_t CalcVariantRecordAndTag(CTSContext* context, CalcInstanceInfo* info, TypeRecord* type,
                                     VariantLabel* labels, std::int32_t offset, int mode, std::int32_t* alignOut,
                                     std::int32_t* cacheable);
std::int32_t CalcVariantRecord(CTSContext* context, CalcInstanceInfo* info, TypeRecord* type, VariantLabel* labels,
                               std::int32_t start, int mode, std::int32_t* alignOut, std::int32_t* cacheable);
// Gives out the interface-table slots of a class, helper or object from offset; returns the end.
std::int32_t CalcInterfaceSlots(TypeRecord* type, std::int32_t offset, int mode);
std::int32_t CalcFieldOffset(CTSContext* context, TypeRecord* type, Symbol* field, TypeList* args,
                             TypeRecord** typeOut);
std::int32_t CalcFieldSelectorOffsetCore(CTSContext* context, TypeRecord* type, Symbol* field);

std::int32_t AlignmentOfFieldList(TypeReplaceMap* map, Symbol* first);
std::int32_t AlignmentOfClass(TypeRecord* type, TypeReplaceMap* map);
// Final alignment of an aggregate from the natural alignment of its members; rounds offset.
void CalcAlignAndSize(TypeRecord* type, std::int32_t natural, std::int32_t* align, std::int32_t* offset);

// ---- small shared helpers ----------------------------------------------------------------

constexpr std::int64_t kMaxDataSize = 2147483647;

// The $A limit recorded with a structured type.
std::int32_t AlignLimitOf(const TypeRecord* type);
std::int32_t PointerAlign();
std::int32_t PointerSize();
std::int32_t AlignmentOfCode(std::uint8_t code);
// The [Align] value of a symbol, or 0.
std::int32_t AlignAttributeValue(Symbol* sym);
// offset rounded up to a power of two, as a 64-bit value (the caller checks the 2 GB limit).
std::int64_t RoundUp(std::int64_t offset, std::int32_t alignment);
// "E2100 Data type too large: exceeds 2 GB"; while an instantiated type is laid out, the
// instance's "E2543 Instantiated data type '%s' too large: exceeds 2 GB" naming it.
void ErrorTypeTooLarge();
// While it lives, the instantiated type being laid out: what ErrorTypeTooLarge names.
class InstantiatedLayoutScope {
public:
    explicit InstantiatedLayoutScope(TypeRecord* type);
    ~InstantiatedLayoutScope();
    InstantiatedLayoutScope(const InstantiatedLayoutScope&) = delete;
    InstantiatedLayoutScope& operator=(const InstantiatedLayoutScope&) = delete;

private:
    TypeRecord* saved;
};
// The same at the field's declaration.
void ErrorFieldTypeTooLarge(Symbol* field);
bool HasTypeParams(const TypeRecord* type);
bool IsClassLike(const TypeRecord* type);  // classes and helpers

// Places one field at offset (already past any alignment rules the caller applies) and records
// it; shared by fixed parts and variant branches.
struct FieldPlacement {
    std::int32_t size;
    std::int32_t align;  // the field's natural alignment, or its [Align] value
    std::int32_t attrAlign;
    std::int32_t cacheable;
};
FieldPlacement MeasureField(CTSContext* context, Symbol* field);
// Records the field at offset (mode 1 stores it; the target is reported) and returns the offset
// after it, restarting from the field's size after an overflow.
std::int32_t RecordField(CTSContext* context, CalcInstanceInfo* info, Symbol* field, std::int64_t offset,
                         const FieldPlacement& placement, int mode);

// Internal-error numbers of the layout (tag "D").
enum : int {
    kDLayoutMemberKind = 4420,
    kDLayoutTypeForm = 4421,
    kDLayoutSelectorTarget = 4422,
    kDLayoutInstanceLeft = 4423,
};
