#pragma once
// Capture analysis of anonymous methods: which symbols an anonymous method may capture from the
// routines around it, the report where it may not, and the record of each captured symbol's
// definition in its declaring block and of the references every block makes to it.

#include "routine_blocks.h"

struct Node;
struct Symbol;

// Variables, value and var parameters, results and routines.
int IsCapturableSymbol(const Symbol* symbol);
// The block at the symbol's level above block; null for a symbol of level 0 or below.
ProcBlock* GetDeclaringBlock(ProcBlock* block, const Symbol* symbol);
// Whether the symbol is the result variable of the scope at its level: mode 1 walks from the
// block's saved scope, mode 0 from the current scope.
int IsReturnValue(const ProcBlock* block, const Symbol* symbol, int mode);
// The nearest anonymous-method block from block upwards (block itself included), or null.
ProcBlock* FindOuterAnonMeth(ProcBlock* block);
// Whether the anonymous method anon captures the symbol used in block (null: anon itself); E2555
// for a symbol it would capture but cannot.
int AnonMethShouldCaptureEx(ProcBlock* anon, ProcBlock* block, Symbol* symbol, int mode);
int AnonMethShouldCapture(ProcBlock* block, Symbol* symbol, int mode);

CapturedSymDef* FindSymDef(const ProcBlock* block, const Symbol* symbol);
int IsCapturedSymbol(ProcBlock* block, const Symbol* symbol);
CapturedSymDef* EnterSymbolDef(ProcBlock* block, Symbol* symbol);
void EnterSymbolRefs(ProcBlock* block, CapturedSymDef* def, const NodeRefList* refs);
// Records references made in block to the captured symbol they hold: every block from block up to
// the declaring one needs an activation record, which declares the symbol. The declaring block.
ProcBlock* CaptureSymbolRefs(ProcBlock* block, NodeRefList* refs);

// Internal-error number (tag "D"): a capture walk that leaves the block tree.
enum : int { kDCaptureBlockWalk = 4602 };
