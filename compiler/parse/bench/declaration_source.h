#pragma once
// The generated unit of the declaration benchmark: groups of interface declarations (types,
// constants, variables and routine headings) and the empty bodies of their routines, shared by
// every benchmark that measures work on that unit.

#include <string>

// System with the types the compiler looks up in every System beyond the ones it enters itself.
extern const char kBenchSystemSource[];

// The unit Bench of about the given number of lines; the exact count is returned in lines.
// One group with "@" replaced by n.
void AppendDeclarationGroup(std::string& out, const char* group, int n);

std::string DeclarationBenchSource(int wantedLines, int* lines);
