// Whole compiles through the code generator's start: Include, Exclude and membership tests in
// routine bodies reach the set handlers, and each routine's finished code is the set code.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "block_services.h"
#include "code_gen_hooks.h"
#include "compile_fixture.h"
#include "conditions.h"
#include "emission_buffer.h"
#include "node_dispatch.h"
#include "runtime_helpers_fixture.h"
#include "sets.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "unit.h"
#include "byte_patterns.h"

namespace {

using byte_patterns::Hex;
using byte_patterns::Matches;

using Bytes = std::vector<std::uint8_t>;

void (*libraryGenBody)(Node*, Symbol*, std::uint8_t) = nullptr;
std::map<std::string, Bytes> codeOf;

class SetsCompiledTest : public CompileTest {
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

int CountIn(IterateNodeContext*, Node* n, void* found) {
    if (!IsSymbolLeaf(n) && n->kind == x86::kNodeIn) static_cast<std::vector<Node*>*>(found)->push_back(n);
    return 1;
}

TEST_F(SetsCompiledTest, SetStatementsReachTheirCode) {
    EXPECT_EQ(genProcTable[x86::kNodeSetIncl], x86::GenSetIncl);
    EXPECT_EQ(genProcTable[kNodeSetUnion], x86::GenSetOp);
    EXPECT_EQ(genProcTable[x86::kNodeIn], x86::GenIn);
    Source("U",
           "unit U; interface implementation\n"
           "var S: set of Byte; T: set of 0..71; B: Byte;\n"
           "procedure Constant; begin Include(S, 5); Exclude(S, 13) end;\n"
           "procedure Variable; begin Exclude(S, B) end;\n"
           "procedure OddSized; begin Include(T, B) end;\n"
           "end.");
    UnitRecord* unit = Compile("U");
    ASSERT_NE(unit, nullptr) << ::testing::PrintToString(Messages());
    const struct {
        const char* routine;
        const char* code;
    } rows[] = {
        // OR byte [S], 20h; AND byte [S+1], 0DFh.
        {"Constant", "80 0D ?? ?? ?? ?? 20 80 25 ?? ?? ?? ?? DF C3"},
        // MOVZX EAX, byte [B]; MOVZX EAX, AL; BTR [S], EAX.
        {"Variable", "0F B6 05 ?? ?? ?? ?? 0F B6 C0 0F B3 05 ?? ?? ?? ?? C3"},
        // A 9-byte set: CMP AL, 71; JA; AND EAX, 127; the address of T rounded down to four with
        // the bit index raised by the difference; BTS [EDX], EAX.
        {"OddSized",
         "0F B6 05 ?? ?? ?? ?? 3C 47 77 17 83 E0 7F BA ?? ?? ?? ?? 8B CA 83 E1 03 2B D1 C1 E1 03 03 C1 0F AB 02 C3"},
    };
    for (const auto& row : rows) {
        ASSERT_TRUE(codeOf.count(row.routine)) << row.routine;
        EXPECT_TRUE(Matches(codeOf[row.routine], row.code)) << row.routine << ": " << Hex(codeOf[row.routine]);
    }
}

// The front end's membership test carries the element on the left and the constant set on the
// right, whose runs the compare chain counts; the if statement holding it is generated.
TEST_F(SetsCompiledTest, AMembershipTestInAnIfIsACompareChain) {
    static std::vector<Node*> found;
    found.clear();
    blockServices.genBody = [](Node* body, Symbol* routine, std::uint8_t kind) {
        IterateNode(body, CountIn, &found);
        std::int32_t start = EmissionOpen() ? CodeOffset() : 0;
        libraryGenBody(body, routine, kind);
        if (!EmissionOpen()) return;
        const std::uint8_t* base = objOutState.tabs[kTabCode].base;
        codeOf[routine->name] = Bytes(base + start, base + CodeOffset());
    };
    Source("M",
           "unit M; interface implementation\n"
           "var B: Byte; S: set of Byte;\n"
           "procedure P; begin if B in [1, 3, 5..9] then Include(S, 1) end;\n"
           "end.");
    ASSERT_NE(Compile("M"), nullptr) << ::testing::PrintToString(Messages());
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(x86::GenConstSetTest(found[0]->op1, found[0]->op2, x86::kSetTestCount, nullptr), 3);
    // The if statement reaches code: a compare chain on the byte (no bit test, no helper call)
    // jumping round the OR of bit 1 into S.
    ASSERT_TRUE(codeOf.count("P"));
    const Bytes& code = codeOf["P"];
    std::string hex = Hex(code);
    EXPECT_EQ(hex.find("0F A3"), std::string::npos) << hex;
    EXPECT_EQ(hex.find("E8 "), std::string::npos) << hex;
    ASSERT_GE(code.size(), 8u) << hex;
    EXPECT_TRUE(Matches(Bytes(code.end() - 8, code.end()), "80 0D ?? ?? ?? ?? 02 C3")) << hex;
}

}  // namespace
