// Routine bodies reach the temporaries pass.

#include "body_preparation.h"

#include "calc_temps.h"
#include "tree_nodes.h"
#include "variable_table.h"

namespace {

constexpr std::uint8_t kNodeAsmBlock = 194;

}  // namespace

void PrepareRoutineBody(Node* body, Symbol* routine, std::uint8_t) {
    if (body && body->kind == kNodeAsmBlock) return;
    // Nothing numbers a routine's variables ahead of the pass yet, so each body starts from an empty
    // table rather than from the previous routine's.
    ResetVarTable();
    CalcTemps(body, routine);
}
