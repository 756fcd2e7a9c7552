#pragma once
// Conditional directives: the stack of open conditionals, the directives that open, continue and
// close them, $DEFINE and $UNDEF, and the passing over of skipped text.

#include <cstdint>

// Runs the conditional directive named name (or $DEFINE/$UNDEF) whose argument starts at p;
// buffer receives symbol names (261 bytes). Returns the position after the argument.
char* CondDirective(const char* name, char* p, char* buffer);
// 1 when CondDirective handles name.
int IsCondDirectiveName(const char* name);

void PushIf(bool skip, bool ifKind);
void HandleElse();
void HandleElseIf(bool skip);
void HandleIfOpt(char letter, int wanted);
void PopIf(bool isIfEnd);

// Passes over skipped text from p; returns the position where a directive ended the skipping.
char* SkipCond(char* p);
// Reports the conditionals left open above depth; the one at depth + 1 ends the compilation.
void CheckUnterminatedDirectives(std::int32_t depth);
