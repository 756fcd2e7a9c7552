// The candidates' source: the first entries of the temporaries pass's variable table, which that
// pass sorted by weight and numbered so that candidate i is variable i.

#include "register_candidates.h"

#include "variable_table.h"

namespace x86 {

RegVarCandidateSource regVarCandidateSource = nullptr;

int CandidatesOfVariableTable(RegVarCandidate* out, int max) {
    int n = tempcalc::varCnt < max ? tempcalc::varCnt : max;
    if (n > kSharedVarNum) n = kSharedVarNum;
    for (int i = 0; i < n; ++i) {
        const VarEntry& e = tempcalc::varTab[static_cast<std::size_t>(i)];
        out[i] = RegVarCandidate{e.weight, e.sym, e.conflictVars, e.conflictNeeds};
    }
    return n < 0 ? 0 : n;
}

void InstallRegVarCandidates() { regVarCandidateSource = CandidatesOfVariableTable; }

}  // namespace x86
