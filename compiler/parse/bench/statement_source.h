#pragma once
// The generated unit of the statement benchmark: per group a record type, an enumeration, variables
// and two routines whose bodies hold assignments with arithmetic, if, while, for, case, calls of
// plain routines, record fields, array indexes and with.

#include <string>

// The unit Bench of about the given number of lines; the exact count is returned in lines.
std::string StatementBenchSource(int wantedLines, int* lines);
