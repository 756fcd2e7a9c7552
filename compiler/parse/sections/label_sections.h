#pragma once
// The label section: label names and numbers declared in the current scope, each one a forward
// entry so that a label never set is reported when its scope closes.

#include <cstdint>

struct Symbol;

// A label entered in the current scope (SymEnterEx options), not yet set or jumped to.
Symbol* EnterLabelSymbol(std::uint8_t hash, const char* name, std::uint32_t options);
// Called after the word label; returns after the ";" that ends the section.
void LabelSection();
