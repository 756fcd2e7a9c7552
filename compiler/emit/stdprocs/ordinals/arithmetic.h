#pragma once
// The intrinsic calls of the real functions and of MulDivInt64 that the arithmetic routines and
// the expression parser build.

struct Node;
struct Symbol;
struct TypeRecord;

// The intrinsic call of the routine typed as the standard real type (Double in the x64 build,
// Extended in the x86 build) over the expression converted to it; folded for a constant.
Node* MakeStdRealProc(Symbol* routine, Node* e);
// MulDivInt64's intrinsic calls, (a * b) div c and the same with the remainder stored at its
// address; the three-argument call is folded when a, b and c are constants.
Node* MakeIntrinsicMulDiv(TypeRecord* type, Node* a, Node* b, Node* c, Symbol* routine);
Node* MakeIntrinsicMulDivMod(TypeRecord* type, Node* a, Node* b, Node* c, Node* remainder, Symbol* routine);
// Fixed-point multiply-divide of Comp values (the x64 build): a * b div c, folded when all three
// are constants, else a call of System's MulDivComp typed as given.
Node* MakeIntrinsicMulDivComp(TypeRecord* type, Node* a, Node* b, Node* c, Symbol* routine);
