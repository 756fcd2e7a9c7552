#pragma once
// The XML documentation file of a compiled unit, program, library or package: where it goes, its
// root element, the units a project contains and the unit's documented symbols.

#include <cstdio>

struct Symbol;
struct UnitRecord;

// Writes the documentation file of the unit compiled from sourcePath; a file that cannot be
// created, written or closed stops the compilation.
void GenDocInfo(UnitRecord* unit, const char* sourcePath);

// The symbols of the unit's list from first on that the documentation describes.
void GenDocSymbols(std::FILE* file, UnitRecord* unit, Symbol* first);
// The file ends at its current position.
void FTruncate(std::FILE* file);
