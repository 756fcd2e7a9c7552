#pragma once
// The standard routines joined to the rest of the compiler at the library's start.

// System's standard routines are declared when System is compiled; the expression parser and the
// for-in loops hand their calls to CallStdProc; the statement parser, the side-effect walks, the
// browser and code insight ask the table.
void InstallStandardRoutines();
