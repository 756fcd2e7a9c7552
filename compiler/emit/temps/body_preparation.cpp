// Routine bodies reach the temporaries pass.

#include "body_preparation.h"

#include "calc_temps.h"
#include "expr_optimize.h"
#include "live_variables.h"
#include "temp_fields.h"
#include "tree_nodes.h"
#include "variable_table.h"

namespace {

constexpr std::uint8_t kNodeAsmBlock = 194;

}  // namespace

void PrepareRoutineBody(Node* body, Symbol* routine, std::uint8_t) {
    if (body && body->kind == kNodeAsmBlock) return;
    // Each body starts from an empty table rather than from the previous routine's; the
    // common-subexpression walk numbers and weighs the variables, and its value numbers, kept where
    // the needs go, are cleared from the symbols before the needs are computed.
    ResetVarTable();
    body = ExprOptimize(body);
    ClearSymTemps();
    // No code is generated from the prepared tree here: the propagation's messages and its
    // removal of dead assignments are held back, as the code generator's body driver holds them.
    LiveOutputsHeld held;
    CalcTemps(body, routine);
}
