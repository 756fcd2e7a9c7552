// The opcode table and the decoder against the standard's opcode list, typed here by hand.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "CilDecoder.h"
#include "CilOpcodes.h"

namespace {

// Code (two-byte codes as FEnn), mnemonic, operand kind: every instruction of the standard's list.
const char* const kStandardOpcodes = R"(
00 nop InlineNone
01 break InlineNone
02 ldarg.0 InlineNone
03 ldarg.1 InlineNone
04 ldarg.2 InlineNone
05 ldarg.3 InlineNone
06 ldloc.0 InlineNone
07 ldloc.1 InlineNone
08 ldloc.2 InlineNone
09 ldloc.3 InlineNone
0A stloc.0 InlineNone
0B stloc.1 InlineNone
0C stloc.2 InlineNone
0D stloc.3 InlineNone
0E ldarg.s ShortInlineVar
0F ldarga.s ShortInlineVar
10 starg.s ShortInlineVar
11 ldloc.s ShortInlineVar
12 ldloca.s ShortInlineVar
13 stloc.s ShortInlineVar
14 ldnull InlineNone
15 ldc.i4.m1 InlineNone
16 ldc.i4.0 InlineNone
17 ldc.i4.1 InlineNone
18 ldc.i4.2 InlineNone
19 ldc.i4.3 InlineNone
1A ldc.i4.4 InlineNone
1B ldc.i4.5 InlineNone
1C ldc.i4.6 InlineNone
1D ldc.i4.7 InlineNone
1E ldc.i4.8 InlineNone
1F ldc.i4.s ShortInlineI
20 ldc.i4 InlineI
21 ldc.i8 InlineI8
22 ldc.r4 ShortInlineR
23 ldc.r8 InlineR
25 dup InlineNone
26 pop InlineNone
27 jmp InlineMethod
28 call InlineMethod
29 calli InlineSig
2A ret InlineNone
2B br.s ShortInlineBrTarget
2C brfalse.s ShortInlineBrTarget
2D brtrue.s ShortInlineBrTarget
2E beq.s ShortInlineBrTarget
2F bge.s ShortInlineBrTarget
30 bgt.s ShortInlineBrTarget
31 ble.s ShortInlineBrTarget
32 blt.s ShortInlineBrTarget
33 bne.un.s ShortInlineBrTarget
34 bge.un.s ShortInlineBrTarget
35 bgt.un.s ShortInlineBrTarget
36 ble.un.s ShortInlineBrTarget
37 blt.un.s ShortInlineBrTarget
38 br InlineBrTarget
39 brfalse InlineBrTarget
3A brtrue InlineBrTarget
3B beq InlineBrTarget
3C bge InlineBrTarget
3D bgt InlineBrTarget
3E ble InlineBrTarget
3F blt InlineBrTarget
40 bne.un InlineBrTarget
41 bge.un InlineBrTarget
42 bgt.un InlineBrTarget
43 ble.un InlineBrTarget
44 blt.un InlineBrTarget
45 switch InlineSwitch
46 ldind.i1 InlineNone
47 ldind.u1 InlineNone
48 ldind.i2 InlineNone
49 ldind.u2 InlineNone
4A ldind.i4 InlineNone
4B ldind.u4 InlineNone
4C ldind.i8 InlineNone
4D ldind.i InlineNone
4E ldind.r4 InlineNone
4F ldind.r8 InlineNone
50 ldind.ref InlineNone
51 stind.ref InlineNone
52 stind.i1 InlineNone
53 stind.i2 InlineNone
54 stind.i4 InlineNone
55 stind.i8 InlineNone
56 stind.r4 InlineNone
57 stind.r8 InlineNone
58 add InlineNone
59 sub InlineNone
5A mul InlineNone
5B div InlineNone
5C div.un InlineNone
5D rem InlineNone
5E rem.un InlineNone
5F and InlineNone
60 or InlineNone
61 xor InlineNone
62 shl InlineNone
63 shr InlineNone
64 shr.un InlineNone
65 neg InlineNone
66 not InlineNone
67 conv.i1 InlineNone
68 conv.i2 InlineNone
69 conv.i4 InlineNone
6A conv.i8 InlineNone
6B conv.r4 InlineNone
6C conv.r8 InlineNone
6D conv.u4 InlineNone
6E conv.u8 InlineNone
6F callvirt InlineMethod
70 cpobj InlineType
71 ldobj InlineType
72 ldstr InlineString
73 newobj InlineMethod
74 castclass InlineType
75 isinst InlineType
76 conv.r.un InlineNone
79 unbox InlineType
7A throw InlineNone
7B ldfld InlineField
7C ldflda InlineField
7D stfld InlineField
7E ldsfld InlineField
7F ldsflda InlineField
80 stsfld InlineField
81 stobj InlineType
82 conv.ovf.i1.un InlineNone
83 conv.ovf.i2.un InlineNone
84 conv.ovf.i4.un InlineNone
85 conv.ovf.i8.un InlineNone
86 conv.ovf.u1.un InlineNone
87 conv.ovf.u2.un InlineNone
88 conv.ovf.u4.un InlineNone
89 conv.ovf.u8.un InlineNone
8A conv.ovf.i.un InlineNone
8B conv.ovf.u.un InlineNone
8C box InlineType
8D newarr InlineType
8E ldlen InlineNone
8F ldelema InlineType
90 ldelem.i1 InlineNone
91 ldelem.u1 InlineNone
92 ldelem.i2 InlineNone
93 ldelem.u2 InlineNone
94 ldelem.i4 InlineNone
95 ldelem.u4 InlineNone
96 ldelem.i8 InlineNone
97 ldelem.i InlineNone
98 ldelem.r4 InlineNone
99 ldelem.r8 InlineNone
9A ldelem.ref InlineNone
9B stelem.i InlineNone
9C stelem.i1 InlineNone
9D stelem.i2 InlineNone
9E stelem.i4 InlineNone
9F stelem.i8 InlineNone
A0 stelem.r4 InlineNone
A1 stelem.r8 InlineNone
A2 stelem.ref InlineNone
A3 ldelem InlineType
A4 stelem InlineType
A5 unbox.any InlineType
B3 conv.ovf.i1 InlineNone
B4 conv.ovf.u1 InlineNone
B5 conv.ovf.i2 InlineNone
B6 conv.ovf.u2 InlineNone
B7 conv.ovf.i4 InlineNone
B8 conv.ovf.u4 InlineNone
B9 conv.ovf.i8 InlineNone
BA conv.ovf.u8 InlineNone
C2 refanyval InlineType
C3 ckfinite InlineNone
C6 mkrefany InlineType
D0 ldtoken InlineTok
D1 conv.u2 InlineNone
D2 conv.u1 InlineNone
D3 conv.i InlineNone
D4 conv.ovf.i InlineNone
D5 conv.ovf.u InlineNone
D6 add.ovf InlineNone
D7 add.ovf.un InlineNone
D8 mul.ovf InlineNone
D9 mul.ovf.un InlineNone
DA sub.ovf InlineNone
DB sub.ovf.un InlineNone
DC endfinally InlineNone
DD leave InlineBrTarget
DE leave.s ShortInlineBrTarget
DF stind.i InlineNone
E0 conv.u InlineNone
F8 prefix7 InlineNone
F9 prefix6 InlineNone
FA prefix5 InlineNone
FB prefix4 InlineNone
FC prefix3 InlineNone
FD prefix2 InlineNone
FE prefix1 InlineNone
FF prefixref InlineNone
FE00 arglist InlineNone
FE01 ceq InlineNone
FE02 cgt InlineNone
FE03 cgt.un InlineNone
FE04 clt InlineNone
FE05 clt.un InlineNone
FE06 ldftn InlineMethod
FE07 ldvirtftn InlineMethod
FE09 ldarg InlineVar
FE0A ldarga InlineVar
FE0B starg InlineVar
FE0C ldloc InlineVar
FE0D ldloca InlineVar
FE0E stloc InlineVar
FE0F localloc InlineNone
FE11 endfilter InlineNone
FE12 unaligned. ShortInlineI
FE13 volatile. InlineNone
FE14 tail. InlineNone
FE15 initobj InlineType
FE16 constrained. InlineType
FE17 cpblk InlineNone
FE18 initblk InlineNone
FE1A rethrow InlineNone
FE1C sizeof InlineType
FE1D refanytype InlineNone
FE1E readonly. InlineNone
)";

