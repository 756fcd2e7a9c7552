#pragma once
// Counting loops whose control variable an anonymous method captures: once the variable lives in
// an activation record the counting loop's own code (which keeps the variable in a register and
// counts a hidden distance) no longer applies, so the loop becomes a plain three-part loop over
// the variable, its end value evaluated once before the variable is first assigned.

struct Node;
struct ProcBlock;

// The statement list [T := End;] V := Start; while-style loop (V <= T or V >= T for downto, step
// "if V = T then Break; V +/- 1") that replaces the counting loop of block; T is a new unnamed
// local of block, and is left out when End is a constant. The list takes the loop's place between
// its neighbours.
Node* MakeCForFromFor(ProcBlock* block, Node* loop);

// The loop a break or continue leaves or continues once its counting loop was rewritten: the
// first three-part loop of the statement list the loop link now points at. The node unchanged
// otherwise.
void RedirectLoopExitToRewrittenLoop(Node* exitNode);
