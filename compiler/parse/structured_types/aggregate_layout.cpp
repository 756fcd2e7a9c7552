// Placing the members of records, objects, classes, helpers and interfaces: the start after the
// ancestor, fields under the $A limit or their [Align] value, the old layout's same-type
// neighbours, the VMT pointer at the first new virtual method, the variant part, the interface
// slots and the final alignment.

#include <algorithm>

#include "declaration_messages.h"
#include "diagnostics.h"
#include "symbol.h"
#include "type_layout_internals.h"
#include "type_records.h"
#include "variant_parts.h"

namespace {

// Picks the types that can carry a VMT pointer. Only for these does a final layout write vmtOffset
// and instanceSize into the class tail; in any other form a virtual method takes no room.
bool HasVmtPointer(const TypeRecord* type) { return IsClassLike(type) || type->form == kFormObject; }

// The first member of the variant part: the tag field, else the first field of the first
// branch declared (the oldest label of the newest-first list).
Symbol* VariantPartStart(TypeRecord* type, VariantLabel* labels) {
    if (labels->tagField) return labels->tagField;
    VariantLabel* oldest = labels;
    while (oldest->next) oldest = oldest->next;
    // membersBefore is the last member declared ahead of the branch, so the branch begins at its
    // successor. Null means nothing precedes it, and the branch begins at the head of the member
    // list.
    return oldest->membersBefore ? oldest->membersBefore->next : type->st.members;
}

// The old layout keeps a field where the parser put it when it directly follows a field of the
// very same type whose size leaves the type's alignment unfilled.
struct SameTypeNeighbour {
    TypeRecord* type = nullptr;
    std::int32_t size = 0;
    std::int32_t align = 1;

    // Clearing the type is enough, because KeepsPlace tests it first and then never reads the
    // stale size and align.
    void Reset() { type = nullptr; }
    // With size 6 and align 4, 6 % 4 leaves 2, so a second field of that type which the parser put
    // at 6 stays at 6 instead of moving to 8. If its stored value differs from the running offset,
    // it is aligned like any other field.
    bool KeepsPlace(const Symbol* field, std::int32_t offset) const {
        return type && field->type == type && align != 1 && size % align != 0 &&
               static_cast<std::int32_t>(field->value) == offset;
    }
};

}  // namespace

