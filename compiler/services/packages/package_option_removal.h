#pragma once
// The run-time package options (-LU, /LU in any case) taken out of a command line: the line is
// copied token by token without them, and their names are joined into one package list.

// The command line without its package options and, in packageList, the names joined by ';' (null
// when the line has no package option). Both are allocated with MemAlloc for the caller. The line
// ends at NUL or Ctrl-Z; ';' at the start of a token comments out the rest of its line, which is
// copied as it is; quotes are removed only to examine a token.
char* RemovePackageOption(const char* commandLine, char** packageList);
