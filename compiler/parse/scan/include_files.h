#pragma once
// Include files and in-memory texts: the scanner leaves the current source for another one and
// resumes it where it left off when that one ends, on a stack of saved scanner states.

#include <cstdint>

// Searches name relative to the directory of the main source, then along the search list of
// kind 2 (object files), 3 (include files) or 4 (resource files). Non-zero when found, with the
// path in out (260 bytes).
int SearchFile(int kind, const char* name, char* out);

// Scanning goes on in the include file name; the rest of the current source follows its end.
void OpenInclude(const char* name);
// Scanning goes on in text, then at the start of the current token, which is read again.
void OpenIncludeString(const char* text);
// The end of an include: back to the source that included it.
void PopInclude();
// Back to the main source from any depth of includes.
void PopIncludes();

// Frees everything the scanner holds: the conditional symbols, every token snapshot, and the
// readers and saved states of the main source and all open includes.
void ScannerCleanup();
