#pragma once
// Anonymous methods and method values inside expressions: an anonymous method written in an
// expression becomes a child routine block and a constant standing for it until the block tree is
// flushed; routines, method values and method pointers become method references through a small
// generated anonymous method that forwards to them; and a method used as a value becomes the pair
// of method and instance (the closure).

#include <cstdint>

struct Node;
struct ProcBlock;
struct Symbol;
struct TypeRecord;

// At "procedure" or "function" in an expression: the anonymous method's constant (kind 28, its
// procedure type flagged anonymous, its block as value), or the error node when no block could be
// opened.
Node* ParseAnonMethExpr();

// A generated anonymous method with the signature of the method-reference type's Invoke: its
// constant, with the method's scope and block open until EndAnonMeth closes them (the block).
Node* BeginAnonMeth(TypeRecord* methRefType);
ProcBlock* EndAnonMeth(Node* body, TypeRecord* procType);
// Appends through tail one argument per parameter of the generated method (its own parameter
// symbols, a var parameter by address); the new tail.
Node** CopyMethRefParsToArgs(Node** tail, TypeRecord* invokeType);

// The value e (of sourceType, or of its own type when that is null) converted to the
// method-reference type; in test mode only whether that is possible (null: not).
Node* TryConvertToMethRef(TypeRecord* methRefType, TypeRecord* sourceType, Node* e, int test);

// The method-value pair of a method used as a value through the instance (null: none given).
Node* ConstructClosure(Symbol* method, Node* instance);

// Makes these the expression parser's, the designators', the calls' and the conversions'.
void InstallAnonymousMethods();

// Internal-error numbers (tag "D").
enum : int {
    kDAnonMethToken = 4603,
    kDForwardedCallResult = 4604,
};
