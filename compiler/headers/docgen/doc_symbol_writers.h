#pragma once
// The writers of symbols by their kind: which symbols the documentation file holds, their
// locations, member lists and references, and the data symbols (fields, variables, constants).

#include <cstdint>
#include <cstdio>
#include <string>

struct Symbol;
struct TypeRecord;

// Whether the writer is inside the variant part of a record.
extern std::int32_t inVariantFields;

// file and line of the symbol's declaration, each when known.
void GenSymbolLoc(Symbol* sym);
void GenSymbol(std::FILE* file, Symbol* sym);
// A member of an ancestor, as a reference.
void GenSymbolRef(std::FILE* file, Symbol* sym);
// Every member from first on; from variantStart on they belong to the variant part.
void GenFieldList(std::FILE* file, Symbol* first, int visibleOnly, Symbol* variantStart);

// The spelling of an anonymous routine type: "function(A: Integer): Boolean;".
std::string getProcedureName(TypeRecord* routineType);

void gs_Field(std::FILE* file, Symbol* sym);
void gs_Var(std::FILE* file, Symbol* sym);
void gs_ThreadVar(std::FILE* file, Symbol* sym);
void gs_StructConst(std::FILE* file, Symbol* sym);
void gs_Const(std::FILE* file, Symbol* sym);
