// The stand-in evaluator's line tables: for a module whose file has a ".lines" table beside it
// (written at build time from the debuggee's own debug information), the symbol table the fake
// gives it and the answers about its source lines, at the addresses where the module is loaded.
#pragma once

#include <cstdint>

#include "dbeval32.h"

namespace fakelines {

// Reads "<module path without extension>.lines" for a module loaded at imageBase; answers the
// module's symbol-table index, or -1 when there is no table.
int load(const char* modulePath, dbeval32::ADDRESS imageBase);
// The module's table goes (its symbol table was deleted).
void drop(int stab);
// Whether the symbol table is one of the tables.
bool has(int stab);

// The start of every run of code of the position's file and line, each once, in address order;
// answers how many were delivered.
int findLineCodes(const CodePos& pos, int (*cb)(dbeval32::ADDRESS));
// The run of code holding the address in any table: its position, first address and size in bytes
// (a zero position and size when no table has the address).
CodePos findSourceLine(dbeval32::ADDRESS addr, dbeval32::ADDRESS* lineStart, int* lineLength);
// Files are numbered from 1 in the order of their first row; a name matches by its last path
// component, in any case. -1 when the table has no such file.
int getFileIndex(int stab, const char* name);
const char* getFileName(int stab, unsigned index);
int getFileCnt(int stab);
// The file's lines with code from the position's line on, ascending, each once.
int getSrcLines(const CodePos& pos, int (*cb)(unsigned));

}  // namespace fakelines
