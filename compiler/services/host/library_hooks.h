#pragma once
// The hooks of the library's services whose fillers are built, filled where the library starts:
// the browser's links and lines, the value formatter's routine names, the file table of a job.

// Fills them; CompilerInit0 runs it after the front end's start.
void InstallLibraryHooks();
