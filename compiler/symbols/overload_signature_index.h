#pragma once
// A signature index beside the overload chain of a unit-level routine of many overloads: the
// chain's overloads by a key of their parameter lists, so that finding the overload a heading or
// a body matches compares only the overloads of the same key. Routines with 100,000 overloads
// otherwise cost time growing with the square of their number. The chain stays the truth: the
// index follows overloads added after the chain's first one, as AddOverloadEx adds them, and is
// made again when the chain changed in any other way.

#include <vector>

struct Symbol;
struct TypeRecord;

// The overloads after first whose parameter lists may be identical to routineType's, in chain
// order; null when the index cannot tell (a short chain, or lists it cannot key): the caller
// walks the chain. The list is valid until the next call.
const std::vector<Symbol*>* OverloadCandidates(Symbol* first, TypeRecord* routineType);

// An overload left its chain, or the routines of the unit are gone.
void ForgetOverloadIndexes();
