// Where a symbol of the stopped debuggee lives: unit-level symbols in their module's block,
// parameters on a routine's first instruction where the calling convention put them, register
// variables in registers or callee save slots (or nowhere), frame-relative variables by the
// frame's header, values passed by address, thread variables past the thread's storage base; the
// variable-location tables behind them; register pairs read and written; run-time routines found
// and called.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "call_frames.h"
#include "call_stack_symbols.h"
#include "compile_fixture.h"
#include "compiler_fixture.h"
#include "debug_symbol_services.h"
#include "debuggee_access.h"
#include "debuggee_runtime_routines.h"
#include "debuggee_symbol_locations.h"
#include "debugger_registers.h"
#include "diagnostics.h"
#include "evaluator_client.h"
#include "expression_values.h"
#include "fake_kernel.h"
#include "memory.h"
#include "name_hash.h"
#include "process_state.h"
#include "register_cache.h"
#include "symbol.h"
#include "type_records.h"
#include "unit.h"
#include "unit_code_tables.h"

namespace {

// One routine's block of a variable-location table: its 32-byte header and 16-byte entries.
struct VarLocBlock {
    std::vector<VarLocationRecord> items;
    VarLocBlock(Symbol* routine, std::uint32_t frameSize) {
        items.resize(2);
        std::memset(items.data(), 0, sizeof(VarLocationRecord) * 2);
        items[0].symbol = routine;
        items[0].routine.first = 32;
        items[0].routine.second = frameSize;
    }
    VarLocBlock& Entry(Symbol* sym, std::uint16_t position, std::uint16_t reg) {
        VarLocationRecord e{};
        e.symbol = sym;
        e.plain.first = position;
        e.plain.second = static_cast<std::int16_t>(reg);
        items.push_back(e);
        items[0].routine.first += 16;
        return *this;
    }
    const VarLocationRecord* Header() const { return items.data(); }
};

Symbol* MakeLocSym(const char* name, std::uint8_t kind, std::int8_t level) {
    auto* s = static_cast<Symbol*>(ExprAllocZ(kSymFixedSize + static_cast<std::int32_t>(std::strlen(name)) + 1));
    s->kind = kind;
    s->level = level;
    s->hash = HashName(name);
    std::strcpy(s->name, name);
    return s;
}

class VarLocationTables : public CompilerTest {};
class ParameterPassing : public CompilerTest {};

TEST_F(VarLocationTables, FindVarRegFollowsTheEntriesUpToThePosition) {
    Symbol* routine = MakeLocSym("P", kSymProc, 0);
    Symbol* x = MakeLocSym("X", kSymVar, 1);
    Symbol* p = MakeLocSym("A", kSymValParam, 1);
    Symbol* other = MakeLocSym("Y", kSymVar, 1);
    VarLocBlock block(routine, 0x20);
    block.Entry(p, 0, 1)
        .Entry(x, 4, 3)
        .Entry(other, 6, 7)
        .Entry(x, 8, kNoVarReg)
        .Entry(p, 10, kNoVarReg)
        .Entry(x, 12, 6)
        .Entry(x, 20, kNoVarReg);
    struct Case {
        Symbol* sym;
        std::uint64_t position;
        std::int32_t expected;
        const char* why;
    } cases[] = {
        {p, 0, 1, "a parameter is in its register at the entry itself"},
        {x, 4, kNoVarReg, "a variable's register counts only after the instruction that loads it"},
        {x, 5, 3, "after its first entry"},
        {x, 8, 3, "an entry without register takes effect after its instruction"},
        {x, 9, kNoVarReg, "and ends the register"},
        {x, 13, 6, "a later register"},
        {x, 19, 6, "until the next entry"},
        {x, 30, kNoVarReg, "the last entry has no register"},
        {p, 11, kNoVarReg, "a parameter's register ends too"},
        {other, 7, 7, "entries of other symbols are passed over"},
        {MakeLocSym("Z", kSymVar, 1), 15, kNoVarReg, "a symbol without entries"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(FindVarReg(block.Header(), c.sym, c.position), c.expected);
    }
    EXPECT_EQ(FindVarReg(nullptr, x, 5), kNoVarReg);
}

TEST_F(VarLocationTables, FindVarLocHeaderStepsOverOtherRoutinesBlocks) {
    Symbol* first = MakeLocSym("First", kSymProc, 0);
    Symbol* second = MakeLocSym("Second", kSymProc, 0);
    Symbol* x = MakeLocSym("X", kSymVar, 1);
    VarLocBlock a(first, 0x10);
    a.Entry(x, 0, 3).Entry(x, 2, kNoVarReg);
    VarLocBlock b(second, 0x30);
    b.Entry(x, 0, 4);
    std::vector<VarLocationRecord> table = a.items;
    table.insert(table.end(), b.items.begin(), b.items.end());
    auto* unit = static_cast<UnitRecord*>(std::calloc(1, sizeof(UnitRecord)));
    unit->emitted[kEmitVarLocations] = {table.data(), static_cast<std::int32_t>(table.size() * 16)};
    EXPECT_EQ(FindVarLocHeader(unit, first), &table[0]);
    const VarLocationRecord* h = FindVarLocHeader(unit, second);
    ASSERT_EQ(h, &table[a.items.size()]);
    EXPECT_EQ(h->routine.second, 0x30u);
    EXPECT_EQ(FindVarReg(h, x, 1), 4) << "the second routine's own entries";
    EXPECT_EQ(FindVarLocHeader(unit, MakeLocSym("Third", kSymProc, 0)), nullptr);
    unit->emitted[kEmitVarLocations] = {nullptr, 0};
    EXPECT_EQ(FindVarLocHeader(unit, first), nullptr) << "a unit without a table";
    std::free(unit);
}

TEST_F(VarLocationTables, FindVarLocHeaderRefusesAHeaderOrBlockRunningPastTheTable) {
    Symbol* first = MakeLocSym("First", kSymProc, 0);
    Symbol* second = MakeLocSym("Second", kSymProc, 0);
    Symbol* x = MakeLocSym("X", kSymVar, 1);
    VarLocBlock a(first, 0x10);
    a.Entry(x, 0, 3);
    struct Case {
        std::uint32_t claimed;  // the second block's length as the unit file gives it
        std::size_t cut;        // 16-byte units missing at the table's end
        bool found;
        std::int32_t reg;
        const char* why;
    } cases[] = {
        {48, 0, true, 4, "the block ends with the table"},
        {32, 0, true, kNoVarReg, "a block shorter than the table's rest"},
        {64, 0, false, 0, "the length runs one entry past the table"},
        {0xFFFFFFF0u, 0, false, 0, "a length far past it"},
        {48, 2, false, 0, "the header's second half lies past the table"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        VarLocBlock b(second, 0x30);
        b.Entry(x, 0, 4);
        b.items[0].routine.first = c.claimed;
        std::vector<VarLocationRecord> table = a.items;
        table.insert(table.end(), b.items.begin(), b.items.end() - static_cast<std::ptrdiff_t>(c.cut));
        auto* unit = static_cast<UnitRecord*>(std::calloc(1, sizeof(UnitRecord)));
        unit->emitted[kEmitVarLocations] = {table.data(), static_cast<std::int32_t>(table.size() * 16)};
        EXPECT_EQ(FindVarLocHeader(unit, first), &table[0]) << "the block before is sound";
        const VarLocationRecord* h = FindVarLocHeader(unit, second);
        EXPECT_EQ(h != nullptr, c.found);
        if (h) {
            EXPECT_EQ(h, &table[a.items.size()]);
            EXPECT_EQ(FindVarReg(h, x, 1), c.reg);
        }
        std::free(unit);
    }
}

TEST_F(ParameterPassing, WhatIsPassedByAddress) {
    auto type = [](std::uint8_t form, std::int32_t size) {
        auto* t = static_cast<TypeRecord*>(ExprAllocZ(sizeof(TypeRecord)));
        t->form = form;
        t->size = size;
        return t;
    };
#ifndef QX_TARGET_X86
    const int eightBytes = 0;
#else
    const int eightBytes = 1;
#endif
    struct Case {
        std::uint8_t kind;
        std::uint8_t form;
        std::int32_t size;
        int expected;
    } cases[] = {
        {kSymVarParam, kFormInteger, 4, 1},
        {kSymValParam, kFormInteger, 4, 0},
        {kSymValParam, kFormShortString, 256, 1},
        {kSymValParam, kFormVariant, 24, 1},
        {kSymValParam, kFormFile, 600, 1},
        {kSymValParam, kFormText, 700, 1},
        {kSymValParam, kFormArray, -1, 1},
        {kSymValParam, kFormRecord, -1, 0},
        {kSymValParam, kFormRecord, 3, 1},
        {kSymValParam, kFormRecord, 4, 0},
        {kSymValParam, kFormSet, 2, 0},
        {kSymValParam, kFormSet, 32, 1},
        {kSymValParam, kFormObject, 1, 0},
        {kSymValParam, kFormArray, 8, eightBytes},
        {kSymValParam, kFormRecord, 8, eightBytes},
        {kSymValParam, kFormUnicodeString, 8, 0},
        {kSymValParam, kFormClass, 8, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << int{c.form} << " of " << c.size);
        Symbol* p = MakeLocSym("A", c.kind, 1);
        p->type = type(c.form, c.size);
        EXPECT_EQ(PassedByAddress(p), c.expected);
    }
    for (std::uint8_t form : {std::uint8_t{kFormUntyped}, std::uint8_t{kFormHelper}}) {
        Symbol* p = MakeLocSym("A", kSymValParam, 1);
        p->type = type(form, 4);
        static Symbol* bad;
        bad = p;
        EXPECT_EQ(UnwindProtect(
                      [](void*) {
                          PassedByAddress(bad);
                          return 0;
                      },
                      nullptr),
                  1)
            << "form " << int{form} << " is an internal error";
    }
}

// The code generator's register pairs, each with its low and high register.
struct PairCode {
    std::int32_t code, low, high;
};
#ifdef QX_TARGET_X86
constexpr PairCode kPairs[] = {{111, 0, 1}, {112, 3, 2}, {113, 5, 4}};  // EDX:EAX, ECX:EBX, ESI:EDI
constexpr std::int32_t kNotPairs[] = {110, 114, 124, 342};
#else
constexpr PairCode kPairs[] = {
    {kRegPairFirst + 16 * 1 + 0, 0, 1}, {kRegPairFirst + 16 * 2 + 3, 3, 2}, {kRegPairFirst + 16 * 4 + 5, 5, 4}};
constexpr std::int32_t kNotPairs[] = {111, kRegPairFirst - 1, kRegHighByteFirst, kRegRip};
#endif

// A register variable V of routine R, stopped 4 bytes into R, held in a pair from 2 bytes on.
class RegisterPairVariables : public CompilerTest {
protected:
    void SetUp() override {
        CompilerTest::SetUp();
        host.Install();
        saved = debugSymbolServices;
        debugSymbolServices.blockOfLoad = [](std::uint64_t) { return 0; };
        debugSymbolServices.blockLoadBase = [](std::int32_t) -> std::uint64_t { return 0; };
        auto* int64 = static_cast<TypeRecord*>(ExprAllocZ(sizeof(TypeRecord)));
        int64->form = kFormInt64;
        int64->size = 8;
        auto* proc = static_cast<TypeRecord*>(ExprAllocZ(sizeof(TypeRecord)));
        proc->form = kFormProcedure;
        routine = MakeLocSym("R", kSymProc, 0);
        routine->type = proc;
        routine->value = 0x100;
        v = MakeLocSym("V", kSymVar, 1);
        v->flags = 0x08;
        v->type = int64;
        proc->proc.params = v;
        ResetCallFrames();
    }
    void TearDown() override {
        debugSymbolServices = saved;
        processState.frameCount = 0;
        std::free(processState.frames);
        processState.frames = nullptr;
        CompilerTest::TearDown();
    }

    RecordingHost host;
    DebugSymbolServices saved{};
    Symbol* routine = nullptr;
    Symbol* v = nullptr;
};

TEST_F(RegisterPairVariables, PairCodesNameTheirTwoRegisters) {
    for (const PairCode& p : kPairs) {
        EXPECT_EQ(LoRegOfPairReg(p.code), p.low) << p.code;
        EXPECT_EQ(HiRegOfPairReg(p.code), p.high) << p.code;
        EXPECT_EQ(VarRegSetOfMr(p.code), (1u << p.low) | (1u << p.high)) << p.code;
    }
    for (std::int32_t code : kNotPairs) {
        EXPECT_EQ(LoRegOfPairReg(code), -1) << code;
        EXPECT_EQ(HiRegOfPairReg(code), -1) << code;
        EXPECT_EQ(VarRegSetOfMr(code), 1u << (code & 31)) << code;
    }
    EXPECT_EQ(VarRegSetOfMr(0x8000 | kPairs[0].code), 0u);
}

TEST_F(RegisterPairVariables, APairIsInItsRegistersOrInTwoAdjacentSaveSlots) {
    const PairCode& a = kPairs[0];
    const PairCode& b = kPairs[1];
    const PairCode& c = kPairs[2];
    struct Case {
        const PairCode& pair;
        std::uint32_t valid, saved;
        std::uint64_t lowSlot, highSlot;
        ValueLocation expected;
        const char* why;
    } cases[] = {
        {b, ~0u, 0, 0, 0, {kLocRegister, static_cast<std::uint32_t>(b.code), 0}, "in its registers"},
        {b, ~0u, (1u << 3) | (1u << 2), 0x7000, 0x7004, {kLocDebuggee, 0, 0x7000}, "saved side by side"},
        {b, ~0u, (1u << 3) | (1u << 2), 0x7000, 0x7008, {}, "saved apart"},
        {a, ~0u, 1u << 0, 0x7000, 0, {}, "only its low half saved"},
        {c, ~0u & ~(1u << 4), 0, 0, 0, {}, "its high half unknown in the frame"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.why);
        host.messages.clear();
        ClearMultipleMessageSupressionCache();
        VarLocBlock block(routine, 0x20);
        block.Entry(v, 2, static_cast<std::uint16_t>(k.pair.code));
        VarLocHeader header{0x20, 0, 0, 0, 0, 0, 0};
        header.block = block.Header();
        processState.frameCount = 1;
        CallFrame& f = CallFrames()[0];
        f = CallFrame{};
        f.routine = routine;
        f.header = &header;
        f.rip = 0x104;
        f.validRegs = k.valid;
        f.savedRegs = k.saved;
        f.regSlots[k.pair.low] = k.lowSlot;
        f.regSlots[k.pair.high] = k.highSlot;
        ValueLocation at{};
        LocateSymbol(v, &at);
        EXPECT_EQ(at.kind, k.expected.kind);
        EXPECT_EQ(at.registerNo, k.expected.registerNo);
        EXPECT_EQ(at.address, k.expected.address);
        bool inaccessible = k.expected.kind == kLocNowhere;
        ASSERT_EQ(host.messages.size(), inaccessible ? 1u : 0u);
        if (inaccessible) {
            EXPECT_EQ(host.messages[0].text, "E2171 Variable 'V' inaccessible here due to optimization");
        }
    }
}

#ifndef QX_TARGET_X86

constexpr std::uint64_t kLocBlockBase = 0x400000;
constexpr std::uint64_t kLocRoutineAt = 0x200;
constexpr std::uint64_t kLocStack = 0x18000;
constexpr std::uint64_t kLocCallReturn = 0x400FF0;
constexpr std::int32_t kPairRaxRcx = kRegPairFirst + 16 * 1 + 0;  // low rax, high rcx

const char* const kLocUnitL =
    "unit L;\n"
    "interface\n"
    "type\n"
    "  TRec3 = record A, B, C: Byte; end;\n"
    "  TRec8 = record A, B: Integer; end;\n"
    "procedure P(R3: TRec3; R8: TRec8; var V: Integer; I: Integer);\n"
    "var G: Integer;\n"
    "threadvar T: Integer;\n"
    "implementation\n"
    "procedure P(R3: TRec3; R8: TRec8; var V: Integer; I: Integer);\n"
    "var X, Y: Integer;\n"
    "begin end;\n"
    "end.\n";

std::uint64_t locBlockBase = kLocBlockBase;
Symbol* locTlsHelper = nullptr;

class DebuggeeSymbolLocationsTest : public CompileTest {
protected:
    void SetUp() override {
        CompileTest::SetUp();
        AddRuntimeUnits();
        Source("L", kLocUnitL);
        unit = Compile("L");
        ASSERT_NE(unit, nullptr) << ::testing::PrintToString(Messages());
        for (Symbol* s = unit->unitScope->symList; s; s = s->next)
            if (s->kind == kSymProc && NameCmp(s->name, "P") == 0) p = s;
        ASSERT_NE(p, nullptr);
        p->value = kLocRoutineAt;
        evalClientOps = &kernel;
        kernel.funcCallReturn = kLocCallReturn;
        processState.state = kProcEvaluating;
        processState.apiDepth = 1;
        InvalidateRegs();
        locBlockBase = kLocBlockBase;
        locTlsHelper = MakeLocSym("@GetTls", kSymProc, 0);
        locTlsHelper->value = 0x300;
        debugSymbolServices.blockOfSymbol = [](Symbol*) { return 0; };
        debugSymbolServices.blockLoadBase = [](std::int32_t) { return locBlockBase; };
        debugSymbolServices.blockOfLoad = [](std::uint64_t) { return 0; };
        debugSymbolServices.findCompilerHelper = [](const char* name) {
            return std::strcmp(name, "@GetTls") == 0 ? locTlsHelper : FindRuntimeHelper(name);
        };
        ResetCallFrames();
    }
    void TearDown() override {
        debugSymbolServices = {};
        processState.local = LocalContext{};
        processState.frameCount = 0;
        processState.currentFrame = nullptr;
        std::free(processState.frames);
        processState.frames = nullptr;
        processState.state = kProcNone;
        processState.apiDepth = 0;
        evalClientOps = nullptr;
        CompileTest::TearDown();
    }
    Symbol* Local(const char* name) {
        for (Symbol* s = p->type->proc.params; s; s = s->next)
            if (NameCmp(s->name, name) == 0) return s;
        return nullptr;
    }
    // The only frame: P stopped this far into its code.
    CallFrame& Frame(std::uint64_t position) {
        processState.frameCount = 1;
        CallFrame& f = CallFrames()[0];
        f = CallFrame{};
        f.unit = unit;
        f.routine = p;
        f.rip = kLocBlockBase + kLocRoutineAt + position;
        f.rsp = kLocStack;
        f.rbp = kLocStack + 0x100;
        f.validRegs = 0xFFFFFFFF;
        return f;
    }
    void SetKernelReg(int n, std::uint64_t v) {
        std::memcpy(reinterpret_cast<std::uint8_t*>(&kernel.regs) + kRecGprOffset[n], &v, 8);
        InvalidateRegs();
    }
    std::uint64_t KernelReg(int n) {
        std::uint64_t v;
        std::memcpy(&v, reinterpret_cast<std::uint8_t*>(&kernel.regs) + kRecGprOffset[n], 8);
        return v;
    }
    static ValueLocation Locate(Symbol* sym) {
        ValueLocation at{};
        LocateSymbol(sym, &at);
        return at;
    }
    bool Reported(const std::string& text) {
        for (const std::string& m : Messages())
            if (m == text) return true;
        return false;
    }

    FakeKernel kernel;
    UnitRecord* unit = nullptr;
    Symbol* p = nullptr;
};

TEST_F(DebuggeeSymbolLocationsTest, ParametersOnTheFirstInstructionAreWhereTheConventionPutThem) {
    Symbol* r3 = Local("R3");
    Symbol* r8 = Local("R8");
    Symbol* i = Local("I");
    Symbol* v = Local("V");
    ASSERT_TRUE(r3 && r8 && i && v);
    i->value = 0x28;
    ParmLoc onStack{nullptr, i, kParmLocOnStack, 0};
    ParmLoc varInR9{&onStack, v, 9, 0};
    ParmLoc eightInRdx{&varInR9, r8, 2, 0};
    ParmLoc threeInRcx{&eightInRdx, r3, 1, 0};
    processState.local.entryParms = &threeInRcx;
    Frame(0);
    SetKernelReg(1, 0x10200);  // the address of the 3-byte record
    SetKernelReg(9, 0x10300);  // the address of the var parameter's variable
    struct Case {
        Symbol* sym;
        ValueLocation expected;
        const char* why;
    } cases[] = {
        {r3, {kLocDebuggee, 0, 0x10200}, "a 3-byte record is passed as a pointer to it"},
        {r8, {kLocRegister, 2, 0}, "an 8-byte record is passed in the register itself"},
        {i, {kLocDebuggee, 0, kLocStack + 0x28 - 8}, "a stacked parameter lies above the return address"},
        {v, {kLocDebuggee, 0, 0x10300}, "a var parameter is always its variable's address"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ValueLocation at = Locate(c.sym);
        EXPECT_EQ(at.kind, c.expected.kind);
        EXPECT_EQ(at.registerNo, c.expected.registerNo);
        EXPECT_EQ(at.address, c.expected.address);
    }
}

TEST_F(DebuggeeSymbolLocationsTest, RegisterVariablesInRegistersSaveSlotsOrNowhere) {
    Symbol* x = Local("X");
    Symbol* y = Local("Y");
    x->flags = static_cast<std::uint8_t>((x->flags & ~0x38) | 0x08);
    y->flags = static_cast<std::uint8_t>((y->flags & ~0x38) | 0x08);
    VarLocBlock block(p, 0x20);
    block.Entry(x, 2, 3).Entry(y, 2, static_cast<std::uint16_t>(kPairRaxRcx)).Entry(x, 0x10, kNoVarReg);
    VarLocHeader header{0x20, 0, 0, 0, 0, 0, 0};
    header.block = block.Header();
    struct Case {
        Symbol* sym;
        std::uint64_t position;
        std::uint32_t valid;
        std::uint32_t saved;
        std::uint64_t slot0, slot1, slot3;
        ValueLocation expected;
        bool inaccessible;
        const char* why;
    } cases[] = {
        {x, 4, ~0u, 0, 0, 0, 0, {kLocRegister, 3, 0}, false, "in its register"},
        {x, 4, ~0u, 1u << 3, 0, 0, 0x17000, {kLocDebuggee, 0, 0x17000}, false, "saved by a callee"},
        {x, 4, ~0u & ~(1u << 3), 0, 0, 0, 0, {}, true, "a register this frame does not know"},
        {x, 0x12, ~0u, 0, 0, 0, 0, {}, true, "the last entry has no register"},
        {y, 4, ~0u, 0, 0, 0, 0, {kLocRegister, kPairRaxRcx, 0}, false, "a pair in its registers"},
        {y, 4, ~0u, 3, 0x17100, 0x17104, 0, {kLocDebuggee, 0, 0x17100}, false, "a pair saved side by side"},
        {y, 4, ~0u, 3, 0x17100, 0x17200, 0, {}, true, "a pair saved apart"},
        {y, 4, ~0u, 1, 0x17100, 0, 0, {}, true, "a pair half saved"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        host.messages.clear();
        ClearMultipleMessageSupressionCache();
        CallFrame& f = Frame(c.position);
        f.header = &header;
        f.validRegs = c.valid;
        f.savedRegs = c.saved;
        f.regSlots[0] = c.slot0;
        f.regSlots[1] = c.slot1;
        f.regSlots[3] = c.slot3;
        ValueLocation at = Locate(c.sym);
        EXPECT_EQ(at.kind, c.expected.kind);
        EXPECT_EQ(at.registerNo, c.expected.registerNo);
        EXPECT_EQ(at.address, c.expected.address);
        std::string message = std::string("E2171 Variable '") + c.sym->name + "' inaccessible here due to optimization";
        EXPECT_EQ(Reported(message), c.inaccessible) << ::testing::PrintToString(Messages());
    }
}

TEST_F(DebuggeeSymbolLocationsTest, FrameVariablesByTheHeadersBaseAndAdjustments) {
    Symbol* x = Local("X");
    Symbol* v = Local("V");
    x->flags = static_cast<std::uint8_t>((x->flags & ~0x38) | 0x10);
    v->flags = static_cast<std::uint8_t>((v->flags & ~0x38) | 0x10);
    Symbol* r3 = Local("R3");
    r3->flags = static_cast<std::uint8_t>((r3->flags & ~0x38) | 0x10);
    x->value = static_cast<std::uint64_t>(std::int64_t{-8});
    v->value = 0x10;
    r3->value = 0x18;
    VarLocHeader rbpBased{0x30, 0, 0, 0, 0, 1, 0x20};
    VarLocHeader rspBased{0x30, 0, 0, 0, 0, 0, 0x20};
    struct Case {
        Symbol* sym;
        VarLocHeader* header;
        std::uint64_t expected;
        const char* why;
    } cases[] = {
        {x, &rbpBased, kLocStack + 0x100 + 0x20 - 8, "a negative offset from the frame pointer's base"},
        {x, &rspBased, kLocStack + 0x20 - 8, "from the stack pointer's"},
        {x, nullptr, kLocStack - 8, "without a header: the stack pointer, unadjusted"},
        {v, &rspBased, 0x10300, "a var parameter's slot holds its variable's address"},
        {r3, &rspBased, kLocStack + 0x30 + 0x18, "past the entry a record parameter is its own copy"},
    };
    kernel.Put<std::uint64_t>(kLocStack + 0x30 + 0x10, 0x10300);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Frame(4).header = c.header;
        ValueLocation at = Locate(c.sym);
        EXPECT_EQ(at.kind, kLocDebuggee);
        EXPECT_EQ(at.address, c.expected);
    }
}

TEST_F(DebuggeeSymbolLocationsTest, UnitSymbolsRegistersAndSymbolsOfNoFrame) {
    Symbol* g = Own(unit, "G");
    ASSERT_NE(g, nullptr);
    g->value = 0x1230;
    g->flags |= kSymPresent;
    ValueLocation at = Locate(g);
    EXPECT_EQ(at.kind, kLocDebuggee);
    EXPECT_EQ(at.address, kLocBlockBase + 0x1230);
    Symbol* routine = p;
    routine->flags |= kSymPresent;
    at = Locate(routine);
    EXPECT_EQ(at.kind, kLocDebuggee);
    EXPECT_EQ(at.address, kLocBlockBase + kLocRoutineAt);

    Symbol* reg = SearchRegisters("rcx");
    at = Locate(reg);
    EXPECT_EQ(at.kind, kLocRegister);
    EXPECT_EQ(at.registerNo, 1u) << "the register number of the descriptor";

    debugSymbolServices.blockOfSymbol = [](Symbol*) { return -1; };
    EXPECT_EQ(Locate(g).kind, kLocNowhere) << "a module that is not loaded";
    EXPECT_EQ(Locate(Local("X")).kind, kLocNowhere) << "a local of a routine no frame runs";
}

TEST_F(DebuggeeSymbolLocationsTest, AThreadVariableLiesPastTheThreadsStorageBase) {
    Symbol* t = Own(unit, "T");
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->kind, kSymThreadVar);
    t->value = 0x40;
    t->flags |= kSymPresent;
    locBlockBase = 0;
    kernel.regs.r64.rax = 0x55000;
    kernel.regs.r64.rbx = 0x1111;
    kernel.regs.r64.rdi = 0x2222;
    kernel.log.clear();
    ValueLocation at = Locate(t);
    EXPECT_EQ(at.kind, kLocDebuggee);
    EXPECT_EQ(at.address, 0x55000u + 0x40);
    ASSERT_EQ(kernel.calls.size(), 1u);
    EXPECT_EQ(kernel.calls[0].r64.rip, 0x300u) << "the routine's address in its block";
    EXPECT_EQ(kernel.calls[0].r64.rbx, 0u);
    EXPECT_EQ(kernel.calls[0].r64.rdi, 0u);
    EXPECT_EQ(kernel.calls[0].r64.rbp, kLocCallReturn) << "the value the start of the call gave";
    EXPECT_EQ(kernel.Count("startFuncCall"), 1);
    EXPECT_EQ(kernel.Count("doneFuncCall"), 1);
    std::vector<std::string> order;
    for (const std::string& c : kernel.log)
        if (c == "startFuncCall" || c == "setRegisters" || c.rfind("callFunction", 0) == 0 || c == "doneFuncCall")
            order.push_back(c.substr(0, c.find(' ')));
    EXPECT_EQ(order, (std::vector<std::string>{"startFuncCall", "setRegisters", "callFunction", "doneFuncCall"}));
}

TEST_F(DebuggeeSymbolLocationsTest, AMissingRuntimeRoutineIsReported) {
    debugSymbolServices.runtimeUnit = [](int) -> UnitRecord* { return nullptr; };
    EXPECT_EQ(FindRuntimeHelper("@Foo"), nullptr);
    EXPECT_TRUE(Reported("E2172 Necessary library helper function was eliminated by linker (@Foo)"))
        << ::testing::PrintToString(Messages());
    locTlsHelper = nullptr;
    host.messages.clear();
    int trapped = UnwindProtect(
        [](void*) {
            GetTLSBase();
            return 0;
        },
        nullptr);
    EXPECT_EQ(trapped, 1) << "a thread storage base that cannot be had is an internal error";
    EXPECT_TRUE(Reported("F2084 Internal Error: BC1757")) << ::testing::PrintToString(Messages());
}

UnitRecord* runtimeStandIn = nullptr;

TEST_F(DebuggeeSymbolLocationsTest, ARuntimeRoutineIsFoundInTheRuntimeUnitsWhenPresent) {
    // The unit stands in for SysInit; System and System.Variants are not loaded.
    runtimeStandIn = unit;
    debugSymbolServices.runtimeUnit = [](int index) { return index == 1 ? runtimeStandIn : nullptr; };
    p->flags &= static_cast<std::uint8_t>(~kSymPresent);
    EXPECT_EQ(FindRuntimeHelper("P"), nullptr) << "a routine the linker left out";
    EXPECT_TRUE(Reported("E2172 Necessary library helper function was eliminated by linker (P)"));
    p->flags |= kSymPresent;
    EXPECT_EQ(FindRuntimeHelper("p"), p);
    int trapped = UnwindProtect(
        [](void*) {
            FindRuntimeHelper(nullptr);
            return 0;
        },
        nullptr);
    EXPECT_EQ(trapped, 1);
    EXPECT_TRUE(Reported("F2084 Internal Error: BC1582")) << ::testing::PrintToString(Messages());
}

TEST_F(DebuggeeSymbolLocationsTest, RegisterPairsTakeWhatFallsWithinTheir16Bytes) {
    SetKernelReg(0, 0x0807060504030201ull);
    SetKernelReg(1, 0x100F0E0D0C0B0A09ull);
    ValueLocation pair{kLocRegister, static_cast<std::uint32_t>(kPairRaxRcx), 14};
    const std::uint8_t bytes[4] = {0xA1, 0xA2, 0xA3, 0xA4};
    kernel.log.clear();
    ASSERT_EQ(PutToAddress(&pair, bytes, 4), 0);
    WriteRegs();
    EXPECT_EQ(KernelReg(1), 0xA2A10E0D0C0B0A09ull) << "two bytes land in the high half's top";
    EXPECT_EQ(KernelReg(0), 0x0807060504030201ull);
    std::uint8_t read[4] = {0, 0, 0, 0};
    ASSERT_EQ(FetchFromAddress(read, &pair, 4), 0);
    EXPECT_EQ(read[0], 0xA1);
    EXPECT_EQ(read[1], 0xA2);
    EXPECT_EQ(read[2], 0) << "nothing is read past the pair";

    ValueLocation before{kLocRegister, static_cast<std::uint32_t>(kPairRaxRcx), static_cast<std::uint64_t>(-2)};
    ASSERT_EQ(PutToAddress(&before, bytes, 3), 0);
    WriteRegs();
    EXPECT_EQ(KernelReg(0), 0x08070605040302A3ull) << "bytes before the pair are dropped";

    ValueLocation past{kLocRegister, static_cast<std::uint32_t>(kPairRaxRcx), 16};
    EXPECT_NE(PutToAddress(&past, bytes, 1), 0);
    EXPECT_NE(FetchFromAddress(read, &past, 1), 0);
    kernel.log.clear();
    for (std::uint32_t code : {32u, 340u, 602u, 605u, 0x8000u}) {
        SCOPED_TRACE(code);
        ValueLocation none{kLocRegister, code, 0};
        EXPECT_NE(FetchFromAddress(read, &none, 1), 0) << "a code without storage";
        EXPECT_NE(PutToAddress(&none, bytes, 1), 0);
    }
    WriteRegs();
    EXPECT_EQ(kernel.Count("setRegisters"), 0) << "nothing was changed";
}

#endif

}  // namespace