// Runs one offset through the ancestor, the fixed members, the variant part and the interface
// slots, then rounds it for the form. Every mode fills info, but the type's own size, alignment
// and VMT fields are written only under kLayoutFinal, so a query can be repeated freely.
std::int32_t CalcAggregateSize(CTSContext* context, CalcInstanceInfo* info, TypeRecord* type, int mode) {
    const std::uint8_t alignInfo = type->st.alignInfo;
    const std::int32_t limit = AlignLimitOf(type);
    // Under limit 1 a field without its own [Align] value gets no padding anyway, so the neighbour
    // rule is switched off.
    const bool oldLayout = (alignInfo & 0x40) && limit != 1;
    const bool vmtForm = HasVmtPointer(type);
    std::int32_t offset = 0;
    // -1 stands for no VMT pointer so far. Offset 0 is a valid place, which is why the later test
    // is vmt >= 0.
    std::int32_t vmt = -1;
    std::int32_t cacheable = 1;

    if (TypeRecord* ancestor = type->st.ancestor) {
        CalcInstanceInfo inherited;
        InitCalcInstanceInfo(&inherited);
        // The ancestor is only queried, never finalised from here. A negative size counts as 0, so
        // that the first own field cannot land below the start.
        offset = std::max(CalcInstanceSize(context, &inherited, nullptr, ancestor, kLayoutQuery), 0);
        // An inherited pointer is reused: with vmt already at 0 or above, no method of this type
        // adds a second one.
        vmt = inherited.vmtPtrOffset;
        if (!inherited.cacheable) cacheable = 0;
    }
    if (mode == kLayoutFinal && vmtForm) type->st.cls.vmtOffset = vmt;

    VariantLabel* labels = type->form == kFormRecord ? RecordLabels(type) : nullptr;
    Symbol* fixedEnd = labels ? VariantPartStart(type, labels) : nullptr;
    std::int32_t natural = 1;
    SameTypeNeighbour neighbour;

    for (Symbol* m = type->st.members; m && !(labels && m == fixedEnd); m = m->next) {
        switch (m->kind) {
            case kSymField: {
                if (m->name[0] == '\0') {
                    // A field-selector carrier takes no room; it lies where its path leads.
                    neighbour.Reset();
                    // A query needs the size, to which a carrier adds nothing, so its path is not
                    // followed.
                    if (mode == kLayoutQuery) break;
                    std::int32_t at = CalcFieldSelectorOffsetCore(context, type, m);
                    if (mode == kLayoutFinal) m->value = static_cast<std::uint64_t>(static_cast<std::int64_t>(at));
                    if (m == info->targetField) {
                        info->targetOffset = at;
                        if (info->targetTypeOut) *info->targetTypeOut = m->type;
                    }
                    break;
                }
                FieldPlacement p = MeasureField(context, m);
                if (!p.cacheable) cacheable = 0;
                std::int64_t at = offset;
                // The three rules are tried in this order. At offset 5 under limit 4, a field of
                // alignment 8 goes to 8, since min(8, 4) is 4, while an [Align] value of 16
                // ignores the limit and gives 16.
                if (oldLayout && neighbour.KeepsPlace(m, offset)) {
                    // placed without an alignment step
                } else if (p.attrAlign) {
                    at = RoundUp(offset, p.attrAlign);
                } else {
                    at = RoundUp(offset, std::min(p.align, limit));
                }
                // Collected without the limit, unlike the alignment of the variant part, which
                // comes back already capped.
                natural = std::max(natural, p.align);
                offset = RecordField(context, info, m, at, p, mode);
                neighbour.type = m->type;
                neighbour.size = p.size;
                neighbour.align = p.align;
                break;
            }
            // Any member between two fields ends their adjacency, so the next field takes the
            // ordinary alignment step even when its type matches.
            case kSymConst:
            case kSymClassVar:
            case kSymProperty:
            case kSymType:
            case kSymThreadVar: neighbour.Reset(); break;
            case kSymMethod:
            case kSymConstructor:
            case kSymDestructor: {
                neighbour.Reset();
                bool introduces = (m->flags & 0xC0) && !(m->flags & 0x20);
                // Only the first introducing method gets past this test; afterwards vmt is no
                // longer negative.
                if (!introduces || !vmtForm || vmt >= 0 || m->name[0] == '\0') break;
                // Fields declared before the method stay in front of the pointer and later ones
                // follow it. With 8-byte pointers, limit 8 and offset 4, the pointer goes to 8 and
                // the next field starts from 16.
                std::int64_t at = RoundUp(offset, std::min(PointerAlign(), limit));
                if (at + PointerSize() > kMaxDataSize) {
                    ErrorTypeTooLarge();
                    at = 0;
                }
                vmt = static_cast<std::int32_t>(at);
                if (mode == kLayoutFinal) type->st.cls.vmtOffset = vmt;
                offset = static_cast<std::int32_t>(at) + PointerSize();
                break;
            }
            default: InternalError("D", kDLayoutMemberKind);
        }
    }

    if (labels) {
        std::int32_t partAlign = 1;
        offset = CalcVariantRecordAndTag(context, info, type, labels, offset, mode, &partAlign, &cacheable);
        natural = std::max(natural, partAlign);
    }
    if (IsClassLike(type)) {
        // The interface slots that follow must start on a pointer boundary: 13 becomes 16 with
        // 8-byte pointers. If rounding passes the maximum, the unrounded offset is kept.
        std::int64_t rounded = RoundUp(offset, PointerAlign());
        if (rounded > kMaxDataSize)
            ErrorTypeTooLarge();
        else
            offset = static_cast<std::int32_t>(rounded);
    }
    if ((IsClassLike(type) || type->form == kFormObject) && type->st.interfaces)
        offset = CalcInterfaceSlots(type, offset, mode);

    std::int32_t reported;
    switch (type->form) {
        case kFormClass:
        case kFormHelper: {
            std::int32_t instanceAlign = 1;
            // Two alignments are in play here: the instance's own, stored in the high four bits of
            // type->align, and the pointer alignment reported for a variable of the type.
            CalcAlignAndSize(type, AlignmentOfClass(type, context->map), &instanceAlign, &offset);
            reported = PointerAlign();
            if (mode == kLayoutFinal)
                type->align =
                    static_cast<std::uint8_t>((type->align & 0x0F) | (EncodeAlignCode_Func(instanceAlign) << 4));
            break;
        }
        case kFormInterface: reported = PointerAlign(); break;
        case kFormRecord: CalcAlignAndSize(type, natural, &reported, &offset); break;
        case kFormObject: {
            CalcAlignAndSize(type, AlignmentOfClass(type, context->map), &reported, &offset);
            if (mode == kLayoutFinal)
                type->align = static_cast<std::uint8_t>((type->align & 0x0F) | (EncodeAlignCode_Func(reported) << 4));
            break;
        }
        default: InternalError("D", kDLayoutTypeForm);
    }
    if (mode == kLayoutFinal) {
        // Replaces only the low four bits, so the instance alignment stored above survives.
        type->align = static_cast<std::uint8_t>((type->align & 0xF0) | EncodeAlignCode_Func(reported));
        if (vmtForm) type->st.cls.instanceSize = static_cast<std::uint32_t>(offset);
        // Classes, helpers and interfaces do not get type->size from here; for class-like forms
        // the result goes to instanceSize.
        if (type->form == kFormRecord || type->form == kFormObject) type->size = offset;
    }
    info->size = offset;
    info->align = reported;
    info->vmtPtrOffset = vmt;
    // Only ever clears the flag, so a 0 already in info is not lost.
    if (!cacheable) info->cacheable = 0;
    return offset;
}

