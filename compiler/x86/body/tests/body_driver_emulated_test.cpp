// Bodies from whole compiles run in unicorn, FS addressing a thread block whose first word is the
// head of the exception chain, every run-time helper a stub that records its call: the implicit
// exception frame is unlinked again and the managed locals finalized once, on the normal path and
// through Exit; a unit's initialization runs its statements on the first call only; a constructor
// called with DL = 0 and a destructor called with a flag of 0 or below skip the run time's parts.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "MissingPrerequisite.h"
#include "branch_records.h"
#include "codegen_state.h"
#include "compiled_bodies_fixture.h"
#include "node_dispatch.h"
#include "symbol.h"
#include "unit.h"
#include "x86_emulator.h"

namespace {

using namespace compiled_bodies;

constexpr std::uint32_t kThreadBlock = X86Emulator::kDataBase + 0x8000;
constexpr std::uint32_t kPreviousHead = 0x12345678;
constexpr std::uint8_t kNodeExitStmt = 193;

// Exit as the jump handlers will give it: a jump to the routine's exit label, made on first use,
// which the body driver places where the protected region ends.
void StandInExit(Node*, std::uint32_t) {
    if (!cg.exitLabel) cg.exitLabel = NewLabel();
    GenBra(cg.exitLabel);
}

class BodyDriverEmulatedTest : public CompiledBodiesTest {
protected:
    void SetUp() override {
        CompiledBodiesTest::SetUp();
        savedExit = genProcTable[kNodeExitStmt];
    }
    void TearDown() override {
        genProcTable[kNodeExitStmt] = savedExit;
        CompiledBodiesTest::TearDown();
    }

    // The machine with the routine's code at its base and FS:[0] holding a previous head.
    void Load(X86Emulator& m, const Body& body) {
        std::vector<X86Emulator::Fix> fixes;
        for (const BodyFix& f : body.fixes) fixes.push_back({f.offset, f.kind, f.target});
        m.Place(body.routine, X86Emulator::kCodeBase);
        m.Load(body.code, fixes);
        m.SetFsBase(kThreadBlock);
        m.Write(kThreadBlock, &kPreviousHead, 4);
    }
    static std::uint32_t Dword(X86Emulator& m, std::uint32_t address) {
        std::vector<std::uint8_t> b = m.Read(address, 4);
        std::uint32_t v = 0;
        std::memcpy(&v, b.data(), 4);
        return v;
    }
    static std::vector<std::string> Names(const X86Emulator& m) {
        std::vector<std::string> names;
        for (const auto& c : m.calls) names.push_back(c.name);
        return names;
    }
    static Symbol* Target(const Body& body, const char* name) {
        for (const BodyFix& f : body.fixes)
            if (f.target && std::strcmp(f.target->name, name) == 0) return f.target;
        return nullptr;
    }
    // The stack pointer after the routine's return: where the caller left it, past the return
    // address and the stack parameters.
    static std::uint32_t CallerEsp(std::uint32_t paramBytes) { return X86Emulator::kStackTop - 0x100 + 4 + paramBytes; }

