// Call-stack header lines over a compiled unit's routines and a fake debuggee: the frames are laid
// out by hand (what the walk would record) so that each rule of where a parameter is can be shown
// with one frame.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "call_frames.h"
#include "call_header.h"
#include "call_stack_symbols.h"
#include "compile_fixture.h"
#include "debug_symbol_services.h"
#include "debuggee_values_read.h"
#include "decimal_separator.h"
#include "diagnostics.h"
#include "evaluator_engine.h"
#include "evaluator_output.h"
#include "evaluator_services.h"
#include "fake_kernel.h"
#include "package_records.h"
#include "process_state.h"
#include "register_cache.h"
#include "symbol.h"
#include "type_records.h"
#include "unit.h"
#include "value_format.h"

#ifndef QX_TARGET_X86

namespace {

constexpr char kCallHeaderUnit[] =
    "unit U;\ninterface\n"
    "type\n"
    "  TArr = array[1..3] of Integer;\n"
    "  TBig = record A, B, C: Int64; end;\n"
    "  TK = class procedure M(A: Integer); end;\n"
    "procedure Proc;\n"
    "procedure Two(A: Integer; S: AnsiString);\n"
    "procedure One(A: Integer);\n"
    "procedure Arr(A: TArr);\n"
    "procedure VarP(var A: Integer);\n"
    "procedure VarBig(var B: TBig);\n"
    "implementation\n"
    "procedure Proc; begin end;\n"
    "procedure Two(A: Integer; S: AnsiString); begin end;\n"
    "procedure One(A: Integer); begin end;\n"
    "procedure Arr(A: TArr); begin end;\n"
    "procedure VarP(var A: Integer); begin end;\n"
    "procedure VarBig(var B: TBig); begin end;\n"
    "procedure TK.M(A: Integer); begin end;\n"
    "end.\n";

constexpr std::uint64_t kHeaderBlockBase = 0x400000;
constexpr std::uint64_t kHeaderStack = 0x18000;
constexpr std::uint64_t kCurrentRip = 0x777777;  // where the thread stopped, unless a frame is the top one
constexpr std::uint8_t kOnStack = 0x10;
constexpr std::uint8_t kInRegister = 0x08;

std::map<Symbol*, std::int32_t> varRegs;
bool noCodeBlock;

std::int32_t FindVarReg(VarLocHeader*, Symbol* symbol, std::uint64_t) {
    auto r = varRegs.find(symbol);
    return r == varRegs.end() ? 0xFFFF : r->second;
}
std::int32_t BlockOf(Symbol*) { return noCodeBlock ? -1 : 0; }
std::uint64_t HeaderBlockBase(std::int32_t) { return kHeaderBlockBase; }

class CallHeaderTest : public CompileTest {
protected:
    void SetUp() override {
        CompileTest::SetUp();
        AddRuntimeUnits();
        Source("System",
               "unit System; interface type TObject = class end; IInterface = interface end; implementation end.");
        Source("U", kCallHeaderUnit);
        unit = Compile("U");
        ASSERT_NE(unit, nullptr) << ::testing::PrintToString(Messages());
        evalClientOps = &kernel;
        InstallDebuggeeValueServices();
        InstallValueFormatter();
        SetDecimalSeparator('.');
        varRegs.clear();
        noCodeBlock = false;
        callStackSymbols = kNoCallStackSymbols;
        callStackSymbols.findVarReg = FindVarReg;
        debugSymbolServices.blockOfSymbol = BlockOf;
        debugSymbolServices.blockLoadBase = HeaderBlockBase;
        processState.state = kProcEvaluating;
        ResetCallFrames();
        // Each routine's code at its own place in the block.
        std::uint64_t address = 0x100;
        for (const char* name : {"Proc", "Two", "One", "Arr", "VarP", "VarBig"}) {
            Own(unit, name)->value = address;
            address += 0x100;
        }
        Method()->value = address;
        SetCurrentRip(kCurrentRip);
        header = VarLocHeader{0x20, 0, 0, 0, 0, 0, -0x40};
    }
    void TearDown() override {
        callStackSymbols = kNoCallStackSymbols;
        debugSymbolServices = {};
        evaluatorServices = {};
        valueTextServices = {};
        evalClientOps = nullptr;
        ResetDecimalSeparator();
        processState.frameCount = 0;
        processState.local = LocalContext{};
        std::free(processState.frames);
        processState.frames = nullptr;
        processState.state = kProcNone;
        std::free(package);
        CompileTest::TearDown();
    }
    Symbol* Method() {
        for (Symbol* m = Own(unit, "TK")->type->st.members; m; m = m->next)
            if (std::strcmp(m->name, "M") == 0) return m;
        return nullptr;
    }
    // The routine's declared parameter with this name.
    static Symbol* Param(Symbol* routine, const char* name) {
        for (Symbol* p = routine->type->proc.params; p; p = p->next)
            if (std::strcmp(p->name, name) == 0) return p;
        return nullptr;
    }
    // A parameter addressed on the stack at this offset from the frame's base area.
    static void OnStack(Symbol* p, std::int32_t address) {
        p->flags = static_cast<std::uint8_t>((p->flags & ~(kOnStack | kInRegister)) | kOnStack);
        p->value = static_cast<std::uint64_t>(static_cast<std::int64_t>(address));
    }
    static void InRegister(Symbol* p) {
        p->flags = static_cast<std::uint8_t>((p->flags & ~(kOnStack | kInRegister)) | kInRegister);
    }
    void SetCurrentRip(std::uint64_t rip) {
        std::memcpy(reinterpret_cast<std::uint8_t*>(&kernel.regs) + kRecRip, &rip, 8);
        InvalidateRegs();
    }
    void SetKernelReg(int n, std::uint64_t v) {
        std::memcpy(reinterpret_cast<std::uint8_t*>(&kernel.regs) + kRecGprOffset[n], &v, 8);
        InvalidateRegs();
    }
    // A frame of the routine at this offset into its code; the top frame when top is set.
    CallFrame& Frame(Symbol* routine, std::uint64_t offset, bool top, VarLocHeader* h) {
        CallFrame& f = CallFrames()[processState.frameCount++];
        f = CallFrame{};
        f.unit = unit;
        f.routine = routine;
        f.header = h;
        f.rip = kHeaderBlockBase + routine->value + offset;
        f.rsp = kHeaderStack;
        f.rbp = kHeaderStack + 0x100;
        f.validRegs = 0xFFFFFFFF;
        if (top) SetCurrentRip(f.rip);
        return f;
    }
    std::string Header(unsigned index, int* result = nullptr, std::uint32_t size = 256) {
        std::string buffer(size, '\x7F');
        int r = GetCallHeaderEx(index, buffer.data(), size, nullptr, 0);
        if (result) *result = r;
        return buffer.c_str();
    }
    void PutAnsiString(std::uint64_t at, const char* chars) {
        std::int32_t length = static_cast<std::int32_t>(std::strlen(chars));
        kernel.Put<std::uint64_t>(at, 0x1A000);
        kernel.Put<std::uint16_t>(0x1A000 - 12, 1252);
        kernel.Put<std::uint16_t>(0x1A000 - 10, 1);
        kernel.Put<std::int32_t>(0x1A000 - 8, 1);
        kernel.Put<std::int32_t>(0x1A000 - 4, length);
        kernel.PutBytes(0x1A000, chars, static_cast<std::size_t>(length) + 1);
    }

