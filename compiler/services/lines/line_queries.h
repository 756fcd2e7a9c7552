// Source lines mapped to code: where a line's code starts (to set a breakpoint there), every
// address of a line's code across the units that share its file, and the lines of a file that
// have code (to mark them in the editor).
#pragma once

#include "evaluator_client.h"

// 0 when the position's unit or flat line is unknown or the line has no code of its own; 1 when
// it has code but no address can be given (no code block, or a unit of a package whose imports
// still name the package's units by their own images); 2 with the address of the line's code.
int FindLineCode(CodePos pos, dbeval32::ADDRESS* addr);
// The number of addresses of the line's code in every unit of its file; each is passed to cb
// when one is given, and 0 from cb ends that unit's scan.
int FindLineCodes(CodePos pos, int (*cb)(dbeval32::ADDRESS addr));
// The number of lines with code of the position's file from its line on, each passed to cb; 0
// from cb ends the query.
int GetSrcLines(CodePos pos, int (*cb)(unsigned line));