const std::map<std::string, int> kKindByName = {{"InlineNone", 0},
                                                {"InlineVar", 1},
                                                {"InlineI", 2},
                                                {"InlineR", 3},
                                                {"InlineBrTarget", 4},
                                                {"InlineI8", 5},
                                                {"InlineMethod", 6},
                                                {"InlineField", 7},
                                                {"InlineType", 8},
                                                {"InlineString", 9},
                                                {"InlineSig", 10},
                                                {"InlineRVA", 11},
                                                {"InlineTok", 12},
                                                {"InlineSwitch", 13},
                                                {"InlinePhi", 14},
                                                {"ShortInlineVar", 17},
                                                {"ShortInlineI", 18},
                                                {"ShortInlineR", 19},
                                                {"ShortInlineBrTarget", 20}};

// Operand bytes by kind, as the standard's encoding gives them (switch and phi: their counts alone).
const std::map<int, int> kOperandBytes = {{0, 0},  {1, 2},  {2, 4},  {3, 8},  {4, 4},  {5, 8},  {6, 4},
                                          {7, 4},  {8, 4},  {9, 4},  {10, 4}, {11, 4}, {12, 4}, {13, 4},
                                          {14, 1}, {17, 1}, {18, 1}, {19, 4}, {20, 1}};

struct StandardRow {
    int code;
    std::string name;
    int kind;
};

