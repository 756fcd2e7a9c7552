#pragma once
// The live-variable propagation that the temporaries pass runs after its walk: backwards over the
// body, every statement gets the variables live after it and before it; variables live at the same
// time, and the registers busy meanwhile, are recorded in the variable table; assignments whose
// value is never read are hinted and, with optimisation on, removed; and variables read before any
// assignment, or a for-loop variable read after its loop, are warned about.

#include <cstdint>

#include "need_words.h"

struct Node;
struct Symbol;

// The live set before the statement and the statements before it in its chain, given the live set
// after it.
std::uint32_t PropagateLiveVars(Node* statement, std::uint32_t liveAfter);
// The live set before a condition, given the live sets when it is true and when it is false.
std::uint32_t PropagateLiveVarsCond(Node* condition, std::uint32_t liveIfTrue, std::uint32_t liveIfFalse);

// A finally part entered on several paths, propagated once per distinct live set; every
// propagation but the widest, last one leaves assignments and jumps alone.
struct TwoPaths {
    std::uint32_t normal;
    std::uint32_t other;
};
struct ThreePaths {
    std::uint32_t normal;
    std::uint32_t exit;
    std::uint32_t exception;
};
TwoPaths PropagateLiveVarsTwoFinallyPaths(Node* finallyPart, std::uint32_t a, std::uint32_t b);
ThreePaths PropagateLiveVarsThreeFinallyPaths(Node* finallyPart, std::uint32_t normal, std::uint32_t exit,
                                              std::uint32_t exception);

// Every variable of the set conflicts with the others and with the code's needs; a call that
// adds nothing to the previous call's set and word does nothing.
void MarkUses(std::uint32_t live, NeedWord need);

// The source line of the first statement of the chain that reads a variable of the mask (0 when
// none), and of the first condition leaf that does (-1 when none).
std::int32_t FindFirstUse(Node* chain, std::uint32_t mask);
std::int32_t FindFirstUseCond(Node* condition, std::uint32_t mask);

// A variable live on entry to the routine: judged by its type, then warned about.
void WarnLiveOnEntry(Node* body, Symbol* variable);
// Warns about a variable that is read before any assignment (the function result by the
// routine's full name).
void WarnUseBeforeDef(Node* body, Symbol* variable);
// Hints at an assignment whose value is never used.
void WarnNotUsed(std::int32_t line, Symbol* variable);

// While an object of this class lives, the propagation computes the live sets and the conflicts but
// reports nothing and leaves every assignment in place: the x86 build's preparation of bodies runs
// so until its code generator's body driver takes the prepared trees.
class LiveOutputsHeld {
public:
    LiveOutputsHeld();
    ~LiveOutputsHeld();
    LiveOutputsHeld(const LiveOutputsHeld&) = delete;
    LiveOutputsHeld& operator=(const LiveOutputsHeld&) = delete;

private:
    bool outer_;
};
bool LiveOutputsAreHeld();

// Internal errors of the propagation (tag "T").
enum : int {
    kTFinallyTwoPaths = 5057,
    kTLiveCondKind = 5010,
    kTFinallyThreePaths = 5168,
    kTLiveOutsideVars = 5180,
    kTShortCircuitStatement = 5191,
    kTLiveEntryForm = 6349,
};
