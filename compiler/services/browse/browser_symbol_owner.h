#pragma once
// Who a symbol of the browser stands for and belongs to: the symbol an import entry was copied
// from, and the type or unit a symbol is declared in.

struct Symbol;
struct TypeRecord;

// Internal-error numbers of the browser's descriptions (tag "BR").
enum : int {
    kBrPropertyWithoutOwner = 11,    // a property whose owner is no type
    kBrPropertyNotConsolidated = 12  // a property whose type cannot be completed from its ancestors
};

// The symbol an import entry (level with bit 7 set) stands for, or null when none is found. With
// a current unit in the unit list its uses entries are searched in order; otherwise a unit symbol
// gives its loaded unit's own symbol and the kinds that keep their origin give that origin.
// Any other symbol is answered as it is.
Symbol* ResolveImportEntry(Symbol* s);
// The symbol a member-less import entry stands for (fields, class variables, methods,
// constructors, destructors and properties are taken as they are); the entry itself when nothing
// is found.
Symbol* ResolveNonMemberImport(Symbol* s);
// The owner of a symbol: for a constant of an enumeration whose members are qualified by its
// name, that enumeration's type symbol; else the type symbol of the type declaring it; else its
// unit's symbol. Internal error "BR" when the symbol lies in no loaded unit.
Symbol* FindOwningType(Symbol* s);
// The type the owner stands for when it is a type symbol; null for a unit owner.
TypeRecord* OwningTypeRecord(Symbol* s);
