#pragma once
// What the ordinal and the Int64 for loops share: the checks of the loop's fields, the control
// variable kept out of the line records while it counts, the start of the loop's first statement
// without the control variable in the live set, the step statement and the loop end's line record.

#include <cstdint>

#include "branch_records.h"
#include "frame_temporaries.h"
#include "loop_records.h"
#include "node_dispatch.h"

struct Node;
struct Symbol;

namespace x86 {

// The loop's fields as the front end leaves them.
struct ForFields {
    Symbol* control;  // null when there is none
    Symbol* counter;  // the hidden counter, or null
    Node* start;
    Node* end;
    Node* step;
    Node* preamble;
    int dir;    // +1 to, -1 downto
    bool once;  // the loop runs at least once
    bool used;  // the control variable's value is needed
    bool wide;  // an Int64 control variable
};

ForFields ReadForFields(Node* node);
// Internal errors for a missing control variable whose value is needed, a bad direction and a step
// statement of a kind the loop cannot end with (the Int64 loop also takes the Int64 add and
// subtract assignments).
void ValidateForFields(Node* node, const ForFields& fields);

// Takes the control variable's bit out of the live set of line records while the loop runs.
class LineFilterScope {
public:
    explicit LineFilterScope(const ForFields& fields);
    ~LineFilterScope() = default;
    void Restore();

private:
    std::uint32_t saved_;
    std::uint32_t bit_;
};

// Starts the loop's first statement like any statement, with the control variable left out of the
// live set (its register is free for the start value).
void BeginForStatement(Node* node, const ForFields& fields);
// The step statement: the control variable's own increment only when its value is needed, so that
// a control variable counting as the counter, or stepped by the loop end, is not stepped twice.
void GenForStep(const ForFields& fields);
// The loop end's line, with the live register variables the line records may report.
void GenForEndLine(Node* node, const ForFields& fields);
// Whether a bound is a constant as the front end decides it: a constant node, so that the loop
// with a counter is exactly the one whose end the front end found not constant.
bool IsConstantBound(const Node* bound);
// The bit mask of a control variable's register-variable index, or 0.
std::uint32_t ControlVarBit(const Symbol* control);

// The loop's statement as both kinds of control variable have it: the loop record that Break and
// Continue find, the line filter, the guard (with the hidden counter or against a constant end),
// the preamble, the body, the step and the loop end back to the body. The kind's own forms come as
// countedEntry(exit), constantEndEntry(exit) and loopEnd(body).
template <class CountedEntry, class ConstantEndEntry, class LoopEnd>
void GenForLoop(Node* node, const ForFields& fields, CountedEntry countedEntry, ConstantEndEntry constantEndEntry,
                LoopEnd loopEnd) {
    LoopRecord record;
    PushLoop(&record, node);
    record.breakLabel = NewLabel();
    LineFilterScope filter(fields);
    BeginForStatement(node, fields);
    if (fields.counter)
        countedEntry(record.breakLabel);
    else
        constantEndEntry(record.breakLabel);
    ReleaseTemps(0);
    if (fields.preamble) GenStatement(fields.preamble);
    Label* body = NewLabel();
    SetLabel(body);
    if (node->op2) GenStatement(node->op2);
    if (record.continueLabel) SetLabel(record.continueLabel);
    GenForStep(fields);
    GenForEndLine(node, fields);
    loopEnd(body);
    SetLabel(record.breakLabel);
    PopLoop(&record);
    filter.Restore();
}

}  // namespace x86