std::vector<StandardRow> standardRows() {
    std::vector<StandardRow> rows;
    std::istringstream in(kStandardOpcodes);
    std::string code, name, kind;
    while (in >> code >> name >> kind) {
        int value = std::stoi(code, nullptr, 16);
        if (code.size() == 4) value = 0x100 | (value & 0xFF);
        rows.push_back({value, name, kKindByName.at(kind)});
    }
    return rows;
}

TEST(CilOpcodeTable, EqualsTheStandardListAndEveryOtherRowIsUnused) {
    std::vector<StandardRow> rows = standardRows();
    ASSERT_EQ(rows.size(), 226u);
    std::vector<bool> seen(ilDescrCount, false);
    for (const StandardRow& r : rows) {
        int row = r.code >= 0x100 ? 256 + (r.code & 0xFF) : r.code;
        ASSERT_LT(row, ilDescrCount);
        const ILInstrDescr& d = descrTab[size_t(row)];
        SCOPED_TRACE(r.name);
        EXPECT_STREQ(d.name, r.name.c_str());
        EXPECT_EQ(d.argKind, r.kind);
        EXPECT_EQ(d.length, r.code >= 0x100 ? 2 : 1);
        EXPECT_EQ(d.firstByte, r.code >= 0x100 ? 0xFE : 0xFF);
        EXPECT_EQ(d.secondByte, r.code & 0xFF);
        EXPECT_EQ(d.instrKind, (r.code >= 0xF8 && r.code <= 0xFF) ? 16 : 0);
        seen[size_t(row)] = true;
    }
    for (int row = 0; row < ilDescrCount; ++row) {
        const ILInstrDescr& d = descrTab[size_t(row)];
        EXPECT_EQ(d.op, row);
        if (seen[size_t(row)]) continue;
        SCOPED_TRACE(row);
        EXPECT_STREQ(d.name, "unused");
        EXPECT_EQ(d.argKind, InlineNone);
        EXPECT_EQ(d.flow, IlFlowNext);
        EXPECT_EQ(d.length, row >= 256 ? 2 : 1);
        EXPECT_EQ(d.secondByte, row >= 256 ? row - 256 : row);
    }
}

