#pragma once
// The whole programs' own System and SysInit: program start and halt, the Write and Writeln
// helpers of the forms the programs write, and the error routine that range and overflow checks
// reach, written in the language over three routines of kernel32.dll.

// Unit sources as the compile fixture serves them (System's stand-ins are added to it there).
extern const char* const kTestSystemSource;
extern const char* const kTestSysInitSource;
