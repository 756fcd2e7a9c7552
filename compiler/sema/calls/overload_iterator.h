#pragma once
// Walks the candidates of an overloaded routine: the members of an overload set made by a lookup,
// or a routine's own overload chain, which goes on to the helped type's and the ancestors'
// methods of that name.

#include <cstdint>

struct Symbol;
struct TypeReplaceRec;

struct OverloadIterator {
    Symbol* start;  // the routine or overload set the walk began with
    Symbol* next;   // where the next step continues: a set node, a routine, or none
    Symbol* current;
    Symbol* set;         // the set node the current candidate came from, or none
    std::uint8_t stubs;  // 1 for a chain of generic method stubs
};

// The first candidate, or none.
Symbol* OverloadIteratorStart(OverloadIterator* it, Symbol* routine);
// The candidate after the last one given, or none at the end.
Symbol* OverloadIteratorNext(OverloadIterator* it);
// Begins the same walk again; the first candidate.
Symbol* OverloadIteratorRestart(OverloadIterator* it);
// The type-replace list under which the current candidate was found (a set made through a generic
// instance), or none.
TypeReplaceRec* OverloadIteratorGetTRL(const OverloadIterator* it);
