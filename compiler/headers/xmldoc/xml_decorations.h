#pragma once
// The three decorations of every element written for a symbol: its hint flags as the "symflags"
// attribute, its custom attributes as an "attributes" element and its documentation comments,
// checked, as a "devnotes" element. All do nothing for a null symbol.

#include <cstdio>
#include <string>

struct Symbol;

// The hint words of the symbol ("deprecated platform"), empty when it has none.
std::string SymHintWords(const Symbol* sym);
bool HasCustomAttributes(const Symbol* sym);
// Whether the symbol has a documentation record with text.
bool HasDevNotes(const Symbol* sym);

void AddSymFlags(const Symbol* sym);
void GenSymAttributes(std::FILE* file, const Symbol* sym);
// A comment found badly formed is replaced by the marker comment naming the symbol; its
// parameters are checked against the param tags all the same.
void DevNotes(std::FILE* file, Symbol* sym);
// The marker comment of a badly formed documentation comment, on a line of its own.
void XmlError(std::FILE* file, const Symbol* sym);
