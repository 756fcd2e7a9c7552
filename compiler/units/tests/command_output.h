// Running an outside program that checks the compiler's files (a Python reader, GNU make) and
// collecting what it writes.
#pragma once

#include <string>

// The command's standard output in `out` and its status as pclose gives it; -1 when no shell
// could be started.
int CommandOutput(const std::string& command, std::string* out);

// True when the status says the command's program could not be found or started.
bool CommandMissing(int status);
