#pragma once
// The typedef lines that give a declared interface its smart-pointer name and a declared array
// type its template spelling; for a type with type parameters of its own an alias template for
// clang only.

struct Symbol;

namespace hpp {

// Each writes only while the type's declaration status is still pending.
void MakeInterfaceTemplate(Symbol* typeSym);
void MakeDynamicArrayTemplate(Symbol* typeSym);
void MakeStaticArrayTemplate(Symbol* typeSym);

}  // namespace hpp