TEST(CilOpcodeTable, FlowOfBranchesCallsAndReturns) {
    const struct {
        int row;
        int flow;
    } cases[] = {{0x28, IlFlowCall},       {0x73, IlFlowCall},        {0x2B, IlFlowBranch}, {0xDD, IlFlowBranch},
                 {0x2C, IlFlowCondBranch}, {0x45, IlFlowCondBranch},  {0x2A, IlFlowReturn}, {0xDC, IlFlowReturn},
                 {0x7A, IlFlowThrow},      {256 + 0x1A, IlFlowThrow}, {0x01, IlFlowBreak},  {0xFE, IlFlowMeta},
                 {0x58, IlFlowNext}};
    for (const auto& c : cases) EXPECT_EQ(descrTab[size_t(c.row)].flow, c.flow) << descrTab[size_t(c.row)].name;
}

struct CilDecodeRun {
    IlDecodeResult result;
    const ILInstrDescr* descr;
    IlOperand operand;
    size_t length;
};

CilDecodeRun cilDecode(const std::vector<uint8_t>& code, const IlOperandRule& rule = IlOperandRule()) {
    IlCursor c;
    c.codeStart = code.data();
    c.codeEnd = code.data() + code.size();
    CilDecodeRun run{};
    const uint8_t* next = nullptr;
    run.result = decodeInstr(c, code.data(), run.operand, next, rule);
    run.descr = c.descr;
    run.length = size_t(next - code.data());
    return run;
}

TEST(CilDecoder, EveryStandardInstructionTakesItsOperandLength) {
    for (const StandardRow& r : standardRows()) {
        if (r.name == "prefix1") continue;  // leads the two-byte codes
        std::vector<uint8_t> code;
        if (r.code >= 0x100) code.push_back(0xFE);
        code.push_back(uint8_t(r.code));
        int opBytes = kOperandBytes.at(r.kind);
        // Switch with no targets; the rest with zero operand bytes.
        code.resize(code.size() + size_t(opBytes), 0);
        size_t full = code.size();
        code.push_back(0x00);  // a following nop must not be taken in
        CilDecodeRun run = cilDecode(code);
        SCOPED_TRACE(r.name);
        ASSERT_EQ(run.result, IlDecodeResult::Ok);
        EXPECT_STREQ(run.descr->name, r.name.c_str());
        EXPECT_EQ(run.length, full);
        // One byte short: the operand is cut, nothing beyond the code is read.
        if (opBytes > 0) {
            code.resize(full - 1);
            EXPECT_EQ(cilDecode(code).result, IlDecodeResult::Truncated);
        }
    }
}

TEST(CilDecoder, OperandValues) {
    CilDecodeRun ceq = cilDecode({0xFE, 0x01});
    EXPECT_EQ(ceq.descr->op, 257);
    EXPECT_STREQ(ceq.descr->name, "ceq");

    CilDecodeRun sw = cilDecode({0x45, 3, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 0x2A});
    EXPECT_EQ(sw.length, 17u);
    EXPECT_EQ(sw.operand.kind, IlOperand::Switch);
    EXPECT_EQ(sw.operand.count, 3u);
    EXPECT_EQ(sw.operand.tableOffset, 5u);
    // A count larger than the code left is cut, not read.
    EXPECT_EQ(cilDecode({0x45, 0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0}).result, IlDecodeResult::Truncated);

    EXPECT_EQ(cilDecode({0x1F, 0xFE}).operand.i4, -2);    // ldc.i4.s
    EXPECT_EQ(cilDecode({0x2B, 0x80}).operand.i4, -128);  // br.s
    EXPECT_EQ(cilDecode({0x11, 0xFF}).operand.i4, -1);    // ldloc.s, sign-extended by default
    EXPECT_EQ(cilDecode({0x21, 1, 2, 3, 4, 5, 6, 7, 0x88}).operand.i8, int64_t(0x8807060504030201ull));
    float f = 1.5f;
    std::vector<uint8_t> ldcR4 = {0x22, 0, 0, 0, 0};
    std::memcpy(&ldcR4[1], &f, 4);
    CilDecodeRun r4 = cilDecode(ldcR4);
    EXPECT_EQ(r4.operand.kind, IlOperand::Real);
    EXPECT_EQ(r4.operand.r, 1.5);
}

