#pragma once
// Calls of the run-time routines that standard routines are lowered to: argument lists, a call
// of a System (or System.Variants) routine by name, the address of a variable argument, and the
// names of the string routines.

struct Node;
struct TypeRecord;

// An argument cell (kind 34, typed like the expression) before rest. An Integer-form value whose
// base type is of another size is converted to its base type first.
Node* AppendArg(Node* expression, Node* rest);
Node* ArgList1(Node* a);
Node* ArgList2(Node* a, Node* b);
Node* ArgList3(Node* a, Node* b, Node* c);
Node* ArgList4(Node* a, Node* b, Node* c, Node* d);
// A routine call node (kind 173) of no type to the System routine of that name (the compile ends
// when System lacks it); the caller types it where the value is used.
Node* CallStd(const char* name, Node* arguments);
// The same for a routine of System.Variants.
Node* CallVarProc(const char* name, Node* arguments);
// The address of a variable argument; an expression that cannot be assigned is reported.
Node* TakeDestAddress(Node* expression);
// The string routine for the operation on a string of the type: "@LStr", "@WStr", "@UStr" or "@"
// (ShortString) and the operation; buffer holds at least 64 bytes. Any other type ends the compile
// (internal error "ST" 3089).
char* StrProcName(char* buffer, const char* operation, TypeRecord* stringType);

// Internal error (tag "ST").
enum : int { kStNotStringType = 3089 };
