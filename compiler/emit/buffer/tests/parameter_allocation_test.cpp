// Parameter allocation of routines compiled from source: registers, home slots and stack offsets
// of the x64 conventions, what is passed by address, hidden parameters and the result's place;
// the x86 descriptions in the x86 library; the evaluator's entry locations.

#include <cstdlib>
#include <string>

#include "calling_conventions.h"
#include "compile_fixture.h"
#include "emission_fixture.h"
#include "options.h"
#include "parameter_allocation.h"
#include "routine_flags.h"
#include "symbol.h"
#include "symbol_table.h"
#include "type_records.h"
#include "unit.h"
#ifndef QX_TARGET_X86
#include "call_frames.h"
#include "call_stack_symbols.h"
#endif

namespace {

// The register number reported for a parameter that lies on the stack.
constexpr int kStack = 37;
// General registers have their x64 encoding numbers; the XMM registers count from 16, so XMM1 is
// 17.
constexpr int kRcx = 1, kRdx = 2, kR8 = 8, kR9 = 9, kXmm1 = 17, kXmm2 = 18;

struct Placed {
    std::string name;
    int reg;
    int offset;
    int passMode;
    bool inMemory;
    bool operator==(const Placed&) const = default;
};
// GoogleTest finds this through the argument's namespace and prints a layout that differs in
// readable form instead of as raw bytes.
void PrintTo(const Placed& p, std::ostream* os) {
    *os << p.name << " reg " << p.reg << " at " << p.offset << " mode " << p.passMode
        << (p.inMemory ? " in memory" : "");
}
using Layout = std::vector<Placed>;

// In the order the parameters were entered.
Layout LayoutOf(const ParamBlock& block) {
    Layout layout;
    for (const ParamRec* p = block.params; p; p = p->next)
        layout.insert(layout.begin(),
                      {p->symbol->name, p->reg, p->offset, p->passMode, (p->symbol->flags & kParamSymInMemory) != 0});
    return layout;
}

// Compiles a small unit and then runs the allocation once more on one of its routines, so that the
// resulting block can be inspected directly.
class ParamAllocationTest : public CompileTest {
protected:
    UnitRecord* CompileUnit(const std::string& declarations, const std::string& bodies = "") {
        // System and SysInit are supplied as minimal units; TObject is there for the class types
        // that some tests declare.
        Source("System", "unit System; interface type TObject = class end; implementation end.");
        Source("SysInit", "unit SysInit; interface implementation end.");
        Source("U", "unit U; interface " + declarations + " implementation " + bodies + " end.");
        UnitRecord* unit = Compile("U");
        // An ASSERT cannot be used in a function that returns a value, so a failed compile is
        // reported here and the callers stop on the null unit themselves.
        EXPECT_NE(unit, nullptr) << ::testing::PrintToString(Messages());
        return unit;
    }
    // A routine of the unit by name: a unit-level routine, or a method as "Type.Name".
    static Symbol* Routine(UnitRecord* unit, const char* name) {
        // Methods stand in the same list as the unit's own routines, under their qualified name.
        // The comparison is case-sensitive, and an unknown name gives null.
        for (Symbol* s = unit->unitScope->symList; s; s = s->next)
            if (s->kind == kSymProc && std::strcmp(s->name, name) == 0) return s;
        return nullptr;
    }
    static ParamBlock Allocate(Symbol* routine) {
        ParamBlock block{};
        block.routine = routine;
        block.level = routine->level;
        // The result symbol is looked up among the parameters beforehand, because AllocParms takes
        // it from the block.
        for (Symbol* p = routine->type->proc.params; p; p = p->next)
            if (p->kind == kSymResult) block.result = p;
        AllocParms(&block, routine->type->proc.params);
        return block;
    }
};

TEST_F(ParamAllocationTest, IntegersTakeTheFourRegistersWithHomeSlotsThenTheStack) {
    UnitRecord* unit =
        CompileUnit("procedure P(A, B, C, D, E: Integer);", "procedure P(A, B, C, D, E: Integer); begin end;");
    ASSERT_NE(unit, nullptr);
    Symbol* p = Routine(unit, "P");
    ASSERT_NE(p, nullptr);
    ParamBlock block = Allocate(p);
    // Each parameter has an 8-byte slot counted from 16, even when it travels in a register: A at
    // 16, D at 40, and E, the first without a register, at 48.
    EXPECT_EQ(LayoutOf(block), (Layout{{"A", kRcx, 16, 0, false},
                                       {"B", kRdx, 24, 0, false},
                                       {"C", kR8, 32, 0, false},
                                       {"D", kR9, 40, 0, false},
                                       {"E", kStack, 48, 0, false}}));
    // E's slot at 48 plus its 8 bytes.
    EXPECT_EQ(block.paramSize, 56);
    // One bit for each register used, at the register's number; E on the stack adds none.
    EXPECT_EQ(block.regMask, (1u << kRcx) | (1u << kRdx) | (1u << kR8) | (1u << kR9));
    // The head of the list is the parameter entered last, which is E.
    Symbol* e = block.params->symbol;
    EXPECT_EQ(e->value, 48u) << "a stack parameter's address is its frame offset";
    EXPECT_EQ(e->flags & (kParamSymAtFrameOffset | kParamSymFrameKnown), kParamSymAtFrameOffset);
}

TEST_F(ParamAllocationTest, EachFormGoesByValueOrByAddress) {
    UnitRecord* unit = CompileUnit(
        "type R3 = record A, B, C: Byte; end; R8 = record A, B: Integer; end; E0 = record end;\n"
        "  TM = procedure of object; S = string[10];\n"
        "procedure Reals(X: Integer; Y: Double; Z: Single);\n"
        "procedure Records(P: R3; Q: R8; Z: E0; I: Integer);\n"
        "procedure Others(M: TM; T: S; var V: Integer; O: array of Byte);\n",
        "procedure Reals(X: Integer; Y: Double; Z: Single); begin end;\n"
        "procedure Records(P: R3; Q: R8; Z: E0; I: Integer); begin end;\n"
        "procedure Others(M: TM; T: S; var V: Integer; O: array of Byte); begin end;\n");
    ASSERT_NE(unit, nullptr);
    ParamBlock reals = Allocate(Routine(unit, "Reals"));
    // The position picks the register, not a count of its own for each class: Y is second and gets
    // XMM1, Z is third and gets XMM2, and XMM0 is left out because X holds the first place.
    EXPECT_EQ(LayoutOf(reals),
              (Layout{{"X", kRcx, 16, 0, false}, {"Y", kXmm1, 24, 0, false}, {"Z", kXmm2, 32, 0, false}}));
    // A record of 3 bytes by address, one of 8 in its register (its copy stored), one of 0 bytes
    // not at all.
    ParamBlock records = Allocate(Routine(unit, "Records"));
    EXPECT_EQ(LayoutOf(records),
              (Layout{{"P", kRcx, 16, kPassByAddress, true}, {"Q", kRdx, 24, 0, true}, {"I", kR8, 32, 0, false}}));
    EXPECT_EQ(records.flags & kParamBlockOpenArray, 0u);
    ParamBlock others = Allocate(Routine(unit, "Others"));
    Layout layout = LayoutOf(others);
    // Only the first four entries are examined, so the test accepts further ones after the open
    // array.
    ASSERT_GE(layout.size(), 4u);
    EXPECT_EQ(layout[0], (Placed{"M", kRcx, 16, kPassByAddress, true})) << "a method pointer by address";
    EXPECT_EQ(layout[1], (Placed{"T", kRdx, 24, kPassByAddress, true})) << "a short string by address";
    // For a var parameter the address is itself the value passed, so its mode is the plain 0.
    EXPECT_EQ(layout[2], (Placed{"V", kR8, 32, 0, false}));
    EXPECT_EQ(layout[3].name, "O");
    EXPECT_EQ(layout[3].passMode, kPassOpenArray);
    EXPECT_EQ(others.flags & kParamBlockOpenArray, kParamBlockOpenArray);
}

// A function result passed through a hidden parameter follows Self under the default convention
// and comes last under safecall.
TEST_F(ParamAllocationTest, ALargeResultFollowsSelfOrComesLastUnderSafecall) {
    UnitRecord* unit = CompileUnit(
        "type TBig = record A: array[0..9] of Integer; end;\n"
        "  T = class function F(X: Integer): TBig; function G(X: Integer): TBig; safecall; end;\n",
        "function T.F(X: Integer): TBig; begin end;\nfunction T.G(X: Integer): TBig; begin end;\n");
    ASSERT_NE(unit, nullptr);
    // TBig is ten integers, 40 bytes, too large for a register, so Result shows up as a parameter
    // and shifts the others. In F it takes RDX, in front of X; in G X keeps the second place and
    // Result gets R8.
    Layout f = LayoutOf(Allocate(Routine(unit, "T.F")));
    Layout g = LayoutOf(Allocate(Routine(unit, "T.G")));
    ASSERT_EQ(f.size(), 3u);
    ASSERT_EQ(g.size(), 3u);
    EXPECT_EQ(f[0].name, "Self");
    EXPECT_EQ(f[1].name, "Result");
    EXPECT_EQ(f[1].reg, kRdx);
    EXPECT_EQ(f[2].name, "X");
    EXPECT_EQ(g[0].name, "Self");
    EXPECT_EQ(g[1].name, "X");
    EXPECT_EQ(g[2].name, "Result");
    EXPECT_EQ(g[2].reg, kR8);
}

// The default convention is chosen once per process: this one runs in a process of its own, with
// the variable that selects the convention which passes the result first.
TEST_F(ParamAllocationTest, UnderTheClangDefaultALargeResultComesFirst) {
    // In this style the child process starts the test program anew. A plain fork would inherit a
    // convention already chosen by an earlier test.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // What the child finds out reaches the parent only through its exit code, so the whole
    // comparison is folded into 0 or 1. A failed compile ends as an empty layout and therefore as
    // 1.
    EXPECT_EXIT(
        {
            SetEnv("XQC64_DEFAULT_CALLCONV", "clang");
            UnitRecord* unit = CompileUnit(
                "type TBig = record A: array[0..9] of Integer; end;\n"
                "  T = class function F(X: Integer): TBig; end;\n",
                "function T.F(X: Integer): TBig; begin end;\n");
            Symbol* f = unit ? Routine(unit, "T.F") : nullptr;
            Layout layout = f ? LayoutOf(Allocate(f)) : Layout{};
            bool first = layout.size() == 3 && layout[0].name == "Result" && layout[0].reg == kRcx &&
                         layout[1].name == "Self" && layout[2].name == "X";
            std::exit(first ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(EmissionTest, HiddenParametersOfALibrarysMainBlockAndANestedRoutine) {
    Symbol* main = Sym("Lib", kSymUnit);
    main->flags = 0;
    ParamBlock block{};
    block.routine = main;
    // This bit makes the main block a library's, which is entered with three hidden parameters
    // although no parameter list is passed.
    compOptions.buildFlags |= 0x08;
    AllocParms(&block, nullptr);
    EXPECT_EQ(LayoutOf(block), (Layout{{".", kRcx, 16, kPassHidden, false},
                                       {".", kRdx, 24, kPassHidden, false},
                                       {".", kR8, 32, kPassHidden, false}}));
    // The block came in without a result, so the allocation itself has supplied one of type
    // Integer.
    ASSERT_NE(block.result, nullptr);
    EXPECT_EQ(block.result->type, StdType(kStdInteger));
    // The options are shared, so the bit is taken back; the same symbol then serves as a program's
    // main block.
    compOptions.buildFlags &= static_cast<std::uint8_t>(~0x08);
    ParamBlock plain{};
    plain.routine = main;
    AllocParms(&plain, nullptr);
    EXPECT_EQ(plain.params, nullptr) << "a program's main block has none";

    // A nested routine that reaches its parent's frame gets the frame as a hidden first parameter,
    // its address its home slot.
    Symbol* nested = Sym("Inner", kSymProc);
    nested->type = NewProcedureType();
    // With this flag the allocation adds the parent's frame as a parameter, though the routine
    // declares none.
    nested->flags = 0x80;
    ParamBlock inner{};
    inner.routine = nested;
    inner.level = 1;
    AllocParms(&inner, nullptr);
    ASSERT_EQ(LayoutOf(inner), (Layout{{".", kRcx, 16, kPassHidden, false}}));
    EXPECT_EQ(inner.params->symbol->value, 16u);
    EXPECT_TRUE(inner.params->symbol->flags & kParamSymAtFrameOffset);
}

TEST_F(EmissionTest, ImpossibleLayoutsAreInternalErrors) {
    TypeRecord* method = NewProcedureType();
    // The flag makes the routine a method, while the parameter list passed below is null and so
    // has no Self.
    method->proc.routineFlags = 0x40;
    Symbol* withoutSelf = Sym("M", kSymProc);
    withoutSelf->type = method;
    EXPECT_EQ(ErrorOf([&] {
                  ParamBlock block{};
                  block.routine = withoutSelf;
                  AllocParms(&block, nullptr);
              }),
              "F2084 Internal Error: NI18504");
    // The codes run from 0 to 4, so 5 is the first one without a description.
    EXPECT_EQ(ErrorOf([] { GetX86CCInfo(5); }), "F2084 Internal Error: NI2810");
    Symbol* file = Sym("F", kSymValParam);
    file->type = NewProcedureType();
    // A procedure type is made and its form overwritten, which is enough to give the allocation a
    // value parameter of file type.
    file->type->form = kFormFile;
    EXPECT_EQ(ErrorOf([&] {
                  ParamBlock block{};
                  AllocParms(&block, file);
              }),
              "F2084 Internal Error: NI18106");
    // A result slot elsewhere than the first stack slot, or a result already in memory.
    CCInfo odd = x86SafeCallInfo;
    odd.resultSlot = 12;
    Symbol* result = Sym("Result", kSymResult);
    ParamBlock block{};
    ParamAllocState state{&odd, &block, nullptr, 8, 0};
    EXPECT_EQ(ErrorOf([&] { CreateParam(&state, result, 0, 4, kPlaceResultSlot); }), "F2084 Internal Error: NI18307");
    // The description is the proper one again, so that the flag on the result is all that is left
    // to object to.
    result->flags = kParamSymInMemory;
    state.cc = &x86SafeCallInfo;
    EXPECT_EQ(ErrorOf([&] { CreateParam(&state, result, 0, 4, kPlaceResultSlot); }), "F2084 Internal Error: NI18310");
}

TEST(CallingConventionsTest, ConventionCodesSelectTheirDescriptions) {
    EXPECT_EQ(GetX86CCInfo(0), &x86FastCallInfo);
    EXPECT_EQ(GetX86CCInfo(1), &x86CDeclCallInfo);
    EXPECT_EQ(GetX86CCInfo(2), &x86PascalCallInfo);
    EXPECT_EQ(GetX86CCInfo(3), &x86StdCallInfo);
    EXPECT_EQ(GetX86CCInfo(4), &x86SafeCallInfo);
    EXPECT_EQ(GetX64CCInfo(4, 0), &x64SafeCallInfo);
    // The varargs flag outweighs the safecall code, so this combination does not get the safecall
    // description.
    EXPECT_NE(GetX64CCInfo(4, kProcFlagVarargs), &x64SafeCallInfo) << "safecall keeping the default";
    // Both calls must return the same description, not merely an equal one, since the pointers are
    // compared.
    EXPECT_EQ(GetX64CCInfo(3, 0), GetX64CCInfo(0, 0)) << "every other convention is the default";
}

#ifdef QX_TARGET_X86
// A unit whose code the x86 code generator makes takes the x86 descriptions: pascal pushes from
// the left, the register convention has three registers, safecall passes its result first.
TEST_F(ParamAllocationTest, TheX86DescriptionsServeAUnitWithACodeGenerationContext) {
    UnitRecord* unit = CompileUnit(
        "procedure Pas(A, B, C: Integer); pascal;\nprocedure Reg(A, B, C, D: Integer);\n"
        "type T = class procedure M(A, B: Integer); pascal; function S(A: Integer): Integer; safecall; end;\n",
        "procedure Pas(A, B, C: Integer); begin end;\nprocedure Reg(A, B, C, D: Integer); begin end;\n"
        "procedure T.M(A, B: Integer); begin end;\nfunction T.S(A: Integer): Integer; begin end;\n");
    ASSERT_NE(unit, nullptr);
    UnitRecord* saved = symtabState.curUnit;
    symtabState.curUnit = unit;
    int context = 0;
    // The allocation only needs the context to be there, so the address of a local integer will
    // do.
    unit->codeGenState = &context;
    // The register number under which stack parameters are reported here, as the x86 frame is
    // addressed through EBP.
    constexpr int kEbp = 22;
    ParamBlock pas = Allocate(Routine(unit, "Pas"));
    // Pushed from the left, A ends up farthest from the frame base: 16, 12 and 8 in steps of 4.
    EXPECT_EQ(LayoutOf(pas), (Layout{{"A", kEbp, 16, 0, false}, {"B", kEbp, 12, 0, false}, {"C", kEbp, 8, 0, false}}));
    // The first offset 8 plus three parameters of 4 bytes.
    EXPECT_EQ(pas.paramSize, 20);
    ParamBlock reg = Allocate(Routine(unit, "Reg"));
    // The register parameters have offset 0, as there are no home slots here. D is the first on
    // the stack and starts at 8.
    EXPECT_EQ(LayoutOf(reg),
              (Layout{{"A", 0, 0, 0, false}, {"B", 1, 0, 0, false}, {"C", 2, 0, 0, false}, {"D", kEbp, 8, 0, false}}));
    // Registers 0, 1 and 2 give the bits 1, 2 and 4.
    EXPECT_EQ(reg.regMask, 7u);
    ParamBlock m = Allocate(Routine(unit, "T.M"));
    EXPECT_EQ(LayoutOf(m), (Layout{{"Self", kEbp, 8, 0, false}, {"A", kEbp, 16, 0, false}, {"B", kEbp, 12, 0, false}}))
        << "a pascal method's Self keeps the first offset";
    ParamBlock s = Allocate(Routine(unit, "T.S"));
    Layout safe = LayoutOf(s);
    ASSERT_EQ(safe.size(), 3u);
    // Result is entered last and so has index 2, yet it lies at the lowest offset, 8, and moves
    // Self to 12 and A to 16.
    EXPECT_EQ(safe[2], (Placed{"Result", kEbp, 8, 0, false}));
    EXPECT_EQ(safe[0], (Placed{"Self", kEbp, 12, 0, false}));
    EXPECT_EQ(safe[1], (Placed{"A", kEbp, 16, 0, false}));
    // The context is a local of this test, so the unit must drop it before the test returns.
    unit->codeGenState = nullptr;
    symtabState.curUnit = saved;
}
#else
// The evaluator's entry locations are the allocation's registers and stack, and the loaded
// unit's parameter symbols stay as they were.
TEST_F(ParamAllocationTest, TheEvaluatorsEntryLocationsMatchTheAllocation) {
    UnitRecord* unit = CompileUnit(
        "type R3 = record A, B, C: Byte; end;\n"
        "procedure P(A: Integer; B: Double; C: R3; D, E: Integer);",
        "procedure P(A: Integer; B: Double; C: R3; D, E: Integer); begin end;");
    ASSERT_NE(unit, nullptr);
    Symbol* p = Routine(unit, "P");
    ASSERT_NE(p, nullptr);
    std::vector<std::pair<std::uint8_t, std::uint64_t> > before;
    // Flags and value are the fields in which an allocation records a parameter's place, so a
    // changed symbol would show up here.
    for (Symbol* s = p->type->proc.params; s; s = s->next) before.emplace_back(s->flags, s->value);
    std::int32_t paramSize = 0;
    const ParmLoc* locations = callStackSymbols.allocParms(p, &paramSize);
    std::vector<std::pair<std::uint8_t, std::uint64_t> > after;
    for (Symbol* s = p->type->proc.params; s; s = s->next) after.emplace_back(s->flags, s->value);
    EXPECT_EQ(after, before);
    // Run only after the second snapshot, because this direct allocation may place the symbols
    // itself.
    ParamBlock block = Allocate(p);
    EXPECT_EQ(paramSize, block.paramSize);
    std::vector<std::tuple<std::string, int, int> > fromEvaluator, fromAllocation;
    // Both lists are read in their own order without turning either round, so they must agree in
    // sequence as well as in register and pass mode.
    for (const ParmLoc* l = locations; l; l = l->next)
        fromEvaluator.emplace_back(l->symbol->name, l->location, l->kind);
    for (const ParamRec* r = block.params; r; r = r->next)
        fromAllocation.emplace_back(r->symbol->name, r->reg, r->passMode);
    EXPECT_EQ(fromEvaluator, fromAllocation);
    // Five entries, one for each declared parameter, also rule out that two empty lists were found
    // equal.
    EXPECT_EQ(fromEvaluator.size(), 5u);
}
#endif

}  // namespace
