#pragma once
// The pieces of Scan that live in files of their own: identifiers, numbers, string literals
// and comments. Each reads from p, fills the current token and returns the position after it.

#include <cstdint>

char* ScanIdent(char* p);
char* ScanUTF8Ident(char* p);
// Class of the non-ASCII character at p: 0x48 white space (U+3000), 4 digit (U+FF10 to U+FF19),
// 0x100 letter, 0 when it does not decode to one UTF-16 unit. *next is the byte after it.
int ScanCharClass(const char* p, char** next);
// & at p. Returns null after reporting a lone & (the caller goes on after it).
char* ScanEscapedIdent(char* p);

char* GetDecimal(char* p);
char* GetHex(char* p);

// A string literal starting at p; with caretFirst the first element may be ^X.
char* GetString(char* p, bool caretFirst);

// Passes over comment text up to the closing } (brace form) or *); returns the position after
// it, or the end of the source after reporting it.
// The rest of a comment from p; an unterminated one is reported with its first line (by default
// the current one) and sets *ranToEnd.
char* PassOverComment(char* p, bool braceForm, std::int32_t startLine = -1, bool* ranToEnd = nullptr);
char* SkipBraceComment(char* p);
char* SkipComment(char* p);
char* SkipCppComment(char* p);
// A documentation comment; p is just after the '!'.
char* Documentation(bool braceForm, char* p);

// A directive; p is just after the '$'. Returns the position after the comment holding it, or
// after the text it causes to be skipped; when the directive names a file to include, scanning
// goes on in that file.
char* Directive(bool braceForm, char* p);

// Reports E2057 for a comment that started on startLine.
void ReportEofInComment(std::int32_t startLine);
