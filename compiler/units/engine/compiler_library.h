#pragma once
// The compiler library's start and the start of each compile job: the parser's own sections and
// the unit manager installed as the services the parser calls, and the counters of a job reset.

// Once per library start: zones, multibyte tables, scanner, default options, symbol tables, the
// declaration and expression parsers' tables, the compile engine and the installed services.
void StartCompilerLibrary();

// The parser's own sections, initialization parts and unit-level routine list, and the unit
// manager's hooks, whatever an earlier user installed.
void InstallCompilerLibraryServices();

// A new job: no lines compiled, no errors, no break and no fatal error yet.
void StartCompileJob();
