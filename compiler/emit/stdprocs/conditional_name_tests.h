#pragma once
// Defined(Name) and Declared(Name), the standard functions of conditional directives' expressions:
// whether a conditional symbol is defined, whether a (qualified) name is declared.

struct Node;
struct Symbol;

// The Boolean constant of the test at the current token (its "(" next); a missing "(" or name is
// reported and answers False. Only while the scanner evaluates a conditional directive; anywhere
// else the compile ends (internal error "ST" 6633).
Node* ConditionalNameTest(Symbol* routine, bool declared);
// Declared's name from the current identifier: units and namespaces, then types' members (a
// generic member by its "<" and parameter count); true when it names a symbol whose type is not
// the error type. A name that is not resolved to its end is skipped and answers no.
bool ParseDeclared();

// Internal error (tag "ST").
enum : int { kStOutsideConditional = 6633 };
