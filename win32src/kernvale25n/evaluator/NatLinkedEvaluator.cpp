#include "NatLinkedEvaluator.h"

namespace kvn {

namespace {
DbEval32InitProc_t& natLinkedEntry() {
    static DbEval32InitProc_t entry = nullptr;
    return entry;
}
}  // namespace

void natLinkEvaluatorEntry(DbEval32InitProc_t entry) { natLinkedEntry() = entry; }

DbEval32InitProc_t natLinkedEvaluatorEntry() { return natLinkedEntry(); }

}  // namespace kvn
