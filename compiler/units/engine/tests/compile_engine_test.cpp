// The compile engine over in-memory sources: units compiled in dependency order without parser
// recursion, units using each other from their implementations, the stack's entry kinds, the
// completion of units and the clean-up of a job.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "compile_engine.h"
#include "block_services.h"
#include "conditional_symbols.h"
#include "code_emitters.h"
#include "emission_state.h"
#include "type_records.h"
#include "unit_phases.h"
#include "memory.h"
#include "name_hash.h"
#include "options.h"
#include "engine_fixture.h"
#include "symbol.h"
#include "type_section_items.h"
#include "unit.h"
#include "unit_code_tables.h"
#include "unit_compile_services.h"
#include "unit_list.h"

namespace {

// Top bit of a unit record's flags. The first test expects it, beside state 8, on the program and
// on both units it uses once the job has ended.
constexpr std::uint32_t kCompletedThisBuild = 0x80000000u;

// Reduces the host's progress reports to the distinct files reported as compiling, in the order
// they were first reported. A file may be reported many times, so a name is added only if the
// linear search does not find it yet.
std::vector<std::string> ProgressFiles(const RecordingHost& host) {
    std::vector<std::string> files;
    for (const HostProgress& p : host.progress)
        if (p.kind == kProgressCompiling && std::find(files.begin(), files.end(), p.fileName) == files.end())
            files.push_back(p.fileName);
    return files;
}

// CA = CB + 1 stands in A's interface, so A cannot get past that constant until B's interface has
// given CB its value 1. This forces the order B, A, P, although the source files are registered in
// the order P, A, B.
TEST_F(EngineTest, UsedUnitsCompileBeforeTheirUsersAndEndComplete) {
    AddRuntimeUnits();
    Source("P", "program P; uses A; begin end.");
    Source("A", "unit A; interface uses B; const CA = CB + 1; implementation end.");
    Source("B", "unit B; interface const CB = 1; implementation end.");
    ASSERT_EQ(CompileMain("P"), 0) << ::testing::PrintToString(Messages());
    EXPECT_TRUE(Messages().empty()) << ::testing::PrintToString(Messages());
    std::vector<std::string> userUnits;
    // The runtime units complete in the same job, so the list is narrowed to the three names whose
    // relative order matters here.
    for (const std::string& n : completed)
        if (n == "A" || n == "B" || n == "P") userUnits.push_back(n);
    EXPECT_EQ(userUnits, (std::vector<std::string>{"B", "A", "P"}));
    for (const char* name : {"A", "B"}) {
        SCOPED_TRACE(name);
        UnitRecord* unit = Listed(name);
        ASSERT_NE(unit, nullptr);
        EXPECT_EQ(unit->state, 8);
        EXPECT_NE(unit->flags & kCompletedThisBuild, 0u);
        EXPECT_EQ(host.files.count(std::string(name) + ".xqu"), 1u) << "its unit file is written";
    }
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->state, 8);
    EXPECT_NE(main->flags & kCompletedThisBuild, 0u);
    std::vector<std::string> progress = ProgressFiles(host);
    // Membership alone is checked: a file is first reported when its compile starts, which need
    // not match the order of completion checked above.
    for (const char* file : {"P.pas", "A.pas", "B.pas"})
        EXPECT_NE(std::find(progress.begin(), progress.end(), file), progress.end()) << file;
    // A finished job must have popped each entry it pushed; anything left here would be found by
    // the next job.
    EXPECT_EQ(g_cxStack, nullptr);
}

// The cycle can be resolved because both uses clauses stand in the implementations: XA = CB and XB
// = CA each need just the other unit's interface. One unit therefore has to pause at its
// implementation while the other one is read, and both must still reach state 8.
TEST_F(EngineTest, UnitsUsingEachOtherFromTheirImplementationsBothCompile) {
    AddRuntimeUnits();
    Source("P", "program P; uses A; begin end.");
    Source("A", "unit A; interface const CA = 1; implementation uses B; const XA = CB; end.");
    Source("B", "unit B; interface const CB = 2; implementation uses A; const XB = CA; end.");
    ASSERT_EQ(CompileMain("P"), 0) << ::testing::PrintToString(Messages());
    EXPECT_TRUE(Messages().empty()) << ::testing::PrintToString(Messages());
    for (const char* name : {"A", "B"}) {
        SCOPED_TRACE(name);
        UnitRecord* unit = Listed(name);
        ASSERT_NE(unit, nullptr);
        EXPECT_EQ(unit->state, 8);
    }
    EXPECT_EQ(g_cxStack, nullptr);
}

}  // namespace

