#pragma once
// The variant structure of a record: one record per case branch and one per case label, kept in
// the unit zone beside the record type so that layout and typed constants can find which fields
// share storage and which label selects them.

#include <cstdint>

#include "type_records.h"

struct VariantLabel;

// One case branch. endOffset holds the branch's start offset until its fields have been read.
struct VariantPart {
    std::int32_t endOffset;
    VariantPart* next;
    VariantPart* nestedVariants;  // a nested case of this branch, newest first
    VariantLabel* nestedLabels;
};

// One case label. The fields of the branch it selects are the fieldCount members that follow
// membersBefore in the record's member chain (members are kept newest first while parsing).
struct VariantLabel {
    std::int32_t value;
    VariantLabel* next;
    VariantPart* variant;
    Symbol* membersBefore;
    Symbol* tagField;  // null for a tag given by its type only
    std::int32_t fieldCount;
};

// The heads of a record's outermost branch and label lists (newest first).
inline VariantPart* RecordVariants(const TypeRecord* record) {
    return static_cast<VariantPart*>(record->st.rec.variantParts);
}
inline VariantLabel* RecordLabels(const TypeRecord* record) {
    return static_cast<VariantLabel*>(record->st.rec.variantTags);
}
