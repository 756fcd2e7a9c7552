// The compile engine set up over in-memory sources for tests.

#include "engine_fixture.h"

#include <cstring>
#include <memory>

#include "compile_driver.h"
#include "compile_fixture.h"
#include "directive_words.h"
#include "lookup_services.h"
#include "name_hash.h"
#include "options.h"
#include "scanner.h"
#include "scanner_state.h"
#include "symbol.h"
#include "symbol_table.h"
#include "unit.h"
#include "unit_compile_services.h"
#include "unit_list.h"

namespace {

// The host of the running test, for the free functions below, which get no fixture. It is set in
// SetUp and null again after TearDown, so HasSource may be called only between the two.
RecordingHost* engineHost = nullptr;

bool HasSource(const std::string& file) { return engineHost->files.count(file) != 0; }

// The bit of specialUnits that belongs to a unit name, 0 for an ordinary unit; StandInDirectUse
// clears it while that unit itself is compiled.
std::uint8_t EngineSpecialBit(const char* name) {
    if (NameCmp(name, "System") == 0) return 0x01;
    if (NameCmp(name, "System.Variants") == 0) return 0x04;
    return 0;
}

// A compile of the named unit from its source for the client, not started yet; null without one.
CompileContext* StartSourceCompile(UnitRecord* client, const SourceLoc* loc, const char* name) {
    std::string file = std::string(name) + ".pas";
    if (!HasSource(file)) return nullptr;
    return StartCompile(nullptr, client, loc, 0x5A5A5A5A, file.c_str(), file.c_str(), name, false);
}

// Kinds 5 to 7: a listed unit in whatever state, else its source compiled first.
void StandInUnitUse(CXStack* entry) {
    UnitUseRecord* use = entry->uuRec;
    UnitRecord* unit = UnitFindByAlias(use->name);
    // An entry can pass here twice. The first time, with no listed unit, it starts the compile,
    // pushes it and returns with the entry still unanswered. On the next call use->started is set,
    // so the same source is not started again even when the compile left no listed unit.
    if (!unit && !use->started) {
        use->started = StartSourceCompile(use->client, &use->location, use->name);
        if (use->started) {
            PushCXStack(NewCXStackStartCompile(use->started, use->started->unit));
            return;
        }
    }
    // The unit is null when it is neither listed nor has a source; the use is answered all the
    // same, and a caller that wants no result leaves the pointer null.
    if (use->result) *use->result = unit;
    ReturnFromUnitUse(entry, OwnerKindOfUnitUse(entry->kind));
}

// A use from inside the parser: a listed unit, or its source compiled in a nested level, with the
// current token kept as the parser left it.
UnitRecord* StandInDirectUse(const char* name, UnitRecord* client) {
    if (UnitRecord* unit = UnitFindByAlias(name)) return unit;
    // The nested compile scans another source through the same globals, so the token, decLevel and
    // specialUnits are saved here and put back after the nested level is popped. Without that the
    // parser would go on with what the nested compile left in them.
    auto saved = std::make_unique<Token>(token);
    std::int8_t level = decLevel;
    std::uint8_t special = specialUnits;
    // With both bits set (0x05), a use of System compiles with 0x04 and gets 0x05 back afterwards.
    specialUnits = static_cast<std::uint8_t>(specialUnits & ~EngineSpecialBit(name));
    PushCompileEngine();
    if (CompileContext* context = StartSourceCompile(client, nullptr, name)) CompileEngine(context, nullptr, 0, true);
    PopCompileEngine(false);
    specialUnits = special;
    decLevel = level;
    token = *saved;
    return UnitFindByAlias(name);
}

}  // namespace

void EngineTest::SetUp() {
    // The base fixture is set up first and torn down last, so the scanner, symbol table and engine
    // live wholly inside it.
    CompilerTest::SetUp();
    host.Install();
    engineHost = &host;
    unitCompileServices = {};
    InitScanner();
    InitSymtab();
    InitDecl();
    InstallCompileDriver();
    lookupServices.unitUse = StandInDirectUse;
    lookupServices.unitFind = [](const char* name) { return UnitFindByAlias(name); };
    compileEngineServices = {};
    compileEngineServices.unitUse = StandInUnitUse;
    InitializeCompileEngine();
}

void EngineTest::TearDown() {
    // Units are freed first, while the scanner, the services and the host are still in place.
    UnitCleanup(true);
    compileEngineServices = {};
    engineHost = nullptr;
    DoneScanner();
    unitCompileServices = {};
    CompilerTest::TearDown();
}

void EngineTest::Source(const char* name, const std::string& text) {
    host.Add(std::string(name) + ".pas", NameCmp(name, "System") == 0 ? WithSystemStandIns(text) : text);
}

void EngineTest::NextCase(bool runtimeUnits) {
    // The same fixture object is set up again, so its own members outlive the case: messages are
    // emptied here, while completed keeps the names of earlier cases.
    TearDown();
    SetUp();
    host.messages.clear();
    if (runtimeUnits) AddRuntimeUnits();
}

void EngineTest::AddRuntimeUnits() {
    Source("System", kSmallSystemSource);
    Source("SysInit", "unit SysInit; interface implementation end.");
}

int EngineTest::CompileMain(const char* name) {
    std::string file = std::string(name) + ".pas";
    int rc = Protected([&] {
        CompileContext* context =
            StartCompile(nullptr, nullptr, nullptr, 0x5A5A5A5A, file.c_str(), file.c_str(), nullptr, true);
        // Set before the engine runs, so a test can look at the main unit even when its compile
        // fails.
        main = context->unit;
        int result = CompileEngine(context, nullptr, 0, true);
        // A nonzero result takes the same way out as a fatal error, so both kinds of failure reach
        // the caller through the code Protected returns.
        if (result) FatalTerminate();
    });
    // Runs after a failed compile too, and appends: a second CompileMain in one test adds the
    // units in state 8 once more.
    for (UnitRecord* u = unitList; u; u = u->next)
        if (u->state == 8 && u->unitSym) completed.push_back(u->unitSym->name);
    return rc;
}

std::vector<std::string> EngineTest::Messages() const {
    std::vector<std::string> out;
    for (const HostMessage& m : host.messages) out.push_back(m.text);
    return out;
}

UnitRecord* EngineTest::Listed(const char* name) { return UnitFindByAlias(name); }

void EngineTest::StandInUse(CXStack* entry) { StandInUnitUse(entry); }
