#pragma once
// The counting for loops (ordinal and Int64 control variables) and the case statements: the
// handlers of their node kinds and the installer that enters them at the code generator's start.

#include <cstdint>

struct Node;

namespace x86 {

void GenFor(Node* node, std::uint32_t regs);
void GenForInt64(Node* node, std::uint32_t regs);
void GenCase(Node* node, std::uint32_t regs);

// Enters the for-loop and case handlers into the node-kind table.
void InstallControlFlow();

}  // namespace x86

// Internal-error numbers of the for loops and case statements (tag "C").
enum : int {
    kCgForNoControl = 5301,     // the value is needed but there is no control variable
    kCgForDirection = 5302,     // a direction other than to and downto
    kCgForStepKind = 5303,      // a step statement of a kind the loop cannot end with
    kCgForStepChecked = 5304,   // a step statement with an overflow check
    kCgForCounterBound = 5305,  // a hidden counter beside a constant end
    kCgForConstantEnd = 5306,   // no counter and an end that is not a constant
    kCgForLiveSet = 5307,       // the line records' live set did not come back
    kCgCaseBisection = 5312,    // a bisection over fewer than four ranges
};