namespace {

// The unitUse lambda below captures nothing, so the record it hands back has to live outside the
// test body.
UnitRecord* packageUnit = nullptr;

// The source is found under the name in the uses clause, but its heading declares Other. The unit
// must then be absent from the list under either name, so that no later uses clause can pick up
// the half-read record.
TEST_F(EngineTest, AFileWhoseHeadingNamesAnotherUnitIsFreedWithTheMismatch) {
    AddRuntimeUnits();
    Source("P", "program P; uses Expected; begin end.");
    Source("Expected", "unit Other; interface implementation end.");
    EXPECT_NE(CompileMain("P"), 0);
    std::vector<std::string> messages = Messages();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back(), "F2085 Unit name mismatch: 'Expected' 'Other'");
    EXPECT_EQ(Listed("Other"), nullptr);
    EXPECT_EQ(Listed("Expected"), nullptr);
    EXPECT_EQ(host.files.count("Expected.xqu"), 0u) << "nothing is written under the expected name";
}

TEST_F(EngineTest, AUsedUnitWithErrorsIsDroppedAndItsClientStops) {
    AddRuntimeUnits();
    Source("P", "program P; uses A; begin end.");
    Source("A", "unit A; interface const X = Missing; implementation end.");
    CompileMain("P");
    std::vector<std::string> messages = Messages();
    // The exact count matters: one error from A itself, then one fatal message for the client,
    // with no follow-up errors from the rest of P.
    ASSERT_EQ(messages.size(), 2u) << ::testing::PrintToString(messages);
    EXPECT_EQ(messages[0], "E2003 Undeclared identifier: 'Missing'");
    EXPECT_EQ(messages[1], "F2063 Could not compile used unit 'A.pas'");
    EXPECT_EQ(host.messages[1].fileName, "P.pas") << "reported in the client's file";
    EXPECT_EQ(Listed("A"), nullptr);
    // Unlike A, the program's record still exists after the failure, but it has not reached the
    // completed state.
    EXPECT_NE(main->state, 8);
}

