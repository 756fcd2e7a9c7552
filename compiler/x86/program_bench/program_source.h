#pragma once
// The generated program of the x86 whole-program benchmark: per group a procedure with var and
// const parameters and a function whose body holds assignments with arithmetic, if, while,
// repeat, for, case, calls, record fields and array indexes, each function calling the one before;
// written in the subset both this compiler and the reference compiler accept.

#include <string>

// The program Speed of about the given number of lines; the exact count is returned in lines.
std::string ProgramBenchSource(int wantedLines, int* lines);
