#pragma once
// The names a unit's 256-bucket table holds, kept for the unit being compiled: a bucket holds
// every name of its one-byte hash, so in a unit of many thousand declarations a duplicate check
// or a lookup would walk a chain of hundreds of entries that all share the hash. For each name
// key the filter knows whether the table holds it and, when it can, the first entry of its bucket
// with that key, where the walk may begin: every entry before it has another name. Lookups find
// exactly what a walk from the bucket's head finds.

#include <cstdint>

struct Symbol;

// Where a walk of the bucket for name may begin: the bucket's head, a later entry, or null when
// no entry of the bucket can be named name. Only the buckets of the current unit's table are
// filtered (any other bucket answers its head). Names of compiler-generated symbols (first
// character below "A") and names with non-ASCII characters always answer the head.
Symbol* FirstCandidate(Symbol* const* bucket, const char* name);
// Every place that links a symbol into a bucket of the current unit's table reports it once
// linked (atHead: it now heads the bucket; else it was appended at the end), and every place that
// unlinks one reports it before unlinking; other buckets are ignored.
void NoteUnitTableEntry(Symbol* const* bucket, Symbol* sym, bool atHead = true);
void NoteUnitTableRemoval(Symbol* const* bucket, const Symbol* sym);
// Forgets the filter; the next question about a unit rebuilds it from the unit's table.
void ResetUnitTableFilter();