TEST_F(EngineTest, APackageUnitInAUsesClauseIsAnError) {
    struct Case {
        const char* what;
        const char* main;
        const char* unitA;  // null: none
    } cases[] = {
        {"program's clause", "program P; uses Pk; begin end.", nullptr},
        {"unit's clause", "program P; uses A; begin end.", "unit A; interface uses Pk; implementation end."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // With true, NextCase also provides the runtime units: the finished-code test further down
        // sees System and SysInit finish after such a call, without calling AddRuntimeUnits again.
        // With false, a case that needs them has to add them itself.
        NextCase(true);
        Source("P", c.main);
        if (c.unitA) Source("A", c.unitA);
        // The current zones are kept and put back after the record is built by hand, so that the
        // compile which follows does not allocate in whatever zones the building left selected.
        HZDesc* zone = unitZone;
        HZDesc* tmp = utmpZone;
        // The leading dot is what sets this record apart from an ordinary finished unit; the uses
        // clause and the expected message both give the name without it.
        packageUnit = NewUnit(".Pk");
        packageUnit->unitSym = NewSymbol(kSymUnit, nullptr, ".Pk");
        // State 8 presents the package unit as already completed, so there is no source to find or
        // compile for it.
        packageUnit->state = 8;
        unitZone = zone;
        utmpZone = tmp;
        // Answers the use of Pk alone and passes each other name, such as A in the second case, to
        // the real step. For Pk it does the two things a finished lookup needs: it stores the unit
        // through the entry's result pointer, then returns from the entry.
        compileEngineServices.unitUse = [](CXStack* entry) {
            if (std::string(entry->uuRec->name) != "Pk") return UnitUseStep(entry);
            *entry->uuRec->result = packageUnit;
            // The entry must be left here, because the real step is not run for Pk. The kind to
            // return to is derived from the entry's own kind, which lets the same lambda serve the
            // program's clause and the unit's clause.
            ReturnFromUnitUse(entry, OwnerKindOfUnitUse(entry->kind));
        };
        CompileMain("P");
        std::vector<std::string> messages = Messages();
        // The message is searched for among the others, since the compile may report more than
        // this one error.
        EXPECT_NE(std::find(messages.begin(), messages.end(),
                            "E2212 Package unit 'Pk' cannot appear in contains or uses clauses"),
                  messages.end())
            << ::testing::PrintToString(messages);
    }
}

// D carries both hints. A plain program gets both warnings, while a user that is itself deprecated
// loses W1006 and keeps W1007: the hints are compared one by one, not as a whole. Warnings do not
// fail the compile, so the result is 0 in both cases.
TEST_F(EngineTest, AUsedUnitsHintsWarnLessThoseTheUserCarries) {
    struct Case {
        const char* user;
        std::vector<std::string> warnings;
    } cases[] = {
        {"program P; uses D; begin end.", {"W1006 Unit 'D' is deprecated", "W1007 Unit 'D' is experimental"}},
        {"unit P deprecated; interface uses D; implementation end.", {"W1007 Unit 'D' is experimental"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user);
        NextCase(true);
        Source("P", c.user);
        Source("D", "unit D deprecated experimental; interface implementation end.");
        EXPECT_EQ(CompileMain("P"), 0);
        EXPECT_EQ(Messages(), c.warnings);
    }
}

// Renaming _Foo to @Foo changes its hash, so the symbol has to move to another bucket as well as
// get a new name. If it stayed in the old bucket, a lookup of @Foo would search the wrong chain.
TEST_F(EngineTest, CompilingSystemGivesItsUnderscoreGlobalsInternalNames) {
    Source("System",
           "unit System; interface var _Foo: Byte; __ImageBase: Byte; _GLOBAL_OFFSET_TABLE_: Byte; Plain: Byte; "
           "implementation end.");
    specialUnits = 6;
    ASSERT_EQ(CompileMain("System"), 0) << ::testing::PrintToString(Messages());
    specialUnits = kAllSpecialUnits;
    ASSERT_NE(main, nullptr);
    Symbol* renamed = main->symTab[HashName("@Foo")];
    ASSERT_NE(renamed, nullptr);
    EXPECT_STREQ(renamed->name, "@Foo") << "at the head of its new bucket";
    EXPECT_EQ(renamed->hash, HashName("@Foo"));
    // Other symbols may share the old bucket, so the whole chain is walked rather than expecting
    // it to be empty.
    for (Symbol* s = main->symTab[HashName("_Foo")]; s; s = s->hashNext) EXPECT_STRNE(s->name, "_Foo");
    // The linker's own names keep their spelling.
    for (const char* kept : {"__ImageBase", "_GLOBAL_OFFSET_TABLE_"}) {
        bool found = false;
        // A name that was not moved can stand anywhere in its chain, unlike the renamed symbol,
        // which is expected at the head.
        for (Symbol* s = main->symTab[HashName(kept)]; s; s = s->hashNext)
            found = found || std::string(s->name) == kept;
        EXPECT_TRUE(found) << kept;
    }
}

// The last argument of CompileEngine is false here, so the engine returns once the heading is
// done. A program or library has no interface part and is then already in state 2, while a unit
// waits in state 1 with its interface still ahead.
TEST_F(EngineTest, WithoutContinuingAProgramStopsAfterItsHeadingInTheImplementationState) {
    struct Case {
        const char* source;
        std::uint8_t state;
    } cases[] = {
        {"program P; begin end.", 2},
        {"library P; begin end.", 2},
        {"unit P; interface implementation end.", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        NextCase(true);
        Source("P", c.source);
        UnitRecord* unit = nullptr;
        EXPECT_EQ(Protected([&] {
                      // A main file is started with no expected unit name and a true last
                      // argument. The tests that start a used unit give its name and pass false.
                      CompileContext* context =
                          StartCompile(nullptr, nullptr, nullptr, 1, "P.pas", "P.pas", nullptr, true);
                      // Taken before the engine runs, so that the state can be read after
                      // Protected has returned.
                      unit = context->unit;
                      EXPECT_EQ(CompileEngine(context, nullptr, 0, false), 0);
                  }),
                  0);
        ASSERT_NE(unit, nullptr);
        EXPECT_EQ(unit->state, c.state);
        // The engine stopped part way, so entries it may have left are cleared before the next
        // case starts.
        ClearCXStack();
    }
}

// The first three cases show that IMPLICITBUILDING needs both the 0x10 flag and a package as the
// main file. The last adds 0x01, which forbids building the package at all, so the start fails
// with E2225 instead of defining the symbol.
TEST_F(EngineTest, AnImplicitlyBuiltMainPackageIsMarkedUnlessItIsNeverBuilt) {
    struct Case {
        std::uint8_t packageFlags;
        const char* source;
        bool defined;
        const char* message;  // null: none
    } cases[] = {
        {0x10, "package Pk; end.", true, nullptr},
        {0x00, "package Pk; end.", false, nullptr},
        {0x10, "program Pk; begin end.", false, nullptr},
        {0x11, "package Pk; end.", false, "E2225 Never-build package 'Pk' must be recompiled"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        NextCase(false);
        Source("Pk", c.source);
        defOptions.packageFlags = c.packageFlags;
        // Stays false if the start is aborted before the lookup, which is the value the
        // never-build case expects.
        bool defined = false;
        int rc = Protected([&] {
            CompileContext* context = StartCompile(nullptr, nullptr, nullptr, 1, "Pk.pas", "Pk.pas", nullptr, true);
            StartCompileCore(context);
            // The lookup has to run with the started context current, and the earlier context is
            // put back before leaving.
            CompileContext* previous = SwitchCompileContext(context);
            defined = DefinedCondSymbol("IMPLICITBUILDING") != 0;
            SwitchCompileContext(previous);
        });
        defOptions.packageFlags = 0;
        EXPECT_EQ(defined, c.defined);
        if (c.message) {
            EXPECT_NE(rc, 0);
            EXPECT_EQ(Messages(), std::vector<std::string>{c.message});
        }
    }
}

// A context given to StartCompile is reused: its old unit is dropped, its source closed and a new
// record attached, while the context keeps its identity and its place in the list.
TEST_F(EngineTest, StartingAGivenContextAgainReplacesItsUnit) {
    AddRuntimeUnits();
    Source("A", "unit A; interface implementation end.");
    CompileContext* context = nullptr;
    UnitRecord* first = nullptr;
    ASSERT_EQ(Protected([&] {
                  context = StartCompile(nullptr, nullptr, nullptr, 1, "A.pas", "A.pas", "A", false);
                  StartCompileCore(context);
                  first = context->unit;
                  // An ASSERT inside a lambda leaves just the lambda. If this one failed, the
                  // restart below would be skipped and the checks after Protected would still run.
                  ASSERT_EQ(Listed("A"), first);
                  // Both file names may be null here because a context is given. Without a
                  // context, a null first file name is the internal error U15001 tested below.
                  StartCompile(context, nullptr, nullptr, 1, nullptr, nullptr, "A", false);
              }),
              0);
    // From here on first points to a freed record, so the checks go by name and through the
    // context and do not use that pointer.
    EXPECT_EQ(Listed("A"), nullptr) << "the aborted unit is freed";
    ASSERT_NE(context->unit, nullptr);
    EXPECT_EQ(context->unit->unitSym, nullptr) << "a fresh record, its heading not read yet";
    EXPECT_EQ(context->unit->compileContext, context);
    EXPECT_EQ(compileContextList, context) << "the context stays in the list";
    EXPECT_EQ(host.openHandles, 0) << "the aborted compile's source is closed";
}

TEST_F(EngineTest, InternalErrorsOfTheEngine) {
    // Turns the entry into a kind the engine does not handle. The engine then has to stop with an
    // internal error rather than carry on with an entry it cannot dispatch.
    compileEngineServices.linkImports = [](CXStack* entry) { entry->kind = 9; };
    EXPECT_NE(Protected([] { CompileEngine(nullptr, nullptr, 0, true); }), 0);
    EXPECT_EQ(Messages(), std::vector<std::string>{"F2084 Internal Error: U14825"});
    // The failed run leaves its stack and message behind. Both are cleared so that the second
    // comparison sees just its own message.
    ClearCXStack();
    host.messages.clear();
    EXPECT_NE(Protected([] { StartCompile(nullptr, nullptr, nullptr, 1, nullptr, "A.pas", "A", false); }), 0);
    EXPECT_EQ(Messages(), std::vector<std::string>{"F2084 Internal Error: U15001"});
}

// Of the five units, U0 and U3 are in neither state 1 nor state 2, and U4 is in state 1 but is the
// unit passed in. That leaves U1 and U2 to be closed, each with its own context made current for
// the call.
TEST_F(EngineTest, CodeInsightClosesTheEmissionOfEveryOtherUnitInItsInterfaceOrImplementation) {
    // Static, so that the lambda can reach the lists without capturing them. For the same reason
    // they keep their contents between runs and are cleared first.
    static std::vector<std::string> closed;
    static std::vector<bool> wasCurrent;
    closed.clear();
    wasCurrent.clear();
    unitCompileServices.endUnit = [](UnitRecord* unit, UnitRoutine*) {
        closed.push_back(unit->name);
        // Records whether the unit's own context was current during the call; ending a unit while
        // another context is current would work on that other unit's emission state.
        wasCurrent.push_back(currentCompileContext && currentCompileContext->unit == unit);
    };
    HZDesc* zone = unitZone;
    HZDesc* tmp = utmpZone;
    std::vector<CompileContext*> contexts;
    for (std::uint8_t state : {0, 1, 2, 3, 1}) {
        std::string name = "U" + std::to_string(contexts.size());
        CompileContext* c = NewCompileContext(nullptr, true);
        SetCompileContextUnit(c, NewUnit(name.c_str()));
        c->unit->state = state;
        contexts.push_back(c);
    }
    unitZone = zone;
    utmpZone = tmp;
    // U3 is made current and is not one of the units to be closed, so the last check shows a real
    // switch back and not just the context used last.
    SwitchCompileContext(contexts[3]);
    PrepareCodeForTamblor(contexts[4]->unit);
    EXPECT_EQ(closed, (std::vector<std::string>{"U1", "U2"}));
    EXPECT_EQ(wasCurrent, (std::vector<bool>{true, true}));
    EXPECT_EQ(currentCompileContext, contexts[3]) << "the context current before is current again";
}

// Starting a compile without running the engine leaves its source open, which gives two open
// handles. The clean-up without freeing must close both and still leave each unit listed with its
// context.
TEST_F(EngineTest, CleanupWithoutFreeingClosesEverySourceButKeepsUnitsAndContexts) {
    AddRuntimeUnits();
    Source("A", "unit A; interface implementation end.");
    Source("B", "unit B; interface implementation end.");
    std::vector<UnitRecord*> units;
    ASSERT_EQ(Protected([&] {
                  for (const char* name : {"A", "B"}) {
                      std::string file = std::string(name) + ".pas";
                      CompileContext* c =
                          StartCompile(nullptr, nullptr, nullptr, 1, file.c_str(), file.c_str(), name, false);
                      StartCompileCore(c);
                      units.push_back(c->unit);
                  }
              }),
              0);
    EXPECT_EQ(host.openHandles, 2);
    std::size_t closesBefore = 0;
    // Each comparison adds 0 or 1, so this counts the host's close calls made so far. The
    // difference taken after the clean-up would reveal a source that was closed twice, which the
    // handle count alone might not.
    for (const HostCall& call : host.calls) closesBefore += call.slot == 3;
    UnitCleanup(false);
    std::size_t closes = 0;
    for (const HostCall& call : host.calls) closes += call.slot == 3;
    EXPECT_EQ(host.openHandles, 0);
    EXPECT_EQ(closes - closesBefore, 2u) << "one close per source";
    for (UnitRecord* unit : units) {
        EXPECT_EQ(Listed(unit->unitSym->name), unit);
        EXPECT_NE(FindCompileContext(unit), nullptr);
    }
}

// The table pins which states survive: units in states 4, 6 and 8 stay listed, those in 0 to 3 and
// 5 are freed.
TEST_F(EngineTest, CleanupWithFreeingFreesUnitsStillCompilingOrNotNeeded) {
    struct Case {
        std::uint8_t state;
        bool freed;
    } cases[] = {{0, true}, {1, true}, {2, true}, {3, true}, {4, false}, {5, true}, {6, false}, {8, false}};
    HZDesc* zone = unitZone;
    HZDesc* tmp = utmpZone;
    std::vector<std::pair<std::string, bool>> expected;
    for (const Case& c : cases) {
        std::string name = "U" + std::to_string(c.state);
        UnitRecord* unit = NewUnit(name.c_str());
        unit->unitSym = NewSymbol(kSymUnit, nullptr, name.c_str());
        // No parser fills in these records, so the hash is set by hand on the symbol and on the
        // unit. It must be there before AttachUnit, so that the unit can be listed and found under
        // its name.
        unit->unitSym->hash = HashName(name.c_str());
        unit->symHash = unit->unitSym->hash;
        unit->state = c.state;
        AttachUnit(unit);
        expected.push_back({name, c.freed});
    }
    unitZone = zone;
    utmpZone = tmp;
    UnitCleanup(true);
    // The check goes by name because the records of the freed units can no longer be read.
    for (const auto& [name, freed] : expected) EXPECT_EQ(Listed(name.c_str()) == nullptr, freed) << name;
    EXPECT_EQ(compileContextList, nullptr);
}

}  // namespace

namespace {

// Thread variables are laid out at the power of two of their alignment code, as the linker does;
// an 8-byte variable after a byte starts at 8, not at 256.
TEST(ThreadVarBlockTest, EachVariableAtItsAlignmentAndTheTotalEven) {
    struct Var {
        std::uint8_t kind;
        std::uint8_t alignCode;
        std::int32_t size;
    };
    // In the third case the byte takes offset 0, code 3 means 1 << 3 = 8, so the next variable
    // lies at 8 to 16 and the total is 16. In the fourth, the offsets are 0, 4 and 8, ending at
    // 10; kinds 6 and 9 are counted like kSymVar. A lone byte ends at 1 and is rounded up to 2.
    struct Case {
        std::vector<Var> vars;
        std::int32_t size;
    } cases[] = {
        {{}, 0},
        {{{kSymVar, 0, 1}}, 2},
        {{{kSymVar, 0, 1}, {kSymVar, 3, 8}}, 16},
        {{{kSymVar, 0, 1}, {6, 2, 4}, {9, 1, 2}}, 10},
        {{{kSymVar, 0, 3}, {kSymVar, 0x13, 4}}, 12},  // only the low four bits are the code
        {{{kSymVar, 0, 1}, {kSymConst, 3, 8}}, 2},    // not a variable
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        // Sized once before the loop, because the symbols keep pointers to its elements and a
        // reallocation would leave those dangling.
        std::vector<TypeRecord> types(c.vars.size());
        // This vector may grow while symbols point into it: growing moves the inner vectors but
        // not their heap buffers, so the symbols' addresses stay the same.
        std::vector<std::vector<unsigned char>> storage;
        Symbol* head = nullptr;
        Symbol** tail = &head;
        for (std::size_t i = 0; i < c.vars.size(); ++i) {
            std::memset(static_cast<void*>(&types[i]), 0, sizeof(TypeRecord));
            types[i].align = c.vars[i].alignCode;
            types[i].size = c.vars[i].size;
            // The zeroed storage makes next null, which ends the list at the last symbol without a
            // separate step.
            storage.emplace_back(sizeof(Symbol) + 8, 0);
            auto* sym = reinterpret_cast<Symbol*>(storage.back().data());
            sym->kind = c.vars[i].kind;
            sym->type = &types[i];
            *tail = sym;
            tail = &sym->next;
        }
        EXPECT_EQ(ThreadVarBlockSize(head), c.size);
    }
}

}  // namespace

namespace {

// The main file's kind decides the library switch and, unless -TX gave one, the output extension.
TEST_F(EngineTest, TheMainFilesKindSetsTheLibrarySwitchAndTheOutputExtension) {
    // Each kind of main file sets the switch one way or the other, so a value left from an earlier
    // job does not survive. The extension is replaced only where none was given.
    struct Case {
        const char* source;
        const char* explicitExt;  // null: none given
        const char* ext;
        bool library;
    } cases[] = {
        {"program P; begin end.", nullptr, ".exe", false},
        {"library P; begin end.", nullptr, ".dll", true},
        {"package P; end.", nullptr, ".vkp", true},
        {"unit P; interface implementation end.", nullptr, ".exe", false},
        {"library P; begin end.", ".bin", ".bin", true},
        {"package P; end.", "", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        NextCase(true);
        Source("P", c.source);
        // The switch starts opposite to what the file asks, so that both setting and clearing show.
        for (OptionsRecord* r : {&defOptions, &compOptions}) {
            if (c.library)
                r->buildFlags &= static_cast<std::uint8_t>(~kBuildLibraryMain);
            else
                r->buildFlags |= kBuildLibraryMain;
            std::strcpy(r->outputExtension, c.explicitExt ? c.explicitExt : ".zzz");
            // This flag, not the text, tells whether an extension was given. With 0 the .zzz above
            // is a leftover that the start must replace; with 1 the given text must stay.
            r->extensionFlags = c.explicitExt ? 1 : 0;
        }
        EXPECT_EQ(Protected([&] {
                      StartCompileCore(StartCompile(nullptr, nullptr, nullptr, 1, "P.pas", "P.pas", nullptr, true));
                  }),
                  0)
            << ::testing::PrintToString(Messages());
        EXPECT_STREQ(compOptions.outputExtension, c.ext);
        EXPECT_EQ((compOptions.buildFlags & kBuildLibraryMain) != 0, c.library);
    }
}

// A used unit is not the main file: the options keep what the main file set.
TEST_F(EngineTest, AUsedFileLeavesTheLibrarySwitchAndTheOutputExtensionAlone) {
    AddRuntimeUnits();
    Source("A", "unit A; interface implementation end.");
    // As a main file, a unit would clear the switch and set .exe, as the table above shows.
    // Starting with the switch set and .dll makes either change visible.
    for (OptionsRecord* r : {&defOptions, &compOptions}) {
        r->buildFlags |= kBuildLibraryMain;
        std::strcpy(r->outputExtension, ".dll");
    }
    EXPECT_EQ(
        Protected([&] { StartCompileCore(StartCompile(nullptr, nullptr, nullptr, 1, "A.pas", "A.pas", "A", false)); }),
        0);
    EXPECT_STREQ(compOptions.outputExtension, ".dll");
    EXPECT_NE(compOptions.buildFlags & kBuildLibraryMain, 0);
}

// The option is one number, or two separated by a comma. Text such as utf8 is refused, and so is
// 65001 followed by a comma with nothing after it; the message quotes the whole option as given.
TEST_F(EngineTest, ABadCodePageOptionStopsTheCompileBeforeTheHeading) {
    struct Case {
        const char* option;
        bool accepted;
    } cases[] = {
        {"", true}, {"65001", true}, {"65001,0", true}, {"utf8", false}, {"65001,", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        NextCase(true);
        Source("P", "program P; begin end.");
        for (OptionsRecord* r : {&defOptions, &compOptions}) std::strcpy(r->codePageText, c.option);
        UnitRecord* unit = nullptr;
        int rc = Protected([&] {
            CompileContext* context = StartCompile(nullptr, nullptr, nullptr, 1, "P.pas", "P.pas", nullptr, true);
            // Fetched before StartCompileCore, which is where a refused option aborts, so the
            // record can still be examined afterwards.
            unit = context->unit;
            StartCompileCore(context);
        });
        if (c.accepted) {
            EXPECT_EQ(rc, 0) << ::testing::PrintToString(Messages());
            EXPECT_TRUE(Messages().empty());
        } else {
            EXPECT_NE(rc, 0);
            EXPECT_EQ(Messages(),
                      std::vector<std::string>{std::string("F1030 Invalid compiler directive: '") + c.option + "'"});
            ASSERT_NE(unit, nullptr);
            EXPECT_EQ(unit->unitSym, nullptr) << "the heading is not read";
        }
    }
}

TEST_F(EngineTest, AUsedUnitThatFailsIsReportedWhereItsClientNamedIt) {
    AddRuntimeUnits();
    Source("P", "program P;\n\nuses\n     A;\nbegin end.");
    Source("A", "unit A; interface const X = Missing; implementation end.");
    CompileMain("P");
    ASSERT_FALSE(host.messages.empty());
    const HostMessage& last = host.messages.back();
    EXPECT_EQ(last.text, "F2063 Could not compile used unit 'A.pas'");
    EXPECT_EQ(last.fileName, "P.pas");
    EXPECT_EQ(last.line, 4);
    EXPECT_EQ(last.startCol, 6) << "at the name A";
}

// Each finalised unit adds its last line once; a main file counts as well as the units it uses.
TEST_F(EngineTest, EveryFinalisedUnitAddsItsLinesToTheJobsTotal) {
    struct Case {
        const char* main;
        const char* unitA;  // null: none
    } cases[] = {
        {"program P; begin end.", nullptr},
        {"program P;\n\n\nbegin end.", nullptr},
        {"program P; uses A; begin end.", "unit A; interface implementation end."},
        {"program P; uses A; begin end.", "unit A;\ninterface\nimplementation\nend."},
    };
    // The totals include the runtime units' lines, so their absolute values are not fixed here.
    // They are kept across the cases and compared with each other: three added line breaks must
    // give exactly 3 more.
    std::vector<std::uint32_t> totals;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.main);
        NextCase(true);
        Source("P", c.main);
        if (c.unitA) Source("A", c.unitA);
        // The counter adds up over jobs, so it is cleared before each compile.
        totalLines = 0;
        ASSERT_EQ(CompileMain("P"), 0) << ::testing::PrintToString(Messages());
        totals.push_back(totalLines);
    }
    ASSERT_EQ(totals.size(), 4u);
    EXPECT_GT(totals[0], 0u);
    EXPECT_EQ(totals[1], totals[0] + 3) << "three more lines in the program";
    EXPECT_GT(totals[2], totals[0]) << "the used unit counts";
    EXPECT_EQ(totals[3], totals[2] + 3) << "three more lines in A";
}

// A stand-in code generator that keeps the unit's thread variables in its emission state, as the
// real one lays them out.
std::vector<std::vector<unsigned char>>* engineThreadVarStore = nullptr;

// Symbols for other sections are ignored, so an ordinary variable adds nothing. A thread variable
// is copied, not linked in itself, because its next pointer already belongs to its own scope's
// list and changing it would break that list.
void EngineTestLinkSym(Symbol* storage, std::int32_t section, std::uint8_t, std::int32_t) {
    if (section != typeSectionServices.threadLocalSection) return;
    engineThreadVarStore->emplace_back(sizeof(Symbol) + 8, 0);
    auto* copy = reinterpret_cast<Symbol*>(engineThreadVarStore->back().data());
    copy->kind = kSymVar;
    copy->type = storage->type;
    // Appended at the end, not at the head, because the alignment gaps and so the block's size
    // depend on the order of the variables.
    Symbol** tail = &objOutState.threadVars;
    while (*tail) tail = &(*tail)->next;
    *tail = copy;
}

// A Byte at 0 is followed by an Integer aligned to 4, which ends at 8. In the last case a Byte
// from the interface and one from the implementation share one block of 2, so the size cannot be
// settled before the implementation is done.
TEST_F(EngineTest, AFinishedUnitKeepsTheSizeOfItsThreadVariableBlock) {
    struct Case {
        const char* source;
        std::int32_t size;
    } cases[] = {
        {"unit A; interface var V: Integer; implementation end.", 0},
        {"unit A; interface threadvar B: Byte; I: Integer; implementation end.", 8},
        {"unit A; interface threadvar B: Byte; implementation threadvar C: Byte; end.", 2},
    };
    TypeSectionServices saved = typeSectionServices;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        NextCase(false);
        // Holds the copied symbols for one case. It has to outlive CompileMain, since the emission
        // state points into these buffers until the unit is finished.
        std::vector<std::vector<unsigned char>> store;
        engineThreadVarStore = &store;
        typeSectionServices.genLinkSym = EngineTestLinkSym;
        typeSectionServices.uninitializedDataSection = 1;
        typeSectionServices.threadLocalSection = 2;
        AddRuntimeUnits();
        Source("P", "program P; uses A; begin end.");
        Source("A", c.source);
        EXPECT_EQ(CompileMain("P"), 0) << ::testing::PrintToString(Messages());
        // Restored right after the compile and before the ASSERT below, so a failure there does
        // not leave the test's hook installed for later tests.
        typeSectionServices = saved;
        UnitRecord* unit = Listed("A");
        ASSERT_NE(unit, nullptr);
        EXPECT_EQ(unit->dataSize, c.size);
    }
    typeSectionServices = saved;
    engineThreadVarStore = nullptr;
}

}  // namespace

namespace {

// The program's main block leaves code in the live emission tables, as the code generator would;
// the units' blocks leave none.
const unsigned char kEngineTestCode[] = {0xC3, 0x90, 0x90};
// Offset at which the program's bytes were emitted. It starts at -1, so a value of 0 or more later
// proves that the wrapped main block was reached for P.
std::int32_t engineTestCodeAt = -1;
// The parser that was installed before, kept so that the wrapper can still call it for each unit;
// replacing it outright would leave the main blocks unparsed.
void (*engineTestProgramMain)(UnitRecord*, Symbol*, std::uint8_t, int) = nullptr;
// Unit name and output name for each call of the finishing hook, in call order.
std::vector<std::pair<std::string, std::string>> engineTestFinishedCode;

TEST_F(EngineTest, AFinishedUnitTakesItsEmittedCodeAndTheCodeGeneratorEndsIt) {
    AddRuntimeUnits();
    Source("P", "program P; uses A; begin end.");
    Source("A", "unit A; interface implementation end.");
    engineTestFinishedCode.clear();
    engineTestProgramMain = blockServices.parseProgramMain;
    blockServices.parseProgramMain = [](UnitRecord* unit, Symbol* unitSym, std::uint8_t kind, int statements) {
        if (unitSym && std::strcmp(unitSym->name, "P") == 0) {
            // Read before GenBlock, because emitting moves the offset past the bytes.
            engineTestCodeAt = CodeOffset();
            GenBlock(kEngineTestCode, sizeof kEngineTestCode);
        }
        engineTestProgramMain(unit, unitSym, kind, statements);
    };
    compileEngineServices.finishUnitCode = [](UnitRecord* unit, const char* outputName) {
        // The code is the unit's by now.
        EXPECT_FALSE(TabStarted(objOutState.tabs[kTabCode]));
        engineTestFinishedCode.emplace_back(unit->unitSym ? unit->unitSym->name : "", outputName);
    };
    ASSERT_EQ(CompileMain("P"), 0) << ::testing::PrintToString(Messages());
    blockServices.parseProgramMain = engineTestProgramMain;
    ASSERT_NE(main, nullptr);
    ASSERT_GE(engineTestCodeAt, 0);
    // A lower bound, because other code may be emitted around the three bytes; the comparison
    // therefore starts at the recorded offset and not at the start of the table.
    ASSERT_GE(main->emitted[kEmitCode].length, engineTestCodeAt + 3);
    EXPECT_EQ(std::memcmp(static_cast<const unsigned char*>(main->emitted[kEmitCode].data) + engineTestCodeAt,
                          kEngineTestCode, sizeof kEngineTestCode),
              0);
    // A emitted nothing, so its record must hold no code. This also shows that P's bytes did not
    // end up in the wrong unit.
    EXPECT_EQ(Listed("A")->emitted[kEmitCode].data, nullptr);
    using Finished = std::pair<std::string, std::string>;
    EXPECT_EQ(
        engineTestFinishedCode,
        (std::vector<Finished>{{"System", "System.pas"}, {"SysInit", "SysInit.pas"}, {"A", "A.pas"}, {"P", "P.pas"}}));

    // A unit with errors is freed without the code generator's end.
    NextCase(true);
    engineTestFinishedCode.clear();
    compileEngineServices.finishUnitCode = [](UnitRecord* unit, const char*) {
        engineTestFinishedCode.emplace_back(unit->unitSym ? unit->unitSym->name : "", "");
    };
    Source("P", "program P; uses A; begin end.");
    Source("A", "unit A; interface const X = Missing; implementation end.");
    CompileMain("P");
    // A is missing because of its error, and P because it stops when a unit it uses fails. The
    // runtime units were finished before that and still appear.
    EXPECT_EQ(engineTestFinishedCode, (std::vector<Finished>{{"System", ""}, {"SysInit", ""}}));
}

}  // namespace

namespace {

// What the relinking saw of each finished unit, then whether the fingerprints followed it.
std::vector<std::string> engineTestRelinkSteps;

// Both hooks write to the same list, so one comparison covers their order and the unit's state at
// each: relinking sees B in state 3, while the fingerprints are taken once it is in state 8.
TEST_F(EngineTest, AFinishedUnitsImportsAreRelinkedInDeclarationOrderBeforeItsFingerprints) {
    AddRuntimeUnits();
    Source("A", "unit A; interface const X = 1; Z = 2; implementation end.");
    // Imported as B first uses them: Z, then X.
    Source("B", "unit B; interface uses A; const Y = Z + X; implementation end.");
    Source("P", "program P; uses B; begin end.");
    engineTestRelinkSteps.clear();
    compileEngineServices.relinkImportVersions = [](UnitRecord* unit) {
        // The hook runs for other units too, so they are skipped to keep the list down to B's
        // steps.
        if (!unit->unitSym || std::strcmp(unit->unitSym->name, "B") != 0) return;
        std::string step = "relink B (state " + std::to_string(unit->state) + "):";
        // Finds the entry for A among B's unit symbols and follows its symLink chain, which holds
        // what B imported from A. The names are appended as the chain has them, unsorted, so the
        // expected text also fixes their order.
        for (Symbol* imp = unit->unitSyms; imp; imp = imp->next) {
            if (std::strcmp(imp->name, "A") != 0) continue;
            for (Symbol* s = imp->symLink; s; s = s->next) step += std::string(" ") + s->name;
        }
        engineTestRelinkSteps.push_back(step);
    };
    compileEngineServices.calcFingerprints = [](UnitRecord* unit) {
        if (unit->unitSym && std::strcmp(unit->unitSym->name, "B") == 0)
            engineTestRelinkSteps.push_back("fingerprints B (state " + std::to_string(unit->state) + ")");
    };
    ASSERT_EQ(CompileMain("P"), 0) << ::testing::PrintToString(Messages());
    EXPECT_EQ(engineTestRelinkSteps, (std::vector<std::string>{"relink B (state 3): Z X", "fingerprints B (state 8)"}));
}

}  // namespace
