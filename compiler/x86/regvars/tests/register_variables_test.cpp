// Register variables and frame slots: the frameless leaf, EBX under position-independent code,
// parameters kept where they arrive, x87 slots for Extended variables, byte registers, managed
// locals grouped by type, and the never-used hint. The candidates come from a fixture table.

#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <string>
#include <vector>

#include "codegen_fixture.h"
#include "codegen_state.h"
#include "emission_buffer.h"
#include "branch_records.h"
#include "locations.h"
#include "options.h"
#include "proc_state.h"
#include "register_candidates.h"
#include "register_variables.h"
#include "routine_epilogue.h"
#include "routine_prologue.h"
#include "statement_start.h"
#include "symbol.h"
#include "symbol_table.h"
#include "temporaries.h"
#include "tree_nodes.h"
#include "type_records.h"
#include "variable_table.h"

namespace {

std::vector<x86::RegVarCandidate> fixtureCandidates;

int FixtureSource(x86::RegVarCandidate* out, int max) {
    int n = 0;
    for (const auto& c : fixtureCandidates)
        if (n < max) out[n++] = c;
    return n;
}

class RegisterVariablesTest : public CodeGenTest {
protected:
    void SetUp() override {
        CodeGenTest::SetUp();
        fixtureCandidates.clear();
        x86::regVarCandidateSource = FixtureSource;
        scope = Scope{};
        savedScope = symtabState.curScope;
        savedLevel = decLevel;
        symtabState.curScope = &scope;
        decLevel = 1;
        proc = NewProcState(routine, nullptr, nullptr);
        SetOptimization(true);
    }
    void TearDown() override {
        x86::regVarCandidateSource = nullptr;
        symtabState.curScope = savedScope;
        decLevel = savedLevel;
        compOptions.codeFlags &= ~kCodePositionIndependent;
        SetOptimization(true);
        curProc = nullptr;
        CodeGenTest::TearDown();
    }
    void SetOptimization(bool on) { compOptions.switches['O' - 'A'] = on ? 1 : 0; }
    TypeRecord* Form(int form, std::int32_t size) {
        types.push_back(TypeRecord{});
        TypeRecord* t = &types.back();
        t->form = static_cast<std::uint8_t>(form);
        t->size = size;
        t->align = 2;
        return t;
    }
    Symbol* Var(const char* name, TypeRecord* type, std::uint8_t kind = kSymVar, std::uint8_t flags = 0x02) {
        Symbol* s = NewSymbol(kind, type, name);
        s->level = 1;
        s->flags = flags;
        Symbol** tail = &proc->locals;
        while (*tail) tail = &(*tail)->next;
        *tail = s;
        return s;
    }
    void Candidate(Symbol* s, std::int32_t uses, std::uint32_t conflicts = 0, std::uint16_t need = 0) {
        fixtureCandidates.push_back({uses, s, conflicts, need});
    }
    std::int32_t Offset(const Symbol* s) const {
        return static_cast<std::int32_t>(static_cast<std::int64_t>(s->value));
    }

