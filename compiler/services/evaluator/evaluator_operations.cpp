// The evaluator's other services as they are installed.

#include "evaluator_operations.h"

#include "host_callbacks.h"

// Forwards each request through its own pointer in this zero-initialised table, testing it first,
// so a partly filled table works.
EvaluatorOperationServices evaluatorOperationServices{};

int CanEvaluatePropertyWrite(Node* propertyNode) {
    return evaluatorOperationServices.canEvaluatePropertyWrite
               ? evaluatorOperationServices.canEvaluatePropertyWrite(propertyNode)
               : 0;
}

// Without the service this returns 1, failure, so an unperformed write never passes for success.
int EvaluatePropertyWrite(Node* propertyNode, ExprValue* value) {
    return evaluatorOperationServices.evaluatePropertyWrite
               ? evaluatorOperationServices.evaluatePropertyWrite(propertyNode, value)
               : 1;
}

int ExprAssign(ExprValue* target, ExprValue* value) {
    return evaluatorOperationServices.exprAssign ? evaluatorOperationServices.exprAssign(target, value) : 1;
}

// Clears the temporaries pointer even without a service, and only after the call, which starts
// with it intact.
void CleanupTemps() {
    if (evaluatorOperationServices.cleanupTemps) evaluatorOperationServices.cleanupTemps();
    processState.temporaries = nullptr;
}
