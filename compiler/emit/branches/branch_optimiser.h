#pragma once
// The steps of a routine's end over its branch records: threading, removing and inverting jumps;
// choosing short forms until nothing changes, with alignment padding and the constant pool laid
// out; rewriting the code in place with the fixup and line tables moved along.

#include <cstdint>

struct BranchRec;

void OptBranches(std::int32_t removed);
void OptDistances(std::int32_t blockStart, std::int32_t start);
void ShrinkCode(std::int32_t blockStart, std::int32_t start);
// The distance to the record's label were it short, walking the records after it exactly;
// *crossesAlign tells whether an alignment record lies on the way.
std::int32_t CalcDistanceAligned(std::int32_t blockStart, std::int32_t pos, const BranchRec* record,
                                 std::int32_t longLen, std::int32_t shortLen, bool* crossesAlign);