    Scope scope{};
    Scope* savedScope = nullptr;
    std::int8_t savedLevel = 0;
    ProcState* proc = nullptr;
    std::deque<TypeRecord> types;
};

struct FramelessCase {
    const char* what;
    bool optimizing;
    std::int32_t paramEnd;
    std::int8_t routineLevel;
    std::int32_t frameLow;
    std::uint8_t kind;
    bool frameless;
};

TEST_F(RegisterVariablesTest, OnlyALeafWithoutFrameNeedsGoesFrameless) {
    const FramelessCase cases[] = {
        {"a leaf, optimising", true, 8, 0, 0, kSymProc, true}, {"not optimising", false, 8, 0, 0, kSymProc, false},
        {"stack parameters", true, 12, 0, 0, kSymProc, false}, {"a nested routine", true, 8, 1, 0, kSymProc, false},
        {"locals already", true, 8, 0, -4, kSymProc, false},   {"a constructor", true, 8, 0, 0, kSymConstructor, false},
    };
    for (const FramelessCase& c : cases) {
        SCOPED_TRACE(c.what);
        SetOptimization(c.optimizing);
        routine->level = c.routineLevel;
        routine->kind = c.kind;
        StartRoutine(false, c.frameLow);
        proc = NewProcState(routine, nullptr, nullptr);
        proc->paramEnd = c.paramEnd;
        x86::AllocRegVars();
        EXPECT_EQ(cg.frameless, c.frameless);
        EXPECT_EQ((cg.regsAvail & RegBit(kEBP)) != 0, c.frameless);
    }
    routine->kind = kSymProc;
    routine->level = 0;
}

TEST_F(RegisterVariablesTest, ALeafRoutineUsesEbpAndHasNoFrame) {
    // Seven overlapping Integer locals take the six general registers and EBP.
    std::vector<Symbol*> vars;
    for (int i = 0; i < 7; ++i) vars.push_back(Var("V", Std(kStdInteger)));
    for (int i = 0; i < 7; ++i) Candidate(vars[static_cast<std::size_t>(i)], 10, 0x7F & ~(1u << i));
    x86::AllocRegVars();
    ASSERT_TRUE(cg.frameless);
    std::uint32_t all = 0;
    for (int i = 0; i < 7; ++i) all |= varTab[static_cast<std::size_t>(i)].regMask;
    EXPECT_EQ(all, 0x7Fu);  // EAX..EDI and EBP, one each
    EXPECT_NE(cg.usedRegs & RegBit(kEBP), 0u);
    std::int32_t start = CodeOffset();
    StartProc(routine, 127);
    x86::GenEpilogue(routine, routine->kind);
    const std::uint8_t* base = objOutState.tabs[kTabCode].base;
    // The callee-saved registers, EBP among them, are pushed and popped around the body, but no
    // frame is built on EBP.
    EXPECT_EQ(HexOf(Bytes(base + start, base + CodeOffset())), "53 56 57 55 5D 5F 5E 5B C3");
}

TEST_F(RegisterVariablesTest, UnderPicOnlyTwoCandidatesGetRegistersAndEbxIsKept) {
    compOptions.codeFlags |= kCodePositionIndependent;
    StartRoutine();
    proc = NewProcState(routine, nullptr, nullptr);
    std::vector<Symbol*> vars;
    for (int i = 0; i < 4; ++i) vars.push_back(Var("V", Std(kStdInteger)));
    for (int i = 0; i < 4; ++i) Candidate(vars[static_cast<std::size_t>(i)], 10, 0x0F & ~(1u << i));
    Mark();
    x86::AllocRegVars();
    EXPECT_EQ(HexOf(Emitted()).substr(0, 2), "E8");  // the PIC base at the body's top
    EXPECT_NE(varTab[0].regMask, 0u);
    EXPECT_NE(varTab[1].regMask, 0u);
    EXPECT_EQ(varTab[2].regMask, 0u);
    EXPECT_EQ(varTab[3].regMask, 0u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(varTab[static_cast<std::size_t>(i)].regMask & RegBit(kEBX), 0u);
    EXPECT_NE(cg.usedRegs & RegBit(kEBX), 0u);
}

TEST_F(RegisterVariablesTest, ParametersStayInTheirArrivalRegisterOrAreLeftOnTheStack) {
    StartRoutine(false, 0);
    proc = NewProcState(routine, nullptr, nullptr);
    proc->paramEnd = 16;
    Symbol* inEdx = Var("A", Std(kStdInteger), kSymValParam);
    Symbol* seldom = Var("B", Std(kStdInteger), kSymValParam);
    Symbol* often = Var("C", Std(kStdInteger), kSymValParam);
    ParamSlot slots[3] = {
        {nullptr, 0, 4, inEdx, kEDX, 0}, {nullptr, 8, 4, seldom, kLocFrame, 0}, {nullptr, 12, 4, often, kLocFrame, 0}};
    slots[0].next = &slots[1];
    slots[1].next = &slots[2];
    proc->params = &slots[0];
    Candidate(inEdx, 50, 0x7);
    Candidate(seldom, 256, 0x7);
    Candidate(often, 257, 0x7);
    x86::AllocRegVars();
    EXPECT_EQ(varTab[0].regMask, RegBit(kEDX));
    EXPECT_EQ(LocOf(SymNode(inEdx)), kEDX);
    EXPECT_EQ(varTab[1].regMask, 0u);
    EXPECT_NE(seldom->flags & kSymFlagFrameSlot, 0);
    EXPECT_NE(varTab[2].regMask, 0u);
    EXPECT_EQ(varTab[2].regMask & RegBit(kEDX), 0u);
}

TEST_F(RegisterVariablesTest, ByteLocalsTakeOnlyByteRegisters) {
    StartRoutine(false, -4);
    proc = NewProcState(routine, nullptr, nullptr);
    std::vector<Symbol*> words;
    for (int i = 0; i < 4; ++i) words.push_back(Var("W", Std(kStdInteger)));
    Symbol* byte = Var("B", Std(kStdByte));
    for (int i = 0; i < 4; ++i) Candidate(words[static_cast<std::size_t>(i)], 10, 0x1F & ~(1u << i));
    Candidate(byte, 10, 0x0F);
    x86::AllocRegVars();
    // EAX, EDX, ECX and EBX are taken by the four overlapping words; ESI and EDI are no byte registers.
    EXPECT_EQ(varTab[4].regMask, 0u);
    EXPECT_EQ(byte->flags & x86::kSymFlagRegVar, 0);

    StartRoutine(false, -4);
    proc = NewProcState(routine, nullptr, nullptr);
    fixtureCandidates.clear();
    Symbol* alone = Var("B", Std(kStdByte));
    Candidate(alone, 10);
    x86::AllocRegVars();
    EXPECT_EQ(varTab[0].regMask & ~kByteRegs, 0u);
    EXPECT_NE(varTab[0].regMask, 0u);
}

// A candidate finding every register it may take held by candidates that live beside it displaces
// later ones until one is free for it: two later candidates that never live at the same time share
// a register, so displacing one of them frees nothing (this ended in internal error C4601).
TEST_F(RegisterVariablesTest, DisplacementGoesOnUntilARegisterIsFree) {
    StartRoutine(false, -4);
    proc = NewProcState(routine, nullptr, nullptr);
    std::vector<Symbol*> vars;
    for (int i = 0; i < 3; ++i) vars.push_back(Var("W", Std(kStdInteger)));
    vars.push_back(Var("B", Std(kStdByte)));
    for (int i = 0; i < 2; ++i) vars.push_back(Var("L", Std(kStdInteger)));
    // 0 to 2 take three byte registers first; 4 and 5, placed before the byte 3 by their larger
    // need, never live together and share the fourth.
    const std::uint32_t conflicts[6] = {0x0E, 0x0D, 0x0B, 0x37, 0x0F, 0x0F};
    for (int i = 0; i < 6; ++i)
        Candidate(vars[static_cast<std::size_t>(i)], 10, conflicts[i], i >= 4 ? std::uint16_t{0x80} : std::uint16_t{0});
    ASSERT_EQ(FailureOf([] { x86::AllocRegVars(); }), "");
    ASSERT_FALSE(cg.frameless);
    EXPECT_NE(varTab[3].regMask & kByteRegs, 0u);
    // Candidates that live at the same time never share a register.
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j)
            if (i != j && (conflicts[i] & (1u << j)))
                EXPECT_EQ(varTab[static_cast<std::size_t>(i)].regMask & varTab[static_cast<std::size_t>(j)].regMask, 0u)
                    << i << " and " << j;
}

// Variables that live at the same time leave the code generator the general registers their
// uses' need counts: six overlapping locals whose statements need two registers get four registers
// (all six took one, and the statements' code ran out of registers: internal error C4101).
TEST_F(RegisterVariablesTest, OverlappingLocalsLeaveTheRegistersTheirStatementsNeed) {
    const struct {
        std::uint16_t need;
        int placed;
    } rows[] = {{0x0000, 6}, {0x0080, 5}, {0x0100, 4}, {0x0180, 3}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.need);
        StartRoutine(false, -4);
        proc = NewProcState(routine, nullptr, nullptr);
        fixtureCandidates.clear();
        std::vector<Symbol*> vars;
        for (int i = 0; i < 6; ++i) vars.push_back(Var("V", Std(kStdInteger)));
        for (int i = 0; i < 6; ++i) Candidate(vars[static_cast<std::size_t>(i)], 10, 0x3F & ~(1u << i), row.need);
        x86::AllocRegVars();
        ASSERT_FALSE(cg.frameless);
        std::uint32_t all = 0;
        int placed = 0;
        for (int i = 0; i < 6; ++i) {
            std::uint32_t mask = varTab[static_cast<std::size_t>(i)].regMask;
            EXPECT_EQ(all & mask, 0u) << i;
            all |= mask;
            placed += mask != 0;
        }
        EXPECT_EQ(placed, row.placed);
    }
}

