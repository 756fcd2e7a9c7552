#pragma once
// The silent jobs that hand the IDE one unit: found among the loaded units (through the namespace
// prefixes too), or loaded or compiled for it. They run in the capsule frame: the options and the
// x87 control word of the caller kept, no message sent to the host.

#include <cstdint>

#include "host_callbacks.h"

struct Symbol;
struct UnitRecord;

// Runs fn under the trap with messages held back; the options and x87 control word restored.
// The trap's result.
int CompileCapsule(int (*fn)(void*), void* arg);

// The named unit, compiled or loaded when needed (unless lookUpOnly); null on failure. Owned by
// the library.
extern "C" UnitRecord* QX_HOSTCALL CompilerGetUnitCmdLine(const char* commandLine, const char* sourceFile,
                                                          const char* unitName, std::int32_t discardInsightUnits,
                                                          std::int32_t lookUpOnly);
// The same unit's unit symbol, or null.
extern "C" Symbol* QX_HOSTCALL CompilerGetUnitSymbolCmdLine(const char* commandLine, const char* sourceFile,
                                                            const char* unitName, std::int32_t discardInsightUnits,
                                                            std::int32_t lookUpOnly);
