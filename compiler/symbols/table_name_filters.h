#pragma once
// The names a large symbol table holds: the current unit's 256-bucket table, and the few local
// scope tables (32 buckets) that have grown long buckets. A bucket holds every name of its hash
// (of its low five bits in a local table), so in a unit of many thousand declarations, or a
// routine of many thousand parameters or variables, a duplicate check or a lookup would walk a
// chain of hundreds of entries that all share the bucket. For each name key the filter knows
// whether the table holds it and, when it can, the first entry of its bucket with that key, where
// the walk may begin: every entry before it has another name. Lookups find exactly what a walk
// from the bucket's head finds.

#include <cstdint>

struct Symbol;
struct ScopeTable;

// Where a walk of the bucket for name may begin: the bucket's head, a later entry, or null when
// no entry of the bucket can be named name. Only the buckets of the current unit's table and of
// the innermost local table (symtabState.scopeTables) are filtered (any other bucket answers its
// head). Names of compiler-generated symbols (first character below "A") and names with
// non-ASCII characters always answer the head.
Symbol* FirstCandidate(Symbol* const* bucket, const char* name);
// The same for the bucket of hash in a local table of the scope chain.
Symbol* FirstScopeCandidate(ScopeTable* table, std::uint8_t hash, const char* name);
// Every place that links a symbol into a bucket of a filtered table reports it once linked
// (atHead: it now heads the bucket; else it was appended at the end), and every place that
// unlinks one reports it before unlinking; other buckets are ignored.
void NoteTableEntry(Symbol* const* bucket, Symbol* sym, bool atHead = true);
void NoteTableRemoval(Symbol* const* bucket, const Symbol* sym);
// A local table made anew or whose chains are cut: its filter is forgotten.
void ForgetScopeTableFilter(const ScopeTable* table);
// Forgets every filter; the next question about a table rebuilds its filter from the table.
void ResetTableFilters();
