#pragma once
// The lowering of the arithmetic, ordinal, control-flow, Variant and atomic standard routines,
// joined to CallStdProc at the library's start.

#include <cstdint>

struct Node;
struct StdProcCall;
struct Symbol;
struct TypeRecord;

// Fills the ordinal family's lowering.
void InstallOrdinalRoutineLowering();

// The family's calls in CallStdProc, by routine id.
Node* LowerOrdinalRoutine(StdProcCall* call);

// Each group's share of the family (null: not a routine of that group).
Node* LowerArithmeticRoutine(StdProcCall* call);
Node* LowerOrdinalValueRoutine(StdProcCall* call);
Node* LowerStepRoutine(StdProcCall* call);
Node* LowerControlFlowRoutine(StdProcCall* call);
Node* LowerOtherRoutine(StdProcCall* call);

// Helpers the groups share. (The folder reads an intrinsic call's arguments itself only for
// MulDivInt64; the groups fold the other routines' constants themselves.)
Node* OrdArg(StdProcCall* call, int index);
int OrdArgCount(StdProcCall* call);
// An intrinsic call (kind 172) of the routine over the arguments, typed as given, whose value
// flags are the common yield and constant flags of the arguments; folded when constant.
Node* OrdIntrinsic(Symbol* routine, TypeRecord* type, Node* args);
// The node with the operand's yield and constant flags, folded when constant.
Node* OrdFolded(Node* node, std::uint8_t flags);
