#pragma once
// Type layout: where every field of a record, object, class or helper lies, how large instances
// and array types are, which alignment each aggregate gets, where an object or class keeps its
// VMT pointer and which interface-table slot each implemented interface gets. The same engine
// answers size and alignment questions about any type, generic ones included, by carrying a
// type-replace map through the calculation.

#include <cstdint>

struct Symbol;
struct TypeList;
struct TypeRecord;
struct TypeReplaceMap;
struct VariantLabel;

// What the layout needs of the custom attributes and of the class parser. Each may be null.
struct TypeLayoutServices {
    // The [Align] value of a symbol (1, 2, 4, 8 or 16), or 0. Null: read from the symbol's
    // custom attributes.
    std::int32_t (*alignAttributeValue)(Symbol* sym);
    // Merges the implements clauses of a class before its interface slots are given out.
    void (*consolidateImplementsPropType)(TypeRecord* type);
};
extern TypeLayoutServices typeLayoutServices;

// Size and alignment of any type; argument lists are the generic arguments of type.
std::int32_t GetTypeSize(TypeRecord* type, TypeList* args);
std::int32_t GetTypeSizeAndAlign(TypeRecord* type, TypeList* args, std::int32_t* align);
std::int32_t GetTypeAlign(TypeRecord* type, TypeList* args);
std::int32_t GetTypeAlignM(TypeRecord* type, TypeReplaceMap* map);
// Instance size of a class, object or record.
std::int32_t GetInstanceSize(TypeRecord* type, TypeList* args);
std::int32_t GetInstanceSizeM(TypeRecord* type, TypeReplaceMap* map);
// VMT pointer offset of an object or class instance; -1 when none.
std::int32_t GetVmtPtrOff(TypeRecord* type, TypeList* args);
// Alignment of a record's variant part given by its label list.
std::int32_t GetUnionAlign(TypeRecord* record, VariantLabel* labels, TypeList* args);
// Computes size and alignment under an empty map and stores both.
void UpdateTypeSize(TypeRecord* type);
// Offset of an unnamed field given by a field-selector path.
std::int32_t CalcFieldSelectorOffset(TypeRecord* type, Symbol* field, TypeReplaceMap* map);
// Offset of a field of a type (under the type's generic arguments); the field's type after
// replacement through typeOut when wanted.
std::int32_t GetFieldOffset(TypeRecord* type, Symbol* field, TypeList* args, TypeRecord** typeOut);
// Rounds a record's size to its final alignment, stores the alignment code and returns it.
std::uint8_t AlignRecordSize(TypeRecord* record);
// Rounds a class's or object's instance size to its instance alignment; a class keeps the
// instance alignment code in the high four bits of its alignment byte.
void AlignClassSize(TypeRecord* type);
// Alignment of a variable, field or typed constant: its [Align] value, else its type's.
std::uint8_t GetAlignCodeOfSymbol(Symbol* sym);
std::int32_t GetAlignOfSymbol(Symbol* sym);

// Lays out a record, object, class or helper that an instantiation made, once its members' types
// are concrete: field offsets, variant parts, VMT pointer, interface slots, sizes and alignment are
// stored. A size past 2 GB is reported as the instance's "E2543 Instantiated data type '%s' too
// large: exceeds 2 GB", and the layout goes on from non-negative offsets.
void LayOutInstantiatedType(TypeRecord* type);

// Lays out one type-section item's type when its section ends (mode 1) or on demand.
void CalcTypeSectionItemLayout(TypeRecord* type, int mode);
