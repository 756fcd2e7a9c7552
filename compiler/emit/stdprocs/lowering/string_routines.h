#pragma once
// The standard routines on strings and dynamic arrays (Length, High, Low, SetLength, Copy, Delete,
// Insert, Concat, SetString, Str, Val), lowered mostly to System routines named by the string's
// kind; the length and high bound of a dynamic array as trees; and the copy-on-write fix of a
// string's element passed for a variable parameter.

struct Node;
struct Symbol;
struct StdProcCall;

// The length and high bound of a dynamic-array value (typed NativeInt). While the debugger's
// evaluator compiles, an intrinsic call of Length that the evaluator answers itself.
Node* MakeDynArrayLengthNode(Node* e, Symbol* routine);
Node* MakeDynArrayHighNode(Node* e, Symbol* routine);
Node* CallDynArrayLength(Node* e);
Node* CallDynArrayHigh(Node* e);

// 1 when the node is an element of an assignable long string (AnsiString, WideString or
// UnicodeString).
int NeedsToFixAssignmentIntoString(Node* node);
// Makes the string of the element unique before it is written through (WideString needs nothing);
// both warnings of modifying a string in place are reported. Returns the node.
Node* FixAssignmentIntoString(Node* node);

// The lowering of the family's calls in CallStdProc.
Node* LowerStringRoutine(StdProcCall* call);

// Internal errors (tag "ST").
enum : int {
    kStFixNotString = 3047,
    kStLengthOfPointer = 5182,
    kStSetLengthNotAddress = 5722,
    kStSetStringBuffer = 5812,
};
