#pragma once
// Units compiled with documentation comments kept, and the XML writer driven on their symbols
// into real files; Python's XML parser reads what was written.

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "compile_fixture.h"

struct Symbol;
struct UnitRecord;

class XmlDocTest : public CompileTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Compiles the unit with documentation on; it becomes the unit being documented. Null (and
    // a failure) when it does not compile.
    UnitRecord* CompileDocumented(const char* name, const std::string& text);
    // The bytes body writes into a file (binary, so that line ends read the same everywhere),
    // written under the error trap; a failure when the trap was taken.
    std::string Written(const std::function<void(std::FILE*)>& body);
    // The element the writer makes for sym with GenNoCloseTag, at depth 0.
    std::string Element(Symbol* sym, const char* name = "e");
    // The lines inside sym's devnotes element, indentation removed; empty when there is none.
    std::vector<std::string> DevNoteLines(Symbol* sym);
    // Messages reported since the last call (and since the compile).
    std::vector<std::string> TakeMessages();

    // A symbol of the unit being documented, "T.M" for a member of type T.
    Symbol* Sym(const char* path);

    UnitRecord* unit = nullptr;
};

#ifndef _WIN32
// Has Python's XML parsers read every file; one line per file refused ("path: reason").
// A failure when Python cannot be run.
std::vector<std::string> FilesRefusedByPython(const std::vector<std::string>& paths);
#endif
// A file of the test's own, removed by the fixture's TearDown.
std::string XmlTestPath(const std::string& stem);
