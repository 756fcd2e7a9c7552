// The chain of loop records.

#include "loop_records.h"

#include "branch_records.h"

namespace x86 {

LoopRecord* innermostLoop = nullptr;
TryRecord* innermostTry = nullptr;

void PushLoop(LoopRecord* record, Node* loop) {
    *record = LoopRecord{innermostLoop, loop, nullptr, nullptr, innermostTry};
    innermostLoop = record;
}

void PopLoop(LoopRecord* record) { innermostLoop = record->outer; }

Label* BreakLabelOf(LoopRecord* record) {
    if (!record->breakLabel) record->breakLabel = NewLabel();
    return record->breakLabel;
}

Label* ContinueLabelOf(LoopRecord* record) {
    if (!record->continueLabel) record->continueLabel = NewLabel();
    return record->continueLabel;
}

}  // namespace x86
