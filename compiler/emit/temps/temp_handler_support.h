#pragma once
// What the node handlers of the temporaries pass share: the questions they ask of operands (constant,
// register candidate, register local, size, concrete type) and the running use and definition sets.

#include <cstdint>

#include "need_words.h"
#include "temp_fields.h"
#include "temp_pass_state.h"

struct Node;
struct Symbol;
struct TypeRecord;

bool TempIsKind(const Node* n, int kind);
bool TempPicMode();
// A constant, nonzero power of two.
bool TempPowerOfTwoConst(Node* n);
void TempSetHandlers(int first, int last, TempProc handler);

// The node's flags byte (for a symbol leaf the symbol's flags).
std::uint8_t TempFlags(const Node* n);
bool TempIsConst(const Node* n);
// A variable or value parameter that carries the register-candidate mark during the walk.
bool TempPreMarked(const Node* n);
// A variable or value parameter of the current level that does not live in memory.
bool TempRegLocal(const Node* n);
// The node's concrete type, or null.
TypeRecord* TempType(Node* n);
std::int32_t TempSize(Node* n);
std::uint8_t TempForm(Node* n);
bool TempIsInt64(Node* n);

// The running sets: a read, a definition.
void TempUse(Symbol* s);
void TempDef(Symbol* s);
// A node's statement sets: reset on entry and stored on exit, unless it is part of a sequence.
void TempBeginSets(Node* n);
void TempEndSets(Node* n);
bool TempInSequence(const Node* n);
// A sequence's need from its parts' joined need, by the type of its value.
NeedWord TempSequenceNeed(Node* n, NeedWord partsNeed);

// The scope's flags and volatile mark.
void TempScopeFlag(std::uint8_t flag);
void TempTouchVolatile();
// Symbols of kind 20 or less carry the attributes among their extended flags; other nodes in their
// extra flags.
bool TempUnsafe(Node* n);
bool TempWeak(Node* n);

// Whether a routine type's result is declared unsafe.
bool TempUnsafeResult(TypeRecord* routineType);
// The routine type of a callee node (a routine symbol, a method or a procedural value), or null.
TypeRecord* TempRoutineType(Node* callee);

// The negative-size type's variable that holds its run-time length, or null.
Symbol* TempLengthVar(TypeRecord* t);
// The variable a range type's upper bound is held in, or null.
Symbol* TempRangeBoundVar(TypeRecord* t);

// The concatenation chain of one kind under a node gets the built-in-place mark.
void MarkNoConcatTemps(Node* n, std::uint8_t kind);
// Whether the expression reads the symbol.
bool TreeUsesSym(Node* tree, Symbol* sym);
// Whether a string or structure assignment can build its value in its target.
bool CanEliminateTemp(Node* assignment);

// Handlers by group, installed into the dispatch table.
void InstallLeafNeeds();
void InstallOperatorNeeds();
void InstallAssignmentNeeds();
void InstallCallNeeds();
void InstallStatementNeeds();
