#pragma once
// A record's variant structure as the parser keeps it, turned into the image's variant parts and
// back. Each case branch is one part: its end offset is the part's value, the tag field and the
// member before the branch's fields its two member references, the branch's field count its word
// and the labels that select it its selector values; a nested case gives the nested parts.

struct ImageVariantPart;
struct TypeRecord;

// The record's parts for writing, in the parser's list order; valid until the next call. A label
// that selects no branch of its own case is internal error URW.
ImageVariantPart* ImageVariantPartsOf(const TypeRecord* record);
// Branches and labels rebuilt in the unit zone from parts read, in the same list orders.
void SetRecordVariantParts(TypeRecord* record, ImageVariantPart* parts);