TEST_F(RegisterVariablesTest, ExtendedVariablesGetX87Slots) {
    TypeRecord* extended = Std(kStdExtended);
    Symbol* a = Var("X", extended);
    Symbol* b = Var("Y", extended);
    Candidate(a, 5, 0x2);
    Candidate(b, 5, 0x1);
    x86::AllocRegVars();
    EXPECT_EQ(varTab[0].fpuMask, 1u);
    EXPECT_EQ(varTab[1].fpuMask, 2u);
    EXPECT_EQ(cg.fpuVarSlots, 2);
    EXPECT_EQ(LocOf(SymNode(b)), kLocFpuSlot + 1);
    EXPECT_EQ(b->value, 17u);
}

TEST_F(RegisterVariablesTest, ManagedLocalsOfOneTypeAreContiguousSmallerTypesFirst) {
    StartRoutine(false, -4);
    proc = NewProcState(routine, nullptr, nullptr);
    TypeRecord* str = Form(kFormAnsiString, 4);
    TypeRecord* variant = Form(kFormVariant, 16);
    Symbol* v1 = Var("V1", variant);
    Symbol* s1 = Var("S1", str);
    Symbol* v2 = Var("V2", variant);
    Symbol* s2 = Var("S2", str);
    Symbol* s3 = Var("S3", str);
    x86::AllocRegVars();
    EXPECT_EQ(Offset(s1), -4);
    EXPECT_EQ(Offset(s2), -8);
    EXPECT_EQ(Offset(s3), -12);
    EXPECT_EQ(Offset(v1), -28);
    EXPECT_EQ(Offset(v2), -44);
    EXPECT_EQ(cg.frameLow, -44);
}

