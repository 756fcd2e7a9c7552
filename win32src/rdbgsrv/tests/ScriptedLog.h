// The scripted kernel's call log and script, shared by every part of the scripted kernel.
#pragma once

#include <cstdint>

// One line of the call log, formatted as printf does.
void scriptedLog(const char* format, ...);
// A number of the script, or fallback when the script has no such entry.
uint32_t scriptedWord(const char* key, uint32_t fallback);
