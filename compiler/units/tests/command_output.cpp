/*
 * Runs a command through the shell, gathers its standard output in blocks of up to 4096 bytes, and
 * tells from the wait status whether the program could be started.
 */
#include "command_output.h"

#include <cstdio>

#ifndef _WIN32
#include <sys/wait.h>
#endif

int CommandOutput(const std::string& command, std::string* out) {
    out->clear();
#ifdef _WIN32
    (void)command;
    return -1;
#else
    FILE* p = popen(command.c_str(), "r");
    if (!p) return -1;
    char buf[4096];
    std::size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, p)) > 0) out->append(buf, got);
    return pclose(p);
#endif
}

bool CommandMissing(int status) {
#ifdef _WIN32
    return status == -1;
#else
    // The shell itself exits with 127 when it can't find the program, so popen succeeds and the
    // exit code has to be looked at.
    return status == -1 || (WIFEXITED(status) && WEXITSTATUS(status) == 127);
#endif
}
