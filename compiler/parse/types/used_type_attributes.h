#pragma once
// The attributes that record, on a unit-level symbol, which helper and which record or class
// fragments its type depended on when it was declared, so that a change to either is seen.

struct Symbol;
struct TypeRecord;

// A helper-used attribute when a helper is in force for type.
void AttachHelperUsedAttr(Symbol* sym, TypeRecord* type);
// A fragment-used attribute listing type and the fragments after it when type is a fragment.
void AttachFragmentUsedAttr(Symbol* sym, TypeRecord* type);
