// The routine whose frame a nested routine called in the debuggee gets as its static link.
#pragma once

struct Symbol;

// For a nested routine (level above 0): the first routine after it in its scope chain whose level
// is lower; null for any other routine or when the chain has none.
Symbol* FindOuterProc(Symbol* routine);
