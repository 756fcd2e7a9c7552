// The evaluator's hooks, null until the evaluator installs its own.

#include "evaluator_services.h"

#include "expression_values.h"

// Routes value reads and symbol lookups through one shared hook table, giving plain answers while
// a hook is null.
EvaluatorServices evaluatorServices{};

void FetchValue(ExprValue* out) {
    if (out->isReference || out->location.kind == kLocNowhere) return;
    // Without a hook, an error already recorded is kept rather than overwritten.
    if (evaluatorServices.fetchValue)
        evaluatorServices.fetchValue(out);
    else if (!out->error)
        out->error = kValueNotAvailable;
}

void SymbolAddr(Symbol* sym, ExprValue* out) {
    if (evaluatorServices.symbolAddr) {
        evaluatorServices.symbolAddr(sym, out);
        return;
    }
    out->location.kind = kLocNowhere;
}