TEST_F(RegisterVariablesTest, ANeverUsedLocalIsReportedAndOptimisingGetsNoSlot) {
    for (bool optimizing : {true, false}) {
        SCOPED_TRACE(optimizing);
        SetOptimization(optimizing);
        StartRoutine(false, -4);
        scope = Scope{};
        proc = NewProcState(routine, nullptr, nullptr);
        fixtureCandidates.clear();
        Symbol* unused = Var("Unused", Std(kStdInteger), kSymVar, 0);
        Symbol* made = Var("\x01t", Std(kStdInteger), kSymVar, 0);
        Candidate(unused, 0);
        Candidate(made, 0);
        std::size_t before = Texts().size();
        x86::AllocRegVars();
        std::vector<std::string> texts = Texts();
        ASSERT_EQ(texts.size(), before + 1);
        EXPECT_EQ(texts.back().rfind("H2164 Variable 'Unused' is declared but never used in '", 0), 0u) << texts.back();
        EXPECT_NE(texts.back().find("Routine'"), std::string::npos) << texts.back();
        EXPECT_EQ((unused->flags & kSymFlagFrameSlot) != 0, !optimizing);
        EXPECT_EQ((made->flags & kSymFlagFrameSlot) != 0, !optimizing);
    }
}

}  // namespace

// The code generator's start takes the candidates from the temporaries pass's table: its first
// entries, in their order, with their weights, symbols, conflicts and needs.
TEST_F(RegisterVariablesTest, TheTemporariesPassTableSuppliesTheCandidates) {
    X86InitCodeGen();
    ASSERT_EQ(x86::regVarCandidateSource, &x86::CandidatesOfVariableTable);
    StartRoutine();
    proc = NewProcState(routine, nullptr, nullptr);
    ResetVarTable();
    Symbol* a = Var("A", Std(kStdInteger));
    Symbol* b = Var("B", Std(kStdInteger));
    ASSERT_EQ(EnterVar(a), 0);
    ASSERT_EQ(EnterVar(b), 1);
    tempcalc::varTab[0].weight = 12;
    tempcalc::varTab[0].conflictVars = 0x2;
    tempcalc::varTab[1].weight = -1;
    tempcalc::varTab[1].conflictNeeds = 0x1C08;
    std::array<x86::RegVarCandidate, x86::kMaxCandidates> got{};
    ASSERT_EQ(x86::CandidatesOfVariableTable(got.data(), 1), 1);
    ASSERT_EQ(x86::CandidatesOfVariableTable(got.data(), x86::kMaxCandidates), 2);
    EXPECT_EQ(got[0].symbol, a);
    EXPECT_EQ(got[0].uses, 12);
    EXPECT_EQ(got[0].conflicts, 0x2u);
    EXPECT_EQ(got[1].symbol, b);
    EXPECT_EQ(got[1].uses, -1);
    EXPECT_EQ(got[1].need, 0x1C08);

    // Through the allocator: the weighted candidate gets a register, the one never to be held in a
    // register does not.
    x86::AllocRegVars();
    EXPECT_NE(varTab[0].regMask, 0u);
    EXPECT_EQ(varTab[1].regMask, 0u);
    ResetVarTable();
}
