#pragma once
// What the folder's evaluator mode needs of the debugger's evaluator: reading values from the
// debuggee, locating symbols, and the operations that run code in the debuggee or read its
// run-time structures. Each fills the value record, or its error code and detail words. The
// evaluator installs them; with none installed every read and operation gives error 1.

#include <cstdint>

struct ExprValue;
struct Node;
struct Symbol;
struct TypeRecord;

struct EvaluatorServices {
    // Reads the value of out->type from out->location into out->value (nothing when
    // isReference is set or the location kind is 0); sets out->error when it cannot be read.
    void (*fetchValue)(ExprValue* out);
    // The symbol's location in the debuggee; location kind 0 when it is not live here.
    void (*symbolAddr)(Symbol* sym, ExprValue* out);
    void (*evaluateCall)(Node* call, ExprValue* out);
    void (*evaluatePropertyRead)(Node* node, ExprValue* out);
    void (*evaluateStrLength)(Node* argument, ExprValue* out);
    void (*evaluateDynArrayLength)(Node* argument, ExprValue* out);
    void (*evaluateTakeAddress)(ExprValue* operand, ExprValue* out);
    void (*evaluateIs)(Node* left, Node* right, ExprValue* out);
    void (*evaluateCast2)(Node* left, Node* right, ExprValue* out);
    void (*intfCast)(ExprValue* operand, TypeRecord* interfaceType, ExprValue* out);
};
extern EvaluatorServices evaluatorServices;

// The hooks above with their plain answers when none is installed.
void FetchValue(ExprValue* out);
void SymbolAddr(Symbol* sym, ExprValue* out);
