#pragma once
// A name index beside the 32-bucket member tables of the few structured types whose members are
// being entered: the first member of each name in its bucket and each bucket's last member, so
// that entering a member does not walk its bucket. A class of 100,000 methods otherwise costs
// time growing with the square of their number. The buckets stay the truth: the index answers
// only for a table it has seen whole and for names it can compare as the buckets do (ASCII), and
// every change to a bucket other than these entries forgets it.

#include <cstdint>

struct Symbol;
struct TypeRecord;

// The first member of the name in its bucket (null when none) and the link after the bucket's
// last member (where an appended member goes). False when the index cannot tell: the caller
// walks the bucket. Entering members makes the index of a large table; a lookup only uses one
// that is there, as lookups into many tables would make one after another.
bool FindIndexedMember(TypeRecord* type, std::uint8_t hash, const char* name, Symbol** first, Symbol*** endLink,
                       bool make = true);

// Changes the member entry made to a bucket, kept in the index when it holds the type's table.
void NoteMemberAppended(const TypeRecord* type, Symbol* member);
void NoteMemberPrepended(const TypeRecord* type, Symbol* member);
void NoteMemberReplaced(const TypeRecord* type, Symbol* old, Symbol* replacement);

// Any other change to a table's buckets; also a table made anew where an old one may have been.
void ForgetMemberIndex(Symbol* const* table);
