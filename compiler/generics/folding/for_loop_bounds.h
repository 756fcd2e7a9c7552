#pragma once
// The start of a for loop made again once its bounds have changed: the initial assignment (the
// start into the control variable, or the distance to the end into the limit variable), the
// constant-bounds mark, and the loop deleted with H2135 when constant bounds run the wrong way.

struct Node;
struct TypeRecord;

// The type the loop counts in: the control variable's, or the start's for a compiler temporary
// that stands for the control variable.
TypeRecord* ForControlType(Node* forStmt);
// Rebuilds the initial assignment at the loop's line. A constant end drops the limit variable; a
// variable end needs one (limitRequired: its absence is an internal error, else the start goes
// into the control variable). The statement, or an empty statement for a loop that runs zero times.
Node* RebuildForLoopInit(Node* forStmt, bool limitRequired);
