// Whole compiles through the code generator's start: open-array arguments built from list
// literals, range checks under {$R+}, as with an interface, and for-in loops reach their handlers
// and the routines holding them get their code.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "array_constructor_services.h"
#include "array_constructors.h"
#include "block_services.h"
#include "byte_patterns.h"
#include "range_checks.h"
#include "code_gen_hooks.h"
#include "compile_fixture.h"
#include "emission_buffer.h"
#include "further_nodes.h"
#include "node_dispatch.h"
#include "runtime_helpers_fixture.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "unit.h"

namespace {

using byte_patterns::Hex;
using byte_patterns::Matches;

using Bytes = std::vector<std::uint8_t>;

void (*libraryGenBody)(Node*, Symbol*, std::uint8_t) = nullptr;
std::map<std::string, Bytes> codeOf;
std::map<std::string, std::map<int, int>> kindsIn;

int CountKinds(IterateNodeContext*, Node* n, void* counts) {
    if (!IsSymbolLeaf(n)) ++(*static_cast<std::map<int, int>*>(counts))[n->kind];
    return 1;
}

class FurtherNodesCompiledTest : public CompileTest {
protected:
    void SetUp() override {
        CompileTest::SetUp();
        InitCodeGen();
        AddRuntimeUnits();
        Source("System",
               "unit System; interface type TObject = class end; IInterface = interface end; "
               "var IsConsole: Boolean; procedure _bounderr; procedure _IntfAsClass; procedure _AsClass; "
               "procedure _IsClass; procedure _IntfIsClass; procedure _LStrLen; " QX_TEST_HELPER_DECLARATIONS
               "implementation procedure _bounderr; begin end; procedure _IntfAsClass; begin end; "
               "procedure _AsClass; begin end; procedure _IsClass; begin end; procedure _IntfIsClass; begin end; "
               "procedure _LStrLen; begin end; " QX_TEST_HELPER_BODIES "end.");
        libraryGenBody = blockServices.genBody;
        codeOf.clear();
        kindsIn.clear();
        blockServices.genBody = [](Node* body, Symbol* routine, std::uint8_t kind) {
            std::map<int, int> counts;
            if (body) IterateNode(body, CountKinds, &counts);
            kindsIn[routine->name] = counts;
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

TEST_F(FurtherNodesCompiledTest, TheFrontEndsNodesReachTheirCode) {
    EXPECT_EQ(genProcTable[kNodeListLiteral], x86::GenConstructor);
    EXPECT_EQ(genProcTable[kNodeRangeCheck], x86::GenBounds);
    EXPECT_EQ(genProcTable[x86::kNodeAsKind], x86::GenIsAsClass);
    EXPECT_EQ(genProcTable[kNodeSteppedLoop], x86::GenCFor);
    EXPECT_EQ(arrayConstructorServices.countLiterals, x86::ArrayConstructorCountLiterals);
    Source("U",
           "unit U; interface implementation\n"
           "type TFoo = class end;\n"
           "var X, N: Integer; B: Byte; F: TFoo; I: IInterface; A: array[0..3] of Integer;\n"
           "procedure Take(const V: array of Integer); begin N := V[0] end;\n"
           "procedure Literals; begin Take([1, 2, 3]) end;\n"
           "procedure Mixed; begin Take([1, X, 3]) end;\n"
           "{$R+} procedure Checked; begin B := X end; {$R-}\n"
           "procedure AsClass; begin F := I as TFoo end;\n"
           "procedure ForIn(const S: AnsiString); var C: AnsiChar; begin for C in S do N := N + Ord(C) end;\n"
           "end.");
    UnitRecord* unit = Compile("U");
    ASSERT_NE(unit, nullptr) << ::testing::PrintToString(Messages());
    const struct {
        const char* routine;
        int kind;
        const char* code;
    } rows[] = {
        // The pooled block's address as the open array, its high bound 2 in EDX; the block behind the
        // routine's return.
        {"Literals", kNodeListLiteral,
         "B8 ?? ?? ?? ?? BA 02 00 00 00 E8 ?? ?? ?? ?? C3 01 00 00 00 02 00 00 00 03 00 00 00"},
        // Three stores into the (ESP-addressed) temporary, X by way of a register, its address in EAX.
        {"Mixed", kNodeListLiteral,
         "83 EC 0C C7 04 24 01 00 00 00 A1 ?? ?? ?? ?? 89 44 24 04 C7 44 24 08 03 00 00 00 8B C4 BA 02 00 00 00 "
         "E8 ?? ?? ?? ?? 83 C4 0C C3"},
        // MOV EAX, [X]; CMP EAX, 255; JBE ok; CALL @bounderr; MOV [B], AL
        {"Checked", kNodeRangeCheck, "A1 ?? ?? ?? ?? 3D FF 00 00 00 76 05 E8 ?? ?? ?? ?? A2 ?? ?? ?? ?? C3"},
        // MOV EAX, [I]; MOV EDX, TFoo's VMT; CALL @IntfAsClass; MOV [F], EAX
        {"AsClass", x86::kNodeAsKind, "A1 ?? ?? ?? ?? BA ?? ?? ?? ?? E8 ?? ?? ?? ?? A3 ?? ?? ?? ?? C3"},
    };
    for (const auto& row : rows) {
        EXPECT_GE(kindsIn[row.routine][row.kind], 1) << row.routine;
        ASSERT_TRUE(codeOf.count(row.routine)) << row.routine;
        EXPECT_TRUE(Matches(codeOf[row.routine], row.code)) << row.routine << ": " << Hex(codeOf[row.routine]);
    }
    EXPECT_GE(kindsIn["ForIn"][kNodeSteppedLoop], 1);
    EXPECT_TRUE(codeOf.count("ForIn"));
}

}  // namespace
