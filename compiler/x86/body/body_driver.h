#pragma once
// The one entry through which the front end gets machine code for a body: a routine's, a
// method's, a generic instance's, a program's or library's main block, a unit's initialization or
// finalization. It prepares the tree (common subexpressions, register needs and liveness), opens
// the routine, emits the start-up and guards the body's kind asks for, wraps bodies with managed
// values or the safecall convention in an exception frame, generates the statements, finalizes
// the managed values and closes the routine.

#include <cstdint>

#include "node_dispatch.h"

struct Node;
struct Symbol;

namespace x86 {

// The handler of jumps out of asm blocks, set beside its entry in the node table by the code that
// installs it (until then both stay empty). Every body checks that the entry is this handler.
extern ::GenProc asmJumpHandler;
constexpr int kNodeAsmJump = 208;

// kind: the routine symbol's kind (17 constructor, 18 destructor, ...), or 1 for finalization
// code. routine: a unit symbol for a main block (flag byte 0) or a unit's initialization.
void GenBody(Node* tree, Symbol* routine, std::uint8_t kind);

// The register variables the routine's last line record reports: the set live on exit (0 for an
// assembler body) and a function result held in a register, narrowed to the variables that hold one.
std::uint32_t LastLineLiveSet(std::uint32_t liveOut, const Symbol* result);

// Makes GenBody the front end's body hook.
void InstallBodyDriver();

}  // namespace x86

// Internal-error numbers of the body driver (tag "C").
enum : int {
    kCgAsmJmpHandler = 4921,
    kCgMainBlockFrame = 4922,
    kCgInitContextSize = 4923,
};
