#pragma once
// The whole programs' own System and SysInit: program start and halt, the Write and Writeln
// helpers of the forms the programs write, and the error routine that range and overflow checks
// reach, long strings over a heap, and the Int64 routines, written in the language over routines
// of kernel32.dll (raising and handling exceptions in a fragment of its own,
// test_runtime_exceptions.cpp).

#include <string>

// Unit sources as the compile fixture serves them (System's stand-ins are added to it there).
std::string TestSystemSource();
extern const char* const kTestSysInitSource;

// System grows by concern: each adds declarations to the interface and bodies to the
// implementation (a type or var section of its own where it needs one).
extern const char* const kTestSystemStringsInterface;
extern const char* const kTestSystemStringsImplementation;
extern const char* const kTestSystemExceptionsInterface;
extern const char* const kTestSystemExceptionsImplementation;
