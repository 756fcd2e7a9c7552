// Alignment in the layout: the $A limit of a type, the natural alignment of member lists and
// class chains, the final alignment of an aggregate, the alignment of symbols with [Align], and
// the placing of one field with its overflow report.

#include <algorithm>

#include "array_type_sizes.h"
#include "attributes.h"
#include "custom_attributes.h"
#include "declaration_messages.h"
#include "display_names.h"
#include "name_hash.h"
#include "symbol.h"
#include "type_layout.h"
#include "type_layout_internals.h"
#include "type_records.h"
#include "type_replace_maps.h"
#include "type_replace_application.h"

// Works out how strictly types and fields are aligned and turns that into offsets and sizes that
// stay within kMaxDataSize. MeasureField yields the placement that RecordField consumes, and
// RecordField returns the offset just past the field. CalcAlignAndSize closes an aggregate by
// rounding its size; AlignRecordSize and AlignClassSize feed it the natural alignment gathered
// from the member lists. The overflow reports share one piece of state, the instantiated type
// being laid out, which InstantiatedLayoutScope sets and restores.
TypeLayoutServices typeLayoutServices = {};

namespace {

// Null outside an InstantiatedLayoutScope; ErrorTypeTooLarge then falls back to the message
// without a type name.
TypeRecord* instantiatedLayoutType = nullptr;

bool IsNamedField(const Symbol* m) { return m->kind == kSymField && m->name[0] != '\0'; }

// Alignment of a member's type, through the map for types that depend on parameters.
std::int32_t TypeAlignUnder(TypeReplaceMap* map, TypeRecord* type) {
    // A member without a type counts as 1, which leaves the maximum in AlignmentOfFieldList
    // unchanged.
    if (!type) return 1;
    if (type->form == kFormInstantiated || type->form == kFormTypeParam) return GetTypeAlignM(type, map);
    return AlignmentOfCode(type->align & 0x0F);
}

}  // namespace

// The code is the exponent of a power of two in the low four bits: code 3 gives 8. The upper bits
// are masked off, so a byte that packs something else there can be passed whole.
std::int32_t AlignmentOfCode(std::uint8_t code) { return 1 << (code & 0x0F); }

std::int32_t AlignLimitOf(const TypeRecord* type) { return AlignmentOfCode(type->st.alignInfo & 0x0F); }

std::int32_t PointerAlign() { return AlignmentOfCode(StdType(kStdPointer)->align & 0x0F); }

std::int32_t PointerSize() { return StdType(kStdPointer)->size; }

std::int32_t AlignAttributeValue(Symbol* sym) {
    if (!sym) return 0;
    if (typeLayoutServices.alignAttributeValue) return typeLayoutServices.alignAttributeValue(sym);
    return GetAlignAttributeValue(sym);
}

// Needs a power of two as alignment, because the mask is alignment - 1: offset 13 with alignment 8
// gives (13 + 7) & ~7 = 16. Alignments of 1 or less leave the offset alone. The sum is 64 bits
// wide so that callers can compare it with the limit before narrowing.
std::int64_t RoundUp(std::int64_t offset, std::int32_t alignment) {
    std::int64_t mask = alignment > 1 ? alignment - 1 : 0;
    return (offset + mask) & ~mask;
}

bool HasTypeParams(const TypeRecord* type) {
    return type && possibleGenericType[type->form] && type->gen.typeParams != nullptr;
}

bool IsClassLike(const TypeRecord* type) { return type->form == kFormClass || type->form == kFormHelper; }

// The previous type is kept and put back by the destructor, so scopes may nest.
InstantiatedLayoutScope::InstantiatedLayoutScope(TypeRecord* type) : saved(instantiatedLayoutType) {
    instantiatedLayoutType = type;
}

InstantiatedLayoutScope::~InstantiatedLayoutScope() { instantiatedLayoutType = saved; }

void ErrorTypeTooLarge() {
    if (instantiatedLayoutType)
        ErrorWithType(kMsgInstantiatedTypeTooLarge, instantiatedLayoutType);
    else
        Error(kMsgTypeTooLarge);
}

void ErrorFieldTypeTooLarge(Symbol* field) {
    // The message position is global, and here it is moved to the field for one report; without
    // the restore below, later messages would be placed at this field.
    const SourceLoc* savedLoc = msgLoc;
    const char* savedFile = msgFileName;
    std::int32_t savedLine = msgLineNum;
    SourceLoc where{};
    SetMessageLocOfDeclSym(field, nullptr, &where);
    ErrorTypeTooLarge();
    msgLoc = savedLoc;
    msgFileName = savedFile;
    msgLineNum = savedLine;
}

FieldPlacement MeasureField(CTSContext* context, Symbol* field) {
    FieldPlacement p{};
    // A field's type is only measured: its own item stores its layout, and the query may answer
    // from the item's cache, so that a type used by many fields is laid out once.
    p.size = CalcTypeSize(context, field->type, &p.align, &p.cacheable, kLayoutQuery);
    p.attrAlign = AlignAttributeValue(field);
    // A nonzero attribute value replaces the alignment of the type even when it is the smaller
    // one; 0 means there is no attribute.
    if (p.attrAlign) p.align = p.attrAlign;
    return p;
}