TEST(CilDecoder, OperandRuleOfTheCaller) {
    IlOperandRule interp;
    interp.unsignedVarIndexes = true;
    interp.refuseHighTwoByteCodes = true;
    EXPECT_EQ(cilDecode({0x11, 0xFF}, interp).operand.i4, 255);
    EXPECT_EQ(cilDecode({0xFE, 0x0C, 0xFF, 0xFF}, interp).operand.i4, 65535);
    EXPECT_EQ(cilDecode({0xFE, 0x0C, 0xFF, 0xFF}).operand.i4, -1);
    EXPECT_EQ(cilDecode({0x1F, 0xFF}, interp).operand.i4, -1);  // constants stay signed
    EXPECT_EQ(cilDecode({0xFE, 0x23}, interp).result, IlDecodeResult::Refused);

    // By default a code above the table is one two-byte unused instruction.
    CilDecodeRun high = cilDecode({0xFE, 0x23, 0x2A});
    EXPECT_EQ(high.result, IlDecodeResult::Ok);
    EXPECT_STREQ(high.descr->name, "unused");
    EXPECT_EQ(high.length, 2u);
    // The lead byte alone at the end is cut.
    EXPECT_EQ(cilDecode({0xFE}).result, IlDecodeResult::Truncated);
}

TEST(CilDecoder, KernelRuleAndOperandTexts) {
    // The kernel reads variable indexes unsigned and refuses codes past the two-byte rows.
    EXPECT_EQ(cilDecode({0xFE, 0x0E, 0x02, 0x80}, ilKernelOperandRule).operand.i4, 0x8002);  // stloc
    EXPECT_EQ(cilDecode({0xFE, 0x23}, ilKernelOperandRule).result, IlDecodeResult::Refused);
    EXPECT_EQ(cilDecode({0xFE, 0x22}, ilKernelOperandRule).result, IlDecodeResult::Ok);

    struct Case {
        std::vector<uint8_t> code;
        const char* text;
    };
    const Case cases[] = {
        {{0x00}, ""},                                                                          // nop
        {{0x1F, 0xF8}, "i4:-8 0xfffffff8"},                                                    // ldc.i4.s -8
        {{0x21, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, "i8:-1 0xFFFFFFFFFFFFFFFF"},  // ldc.i8
        {{0x21, 0, 0, 0, 0, 1, 0, 0, 0}, "i8:4294967296 0x100000000"},
        {{0x23, 0, 0, 0, 0, 0, 0, 0xF8, 0x3F}, "1.5"},  // ldc.r8
        {{0x45, 1, 0, 0, 0, 4, 0, 0, 0}, ""},           // switch: no text
    };
    for (const Case& c : cases) {
        CilDecodeRun run = cilDecode(c.code, ilKernelOperandRule);
        ASSERT_EQ(run.result, IlDecodeResult::Ok);
        char buf[50];
        ilOperandText(run.operand, buf, int(sizeof buf));
        EXPECT_STREQ(buf, c.text) << run.descr->name;
    }
    char tiny[6];
    ilOperandText(cilDecode({0x20, 0x78, 0x56, 0x34, 0x12}).operand, tiny, int(sizeof tiny));
    EXPECT_STREQ(tiny, "i4:30");  // cut to the buffer, terminated
}

}  // namespace
