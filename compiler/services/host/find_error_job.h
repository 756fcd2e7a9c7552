#pragma once
// Mapping a run-time error address of the compiled project back to its source file and line.

#include <cstdint>

#include "host_callbacks.h"

// Internal error (tag "DM"): the unit holding the address has no line for it.
enum : int { kDmErrorAddressWithoutLine = 1553 };

// Compiles the project and maps the address: 1 with the file name (260 bytes) and line stored,
// else 0. Runs silently.
extern "C" std::int32_t QX_HOSTCALL CompilerFindErrorCmdLine(const char* commandLine, const char* sourceFile,
                                                             std::uintptr_t errorAddress, char* fileName,
                                                             std::int32_t* line);
