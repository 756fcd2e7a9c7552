// Names the calling thread in a debugger that watches this process.
#pragma once

namespace kvn {

// Raises the thread-naming exception only while a debugger is attached, and swallows it whether or
// not the debugger took it.
void setThreadNameForDebugger(const char* name);

}  // namespace kvn
