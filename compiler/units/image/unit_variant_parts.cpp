// Record variant parts between the parser's branches and labels and the unit image.

#include "unit_variant_parts.h"

#include <cstdint>
#include <deque>
#include <vector>

#include "diagnostics.h"
#include "memory.h"
#include "type_records.h"
#include "unit_type_entries.h"
#include "variant_parts.h"

namespace {

// The parts handed to the writer: kept until the next record asks, never in a unit's zone.
std::deque<ImageVariantPart> writtenVariantParts;
std::deque<std::vector<std::int32_t>> writtenVariantSelectors;

ImageVariantPart* ImagePartsOfBranches(VariantPart* branches, VariantLabel* labels) {
    // Every label must select a branch of this case.
    for (VariantLabel* l = labels; l; l = l->next) {
        bool own = false;
        for (VariantPart* v = branches; v && !own; v = v->next) own = l->variant == v;
        if (!own) InternalError("URW", kUrwVariantSelector);
    }
    ImageVariantPart* head = nullptr;
    ImageVariantPart** tail = &head;
    for (VariantPart* v = branches; v; v = v->next) {
        ImageVariantPart& p = writtenVariantParts.emplace_back();
        std::vector<std::int32_t>& selectors = writtenVariantSelectors.emplace_back();
        p = ImageVariantPart{};
        p.value = v->endOffset;
        for (VariantLabel* l = labels; l; l = l->next) {
            if (l->variant != v) continue;
            if (selectors.empty()) {
                p.ref1 = l->tagField;
                p.ref2 = l->membersBefore;
                p.word = static_cast<std::uint32_t>(l->fieldCount);
            }
            selectors.push_back(l->value);
        }
        p.selectorCount = static_cast<std::uint32_t>(selectors.size());
        p.selectors = selectors.data();
        p.nested = ImagePartsOfBranches(v->nestedVariants, v->nestedLabels);
        *tail = &p;
        tail = &p.next;
    }
    return head;
}

void BranchesOfImageParts(ImageVariantPart* parts, VariantPart** branches, VariantLabel** labels) {
    VariantPart** branchTail = branches;
    VariantLabel** labelTail = labels;
    for (ImageVariantPart* p = parts; p; p = p->next) {
        auto* v = static_cast<VariantPart*>(UnitAllocZ(static_cast<std::int32_t>(sizeof(VariantPart))));
        v->endOffset = p->value;
        BranchesOfImageParts(p->nested, &v->nestedVariants, &v->nestedLabels);
        *branchTail = v;
        branchTail = &v->next;
        for (std::uint32_t i = 0; i < p->selectorCount; ++i) {
            auto* l = static_cast<VariantLabel*>(UnitAllocZ(static_cast<std::int32_t>(sizeof(VariantLabel))));
            l->value = p->selectors[i];
            l->variant = v;
            l->tagField = p->ref1;
            l->membersBefore = p->ref2;
            l->fieldCount = static_cast<std::int32_t>(p->word);
            *labelTail = l;
            labelTail = &l->next;
        }
    }
}

}  // namespace

ImageVariantPart* ImageVariantPartsOf(const TypeRecord* record) {
    writtenVariantParts.clear();
    writtenVariantSelectors.clear();
    return ImagePartsOfBranches(RecordVariants(record), RecordLabels(record));
}

void SetRecordVariantParts(TypeRecord* record, ImageVariantPart* parts) {
    VariantPart* branches = nullptr;
    VariantLabel* labels = nullptr;
    BranchesOfImageParts(parts, &branches, &labels);
    record->st.rec.variantParts = branches;
    record->st.rec.variantTags = labels;
}