    GenProc savedExit = nullptr;
};

// A local AnsiString puts the body in a frame; whether the body ends normally or leaves through
// Exit, the chain head is the previous one again and the string is cleared once, through its slot.
TEST_F(BodyDriverEmulatedTest, ManagedLocalsAreFinalizedOnceAndTheChainRestored) {
    genProcTable[kNodeExitStmt] = StandInExit;
    Source("U",
           "unit U; interface var G: Integer; implementation\n"
           "procedure P(B: Boolean); var S: AnsiString; begin if B then Exit; if S = '' then Inc(G); end;\n"
           "end.");
    ASSERT_NE(Compile("U"), nullptr) << ::testing::PrintToString(Messages());
    ASSERT_TRUE(bodies.count("P"));
    const Body& body = bodies["P"];
    Symbol* g = Target(body, "G");
    ASSERT_NE(g, nullptr);
    // B = 1 leaves through Exit before the statement that counts; B = 0 runs it.
    for (std::uint32_t b : {0u, 1u}) {
        X86Emulator m;
        if (!m.error.empty()) SKIP_OR_FAIL_MISSING("unicorn");
        Load(m, body);
        X86Emulator::Regs in;
        in.eax = b;
        in.ebp = 0x0BADF00D;
        X86Emulator::Regs out = m.Call(in);
        ASSERT_EQ(m.error, "") << b;
        EXPECT_EQ(Dword(m, m.AddressOf(g)), b ? 0u : 1u) << b;
        EXPECT_EQ(Dword(m, kThreadBlock), kPreviousHead) << b;
        EXPECT_EQ(out.ebp, in.ebp) << b;
        EXPECT_EQ(m.Esp(), CallerEsp(0)) << b;
        ASSERT_EQ(Names(m), std::vector<std::string>{"@LStrClr"}) << b;
        // EAX addresses the local: the frame's first slot, below the return address and saved EBP.
        EXPECT_EQ(m.calls[0].eax, CallerEsp(0) - 4 - 4 - 4) << b;
    }
}

// The initialization counter lets the statements run on the first call only; the unit's second
// call leaves the variable as the first left it.
TEST_F(BodyDriverEmulatedTest, AUnitsInitializationRunsOnItsFirstCallOnly) {
    Source("U", "unit U; interface var G: Integer; implementation initialization Inc(G); end.");
    ASSERT_NE(Compile("U"), nullptr) << ::testing::PrintToString(Messages());
    ASSERT_TRUE(bodies.count("U"));
    const Body& body = bodies["U"];
    Symbol* g = Target(body, "G");
    ASSERT_NE(g, nullptr);
    X86Emulator m;
    if (!m.error.empty()) SKIP_OR_FAIL_MISSING("unicorn");
    Load(m, body);
    for (std::uint32_t want : {1u, 1u}) {
        m.Call(X86Emulator::Regs{});
        ASSERT_EQ(m.error, "");
        EXPECT_EQ(Dword(m, m.AddressOf(g)), want);
        EXPECT_EQ(m.Esp(), CallerEsp(0));
    }
    // Statements in the section: it is not marked empty.
    EXPECT_EQ(main->flags2 & 0x01, 0);
}

// A constructor called with DL = 0 allocates nothing and leaves the chain alone; with DL set it
// makes the instance and runs the construction hook. A destructor reaches the freeing helper only
// for a positive flag.
TEST_F(BodyDriverEmulatedTest, ConstructorsAndDestructorsSkipTheRunTimeOnTheirFlag) {
    Source("U",
           "unit U; interface implementation\n"
           "type TC = class constructor Create; destructor Destroy; end;\n"
           "constructor TC.Create; begin end;\n"
           "destructor TC.Destroy; begin end;\n"
           "end.");
    ASSERT_NE(Compile("U"), nullptr) << ::testing::PrintToString(Messages());
    const struct {
        const char* routine;
        std::uint8_t dl;
        std::vector<std::string> helpers;
        bool chainKept;  // the stub of "@ClassCreate" links no frame for the exit to unlink
    } rows[] = {
        {"TC.Create", 0x00, {}, true},
        {"TC.Create", 0x01, {"@ClassCreate", "@AfterConstruction"}, false},
        {"TC.Destroy", 0x00, {"@BeforeDestruction"}, true},
        {"TC.Destroy", 0xFF, {"@BeforeDestruction"}, true},
        {"TC.Destroy", 0x80, {"@BeforeDestruction"}, true},
        {"TC.Destroy", 0x01, {"@BeforeDestruction", "@ClassDestroy"}, true},
    };
    for (const auto& row : rows) {
        X86Emulator m;
        if (!m.error.empty()) SKIP_OR_FAIL_MISSING("unicorn");
        ASSERT_TRUE(bodies.count(row.routine)) << row.routine;
        Load(m, bodies[row.routine]);
        X86Emulator::Regs in;
        in.eax = 0x00501000;
        in.edx = row.dl;
        m.Call(in);
        ASSERT_EQ(m.error, "") << row.routine << " " << int(row.dl);
        EXPECT_EQ(Names(m), row.helpers) << row.routine << " " << int(row.dl);
        if (row.chainKept) EXPECT_EQ(Dword(m, kThreadBlock), kPreviousHead) << row.routine << " " << int(row.dl);
        EXPECT_EQ(m.Esp(), CallerEsp(0)) << row.routine << " " << int(row.dl);
    }
}

// Self and the outer flag stay where the body's calls leave them alone: the constructor's end still
// hands the instance to the construction hook and returns it after a call that changes EAX, EDX
// and ECX, and a destructor's still frees it.
TEST_F(BodyDriverEmulatedTest, ConstructorsAndDestructorsKeepSelfAndTheirFlagAcrossCalls) {
    Source("U",
           "unit U; interface implementation\n"
           "var S: AnsiString;\n"
           "type TC = class constructor Make; destructor Unmake; end;\n"
           "constructor TC.Make; begin S := ''; end;\n"
           "destructor TC.Unmake; begin S := ''; end;\n"
           "end.");
    ASSERT_NE(Compile("U"), nullptr) << ::testing::PrintToString(Messages());
    constexpr std::uint32_t kInstance = 0x00502000;
    const struct {
        const char* routine;
        std::vector<std::string> helpers;
    } rows[] = {
        {"TC.Make", {"@ClassCreate", "@LStrClr", "@AfterConstruction"}},
        {"TC.Unmake", {"@BeforeDestruction", "@LStrClr", "@ClassDestroy"}},
    };
    for (const auto& row : rows) {
        X86Emulator m;
        if (!m.error.empty()) SKIP_OR_FAIL_MISSING("unicorn");
        ASSERT_TRUE(bodies.count(row.routine)) << row.routine;
        Load(m, bodies[row.routine]);
        m.behaviours["@ClassCreate"] = [](X86Emulator::HelperState& s) { s.eax = kInstance; };
        m.behaviours["@LStrClr"] = [](X86Emulator::HelperState& s) {
            s.eax = 0xDEAD0001;
            s.edx = 0xDEAD0002;
            s.ecx = 0xDEAD0003;
        };
        X86Emulator::Regs in;
        in.eax = row.helpers[0] == "@ClassCreate" ? 0x00501000 : kInstance;
        in.edx = 1;
        const X86Emulator::Regs out = m.Call(in);
        ASSERT_EQ(m.error, "") << row.routine;
        ASSERT_EQ(Names(m), row.helpers) << row.routine;
        EXPECT_EQ(m.calls[2].eax, kInstance) << row.routine;
        if (row.helpers[0] == "@ClassCreate") EXPECT_EQ(out.eax, kInstance) << row.routine;
    }
}

}  // namespace
