#pragma once
// Generation of a finished tree of routine blocks where no anonymous method needs converting:
// every block's body goes to code generation, innermost first, in the parse state it was saved
// in, and every routine but a main block joins the unit-level routine list.

struct ProcBlock;

// Generates the blocks of the tree under root (none: nothing); nothing in code-insight mode or
// with errors pending.
void FlushProcBlockTree(ProcBlock* root);
