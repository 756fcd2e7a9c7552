#pragma once
// Class and record helpers: the parser of a helper declaration from the token after HELPER to
// its END (ancestor helper, helped type, member sections), the unit's list of helpers in force,
// and the installer that makes the type section parse helpers with it.

#include <cstdint>

struct Symbol;
struct TypeRecord;

// Parses a helper declared for typeSym (alias: the enclosing type's member of a nested
// declaration, or null); form 8 a class helper, 20 a record helper. Returns the helper type.
TypeRecord* ParseHelperType(Symbol* typeSym, Symbol* alias, std::uint8_t form);

// A class helper's hidden interface, named prefix and the helper's name, descending from
// IInterface, with the helper interfaces' base GUID.
TypeRecord* MakeHelperIntf(Symbol* helperSym, const char* prefix);
bool IsHelperIntfSym(const Symbol* sym);

// Internal-error number (tag "D"): an override in a helper whose overridden method has no
// helper attribute.
enum : int { kDHelperOverrideAttr = 4621 };

// Installs ParseHelperType as the type section's parser of helpers.
void InstallHelperTypeParser();
