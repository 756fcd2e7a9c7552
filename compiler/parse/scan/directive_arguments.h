#pragma once
// Readers of directive arguments inside a directive's comment: words, numbers, versions, file
// names with their predicates, quoted texts and parameter lists. Each reads from p and returns
// the position after what it read.

#include <cstdint>

// Blanks and tabs.
char* SkipWhite(char* p);
// True at the end of the directive's comment: } in the brace form, *) otherwise, and at a line
// end or NUL.
bool AtCommentEnd(const char* p, bool braceForm);
// A run of identifier characters; at most 259 kept (out: 260 bytes).
char* GetDirectiveString(char* p, char* out);
// A run of identifier characters; at most n kept (out: n + 1 bytes).
char* GetDirectiveIdentN(char* p, char* out, int n);
// A file name, quoted or plain (out: 260 bytes); * stands for the current unit's name.
char* GetFileName(char* p, char* out);
// The optional list of conditional symbols after a file name: *result is 1 when none follows or
// one of them is defined, else 0.
char* GetPredicate(char* p, int* result);
// A quoted text (p just after the opening quote) into the token's text, length and value (its
// last character); UTF-8, at most 255 characters. Returns the position after the closing quote.
char* GetCommentString(bool braceForm, char* p);
// Converts the token's text from UTF-8 to the system ANSI code page, in place.
void GetCommentStringAnsi();
// A decimal number after blanks; false at the end of the comment or when no digit follows.
bool GetInt(char** p, bool braceForm, std::uint32_t* value);
// major[.minor] as major * 65536 + minor; false without a major number.
bool GetDirectiveVersion(char** p, bool braceForm, std::uint32_t* value);

// One argument of GetDirectiveParams.
union DirectiveParam {
    std::int64_t integer;  // kind i
    long double real;      // kind r
    char* text;            // kinds p and f: a copy in the heap zone
};
// Reads the arguments kinds describes (i integer, p quoted text, r number or real, f file name),
// stopping at the end of the comment or at the first argument that does not fit; *count is the
// number read.
char* GetDirectiveParams(bool braceForm, char* p, const char* kinds, DirectiveParam* records, int* count);
