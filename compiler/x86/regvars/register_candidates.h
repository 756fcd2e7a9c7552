#pragma once
// The register-variable candidates of the routine being generated, as the temporaries and liveness
// pass hands them over: per candidate its weighted use count, its symbol, the candidates whose
// lifetimes overlap it and the register need at its uses. The allocator reads them through this
// source; its answer (each candidate's registers) goes into the code generator's varTab.

#include <cstdint>

struct Symbol;

namespace x86 {

struct RegVarCandidate {
    std::int32_t uses;  // -1: not to be held in a register
    Symbol* symbol;
    std::uint32_t conflicts;  // bit i: candidate i is live at the same time
    std::uint16_t need;       // packed register need at its uses
};
constexpr int kMaxCandidates = 31;

// Writes at most max candidates of the current routine, in their candidate order, and answers
// their number.
using RegVarCandidateSource = int (*)(RegVarCandidate* out, int max);
extern RegVarCandidateSource regVarCandidateSource;

// The source over the temporaries pass's variable table, and its installation at the code
// generator's start.
int CandidatesOfVariableTable(RegVarCandidate* out, int max);
void InstallRegVarCandidates();

}  // namespace x86
