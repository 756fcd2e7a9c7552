#pragma once
// The lowering of the file routines and of the formatted Read, Readln, Write and Writeln to the
// System unit's run-time routines, joined to CallStdProc at the library's start.

#include <cstdint>

struct Node;
struct StdProcCall;
struct TypeRecord;

// Fills the file family's lowering.
void InstallFileRoutineLowering();

// The family's calls in CallStdProc, by routine id.
Node* LowerFileRoutine(StdProcCall* call);
// Assign to GetDir, Reset and Rewrite (null: not one of them).
Node* LowerFileOperation(StdProcCall* call);
// Read and Readln: the statement list of the reads; Write and Writeln: the statement of the chained
// writes.
Node* CallRead(StdProcCall* call);
Node* CallWrite(StdProcCall* call);

// System's default files "Input" and "Output", imported by name.
Node* Input();
Node* Output();

// Helpers the routines share.
Node* FileArg(StdProcCall* call, int index);
TypeRecord* FileTypeOf(Node* e);
// Whether the type is a file (File, typed or untyped, or Text).
bool IsFileForm(const TypeRecord* t);
// A file as the run-time routines take it: its address.
Node* FileAddress(Node* file);
// The run-time routine's call, typed.
Node* FileCall(const char* name, TypeRecord* type, Node* args);

// Internal errors (tag "ST").
enum : int {
    kStReadInputNotText = 1909,
    kStWriteOutputNotText = 2439,
};
