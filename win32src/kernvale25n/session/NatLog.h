// The log engine of this kernel, in the shared engine's place: the same line writers, scopes and
// categories (DbkTrace.h), with a log file per run numbered in the output directory, lines held in
// memory while another program holds the file, and the log handle a nesting client hands over.
#pragma once

#include <cstdint>
#include <string>

#include "DbkTrace.h"

namespace kvn {

// Makes h the log handle: the nesting client's log, into which this kernel then writes. On POSIX
// hosts a handle is a file descriptor plus one.
void setLogFileH(void* h);
// Ends the log for the rest of the library's life.
void dbkOdsClose();
// The first free name of a log file in dir for a process: "dbk_<pid>_N.log", then
// "dbk_<pid>_<n>_N.log" for n = 1..9, with the low 8 bits of pid; false when all ten exist.
bool pickLogFileName(const std::string& dir, uint32_t pid, std::string& path);
// How many lines are held while the log file is held elsewhere.
int heldLineCount();
// Returns the engine to its state at load, as a new process finds it. For the tests.
void logResetForTest();

}  // namespace kvn
