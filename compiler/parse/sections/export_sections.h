#pragma once
// EXPORTS clauses: the routines and variables a library or package exports, under their own
// name or another, with an optional ordinal, kept newest first in the unit's export list.

#include <cstdint>

struct Symbol;
struct UnitRecord;

// One exported symbol; the list in the unit record is in reverse order of declaration.
struct ExportEntry {
    ExportEntry* next;
    Symbol* symbol;
    std::int32_t ordinal;  // 0 when none was given
    char name[1];          // NUL-terminated, as long as the entry was allocated
};

// Adds an entry at the head of the unit's export list (in the unit's zone).
ExportEntry* NewExport(UnitRecord* unit, Symbol* symbol, std::int32_t ordinal, const char* name);
// Called after the word EXPORTS: parses the entries up to and including the ";".
void ExportSection();
// Makes ExportSection the declaration blocks' exports section.
void InstallExportSection();