std::int32_t RecordField(CTSContext* context, CalcInstanceInfo* info, Symbol* field, std::int64_t offset,
                         const FieldPlacement& placement, int mode) {
    if (offset > kMaxDataSize) {
        // Aligning alone passed the limit: the field starts over at 0.
        ErrorFieldTypeTooLarge(field);
        offset = 0;
    }
    auto at = static_cast<std::int32_t>(offset);
    // Other modes leave the symbol's stored offset untouched, so a query cannot disturb a finished
    // layout.
    if (mode == kLayoutFinal) field->value = static_cast<std::uint64_t>(static_cast<std::int64_t>(at));
    // Answers a search for one particular field: its offset and, if asked for, its type with the
    // current replacements applied go out through info.
    if (field == info->targetField) {
        info->targetOffset = at;
        if (info->targetTypeOut) *info->targetTypeOut = ApplyTypeReplaceInTypeM(context->map, field->type);
    }
    // A negative size counts as 0 here, so the offset cannot move backwards.
    std::int64_t end = offset + std::max(placement.size, 0);
    if (end > kMaxDataSize) {
        // Continue as if the field stood at 0, so that no later offset or size turns negative.
        ErrorFieldTypeTooLarge(field);
        return std::max(placement.size, 0);
    }
    return static_cast<std::int32_t>(end);
}

// Reports the alignment and rounds the size, which can use different values. With natural 8, limit
// 4 and size 10, bit 0x40 alone reports 8 yet rounds to 12 by the limit; without 0x40 and 0x10,
// both use 4. Bits 0x40 and 0x20 together report 1 and leave the size unrounded.
void CalcAlignAndSize(TypeRecord* type, std::int32_t natural, std::int32_t* align, std::int32_t* offset) {
    std::uint8_t info = type->st.alignInfo;
    std::int32_t limited = std::min(natural, AlignLimitOf(type));
    std::int32_t alignment;
    if (info & 0x40) {
        if (info & 0x20) {
            *align = 1;
            return;
        }
        *align = natural;
        alignment = limited;
    } else {
        alignment = limited;
        // Bit 0x10 takes the alignment already encoded in the type instead of the limited one;
        // class-like types keep theirs in the high four bits.
        if (info & 0x10)
            alignment = AlignmentOfCode(IsClassLike(type) ? static_cast<std::uint8_t>(type->align >> 4) : type->align);
        *align = alignment;
    }
    std::int64_t rounded = RoundUp(*offset, alignment);
    // On overflow the size keeps its unrounded value, while the alignment has already been handed
    // out.
    if (rounded > kMaxDataSize) {
        ErrorTypeTooLarge();
        return;
    }
    *offset = static_cast<std::int32_t>(rounded);
}

std::int32_t AlignmentOfFieldList(TypeReplaceMap* map, Symbol* first) {
    std::int32_t largest = 1;
    for (Symbol* m = first; m; m = m->next) {
        if (!IsNamedField(m)) continue;
        std::int32_t v = AlignAttributeValue(m);
        largest = std::max(largest, v ? v : TypeAlignUnder(map, m->type));
    }
    return largest;
}

// Walks from the type up through its ancestors and keeps the largest alignment. An unresolved
// instantiation is replaced by its generic, with a map of its arguments used for the members from
// there on.
std::int32_t AlignmentOfClass(TypeRecord* type, TypeReplaceMap* map) {
    std::int32_t largest = 1;
    TypeReplaceMap own{};
    TypeReplaceMap* in = map;
    for (TypeRecord* t = type; t;) {
        if (t->form == kFormInstantiated) {
            if (t->inst.resolved) {
                t = t->inst.resolved;
            } else {
                // Built apart from own, because in may point to own and is still read while the
                // new map is filled.
                TypeReplaceMap next{};
                TRMapInitNoHash(&next);
                TypeRecord* generic = ApplyAndUpdateTypeReplaceListByGenericInstArgsM(in, &next, t);
                own = next;
                in = &own;
                t = generic;
            }
            continue;
        }
        if (!(typeDesc[t->form] & kTdStructured)) break;
        largest = std::max(largest, AlignmentOfFieldList(in, t->st.members));
        // Sets a floor of pointer alignment even when there are no fields.
        if (IsClassLike(t) || t->form == kFormInterface) largest = std::max(largest, PointerAlign());
        t = t->st.ancestor;
    }
    return largest;
}

std::uint8_t AlignRecordSize(TypeRecord* record) {
    std::int32_t natural = AlignmentOfFieldList(nullptr, record->st.members);
    std::int32_t align = 1;
    std::int32_t size = record->size;
    // A negative size must survive, so the rounding then works on natural as a throwaway and size
    // is stored back as it was.
    if (size >= 0)
        CalcAlignAndSize(record, natural, &align, &size);
    else
        CalcAlignAndSize(record, natural, &align, &natural);  // the alignment only
    std::uint8_t code = EncodeAlignCode_Func(align);
    SetTypeSizeAndAlignCode(record, size, code);
    return code;
}

void AlignClassSize(TypeRecord* type) {
    std::int32_t align = 1;
    auto size = static_cast<std::int32_t>(type->st.cls.instanceSize);
    CalcAlignAndSize(type, AlignmentOfClass(type, nullptr), &align, &size);
    type->st.cls.instanceSize = static_cast<std::uint32_t>(size);
    if (IsClassLike(type))
        type->align = static_cast<std::uint8_t>((type->align & 0x0F) | (EncodeAlignCode_Func(align) << 4));
}

std::uint8_t GetAlignCodeOfSymbol(Symbol* sym) {
    if (std::int32_t v = AlignAttributeValue(sym)) return EncodeAlignCode_Func(v);
    // A symbol without a type gets code 0, which is alignment 1.
    return sym->type ? static_cast<std::uint8_t>(sym->type->align & 0x0F) : 0;
}

std::int32_t GetAlignOfSymbol(Symbol* sym) { return AlignmentOfCode(GetAlignCodeOfSymbol(sym)); }
