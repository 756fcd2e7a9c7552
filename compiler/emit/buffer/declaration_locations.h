#pragma once
// Where a symbol is declared, for messages that point at a declaration: the line its reference
// entries mark as declaring, turned into a file and a line through the unit's line stretches.

#include <cstdint>

struct SourceLoc;
struct Symbol;
struct UnitRecord;

// The declaring line (a running line of the unit; 0 when none is known) and the unit holding it.
std::int32_t FindDeclLocation(Symbol* symbol, UnitRecord** unit);
// The file name and line of the declaration, or null and 0; the columns are 0. The unit.
UnitRecord* GetMessageLocAtDeclSym(SourceLoc* location, Symbol* symbol);

// The message position and the scanner's two stretch bases, saved around a message at a
// declaration.
struct SavedDeclMessageLoc {
    const char* fileName;
    std::int32_t lineNum;
    std::int32_t srcLineBase;
    std::int32_t lineAtBase;
};
void SaveMessageLocAtDeclSym(SavedDeclMessageLoc* saved);
void RestoreMessageLocAtDeclSym(const SavedDeclMessageLoc* saved);
