// The candidates' source.

#include "register_candidates.h"

namespace x86 {

RegVarCandidateSource regVarCandidateSource = nullptr;

}  // namespace x86
