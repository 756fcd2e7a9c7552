#pragma once
// Whole compiles through the library's start-up whose routine bodies are kept as text: unit Main
// over a small System (the standard routines declared by System's compile), each routine's tree
// written out as the compile hands it over.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "compile_fixture.h"
#include "standard_routine_calls.h"

struct Node;
struct Symbol;

// "(kind operand ...)" with symbols by name, constants as "#value" (or "#type"); a statement list
// is "{statement ...}", a conversion's type follows ":".
std::string DumpTree(Node* n);
// The same with the operands of every node written out.
std::string DumpFullTree(Node* n);

class StdProcTest : public CompileTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // Compiles unit Main whose implementation holds text; System declares TObject, IInterface and
    // system's declarations, and implements systemBodies. True when the compile ended without a
    // fatal error.
    bool CompileMainUnit(const std::string& text, const std::string& system = "", const std::string& systemBodies = "");
    // A routine body of the last compile, as text.
    std::string Body(const char* routine) const;
    // The codes of the messages ("E2008", "x1047", ...).
    std::vector<std::string> Codes() const;
    // A symbol of the compiled System's own table.
    static Symbol* SystemSymbol(const char* name);

    std::map<std::string, std::string> bodies;
    // Run while routine P's tree is handed over, the compile's state live.
    std::function<void()> duringP;
    StdProcLowering savedLowering{};
};
