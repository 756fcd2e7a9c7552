#pragma once
// Routine bodies: the statement part of a routine or main block parsed and handed to inlining
// and code generation (or to the open routine block), the code-insight mode's skipping of
// bodies that do not hold the insight point, and the declaration part of anonymous methods.

#include <cstdint>

struct Node;
struct Symbol;

// At ASM or BEGIN (or the word that opens an initialization or finalization part).
void ParseBody(Symbol* routine, std::uint8_t kind);
void ParseBodyAndOutputAsm(Symbol* routine, std::uint8_t kind);
// In code-insight mode, at the first token after BEGIN: 1 when the body was skipped (the body's
// END or the end of the source is current), 0 when it must be parsed (its first token is
// current again).
int SkipBody();
Node* GenProfileEntry(Symbol* routine, Node* tree);
void DoPostBlockCodeGen(Symbol* routine, std::uint8_t kind, Node* tree, int generic, std::int32_t line);
// The declarations of an anonymous method, up to its BEGIN.
void ParseAnonMethBlock();

// Stand-ins while no statement or assembler parser is installed: from the current token to the
// END that closes the block (left current), over nested blocks, cases, try statements, record
// types and assembler blocks.
void SkipStatements();
// At ASM: to the END of the assembler block (left current); an END written after "@" is a
// label.
void SkipAsmBlock();
