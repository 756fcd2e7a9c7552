#pragma once
// Import entries handed to the browser stand for the symbols they were copied from.

struct Symbol;

// For an import entry (negative level) of a kind that keeps the symbol it stands for (variables,
// thread variables, routines, types, resourcestrings...), that symbol; any other symbol is itself.
Symbol* SymbolBehindImport(Symbol* s);