    FakeKernel kernel;
    UnitRecord* unit = nullptr;
    VarLocHeader header{};
    PackageRecord* package = nullptr;
};

TEST_F(CallHeaderTest, RoutinesAreQualifiedAndTheirWrittenParametersListed) {
    Symbol* two = Own(unit, "Two");
    OnStack(Param(two, "A"), 0x10);
    OnStack(Param(two, "S"), 0x18);
    kernel.Put<std::int32_t>(kHeaderStack + 0x20 + 0x10, 5);
    PutAnsiString(kHeaderStack + 0x20 + 0x18, "ab");
    Symbol* m = Method();
    OnStack(Param(m, "A"), 0x10);
    Symbol* arr = Own(unit, "Arr");
    OnStack(Param(arr, "A"), 0x10);
    struct Case {
        const char* what;
        Symbol* routine;
        const char* expected;
    } cases[] = {
        {"no parameters: no parentheses", Own(unit, "Proc"), "U.Proc"},
        {"values read from the frame", two, "U.Two(5,'ab')"},
        {"the hidden Self is left out", m, "U.M(5)"},
        {"a static array is not read", arr, "U.Arr((...))"},
    };
    for (const Case& c : cases) {
        processState.frameCount = 0;
        Frame(c.routine, 0x10, true, &header);
        int result = 0;
        EXPECT_EQ(Header(1, &result), c.expected) << c.what;
        EXPECT_EQ(result, 1) << c.what;
    }
}

TEST_F(CallHeaderTest, PackageAndInternalNames) {
    Symbol* proc = Own(unit, "Proc");
    Frame(proc, 0x10, true, &header);
    package = static_cast<PackageRecord*>(std::calloc(1, sizeof(PackageRecord) + 8));
    std::strcpy(package->name, "Pk");
    unit->ownerPackage = package;
    EXPECT_EQ(Header(1), "Pk.U.Proc");
    unit->ownerPackage = nullptr;
    // A name the compiler made (first byte '@') is shown with '_' in its place.
    proc->name[0] = '@';
    EXPECT_EQ(Header(1), "U._roc");
    proc->name[0] = 'P';
}

// One Integer parameter A of One, in each place a frame can have it.
TEST_F(CallHeaderTest, AParameterIsShownOnlyWhereTheFrameStillKnowsIt) {
    Symbol* one = Own(unit, "One");
    Symbol* a = Param(one, "A");
    SetKernelReg(3, 5);  // rbx of the thread
    SetKernelReg(6, 6);  // rsi
    kernel.Put<std::int32_t>(kHeaderStack + 0x200, 9);
    kernel.Put<std::int32_t>(kHeaderStack + 0x100 - 0x40 - 8, 12);  // below the frame pointer
    kernel.unreadable = {{kHeaderStack + 0x300, kHeaderStack + 0x308}};
    const std::int32_t rbxRsiPair = kRegPairFirst + 16 * 6 + 3;
    struct Case {
        const char* what;
        bool top;
        std::int32_t reg;      // what the location table says, or 0xFFFF
        std::uint8_t flags;    // kInRegister or kOnStack
        std::int32_t address;  // of a stack parameter
        std::uint32_t valid, saved;
        std::uint64_t slotRbx, slotRsi;
        bool withHeader, framePointer;
        const char* expected;
    } cases[] = {
        {"in rbx, top frame", true, 3, kInRegister, 0, ~0u, 0, 0, 0, true, false, "U.One(5)"},
        {"in rbx, outer frame", false, 3, kInRegister, 0, ~0u, 0, 0, 0, true, false, "U.One(??\?)"},
        {"rbx saved by a callee", false, 3, kInRegister, 0, ~0u, 1u << 3, kHeaderStack + 0x200, 0, true, false,
         "U.One(9)"},
        {"rbx not known in the frame", true, 3, kInRegister, 0, ~(1u << 3), 0, 0, 0, true, false, "U.One(??\?)"},
        {"register unknown, top frame", true, 0xFFFF, kInRegister, 0, ~0u, 0, 0, 0, true, false, "U.One(Opt.out)"},
        {"register unknown, outer frame", false, 0xFFFF, kInRegister, 0, ~0u, 0, 0, 0, true, false, "U.One(??\?)"},
        {"a pair saved side by side", false, rbxRsiPair, kInRegister, 0, ~0u, 1u << 3 | 1u << 6, kHeaderStack + 0x200,
         kHeaderStack + 0x204, true, false, "U.One(9)"},
        {"a pair saved apart", false, rbxRsiPair, kInRegister, 0, ~0u, 1u << 3 | 1u << 6, kHeaderStack + 0x200,
         kHeaderStack + 0x208, true, false, "U.One(??\?)"},
        {"a pair in its registers, top frame", true, rbxRsiPair, kInRegister, 0, ~0u, 0, 0, 0, true, false, "U.One(5)"},
        {"below the frame pointer", false, 0xFFFF, kOnStack, -8, ~0u, 0, 0, 0, true, true, "U.One(12)"},
        {"above rsp", false, 0xFFFF, kOnStack, 0x1E0, ~0u, 0, 0, 0, true, false, "U.One(9)"},
        {"on the stack without a header", false, 0xFFFF, kOnStack, 0x1E0, ~0u, 0, 0, 0, false, false, "U.One(??\?)"},
        {"unreadable stack", false, 0xFFFF, kOnStack, 0x2E0, ~0u, 0, 0, 0, true, false, "U.One(??\?)"},
    };
    for (const Case& c : cases) {
        processState.frameCount = 0;
        varRegs.clear();
        if (c.reg != 0xFFFF) varRegs[a] = c.reg;
        if (c.flags == kOnStack)
            OnStack(a, c.address);
        else
            InRegister(a);
        header.framePointer = c.framePointer;
        if (!c.top) SetCurrentRip(kCurrentRip);
        CallFrame& f = Frame(one, 0x10, c.top, c.withHeader ? &header : nullptr);
        f.validRegs = c.valid;
        f.savedRegs = c.saved;
        f.regSlots[3] = c.slotRbx;
        f.regSlots[6] = c.slotRsi;
        EXPECT_EQ(Header(1), c.expected) << c.what;
    }
}

// On a routine's first instruction the parameters are where the calling convention put them.
TEST_F(CallHeaderTest, FirstInstructionShowsTheEntryParameters) {
    Symbol* one = Own(unit, "One");
    Symbol* varP = Own(unit, "VarP");
    Symbol* varBig = Own(unit, "VarBig");
    OnStack(Param(one, "A"), 0x10);
    kernel.Put<std::int32_t>(kHeaderStack + 0x10 - 8, 21);
    SetKernelReg(1, kHeaderStack + 0x400);  // rcx holds the var parameter's address
    kernel.Put<std::int32_t>(kHeaderStack + 0x400, 11);
    kernel.Put<std::uint64_t>(kHeaderStack + 0x18 - 8, kHeaderStack + 0x500);
    OnStack(Param(varBig, "B"), 0x18);
    struct Case {
        const char* what;
        Symbol* routine;
        Symbol* param;
        std::uint16_t location;
        const char* expected;
    } cases[] = {
        {"on the stack above the return address", one, Param(one, "A"), kParmLocOnStack, "U.One(21)"},
        {"a var parameter's address in rcx", varP, Param(varP, "A"), 1, "U.VarP(11)"},
        {"a large var parameter shows its address", varBig, Param(varBig, "B"), kParmLocOnStack, "U.VarBig($18500)"},
        {"not in the list", one, nullptr, 0, "U.One(??\?)"},
    };
    for (const Case& c : cases) {
        processState.frameCount = 0;
        ParmLoc entry{nullptr, c.param, c.location, 0};
        processState.local.entryParms = c.param ? &entry : nullptr;
        Frame(c.routine, 0, true, nullptr);
        EXPECT_EQ(Header(1), c.expected) << c.what;
    }
    processState.local.entryParms = nullptr;
}

TEST_F(CallHeaderTest, AnEntryParameterInNoKnownPlaceIsAnInternalError) {
    Symbol* one = Own(unit, "One");
    ParmLoc entry{nullptr, Param(one, "A"), 40, 0};
    processState.local.entryParms = &entry;
    Frame(one, 0, true, nullptr);
    host.messages.clear();
    int trapped = Protected([] {
        char text[64];
        GetCallHeaderEx(1, text, sizeof text, nullptr, 0);
    });
    processState.local.entryParms = nullptr;
    EXPECT_NE(trapped, 0);
    ASSERT_FALSE(host.messages.empty());
    EXPECT_EQ(host.messages.back().text, "F2084 Internal Error: B1671");
}

TEST_F(CallHeaderTest, IndicesReturnAddressesAndFramesWithoutAHeaderLine) {
    Symbol* proc = Own(unit, "Proc");
    CallFrame& top = Frame(proc, 0x10, true, &header);
    top.hasReturnAddress = 1;
    top.returnAddressAt = kHeaderStack + 0x28;
    Frame(proc, 0x20, false, &header);  // no return address known
    std::uint64_t at = 0x5A5A;
    char text[64] = "old";
    EXPECT_EQ(GetCallHeaderEx(1, text, sizeof text, &at, 0), 1);
    EXPECT_EQ(at, kHeaderStack + 0x28);
    EXPECT_EQ(GetCallHeaderEx(2, text, sizeof text, &at, 0), 1);
    EXPECT_EQ(at, 0u);
    // The evaluator object reaches the same header through the engine's entry.
    dbeval32::ADDRESS viaEngine = 0;
    EXPECT_EQ(kLibraryEvaluatorEngine.getCallHeaderEx(1, text, sizeof text, &viaEngine, 1), 1);
    EXPECT_STREQ(text, "U.Proc");
    EXPECT_EQ(viaEngine, kHeaderStack + 0x28);
    for (unsigned index : {0u, 3u}) {
        std::strcpy(text, "old");
        EXPECT_EQ(GetCallHeaderEx(index, text, sizeof text, nullptr, 0), 0) << index;
        EXPECT_STREQ(text, "") << index;
    }
    // A routine without a code block, and the string pool, have no header.
    noCodeBlock = true;
    EXPECT_EQ(GetCallHeaderEx(1, text, sizeof text, nullptr, 0), 0);
    EXPECT_STREQ(text, "");
    noCodeBlock = false;
    proc->kind = kSymStringPool;
    EXPECT_EQ(GetCallHeaderEx(1, text, sizeof text, nullptr, 0), 0);
    EXPECT_STREQ(text, "");
    proc->kind = kSymProc;
}

// A routine that is not a procedure (a unit's main block) shows its code address and unit.
TEST_F(CallHeaderTest, RoutinesWithoutAProcedureTypeShowTheirCodeAddress) {
    Symbol* proc = Own(unit, "Proc");
    TypeRecord* type = proc->type;
    proc->type = nullptr;
    Frame(proc, 0x34, true, &header);
    int result = 1;
    EXPECT_EQ(Header(1, &result), ":400134 ; U");
    EXPECT_EQ(result, 0);
    proc->type = type;
}

TEST_F(CallHeaderTest, AFullBufferEndsTheHeaderWithAnEllipsis) {
    Symbol* two = Own(unit, "Two");
    OnStack(Param(two, "A"), 0x10);
    OnStack(Param(two, "S"), 0x18);
    kernel.Put<std::int32_t>(kHeaderStack + 0x20 + 0x10, 5);
    PutAnsiString(kHeaderStack + 0x20 + 0x18, "ab");
    Frame(two, 0x10, true, &header);
    for (std::uint32_t size : {6u, 7u, 10u}) {
        int result = 0;
        std::string text = Header(1, &result, size);
        EXPECT_EQ(result, 1) << size;
        EXPECT_LT(text.size(), size) << size;
        ASSERT_GE(text.size(), 3u) << size;
        EXPECT_EQ(text.substr(text.size() - 3), "...") << size;
        EXPECT_EQ(std::string("U.Two(5,'ab')").compare(0, text.size() - 3, text, 0, text.size() - 3), 0) << text;
    }
}

}  // namespace

#endif
