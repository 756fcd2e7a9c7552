#pragma once
// Elements of the documentation file: the stack of open elements, which sets the indentation
// (two spaces per level), and elements opened, closed or written whole for a symbol, whose hint
// flags, custom attributes and documentation comment they carry.

#include <cstdint>
#include <cstdio>

struct Symbol;

struct XmlTagEntry {
    const char* name;  // a literal
    XmlTagEntry* next;
};
extern XmlTagEntry* tagStack;  // innermost first
extern std::int32_t stackDepth;

void Indent(std::FILE* file);
void NewLine(std::FILE* file);

// Opens an element with the pending attributes; sym (may be null) adds "generated" for a
// compiler-made symbol and its decorations, its custom attributes and documentation becoming the
// first children.
void PushTag(std::FILE* file, const char* name, Symbol* sym);
void PopTag(std::FILE* file);
// An element without content (" />"), or opened and closed when the symbol has decorations that
// need children.
void GenNoCloseTag(std::FILE* file, const char* name, Symbol* sym);

// No open element.
void ResetXmlElements();
