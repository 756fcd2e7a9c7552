// Whole compiles through the code generator's start: the fixed shapes of for loops and case
// statements, byte for byte.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "byte_patterns.h"
#include "compiled_bodies_fixture.h"
#include "control_flow.h"
#include "node_dispatch.h"
#include "tree_nodes.h"

namespace {

using namespace compiled_bodies;

using byte_patterns::Hex;
using byte_patterns::Matches;

class ControlFlowBytesTest : public CompiledBodiesTest {};

constexpr const char* kProbeUnit =
    "unit U; interface var N, C, G, X, R: Integer; B8: Byte;\n"
    "implementation\n"
    "procedure CountN; var i: Integer; begin for i := 1 to N do C := C + 1 end;\n"
    "procedure Down10; var i: Integer; begin for i := 10 downto 1 do C := C + 1 end;\n"
    "procedure ByteEnd; var b: Byte; begin for b := B8 to 255 do C := C + b end;\n"
    "procedure ByteEndUnused; var b: Byte; begin for b := B8 to 255 do C := C + 1 end;\n"
    "procedure Q32; var q: Int64; begin for q := 1 to 4294967296 do C := C + 1 end;\n"
    "procedure Q33; var q: Int64; begin for q := 1 to 4294967297 do C := C + 1 end;\n"
    "procedure Table; begin case X of 10: R := 1; 11: R := 2; 12: R := 3; 13: R := 4; 14: R := 5; end end;\n"
    "procedure Bisect; begin case X of 1: R := 1; 100: R := 2; 200: R := 3; 300: R := 4; 400: R := 5; 500: R := 6; end "
    "end;\n"
    "procedure Dense; begin case X of 1: R := 1; 2: R := 2; 3: R := 3; end end;\n"
    "procedure From2; begin case X of 2: R := 1; 3: R := 2; 4: R := 3; 5: R := 4; 6: R := 5; end end;\n"
    "procedure ByteAll; begin case B8 of 0..255: R := 1; else R := 2 end end;\n"
    "procedure TwoLevel; begin case X of 0..2: R := 1; 4..6: R := 2; 8..10: R := 1; 12..14: R := 2; 16..18: R := 3; "
    "20: R := 1; end end;\n"
    "procedure TwoLevelEsi(a, b, c: Integer); var d: Integer; begin d := a * b; case X of 0..2: R := 1; 4..6: R := 2; "
    "8..10: R := 1; 12..14: R := 2; 16..18: R := 3; 20: R := 1; end; G := a + b + c + d end;\n"
    "{$O-}procedure TwoLevelO(a, b, c: Integer); var d: Integer; begin d := a * b; case X of 0..2: R := 1; 4..6: R := "
    "2; 8..10: R := 1; 12..14: R := 2; 16..18: R := 3; 20: R := 1; end; G := a + b + c + d end;\n"
    "end.";

struct Row {
    const char* routine;
    const char* code;
};

void ExpectShapes(const Row* rows, std::size_t n) {
    for (std::size_t k = 0; k < n; ++k) {
        const Row& row = rows[k];
        ASSERT_TRUE(bodies.count(row.routine)) << row.routine << " got no code";
        EXPECT_TRUE(Matches(bodies[row.routine].code, row.code))
            << row.routine << ": " << Hex(bodies[row.routine].code);
    }
}

TEST_F(ControlFlowBytesTest, ForLoopsTestAtTheBottom) {
    EXPECT_EQ(genProcTable[kNodeFor], x86::GenFor);
    Source("U", kProbeUnit);
    ASSERT_NE(Compile("U"), nullptr) << ::testing::PrintToString(Messages());
    const Row rows[] = {
        // MOV EAX, [N]; TEST EAX, EAX; JLE out; the body (INC [C]); DEC EAX (the counter); JNE body.
        {"CountN", "A1 ?? ?? ?? ?? 85 C0 7E ?? FF 05 ?? ?? ?? ?? 48 75 ?? C3"},
        // MOV EAX, -10: the unused control variable counts up to 0.
        {"Down10", "B8 F6 FF FF FF FF 05 ?? ?? ?? ?? 40 75 ?? C3"},
        // The value after 255 is 0 in a byte: the end is a TEST AL, AL after the step.
        {"ByteEnd", "0F B6 05 ?? ?? ?? ?? 3C FF 77 ?? 0F B6 D0 01 15 ?? ?? ?? ?? 40 84 C0 75 ?? C3"},
        // Unused: the loop steps the byte itself (INC AL) before the test.
        {"ByteEndUnused", "0F B6 05 ?? ?? ?? ?? 3C FF 77 ?? FF 05 ?? ?? ?? ?? FE C0 84 C0 75 ?? C3"},
        // 2^32 passes: a 32-bit counter of 0 in the low half, DEC DWORD PTR [ESP]; JNE.
        {"Q32", "83 EC 08 C7 04 24 00 00 00 00 FF 05 ?? ?? ?? ?? FF 0C 24 75 ?? 59 5A C3"},
        // 2^32 + 1 passes: the whole 64-bit counter, SUB/SBB by 1 and OR of the halves.
        {"Q33",
         "83 EC 08 C7 04 24 01 00 00 00 C7 44 24 04 01 00 00 00 FF 05 ?? ?? ?? ?? 83 2C 24 01 83 5C 24 04 00 "
         "8B 04 24 0B 44 24 04 75 ?? 59 5A C3"},
    };
    ExpectShapes(rows, std::size(rows));
}

// The arms of the tables: six stores of R and the jumps to the end between them.
#define ARMS6                                                                                                \
    "C7 05 ?? ?? ?? ?? 01 00 00 00 EB ?? C7 05 ?? ?? ?? ?? 02 00 00 00 EB ?? C7 05 ?? ?? ?? ?? 03 00 00 00 " \
    "EB ?? C7 05 ?? ?? ?? ?? 04 00 00 00 EB ?? C7 05 ?? ?? ?? ?? 05 00 00 00 EB ?? C7 05 ?? ?? ?? ?? 06 00 00 00 C3"
#define ARMS5                                                                                                \
    "C7 05 ?? ?? ?? ?? 01 00 00 00 EB ?? C7 05 ?? ?? ?? ?? 02 00 00 00 EB ?? C7 05 ?? ?? ?? ?? 03 00 00 00 " \
    "EB ?? C7 05 ?? ?? ?? ?? 04 00 00 00 EB ?? C7 05 ?? ?? ?? ?? 05 00 00 00 C3"
#define ARMS6_TWO_LEVEL                                                                                      \
    "C7 05 ?? ?? ?? ?? 01 00 00 00 EB ?? C7 05 ?? ?? ?? ?? 02 00 00 00 EB ?? C7 05 ?? ?? ?? ?? 01 00 00 00 " \
    "EB ?? C7 05 ?? ?? ?? ?? 02 00 00 00 EB ?? C7 05 ?? ?? ?? ?? 03 00 00 00 EB ?? C7 05 ?? ?? ?? ?? 01 00 00 00"
// The byte table of TwoLevel: arms 1 to 6 for the values 0 to 20, 0 in the gaps.
#define TWO_LEVEL_BYTES "01 01 01 00 02 02 02 00 03 03 03 00 04 04 04 00 05 05 05 00 06"

TEST_F(ControlFlowBytesTest, CaseStatementsChooseTheirShape) {
    EXPECT_EQ(genProcTable[kNodeCase], x86::GenCase);
    Source("U", kProbeUnit);
    ASSERT_NE(Compile("U"), nullptr) << ::testing::PrintToString(Messages());
    const Row rows[] = {
        // ADD EAX, -10; CMP EAX, 4; JA default; JMP [EAX*4 + table]; five entries.
        {"Table",
         "A1 ?? ?? ?? ?? 83 C0 F6 83 F8 04 77 ?? FF 24 85 ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? "
         "?? ?? ?? ?? ?? ?? ?? ?? " ARMS5},
        // CMP EAX, 300; JG upper; JE the arm of 300; below: DEC EAX; JE; SUB EAX, 99; JE; SUB EAX, 100;
        // JE; JMP default; above: SUB EAX, 400; JE; SUB EAX, 100; JE; JMP default.
        {"Bisect",
         "A1 ?? ?? ?? ?? 3D 2C 01 00 00 7F ?? 74 ?? 48 74 ?? 83 E8 63 74 ?? 83 E8 64 74 ?? EB ?? "
         "2D 90 01 00 00 74 ?? 83 E8 64 74 ?? EB ?? " ARMS6},
        // Three dense values stay a chain of DEC EAX; JE.
        {"Dense",
         "A1 ?? ?? ?? ?? 48 74 ?? 48 74 ?? 48 74 ?? EB ?? C7 05 ?? ?? ?? ?? 01 00 00 00 EB ?? "
         "C7 05 ?? ?? ?? ?? 02 00 00 00 EB ?? C7 05 ?? ?? ?? ?? 03 00 00 00 C3"},
        // Lowest value 2: the table starts at 0 (no ADD), CMP EAX, 6.
        {"From2",
         "A1 ?? ?? ?? ?? 83 F8 06 77 ?? FF 24 85 ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? "
         "?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? " ARMS5},
        // 0..255 on a Byte: no compare, straight to the arm.
        {"ByteAll", "0F B6 05 ?? ?? ?? ?? C7 05 ?? ?? ?? ?? 01 00 00 00 EB ?? C7 05 ?? ?? ?? ?? 02 00 00 00 C3"},
        // CMP EAX, 20; JA default; MOVZX EAX, BYTE PTR [EAX + bytes]; JMP [EAX*4 + bytes + 21].
        {"TwoLevel",
         "A1 ?? ?? ?? ?? 83 F8 14 0F 87 ?? ?? ?? ?? 0F B6 80 ?? ?? ?? ?? FF 24 85 ?? ?? ?? ?? " TWO_LEVEL_BYTES
         " ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? "
         "?? ?? ?? ?? " ARMS6_TWO_LEVEL " C3"},
    };
    ExpectShapes(rows, std::size(rows));
    const Body& table = bodies["Table"];
    std::vector<std::int32_t> entries;
    for (int k = 0; k < 5; ++k) {
        std::int32_t e = 0;
        std::memcpy(&e, table.code.data() + 20 + 4 * k, 4);
        entries.push_back(e);
    }
    // The table follows the jump at 16 and its five entries go to the five arms in order.
    std::int32_t tableAt = 0;
    std::memcpy(&tableAt, table.code.data() + 16, 4);
    EXPECT_EQ(tableAt, 20);
    EXPECT_EQ(entries, (std::vector<std::int32_t>{40, 52, 64, 76, 88}));
    // Entries 0 and 1 of From2 go to the default (the routine's end).
    const Body& from2 = bodies["From2"];
    std::int32_t e0 = 0, e1 = 0;
    std::memcpy(&e0, from2.code.data() + 17, 4);
    std::memcpy(&e1, from2.code.data() + 21, 4);
    EXPECT_EQ(e0, static_cast<std::int32_t>(from2.code.size() - 1));
    EXPECT_EQ(e1, e0);
}

TEST_F(ControlFlowBytesTest, TheIndexByteOfTwoLevelTables) {
    Source("U", kProbeUnit);
    ASSERT_NE(Compile("U"), nullptr) << ::testing::PrintToString(Messages());
    // Selector in ESI (EAX to EBX hold register variables): MOVZX ESI, BYTE PTR [ESI + bytes].
    const Bytes& esi = bodies["TwoLevelEsi"].code;
    EXPECT_TRUE(Matches(Bytes(esi.begin() + 7, esi.begin() + 36),
                        "8B 35 ?? ?? ?? ?? 83 FE 14 0F 87 ?? ?? ?? ?? 0F B6 B6 ?? ?? ?? ?? FF 24 B5 ?? ?? ?? ??"))
        << Hex(esi);
    // Without OPTIMIZATION: MOV AL, [EAX + bytes], and no AND below 256.
    const Bytes& plain = bodies["TwoLevelO"].code;
    EXPECT_TRUE(Matches(Bytes(plain.begin() + 24, plain.begin() + 51),
                        "A1 ?? ?? ?? ?? 83 F8 14 0F 87 ?? ?? ?? ?? 8A 80 ?? ?? ?? ?? FF 24 85 ?? ?? ?? ??"))
        << Hex(plain);
}

}  // namespace
