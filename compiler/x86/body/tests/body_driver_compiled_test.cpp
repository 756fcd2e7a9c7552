// Whole compiles through the code generator's start: every body reaches the body driver, which
// leaves each routine's finished code in the unit's code table.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "block_services.h"
#include "code_gen_hooks.h"
#include "compile_fixture.h"
#include "emission_buffer.h"
#include "runtime_helpers_fixture.h"
#include "options.h"
#include "symbol.h"
#include "unit.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

void (*libraryGenBody)(Node*, Symbol*, std::uint8_t) = nullptr;
std::map<std::string, Bytes> codeOf;
std::set<std::string> bodiesSeen;

class BodyDriverCompiledTest : public CompileTest {
protected:
    void SetUp() override {
        CompileTest::SetUp();
        InitCodeGen();
        AddRuntimeUnits();
        Source("System",
               "unit System; interface type TObject = class end; IInterface = interface end; "
               "var IsConsole: Boolean; " QX_TEST_HELPER_DECLARATIONS "implementation " QX_TEST_HELPER_BODIES "end.");
        libraryGenBody = blockServices.genBody;
        codeOf.clear();
        blockServices.genBody = [](Node* body, Symbol* routine, std::uint8_t kind) {
            bodiesSeen.insert(routine->name);
            std::int32_t start = EmissionOpen() ? CodeOffset() : 0;
            libraryGenBody(body, routine, kind);
            if (!EmissionOpen()) return;
            const std::uint8_t* base = objOutState.tabs[kTabCode].base;
            codeOf[routine->name] = Bytes(base + start, base + CodeOffset());
        };
    }
    void TearDown() override {
        blockServices.genBody = libraryGenBody;
        CompileTest::TearDown();
    }
};

// Bytes of a pattern: two hex digits each, "??" for a byte a fixup fills.
bool Matches(const Bytes& code, const char* pattern) {
    std::vector<int> want;
    for (const char* p = pattern; *p;) {
        if (*p == ' ') {
            ++p;
            continue;
        }
        want.push_back(p[0] == '?' ? -1 : static_cast<int>(std::strtol(std::string(p, 2).c_str(), nullptr, 16)));
        p += 2;
    }
    if (want.size() != code.size()) return false;
    for (std::size_t i = 0; i < want.size(); ++i)
        if (want[i] >= 0 && want[i] != code[i]) return false;
    return true;
}

std::string Hex(const Bytes& b) {
    std::string s;
    char buf[4];
    for (std::uint8_t x : b) {
        std::snprintf(buf, sizeof buf, "%02X ", x);
        s += buf;
    }
    return s;
}

constexpr char kUnit[] =
    "unit U; interface implementation\n"
    "procedure Empty; begin end;\n"
    "function Safe: Integer; safecall; begin end;\n"
    "type TC = class constructor Create; destructor Destroy; end;\n"
    "constructor TC.Create; begin end;\n"
    "destructor TC.Destroy; begin end;\n"
    "end.";

// Each body kind gets its start-up, guard and frame around what its statements give.
TEST_F(BodyDriverCompiledTest, EveryBodyKindGetsItsFrameAndGuards) {
    Source("U", kUnit);
    UnitRecord* unit = Compile("U");
    ASSERT_NE(unit, nullptr) << ::testing::PrintToString(Messages());
    const struct {
        const char* routine;
        const char* code;
    } rows[] = {
        // An empty routine without managed values: the return alone.
        {"Empty", "C3"},
        // safecall without managed locals: push 0 for the missing Self, the exception frame around
        // the body, its removal, the result from EBX, the handler's jump to the run time.
        {"Safe",
         "55 8B EC 53 56 57 6A 00 33 C0 55 68 ?? ?? ?? ?? 64 FF 30 64 89 20 33 C0 5A 59 59 64 89 10 58 33 DB "
         "EB 05 E9 ?? ?? ?? ?? 8B C3 5F 5E 5B 5D C2 04 00"},
        // The unit's initialization runs on the first of its calls only (SUB counter, 1; JNC to the
        // end, a jump the branch optimiser drops as it lands on the next instruction).
        {"U", "83 2D ?? ?? ?? ?? 01 C3"},
        // Finalization runs on the last (INC counter; JNE to the end).
        {"Finalization", "FF 05 ?? ?? ?? ?? C3"},
        // A class constructor: with DL non-zero 16 bytes for the frame "@ClassCreate" links, and at
        // the end "@AfterConstruction" and that frame unlinked; with DL zero neither.
        {"TC.Create",
         "84 D2 74 08 83 C4 F0 E8 ?? ?? ?? ?? 84 D2 74 0F E8 ?? ?? ?? ?? 64 8F 05 00 00 00 00 83 C4 0C C3"},
        // A destructor: "@BeforeDestruction", then "@ClassDestroy" only for a positive flag (JLE over it).
        {"TC.Destroy", "E8 ?? ?? ?? ?? 84 D2 7E 05 E8 ?? ?? ?? ?? C3"},
    };
    for (const auto& row : rows) {
        ASSERT_TRUE(codeOf.count(row.routine)) << row.routine;
        EXPECT_TRUE(Matches(codeOf[row.routine], row.code)) << row.routine << ": " << Hex(codeOf[row.routine]);
    }
    // Neither section has anything to run.
    EXPECT_EQ(unit->flags2 & 0x03, 0x03);
}

// A program's main block sets IsConsole and starts the run time; a library's reserves room for
// the run time's context record, which System must declare.
TEST_F(BodyDriverCompiledTest, MainBlocksStartTheRunTime) {
    const struct {
        std::uint8_t appType;
        const char* code;
    } rows[] = {
        // A console program: 1 stored into System's IsConsole (reached through its cell) before
        // CALL "@InitExe", 16 bytes reserved, the halt instead of a return.
        {0, "55 8B EC 83 EC 10 A1 ?? ?? ?? ?? C6 00 01 E8 ?? ?? ?? ?? E8 ?? ?? ?? ??"},
        // A program for the GUI target leaves IsConsole alone.
        {1, "55 8B EC 83 EC 10 E8 ?? ?? ?? ?? E8 ?? ?? ?? ??"},
    };
    for (const auto& row : rows) {
        Source("P", "program P; begin end.");
        defOptions.appType = row.appType;
        UnitRecord* unit = Compile("P");
        defOptions.appType = 1;
        ASSERT_NE(unit, nullptr) << ::testing::PrintToString(Messages());
        EXPECT_TRUE(Matches(codeOf["P"], row.code)) << int(row.appType) << ": " << Hex(codeOf["P"]);
    }
    Source("L", "library L; begin end.");
    defOptions.buildFlags |= kBuildLibraryMain;
    UnitRecord* library = Compile("L");
    defOptions.buildFlags &= static_cast<std::uint8_t>(~kBuildLibraryMain);
    EXPECT_EQ(library, nullptr);
    EXPECT_EQ(Messages(),
              std::vector<std::string>{"E2158 System unit out of date or corrupted: missing 'TInitContext'"});
}

// A check-only compile and code insight emit no byte for any body.
TEST_F(BodyDriverCompiledTest, ModesWithoutCodeEmitNothing) {
    for (std::uint8_t mode : {1, 3}) {
        codeOf.clear();
        Source("U", kUnit);
        // The compile starts from the default options.
        defOptions.compileMode = mode;
        Compile("U");
        defOptions.compileMode = 0;
        EXPECT_TRUE(bodiesSeen.count("Empty")) << int(mode);
        for (const auto& [name, bytes] : codeOf) EXPECT_TRUE(bytes.empty()) << int(mode) << " " << name;
    }
}

}  // namespace
