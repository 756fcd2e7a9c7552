#pragma once
// The evaluator bound to a unicorn debuggee for one test: the compiler helpers it calls are functions
// of the fixture library, a name is looked up in the test's unit and then in System, and a placed
// symbol lives at its debuggee address. The tables are the test's, kept here because the evaluator's
// hooks are plain functions.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "compile_fixture.h"
#include "debug_symbol_services.h"
#include "evaluator_client.h"
#include "evaluator_operations.h"
#include "evaluator_services.h"
#include "expression_values.h"
#include "process_lifecycle.h"
#include "process_state.h"
#include "symbol.h"
#include "unicorn_debuggee.h"

namespace debuggee_binding {

inline UnitRecord* unit = nullptr;
// Each placed symbol's address in the debuggee.
inline std::map<Symbol*, std::uint64_t> places;
inline std::map<std::string, Symbol*> helperSymbols;
inline std::vector<std::vector<std::uint64_t>> helperStorage;

class DebuggeeBoundTest : public CompileTest {
protected:
    // Makes a routine symbol for each helper name whose value is the address of the library function
    // standing for it; false (the failure recorded) when the library has no such function.
    static bool BindHelpers(UnicornDebuggee& kernel, const std::map<std::string, std::string>& helpers) {
        helperSymbols.clear();
        helperStorage.clear();
        for (const auto& [name, fake] : helpers) {
            // Outside the expression zone, which every session empties.
            helperStorage.emplace_back(kSymFixedSize + 2);
            auto* s = reinterpret_cast<Symbol*>(helperStorage.back().data());
            s->kind = kSymProc;
            s->flags = kSymFlagUsed;
            s->value = kernel.Address(fake);
            if (s->value == 0) {
                ADD_FAILURE() << "the fixture library has no " << fake;
                return false;
            }
            helperSymbols[name] = s;
        }
        return true;
    }

    // Installs the lookups, starts the process and the evaluator on the kernel and opens one request.
    static void StartSession(UnicornDebuggee& kernel) {
        debugSymbolServices.blockOfSymbol = [](Symbol*) { return 0; };
        debugSymbolServices.blockLoadBase = [](std::int32_t) -> std::uint64_t { return 0; };
        debugSymbolServices.findCompilerHelper = [](const char* name) -> Symbol* {
            auto it = helperSymbols.find(name);
            return it == helperSymbols.end() ? nullptr : it->second;
        };
        debugSymbolServices.lookupSymbol = [](std::uint8_t, const char* name) -> Symbol* {
            Symbol* s = Own(unit, name);
            if (s) return s;
            UnitRecord* system = FindCompiledUnit("System");
            return system ? Own(system, name) : nullptr;
        };
        kernel.funcCallReturn = kernel.memBase + 0x80;
        evalClientOps = &kernel;
        StartProcess();
        initEvaluate();
        evaluatorServices.symbolAddr = [](Symbol* sym, ExprValue* out) {
            auto it = places.find(sym);
            if (it == places.end()) return;
            out->location = {kLocDebuggee, 0, it->second};
        };
        processState.apiDepth = 1;
    }
};

}  // namespace debuggee_binding
