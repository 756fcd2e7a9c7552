#pragma once
// The $I and $INCLUDE directives: a file name and an optional list of conditional symbols.

// p is just after the directive's name. When the file is to be included, includeName (260
// bytes) receives its name with the default extension .pas; the comment reader opens it after
// the comment. Returns the position after the arguments.
char* IncludeDirective(char* p, char* includeName);
