// The compiles of the temporaries pass's tests.

#include "temps_fixture.h"

#include "calc_temps.h"
#include "name_hash.h"
#include "nodes_of_kind.h"
#include "options.h"
#include "symbol.h"
#include "symbol_table.h"
#include "tree_nodes.h"
#include "variable_table.h"

// Replaces the compiler's body hook with one that prepares a single named routine and lets a test
// look at the result. Prepare stores the name and callbacks and starts the compile; the hook then
// enters the locals, runs the preparer, the pass and the inspector in that order. The hook
// captures nothing and finds the running test through active, so only one test can use it at a
// time.
TempsTest* TempsTest::active = nullptr;

void TempsTest::SetUp() {
    CompileTest::SetUp();
    AddRuntimeUnits();
    // Both service tables are copied before anything is replaced, so TearDown can restore them.
    savedBlocks = blockServices;
    savedArrays = arrayConstructorServices;
    active = this;
    blockServices.genBody = [](Node* body, Symbol* routine, std::uint8_t) {
        TempsTest* t = active;
        // Bodies of other routines in the unit return here without being prepared.
        if (!t || !routine || NameCmp(routine->name, t->routineName.c_str()) != 0) return;
        ResetVarTable();
        if (Scope* scope = symtabState.curScope)
            for (Symbol* s = scope->symList; s; s = s->next) {
                // Symbols of later kinds get no entry in the variable table.
                if (s->kind > kSymResult) continue;
                int n = EnterVar(s);
                auto w = t->weights.find(s->name);
                if (w != t->weights.end()) tempcalc::varTab[static_cast<std::size_t>(n)].weight = w->second;
            }
        if (t->preparer) t->preparer(body);
        CalcTemps(body, routine);
        // Reached only when CalcTemps returns, so a pass that breaks off leaves it false.
        t->prepared = true;
        if (t->inspector) t->inspector(body);
    };
}

void TempsTest::TearDown() {
    blockServices = savedBlocks;
    arrayConstructorServices = savedArrays;
    active = nullptr;
    CompileTest::TearDown();
}

bool TempsTest::Prepare(const std::string& implementation, const char* routine,
                        const std::function<void(Node*)>& inspect, const std::function<void(Node*)>& before) {
    routineName = routine;
    inspector = inspect;
    preparer = before;
    prepared = false;
    CompileImplementation(implementation);
    return prepared;
}

std::string TempsTest::FatalText() const {
    std::vector<std::string> messages = Messages();
    // The search runs backwards to find the latest error, and the text before its number is cut
    // off.
    for (auto m = messages.rbegin(); m != messages.rend(); ++m)
        if (m->find("F2084") != std::string::npos) return m->substr(m->find("F2084"));
    return "";
}

Symbol* TempsTest::Local(const char* name) { return InCurrentScope(name); }

std::vector<Node*> TempsTest::All(Node* tree, int kind) { return NodesOfKind(tree, kind); }

Node* TempsTest::First(Node* tree, int kind) {
    std::vector<Node*> nodes = All(tree, kind);
    return nodes.empty() ? nullptr : nodes.front();
}
