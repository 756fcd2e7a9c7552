#pragma once
// The standard routine table: per id the routine's name, the texts code insight and the browser
// show, its built-in declarations and its flags, and whether an intrinsic call of it changes
// anything. Each table has one entry per row and a null (zero) entry after the last.

#include <cstdint>

// The name with a leading "@" ("@Abs"): the declared name is the text after it; the whole text
// names the System unit's run-time routine a call may be lowered to.
extern const char* const* const magicName;
// The argument and result texts (null: none; a routine with a result text is a function).
extern const char* const* const stdProcArgs;
extern const char* const* const stdProcRetVals;
// The built-in declarations: routine headings ended by ";", or null. A first byte of 0x2D or
// below is the number of headings that follow it; otherwise the text is one heading.
extern const char* const* const stdProcDecls;
// The flags below.
extern const std::uint8_t* const ioTestTab;

enum : std::uint8_t {
    kStdIoTest = 0x01,  // the call is followed by an I/O result check under {$I+}
    kStdAtomic = 0x02,  // an atomic operation: under {$X+} a statement may drop its result
};

// Whether an intrinsic call node (kind 172) of the routine has side effects.
enum StdSideEffect : std::uint8_t {
    kSideNo,
    kSideYes,
    // Abs: only an overflow-checked operation on a value that is not real.
    kSideAbs,
    // MulDivInt64: only when it stores a remainder (a fourth argument).
    kSideMulDiv,
    // Always lowered to other nodes: such a node is never in a tree.
    kSideNever,
};
extern const StdSideEffect* const stdProcSideEffects;
