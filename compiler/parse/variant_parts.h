#pragma once
// The variant structure of a record, in the unit zone: one record per case branch and one per
// case label. The record type holds the head of its branch list (variantParts) and of its label
// list (variantTags); both lists are newest first, so the labels of one branch follow each other.
// The field-list parser fills them; the layout and the typed constants read them.

#include <cstdint>

struct Symbol;
struct RecordVariant;

struct VariantLabel {
    std::int32_t value;
    VariantLabel* next;
    RecordVariant* variant;  // the branch the label selects
    // The member after which the branch's own fields follow in declaration order (the head of
    // the newest-first member chain just before they were read); null when they start the list.
    Symbol* fieldsAfter;
    Symbol* tagField;  // null for a tag given by its type alone
    std::int32_t fieldCount;
};

struct RecordVariant {
    std::int32_t endOffset;  // the start offset until the branch's fields are read
    RecordVariant* next;
    RecordVariant* nestedVariants;
    VariantLabel* nestedLabels;
};

inline VariantLabel* VariantLabelsOf(const void* list) { return static_cast<VariantLabel*>(const_cast<void*>(list)); }
inline RecordVariant* VariantBranchesOf(const void* list) {
    return static_cast<RecordVariant*>(const_cast<void*>(list));
}
