// Functions and procedures as the browser tells them apart.

#include "browser_routine_results.h"

#include <cstdint>

#include "symbol.h"
#include "type_records.h"

// Tells functions from procedures: ordinary routines by their result type, standard ones by
// whether a result text exists. The texts come through these pointers, and while the result
// pointer is null no standard routine counts as a function.
StandardRoutineTexts standardRoutineTexts = {nullptr, nullptr, nullptr};

namespace {

// Standard routines whose result text describes a parameter rather than a value they return.
bool NeverAFunction(std::uint64_t number) {
    switch (number) {
        case 2:
        case 3:
        case 5:
        case 6:
        case 9:
        case 12:
        case 19:
        case 33:
        case 71: return true;
        default: return false;
    }
}

}  // namespace

const char* StandardRoutineParameterText(const Symbol* routine) {
    return standardRoutineTexts.parameters ? standardRoutineTexts.parameters(routine) : nullptr;
}

const char* StandardRoutineResultText(const Symbol* routine) {
    return standardRoutineTexts.result ? standardRoutineTexts.result(routine) : nullptr;
}

bool RoutineIsFunction(const Symbol* routine) {
    if (!routine) return false;
    // Standard routines are settled here by number and text; their procedure type is not
    // consulted.
    if (routine->kind == kSymStdProc)
        return !NeverAFunction(routine->value) && StandardRoutineResultText(routine) != nullptr;
    const TypeRecord* t = routine->type;
    if (!t || t->form != kFormProcedure) return false;
    const TypeRecord* result = t->proc.resultType;
    // Both a missing result type and one of the untyped form mean a procedure.
    return result && result->form != kFormUntyped;
}
