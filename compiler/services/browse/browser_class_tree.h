#pragma once
// The class tree of the code browser: every class, object, helper and interface type of the loaded
// units, each linked under its ancestor, built on first use and dropped by ResetBrowser.

#include <cstdint>

struct Symbol;
struct TypeRecord;

struct ClassTreeEntry {
    Symbol* typeSym;  // null for the root, entry 0
    std::int32_t firstChild;
    std::int32_t nextSibling;
    std::int32_t inProject;  // a project unit declares it, or one of its descendants
};

// Drops the tree; the next use builds it from the units loaded then.
void ResetBrowser();
// The tree's entries, the root first; count receives the number of classes (entries less the root).
const ClassTreeEntry* ClassTree(std::int32_t* count);
// The entry number of the type (through its type symbol), 0 when it has none.
std::int32_t ClassTreeEntryOf(const TypeRecord* type);
// Request list 1 of the symbol lists: the number of classes, the classes stored in out unless it is
// null or request bit 0x20 is set. Without 0x40000 every class in tree order; with it the direct
// descendants of the scope's class (of the root without a scope). With 0x80 only classes marked
// in project; with 0x40 the answer is 1 at the first class.
std::int32_t ListClassTree(const Symbol* scope, std::uint32_t request, Symbol** out);
