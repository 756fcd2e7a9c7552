// Whole compiles through the code generator's start: the front end's cast nodes reach the cast
// handler, and the routines holding them get their code.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "block_services.h"
#include "casts.h"
#include "code_gen_hooks.h"
#include "compile_fixture.h"
#include "emission_buffer.h"
#include "node_dispatch.h"
#include "runtime_helpers_fixture.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "unit.h"
#include "byte_patterns.h"

namespace {

using byte_patterns::Hex;
using byte_patterns::Matches;

using Bytes = std::vector<std::uint8_t>;

// The body generator that SetUp replaces. It and the two maps are globals because the hook is a
// plain function pointer, and a lambda assigned to one cannot capture.
void (*libraryGenBody)(Node*, Symbol*, std::uint8_t) = nullptr;
std::map<std::string, Bytes> codeOf;
std::map<std::string, int> castsIn;

// The leaf test comes first, so the kind is compared only for nodes that are not symbol leaves.
int CountCasts(IterateNodeContext*, Node* n, void* count) {
    if (!IsSymbolLeaf(n) && n->kind == kNodeConvert) ++*static_cast<int*>(count);
    return 1;
}

class CastsCompiledTest : public CompileTest {
protected:
    void SetUp() override {
        CompileTest::SetUp();
        InitCodeGen();
        AddRuntimeUnits();
        Source("System",
               "unit System; interface type TObject = class end; IInterface = interface end; "
               "var IsConsole: Boolean; " QX_TEST_HELPER_DECLARATIONS "implementation " QX_TEST_HELPER_BODIES "end.");
        // Saved before the hook is replaced below; the replacement calls through it and TearDown
        // puts it back.
        libraryGenBody = blockServices.genBody;
        codeOf.clear();
        castsIn.clear();
        blockServices.genBody = [](Node* body, Symbol* routine, std::uint8_t kind) {
            // Counted before the body is generated, because generating a cast can change its
            // node's kind: CastToSet turns it into kNodeEmpty.
            int count = 0;
            if (body) IterateNode(body, CountCasts, &count);
            castsIn[routine->name] = count;
            // With emission not yet open there is no offset to ask for, and the routine's bytes
            // are taken from 0.
            std::int32_t start = EmissionOpen() ? CodeOffset() : 0;
            libraryGenBody(body, routine, kind);
            if (!EmissionOpen()) return;
            // The table's base is read after generation, so a buffer that moved while growing
            // would still be copied from the right place.
            const std::uint8_t* base = objOutState.tabs[kTabCode].base;
            codeOf[routine->name] = Bytes(base + start, base + CodeOffset());
        };
    }
    void TearDown() override {
        // blockServices outlives the test, so a hook left in place would also see the compiles of
        // later tests.
        blockServices.genBody = libraryGenBody;
        CompileTest::TearDown();
    }
};

TEST_F(CastsCompiledTest, TheFrontEndsCastsReachTheirCode) {
    EXPECT_EQ(genProcTable[kNodeConvert], x86::GenCast);
    EXPECT_EQ(genProcTable[x86::kNodeCast2], x86::GenCast2);
    Source("U",
           "unit U; interface implementation\n"
           "var S: set of Byte; C: AnsiChar; L: LongBool; Q: Int64;\n"
           "procedure FromChar; begin Include(S, Ord(C)) end;\n"
           "procedure FromLongBool; begin Include(S, Ord(L)) end;\n"
           "procedure FromInt64; begin Include(S, Integer(Q)) end;\n"
           "end.");
    UnitRecord* unit = Compile("U");
    ASSERT_NE(unit, nullptr) << ::testing::PrintToString(Messages());
    const struct {
        const char* routine;
        const char* code;
    } rows[] = {
        // The character re-typed in place: MOVZX EAX, byte [C]; MOVZX EAX, AL; BTS [S], EAX.
        {"FromChar", "0F B6 05 ?? ?? ?? ?? 0F B6 C0 0F AB 05 ?? ?? ?? ?? C3"},
        // The LongBool read as the 4-byte ordinal it is: MOV EAX, [L]; CMP EAX, 255; JA; BTS.
        {"FromLongBool", "A1 ?? ?? ?? ?? 3D FF 00 00 00 77 07 0F AB 05 ?? ?? ?? ?? C3"},
        // The Int64's low dword read in place.
        {"FromInt64", "A1 ?? ?? ?? ?? 3D FF 00 00 00 77 07 0F AB 05 ?? ?? ?? ?? C3"},
    };
    for (const auto& row : rows) {
        // A routine the hook did not see reads as 0 through operator[] and fails here.
        EXPECT_GE(castsIn[row.routine], 1) << row.routine;
        // Tested before codeOf is indexed, which would otherwise create an empty entry and hide
        // that no code was recorded.
        ASSERT_TRUE(codeOf.count(row.routine)) << row.routine;
        EXPECT_TRUE(Matches(codeOf[row.routine], row.code)) << row.routine << ": " << Hex(codeOf[row.routine]);
    }
}

}  // namespace