std::int32_t CalcVariantRecordAndTag(CTSContext* context, CalcInstanceInfo* info, TypeRecord* type,
                                     VariantLabel* labels, std::int32_t offset, int mode, std::int32_t* alignOut,
                                     std::int32_t* cacheable) {
    const std::int32_t limit = AlignLimitOf(type);
    std::int32_t largest = 1;
    if (Symbol* tag = labels ? labels->tagField : nullptr) {
        FieldPlacement p = MeasureField(context, tag);
        if (!p.cacheable) *cacheable = 0;
        std::int64_t at = p.attrAlign ? RoundUp(offset, p.attrAlign) : RoundUp(offset, std::min(p.align, limit));
        largest = std::max(largest, p.align);
        offset = RecordField(context, info, tag, at, p, mode);
    }
    std::int32_t start = offset;
    // Offset 0 suits every alignment, so the measuring pass is skipped.
    if (start != 0) {
        std::int32_t partAlign = 1;
        if (type->st.alignInfo & 0x40) {
            // This layout starts the branches at a multiple of 4 at most, whatever they contain:
            // after a one-byte tag at 0 they begin at 4, and an 8-aligned field then pads inside
            // its own branch.
            partAlign = std::min(4, limit);
        } else {
            CalcInstanceInfo scratch;
            InitCalcInstanceInfo(&scratch);
            std::int32_t ignored = 1;
            // A trial run from offset 0 finds the strictest branch alignment before the common
            // start is fixed. It works on a scratch info and in query mode, so the caller's
            // results stay untouched; the real pass below reports cacheability.
            CalcVariantRecord(context, &scratch, type, labels, 0, kLayoutQuery, &partAlign, &ignored);
        }
        std::int64_t rounded = RoundUp(start, partAlign);
        if (rounded > kMaxDataSize)
            ErrorTypeTooLarge();
        else
            start = static_cast<std::int32_t>(rounded);
    }
    std::int32_t branchAlign = 1;
    std::int32_t end = CalcVariantRecord(context, info, type, labels, start, mode, &branchAlign, cacheable);
    *alignOut = std::min(std::max(largest, branchAlign), limit);
    return end;
}

// Overlays the branches: each restarts at start and the largest end wins. From start 8, one branch
// ending at 12 and another at 24 give 24; without labels the result is start itself.
std::int32_t CalcVariantRecord(CTSContext* context, CalcInstanceInfo* info, TypeRecord* type, VariantLabel* labels,
                               std::int32_t start, int mode, std::int32_t* alignOut, std::int32_t* cacheable) {
    const std::int32_t limit = AlignLimitOf(type);
    std::int32_t end = start;
    std::int32_t largest = 1;
    VariantPart* previous = nullptr;
    for (VariantLabel* label = labels; label; label = label->next) {
        // The labels of one branch follow each other; the branch is laid out once.
        if (label->variant && label->variant == previous) continue;
        previous = label->variant;
        std::int32_t offset = start;
        Symbol* field = label->membersBefore ? label->membersBefore->next : type->st.members;
        // The fields of all branches share one member list, so fieldCount, not the end of the
        // list, stops the walk.
        for (std::int32_t i = 0; i < label->fieldCount && field; ++i, field = field->next) {
            if (field->kind != kSymField) InternalError("D", kDLayoutMemberKind);
            FieldPlacement p = MeasureField(context, field);
            if (!p.cacheable) *cacheable = 0;
            std::int64_t at = p.attrAlign ? RoundUp(offset, p.attrAlign) : RoundUp(offset, std::min(p.align, limit));
            largest = std::max(largest, p.align);
            offset = RecordField(context, info, field, at, p, mode);
        }
        if (label->variant && label->variant->nestedLabels) {
            std::int32_t nestedAlign = 1;
            offset = CalcVariantRecordAndTag(context, info, type, label->variant->nestedLabels, offset, mode,
                                             &nestedAlign, cacheable);
            largest = std::max(largest, nestedAlign);
        }
        // Stores this branch's own end, nested parts included, which may lie below the end of the
        // whole part.
        if (mode == kLayoutFinal && label->variant) label->variant->endOffset = offset;
        end = std::max(end, offset);
    }
    *alignOut = std::min(largest, limit);
    return end;
}
