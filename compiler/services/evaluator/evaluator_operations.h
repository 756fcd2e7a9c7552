// What evaluation requests hand to the evaluator's other services: assignment and property writes
// in the debuggee, and the debuggee temporaries a request leaves behind. Until they are installed
// nothing is written and there is nothing to clean up.
#pragma once

struct ExprValue;
struct Node;

struct EvaluatorOperationServices {
    // Whether the property of a parsed property read can be written.
    int (*canEvaluatePropertyWrite)(Node* propertyNode);
    // Writes value through the property; non-zero on failure (the message is captured).
    int (*evaluatePropertyWrite)(Node* propertyNode, ExprValue* value);
    // Assigns value to the item target describes; non-zero on failure.
    int (*exprAssign)(ExprValue* target, ExprValue* value);
    // Destroys the debuggee temporaries of the request.
    void (*cleanupTemps)();
};
extern EvaluatorOperationServices evaluatorOperationServices;

int CanEvaluatePropertyWrite(Node* propertyNode);
int EvaluatePropertyWrite(Node* propertyNode, ExprValue* value);
int ExprAssign(ExprValue* target, ExprValue* value);
void CleanupTemps();
