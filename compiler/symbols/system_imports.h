#pragma once
// Names the compiler itself needs from the run-time units System, SysInit and System.Variants:
// found there, imported into the unit being compiled so that its unit file records the
// dependency, and the compile ended when a run-time unit lacks one. Also lookups by unit name
// and symbol name, whether a symbol comes from System, and unlinking a symbol from its chain.

#include <cstdint>

struct Symbol;

Symbol* ImportFromSystem(std::uint8_t hash, const char* name);
Symbol* HelperFunction(const char* name);
Symbol* TryImportFromSysInit(std::uint8_t hash, const char* name);
Symbol* ImportFromSysInit(std::uint8_t hash, const char* name);
Symbol* SysInitHelper(const char* name);
Symbol* ImportFromVariantsUnit(std::uint8_t hash, const char* name);
Symbol* VariantHelper(const char* name);
int IsSymbolImportedFromSystem(const Symbol* sym);
Symbol* TryImportSymbol(std::uint8_t unitHash, const char* unitName, std::uint8_t hash, const char* name);
void SymUnlink(Symbol* sym);

// Internal-error numbers (tag "SY").
enum : int { kSySymUnlinkMissing = 7620 };
