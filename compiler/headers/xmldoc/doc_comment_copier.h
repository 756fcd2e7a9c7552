#pragma once
// Documentation comments copied into the documentation file while they are checked: tags and
// their attributes recognised, cref references resolved to documentation identifiers, param
// names checked against the routine. The checks work on a copy: the symbol's stored comment is
// never changed. A comment found badly formed stops the copy (its writer then puts the marker
// comment in its place); what would make the file unreadable counts as badly formed too (a tag
// left open or closed out of order, a reference to a character XML cannot hold, an attribute the
// file's syntax cannot carry), without a warning.

#include <cstdint>
#include <string>

struct Symbol;

// Errors found in the comment being copied; non-zero stops the copy.
extern std::int32_t xmlErrs;

// A symbol's comment starts: no error, no param tag seen, no tag open.
void StartDocComment();
// Whether every tag the comment opened was closed.
bool DocCommentTagsClosed();

// Appends one documentation text of sym to out: 0 when it is well formed, 1 when an error
// stopped it (what out then holds is to be dropped).
int OutDevNotesString(std::string& out, Symbol* sym, const char* text);

// The pieces of the copy, each returning the position after what it consumed (null after an
// error it reported).
char* ProcessXmlEntity(std::string& out, Symbol* sym, char* p);
// A "<": handled by the procedure of its kind in xmlprocs.
char* ProcessXmlTag(std::string& out, Symbol* sym, char* p);
using XmlTagProc = char* (*)(std::string& out, Symbol* sym, int tagKind, char* p);
extern const XmlTagProc xmlprocs[];
char* xp_encode(std::string& out, Symbol* sym, int tagKind, char* p);
char* xp_closing_tag(std::string& out, Symbol* sym, int tagKind, char* p);
char* validate_tag(std::string& out, Symbol* sym, int tagKind, char* p);

// text between quotation marks, a quotation mark in it written as a reference.
void AppendQuotedValue(std::string& out, const char* text);
