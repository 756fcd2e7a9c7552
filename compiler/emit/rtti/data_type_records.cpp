// Records of the data types.

#include "data_type_records.h"

#include <cstdint>
#include <vector>

#include "attribute_blocks.h"
#include "automation_entries.h"
#include "code_emitters.h"
#include "managed_types.h"
#include "symbol.h"
#include "type_info_codes.h"
#include "type_info_output.h"
#include "type_info_predicates.h"
#include "type_records.h"
#include "type_sections.h"

namespace {

// Writes the part of a type record that depends on the form of a data type. Each writer appends
// its fields in a fixed order to the record being built and then the attribute block of the type
// symbol, which in a set is followed by two more bytes. Small helpers find the element type of a
// dynamic array, replace a generic instance by its resolved type, and write a nil pointer where a
// type does not qualify, so that the slot is filled either way.
TypeRecord* DynArrayElementType(const TypeRecord* type) {
    return type->dyn.arrayType ? type->dyn.arrayType->arr.elementType : nullptr;
}

// An instance that is not resolved yet comes back unchanged, and null stays null.
TypeRecord* ResolvedElementInstance(TypeRecord* type) {
    return type && type->form == kFormInstantiated && type->inst.resolved ? type->inst.resolved : type;
}

void GenTypeRefIfQualifies(TypeRecord* type) {
    if (type && HasRTTI(type))
        GenTypeRef(type);
    else
        GenNilPointer();
}

}  // namespace

void GenOrdinalData(TypeRecord* type, const Symbol* typeSym) {
    GenByte(OrdTypeOf(type->size, type->ord.low));
    GenLong(static_cast<std::uint32_t>(type->ord.low));
    GenLong(static_cast<std::uint32_t>(type->ord.high));
    if (type->form == kFormBoolean) {
        GenTypeRef(type->ord.baseType);
        GenShortString("False");
        GenShortString("True");
        GenShortString("System");
    } else if (type->form == kFormEnum) {
        GenTypeRef(type->ord.baseType);
        // The literals are a run at the head of a longer symbol chain; the first symbol that is
        // not a constant of this very type ends it.
        for (const Symbol* c = type->ord.firstLiteral; c && c->kind == kSymConst && c->type == type; c = c->next)
            GenShortString(c->name);
        GenDeclUnitString(type);
    }
    GenSymAttr(typeSym);
}

void GenInt64Data(TypeRecord* type, const Symbol* typeSym) {
    GenInt64(static_cast<std::uint64_t>(type->ord.low));
    GenInt64(static_cast<std::uint64_t>(type->ord.high));
    GenSymAttr(typeSym);
}

void GenFloatData(TypeRecord* type, const Symbol* typeSym) {
    GenByte(FloatTypeOf(type));
    GenSymAttr(typeSym);
}

void GenStringData(TypeRecord* type, const Symbol* typeSym) {
    // The stored size counts the length byte, so a size of 21 is written as a maximum length of
    // 20.
    if (type->form == kFormShortString) GenByte(static_cast<std::uint8_t>(type->size - 1));
    if (type->form == kFormAnsiString) GenWord(AnsiStringCodePage(type));
    GenSymAttr(typeSym);
}

void GenSetData(TypeRecord* type, const Symbol* typeSym) {
    GenByte(SetTypeOrSize(type->size));
    GenTypeRefIfQualifies(type->set.elementType);
    GenSymAttr(typeSym);
    GenByte(static_cast<std::uint8_t>(type->set.firstByte));
    GenByte(static_cast<std::uint8_t>(type->size));
}

void GenReferenceData(TypeRecord* type, const Symbol* typeSym) {
    GenTypeRef(type->form == kFormPointer ? type->ptr.baseType : type->ref.classType);
    GenSymAttr(typeSym);
}

void GenDynArrayData(TypeRecord* type, const Symbol* typeSym) {
    TypeRecord* element = DynArrayElementType(type);
    // The innermost element that is not a dynamic array: for an array of array of Integer, element
    // is the inner array and inner is Integer.
    TypeRecord* inner = element;
    while (inner && inner->form == kFormDynArray) inner = DynArrayElementType(inner);
    TypeRecord* sized = ResolvedElementInstance(element);
    GenLong(static_cast<std::uint32_t>(sized ? sized->size : 0));
    // This slot names the element type only when elements need finalising; the slot after the unit
    // name gives it whether or not they do.
    if (element && MustDestroy(element))
        GenTypeRef(element);
    else
        GenNilPointer();
    // The code is sign-extended from 16 bits, so 0xFFFF goes out as 0xFFFFFFFF.
    std::int32_t varType = inner ? static_cast<std::int16_t>(AutoType(inner)) : 0;
    GenLong(static_cast<std::uint32_t>(varType));
    GenTypeRefIfQualifies(inner);
    GenDeclUnitString(type);
    GenTypeRefIfQualifies(ResolvedElementInstance(element));
    GenSymAttr(typeSym);
}

void GenArrayData(TypeRecord* type, const Symbol* typeSym) {
    std::vector<TypeRecord*> dims;
    std::int64_t count = 1;
    TypeRecord* element = type;
    // Nested static arrays are flattened into one list of dimensions. For array[0..2, 1..4] of
    // Byte the count is 3 * 4 = 12, with two index types and Byte as the element. A dimension
    // without an index type keeps its place in the list but leaves the count alone.
    while (element && element->form == kFormArray) {
        TypeRecord* index = element->arr.indexType;
        dims.push_back(index);
        if (index) count *= index->ord.high - index->ord.low + 1;
        element = element->arr.elementType;
    }
    GenLong(static_cast<std::uint32_t>(type->size));
    GenLong(static_cast<std::uint32_t>(count));
    GenTypeRef(element);
    GenByte(static_cast<std::uint8_t>(dims.size()));
    for (TypeRecord* index : dims) GenTypeRef(index);
    GenSymAttr(typeSym);
}
