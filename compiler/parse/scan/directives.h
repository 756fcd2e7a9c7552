#pragma once
// The directive reader: a comment that starts with $ changes the options in force, names files
// to include, link or bind, records information for later phases, or is a conditional directive.

#include <cstdint>

// The directive whose name starts at p (just after the $). includeName (260 bytes) receives
// the file an include directive names, else stays empty. Returns the position where the caller
// goes on passing over the comment.
char* ReadDirective(bool braceForm, char* p, char* includeName);

// One flag per letter A to Z: a +/- switch is accepted only for a letter whose flag is set.
extern std::uint8_t toggleAllowed[26];

// .text as the output extension; the library-name prefix.
void HandleExtension(const char* text);
void HandleLibPrefix(const char* text);

// The long directives of each kind; p is after the name and the blanks behind it. Each returns
// the position after what it read.
char* OnOffDirective(int index, bool braceForm, char* p);
char* NumberDirective(int index, bool braceForm, char* p);
char* FileDirective(int index, bool braceForm, char* p, char* includeName, bool singleLetter);
char* OtherDirective(int index, bool braceForm, char* p);
char* WarnDirective(bool braceForm, char* p);
char* MessageDirective(bool braceForm, char* p);
char* HppEmitDirective(bool braceForm, char* p);
// Applies a single-letter directive at p (the letter); returns the position after it.
char* SwitchDirective(bool braceForm, char* p, char* includeName);

// $RTTI: 1 when accepted.
int ParseRttiDirective(char** p, bool braceForm);
// Reports x1030 with text.
void ReportInvalidDirective(const char* text);
