/*
 * Compiles small units against a minimal System and runs the XML writer on their symbols, so that
 * tests can compare the exact bytes. CompileDocumented comes first: it sets the unit in which Sym
 * looks names up and which the writer takes from xmlDocState. Element and DevNoteLines both go
 * through Written, which writes a temporary file and reads it back. Messages pile up in the host
 * until TakeMessages clears them. Paths from XmlTestPath are collected in one list, which TearDown
 * uses to delete the files.
 */
#include "xml_doc_fixture.h"

#include <cstring>
#include <fstream>
#include <sstream>

#include "command_output.h"
#include "members.h"
#include "name_hash.h"
#include "options.h"
#include "symbol.h"
#include "type_records.h"
#include "unit.h"
#include "xml_doc_state.h"
#include "xml_elements.h"

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

namespace {

// The System every documented unit uses: a class root with a virtual destructor and the root of
// custom attributes.
constexpr char kDocSystem[] =
    "unit System; interface type TObject = class constructor Create; destructor Destroy; virtual; end; "
    "TCustomAttribute = class end; const MaxSize = 100; implementation constructor TObject.Create; begin end; "
    "destructor TObject.Destroy; begin end; end.";

// Kept at file level because XmlTestPath is a free function and has no fixture to store into.
std::vector<std::string> createdPaths;

}  // namespace

std::string XmlTestPath(const std::string& stem) {
    // The x64 and x86 programs run side by side: each process writes files of its own.
#ifdef _WIN32
    std::string id = std::to_string(_getpid());
#else
    std::string id = std::to_string(getpid());
#endif
    std::string path = ::testing::TempDir() + "xmldoc_" + id + "_" + stem + ".xml";
    // Recorded before anything is created under the path; TearDown ignores the result of remove,
    // so a path that was never used does no harm.
    createdPaths.push_back(path);
    return path;
}

void XmlDocTest::SetUp() {
    CompileTest::SetUp();
    Source("SysInit", "unit SysInit; interface implementation end.");
    Source("System", kDocSystem);
    defOptions.featureFlags |= kFeatureDoc;
    ResetXmlDocState();
}

void XmlDocTest::TearDown() {
    ResetXmlDocState();
    for (const std::string& path : createdPaths) std::remove(path.c_str());
    createdPaths.clear();
    CompileTest::TearDown();
}

UnitRecord* XmlDocTest::CompileDocumented(const char* name, const std::string& text) {
    Source(name, text);
    unit = Compile(name);
    // Reports the failure but does not end the test, so the caller gets null and has to check it
    // before using symbols of the unit.
    EXPECT_NE(unit, nullptr) << ::testing::PrintToString(Messages());
    xmlDocState.thisUnit = unit;
    return unit;
}

std::string XmlDocTest::Written(const std::function<void(std::FILE*)>& body) {
    std::string path = XmlTestPath("written");
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        ADD_FAILURE() << "cannot create " << path;
        return {};
    }
    int rc = Protected([&] { body(f); });
    // Closed whether or not the trap was taken, and before the file is opened for reading, since
    // closing flushes what is still buffered.
    std::fclose(f);
    EXPECT_EQ(rc, 0) << ::testing::PrintToString(Messages());
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string XmlDocTest::Element(Symbol* sym, const char* name) {
    return Written([&](std::FILE* f) { GenNoCloseTag(f, name, sym); });
}

std::vector<std::string> XmlDocTest::DevNoteLines(Symbol* sym) {
    std::istringstream in(Element(sym));
    std::vector<std::string> lines;
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        std::size_t text = line.find_first_not_of(' ');
        // A line of blanks becomes an empty string and is still counted, so blank comment lines
        // show up in the result.
        std::string bare = text == std::string::npos ? "" : line.substr(text);
        if (bare == "<devnotes>") {
            inside = true;
        } else if (bare == "</devnotes>") {
            inside = false;
        } else if (inside) {
            lines.push_back(bare);
        }
    }
    return lines;
}

std::vector<std::string> XmlDocTest::TakeMessages() {
    std::vector<std::string> out = Messages();
    host.messages.clear();
    return out;
}

Symbol* XmlDocTest::Sym(const char* path) {
    const char* dot = std::strchr(path, '.');
    std::string head = dot ? std::string(path, dot) : std::string(path);
    // Only the first dot splits the path: for "TShape.Draw" the unit is asked for TShape, then its
    // member list is searched for Draw. An unknown name on either side gives null.
    Symbol* s = Own(unit, head.c_str());
    if (!s || !dot) return s;
    TypeRecord* t = s->type;
    for (Symbol* m = t ? t->st.members : nullptr; m; m = m->next)
        if (NameCmp(m->name, dot + 1) == 0) return m;
    return nullptr;
}

#ifndef _WIN32
std::vector<std::string> FilesRefusedByPython(const std::vector<std::string>& paths) {
    std::vector<std::string> refused;
    std::string cmd = std::string("'") + PYTHON3_EXECUTABLE + "' '" + XML_WELL_FORMED_ORACLE + "'";
    for (const std::string& p : paths) cmd += " '" + p + "'";
    std::string out;
    // Error output is joined to normal output, so a Python traceback also ends up among the
    // refused lines.
    int rc = CommandOutput(cmd + " 2>&1", &out);
    if (CommandMissing(rc)) {
        ADD_FAILURE() << "python3 is needed to read the documentation files: " << out;
        return refused;
    }
    std::istringstream in(out);
    bool counted = false;
    for (std::string line; std::getline(in, line);) {
        // An empty list of refusals alone would not show that the reader ran to its end. For three
        // paths the line "read 3 files" must appear, or the test fails.
        if (line == "read " + std::to_string(paths.size()) + " files")
            counted = true;
        else
            refused.push_back(line);
    }
    if (!counted) ADD_FAILURE() << "the reader did not finish: " << out;
    return refused;
}
#endif
