#pragma once
// The loops being generated, innermost first: each loop handler publishes its record for the jumps
// out of the loop and to its next iteration (Break and Continue), which find or make its labels.

struct Label;
struct Node;

namespace x86 {

struct TryRecord;

struct LoopRecord {
    LoopRecord* outer;
    Node* loop;
    Label* breakLabel;     // after the loop
    Label* continueLabel;  // where the next iteration's test or step begins
    TryRecord* tryScope;   // the innermost protected block when the loop was entered
};

extern LoopRecord* innermostLoop;
// The innermost protected block being generated (none outside them); the protected-block handlers
// keep it.
extern TryRecord* innermostTry;

// The record becomes the innermost one, with no labels yet.
void PushLoop(LoopRecord* record, Node* loop);
// Its outer record becomes the innermost again.
void PopLoop(LoopRecord* record);
// The labels, made on first demand.
Label* BreakLabelOf(LoopRecord* record);
Label* ContinueLabelOf(LoopRecord* record);

}  // namespace x86
