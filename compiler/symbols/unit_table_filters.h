#pragma once
// The names a unit's 256-bucket table holds, kept for the unit being compiled: a bucket holds
// every name of its one-byte hash, so in a unit of many thousand declarations a duplicate check
// or a lookup of a name declared elsewhere would walk a chain of hundreds of entries that all
// share the hash. The filter answers "certainly not here" for most of them; a "maybe" still walks
// the bucket, so lookups find exactly what they found before.

#include <cstdint>

struct Symbol;
struct UnitRecord;

// False only when no symbol of the bucket can be named name. Only the buckets of the current
// unit's table are filtered (true for any other bucket). Names of compiler-generated symbols
// (first character below "A") and names with non-ASCII characters always answer true.
bool BucketMayHold(Symbol* const* bucket, const char* name);
// Every place that links a symbol into a bucket of the current unit's table reports it here;
// other buckets are ignored.
void NoteUnitTableEntry(Symbol* const* bucket, const Symbol* sym);
// Forgets the filter; the next question about a unit rebuilds it from the unit's table.
void ResetUnitTableFilter();
