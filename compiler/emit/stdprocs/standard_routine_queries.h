#pragma once
// What the browser, code insight, the statement parser, the side-effect walks and the folder ask
// about a standard routine and its intrinsic calls.

#include <cstdint>

struct Node;
struct Symbol;

// The id an intrinsic call node (kind 172) calls: its callee's (a standard routine's symbol), or the
// number a node made without the table holds in the callee's place; -1 for any other callee.
std::int32_t StdCallRoutineId(const Node* call);

// The argument and result texts of the routine's row (null when it has none, or no row).
const char* GetStdProcTypeText(const Symbol* routine);
const char* GetStdProcRetVal(const Symbol* routine);
// 1 when a statement may consist of this call alone and drop its result: an intrinsic call of an
// atomic function under {$X+}.
int CanDropStdProcResult(Node* node);
// 1 when an intrinsic call node (kind 172) changes anything. A routine that is always lowered to
// other nodes has no such node: asked about one, the compile ends with an internal error.
int IsSideEffectStdProcCall(Node* node);

// Internal errors (tag "ST") of IsSideEffectStdProcCall: this number plus the id.
enum : int { kStSideEffectNever = 8000 };
