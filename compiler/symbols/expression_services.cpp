// The hooks into the expression analyser, empty until it installs them.

#include "expression_services.h"

ExpressionServices expressionServices{};

void ResetExpressionServices() {
    expressionServices = ExpressionServices{};
    _ansistr_codepage = 0;
}
