// Parameter allocation of routines compiled from source through the library's start: registers and
// stack offsets under the five conventions, what is passed by reference, the hidden result
// pointer, the pascal method's Self, open arrays and empty values.

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "block_services.h"
#include "compile_fixture.h"
#include "locations.h"
#include "param_placement.h"
#include "entry_parameters.h"
#include "proc_state.h"
#include "symbol.h"
#include "symbol_table.h"
#include "temporaries.h"
#include "type_records.h"

namespace {

// The slots hold their place as a 16-bit number; this int alias lets the tables below compare it
// with Placed::loc directly.
constexpr int kStack = kLocFrame;

// One parameter slot flattened to plain values, with its symbol's name and address-taken flag.
// Nothing in it points into the routine's record or symbols, so it can be compared after the
// compile has ended.
struct Placed {
    std::string name;
    int loc;
    int offset;  // of a stack slot, else 0
    int size;
    int passing;
    // Set when the symbol's address-taken flag is on after allocation: the callee then keeps the
    // parameter in a local rather than in the arrival slot.
    bool addressable;
    bool operator==(const Placed&) const = default;
};
// GoogleTest finds this by argument lookup and uses it to show a readable slot when an expectation
// on Placed fails.
void PrintTo(const Placed& p, std::ostream* os) {
    *os << p.name << " loc " << p.loc << " at " << p.offset << " size " << p.size << " passing " << p.passing
        << (p.addressable ? " addressable" : "");
}

// What the allocation left behind for one routine, copied out before the next routine's record
// becomes current.
struct Layout {
    std::vector<Placed> params;  // in declaration order
    std::int32_t paramEnd = 0;
    std::uint32_t paramRegs = 0;
    std::uint8_t frameFlags = 0;
    // Frame offsets of the parameters whose slot is their home, by name.
    std::map<std::string, std::int32_t> homes;
};

// Keyed by the owner symbol's name, a method under its class as in "TC.PM". A second routine of
// the same name would replace the first, so the units below give their routines distinct names.
std::map<std::string, Layout> layouts;
void (*installedAllocParms)(Scope*) = nullptr;

// The installed allocation, then what it left in the routine's record.
void Recording(Scope* scope) {
    // This has to run first: it makes the routine's fresh record current, and the code below reads
    // curProc.
    installedAllocParms(scope);
    // A scope without an owner has no name to file the layout under; its parameters have still
    // been laid out by then.
    if (!scope->owner) return;
    Layout layout;
    // The list runs from the last declared parameter to the first, so inserting each slot at the
    // front restores declaration order. A register slot's offset is recorded as 0, whatever the
    // slot holds.
    for (const ParamSlot* s = curProc->params; s; s = s->next)
        layout.params.insert(layout.params.begin(), {s->symbol->name, s->loc, s->loc == kStack ? s->offset : 0, s->size,
                                                     s->passing, (s->symbol->flags & kSymFlagAddressTaken) != 0});
    // A slot is a home when the parameter arrives on the stack, has no local of its own and its
    // symbol is marked as a frame slot; the symbol's value is then its frame offset. Register
    // parameters therefore never appear in homes.
    for (const ParamSlot* s = curProc->params; s; s = s->next)
        if (s->loc == kStack && !(s->symbol->flags & kSymFlagAddressTaken) && (s->symbol->flags & kSymFlagFrameSlot))
            layout.homes[s->symbol->name] = static_cast<std::int32_t>(s->symbol->value);
    layout.paramEnd = curProc->paramEnd;
    layout.paramRegs = curProc->paramRegs;
    layout.frameFlags = curProc->frameFlags;
    layouts[scope->owner->name] = layout;
}

class X86ParamAllocationTest : public CompileTest {
protected:
    // The base fixture goes first, because the hook is expected to be filled once the library has
    // started. The old pointer must be saved before Recording is installed, or Recording would
    // call itself without end.
    void SetUp() override {
        CompileTest::SetUp();
        layouts.clear();
        installedAllocParms = blockServices.allocParms;
        ASSERT_EQ(installedAllocParms, &x86::AllocScopeParms) << "the library's start fills the hook";
        blockServices.allocParms = Recording;
    }
    // GoogleTest calls this even when the assertion in SetUp fails; the pointer was saved before
    // that assertion, so restoring it is right in both cases.
    void TearDown() override {
        blockServices.allocParms = installedAllocParms;
        CompileTest::TearDown();
    }
    void CompileUnit(const std::string& declarations, const std::string& bodies) {
        Source("System", "unit System; interface type TObject = class end; implementation end.");
        Source("SysInit", "unit SysInit; interface implementation end.");
        Source("U", "unit U; interface " + declarations + " implementation " + bodies + " end.");
        // A fatal failure here leaves only this helper. The test itself goes on, and Of then
        // reports each routine that was not allocated.
        ASSERT_NE(Compile("U"), nullptr) << ::testing::PrintToString(Messages());
    }
    static const Layout& Of(const char* routine) {
        // Static because a reference to it is returned when the name is missing.
        static const Layout none;
        auto it = layouts.find(routine);
        EXPECT_NE(it, layouts.end()) << routine << " was not allocated";
        return it == layouts.end() ? none : it->second;
    }
};

TEST_F(X86ParamAllocationTest, RegisterConventionTakesEaxEdxEcxThenTheStackLastDeclaredLowest) {
    CompileUnit("procedure R4(A, B, C, D: Integer); procedure R5(A, B, C, D, E: Integer);",
                "procedure R4(A, B, C, D: Integer); begin end; procedure R5(A, B, C, D, E: Integer); begin end;");
    const Layout& r4 = Of("R4");
    EXPECT_EQ(r4.params, (std::vector<Placed>{{"A", kEAX, 0, 4, 0, false},
                                              {"B", kEDX, 0, 4, 0, false},
                                              {"C", kECX, 0, 4, 0, false},
                                              {"D", kStack, 8, 4, 0, false}}));
    // One stack slot of four bytes above the first offset: 8 + 4 = 12.
    EXPECT_EQ(r4.paramEnd, 12);
    // One bit for each of the three parameter registers, all in use here.
    EXPECT_EQ(r4.paramRegs, 7u);
    EXPECT_EQ(r4.homes, (std::map<std::string, std::int32_t>{{"D", 8}}));
    // The caller pushes D first: it lies above E.
    const Layout& r5 = Of("R5");
    EXPECT_EQ(r5.homes, (std::map<std::string, std::int32_t>{{"D", 12}, {"E", 8}}));
    EXPECT_EQ(r5.paramEnd, 16);
}

TEST_F(X86ParamAllocationTest, ConventionsOrderTheirStackSlots) {
    CompileUnit(
        "type TR = record X, Y, Z: Integer; end;"
        " TC = class procedure PM(A, B: Integer); pascal; end;"
        " procedure PP(A, B: Integer); pascal;"
        " procedure PC(A, B: Integer); cdecl;"
        " procedure PS(A, B: Integer); stdcall;"
        " function PF(A, B: Integer): Integer; safecall;"
        " function CR(A: Integer): TR; cdecl;"
        " function SR(A: Integer): TR; stdcall;"
        " function RR(A: Integer): TR;",
        "procedure TC.PM(A, B: Integer); begin end;"
        " procedure PP(A, B: Integer); begin end;"
        " procedure PC(A, B: Integer); begin end;"
        " procedure PS(A, B: Integer); begin end;"
        " function PF(A, B: Integer): Integer; begin end;"
        " function CR(A: Integer): TR; begin end;"
        " function SR(A: Integer): TR; begin end;"
        " function RR(A: Integer): TR; begin end;");
    // Homes, not slots, are compared here, so each row states the frame offsets the body will use.
    struct Case {
        const char* routine;
        std::map<std::string, std::int32_t> homes;
        std::int32_t paramEnd;
        std::uint32_t paramRegs;
    };
    // Under pascal the last declared parameter lies lowest, with Self below them all; under cdecl,
    // stdcall and safecall the first declared lies lowest. TC.PM has three slots of four bytes
    // from 8 on, so its parameters end at 20.
    const Case cases[] = {
        {"TC.PM", {{"Self", 8}, {"B", 12}, {"A", 16}}, 20, 0},
        {"PP", {{"B", 8}, {"A", 12}}, 16, 0},
        {"PC", {{"A", 8}, {"B", 12}}, 16, 0},
        {"PS", {{"A", 8}, {"B", 12}}, 16, 0},
        // The hidden result pointer of safecall is declared last: the highest slot.
        {"PF", {{"A", 8}, {"B", 12}, {"Result", 16}}, 20, 0},
        {"CR", {{"Result", 8}, {"A", 12}}, 16, 0},
        {"SR", {{"Result", 8}, {"A", 12}}, 16, 0},
        // Under register the result pointer takes the next register.
        {"RR", {}, 8, 3},
    };
    for (const Case& c : cases) {
        const Layout& l = Of(c.routine);
        EXPECT_EQ(l.homes, c.homes) << c.routine;
        EXPECT_EQ(l.paramEnd, c.paramEnd) << c.routine;
        EXPECT_EQ(l.paramRegs, c.paramRegs) << c.routine;
    }
    // Homes say nothing about registers, so the order is checked on the slots: A comes first and
    // the result pointer follows it, while on the stack under cdecl and stdcall the pointer lies
    // below A.
    EXPECT_EQ(Of("RR").params, (std::vector<Placed>{{"A", kEAX, 0, 4, 0, false}, {"Result", kEDX, 0, 4, 0, false}}));
}

TEST_F(X86ParamAllocationTest, SmallRecordsTravelInRegistersAndThreeBytesNever) {
    CompileUnit(
        "type T3 = packed record A, B, C: Byte; end; T4 = packed record A, B: Word; end;"
        " TC = class procedure M3(R: T3; I: Integer); end;"
        " procedure S4(A, B, C: Integer; R: T4); procedure R4(R: T4; I: Integer);",
        "procedure TC.M3(R: T3; I: Integer); begin end;"
        " procedure S4(A, B, C: Integer; R: T4); begin end;"
        " procedure R4(R: T4; I: Integer); begin end;");
    EXPECT_EQ(Of("TC.M3").params,
              (std::vector<Placed>{
                  {"Self", kEAX, 0, 4, 0, false}, {"R", kStack, 8, 4, 0, false}, {"I", kEDX, 0, 4, 0, false}}));
    EXPECT_EQ(Of("TC.M3").paramRegs, 3u);
    // A 4-byte record takes a free register and a local of its own; with none free it is a
    // plain stack value.
    EXPECT_EQ(Of("R4").params[0], (Placed{"R", kEAX, 0, 4, 0, true}));
    EXPECT_EQ(Of("S4").params[3], (Placed{"R", kStack, 8, 4, 0, false}));
    // Without a local of its own, R is used straight from its slot, so the offset shows up among
    // the homes.
    EXPECT_EQ(Of("S4").homes, (std::map<std::string, std::int32_t>{{"R", 8}}));
}

TEST_F(X86ParamAllocationTest, TwelveByteValuesByConvention) {
    // The name serves both as the directive in the source and as the suffix of the routine's name;
    // the code is the same convention as the placement table takes it.
    struct Convention {
        const char* name;
        std::uint8_t code;
    };
    const Convention conventions[] = {{"register", 0}, {"cdecl", 1}, {"pascal", 2}, {"stdcall", 3}, {"safecall", 4}};
    std::string declarations = "type TR = record X, Y, Z: Integer; end; TA = array[0..2] of Integer;";
    std::string bodies;
    for (const Convention& convention : conventions) {
        const char* c = convention.name;
        // For cdecl this gives "procedure V_cdecl(R: TR; A: TA); cdecl;". The bodies below leave
        // the directive out, since the interface heading has already stated it.
        std::string heading = std::string("procedure V_") + c + "(R: TR; A: TA); " + c + ";";
        declarations += " " + heading;
        bodies += std::string("procedure V_") + c + "(R: TR; A: TA); begin end; ";
    }
    CompileUnit(declarations, bodies);
    for (const Convention& convention : conventions) {
        const char* c = convention.name;
        const Layout& l = Of((std::string("V_") + c).c_str());
        // Stops the test before the two slots are indexed.
        ASSERT_EQ(l.params.size(), 2u) << c;
        const Placed& record = l.params[0];
        const Placed& array = l.params[1];
        // The std::string on the right makes this compare text; two char pointers would compare
        // addresses.
        bool byValue = c == std::string("cdecl") || c == std::string("stdcall") || c == std::string("safecall");
        EXPECT_EQ(record.passing, byValue ? 0 : 1) << c;
        EXPECT_EQ(record.addressable, !byValue) << c;
        // By value the slot holds the whole record, three Integers of four bytes; otherwise it
        // holds just a four-byte address.
        EXPECT_EQ(record.size, byValue ? 12 : 4) << c;
        // By reference the place depends on the convention, a register under register and the
        // stack under pascal, so it is left unchecked here.
        if (byValue) EXPECT_EQ(record.loc, kStack) << c;
        // The static array is passed by reference under every convention.
        EXPECT_EQ(array.passing, 1) << c;
        EXPECT_TRUE(array.addressable) << c;
        EXPECT_EQ(array.size, 4) << c;
        // Asks the placement table directly, as a call site would, and expects the answer that the
        // routine's own allocation gave.
        EXPECT_EQ(x86::PassedByReference(Own(main, "TR")->type, convention.code), !byValue) << c;
    }
    EXPECT_EQ(Of("V_register").params[0].loc, kEAX);
    EXPECT_EQ(Of("V_register").params[1].loc, kEDX);
    // R fills offsets 8 to 19, so the address of A arrives at 8 + 12 = 20.
    EXPECT_EQ(Of("V_cdecl").params[1], (Placed{"A", kStack, 20, 4, 1, true}));
    // An addressable parameter keeps its local: its slot is not its home.
    EXPECT_EQ(Of("V_cdecl").homes, (std::map<std::string, std::int32_t>{{"R", 8}}));
}

TEST_F(X86ParamAllocationTest, StackOnlyFormsOpenArraysAndEmptyValues) {
    CompileUnit(
        "type TE = record end; TM = procedure of object; TS = string[10];"
        " procedure F(A: Int64; B: Double; C: Extended; D: Single; E: Integer);"
        " procedure O(A: array of Integer; B: Integer);"
        " procedure Z(A: TE; B: Integer);"
        " procedure M(A: TM; B: TS);",
        "procedure F(A: Int64; B: Double; C: Extended; D: Single; E: Integer); begin end;"
        " procedure O(A: array of Integer; B: Integer); begin end;"
        " procedure Z(A: TE; B: Integer); begin end;"
        " procedure M(A: TM; B: TS); begin end;");
    // Int64 and reals never take a register, even while EAX is free; Extended takes 12 bytes.
    const Layout& f = Of("F");
    // Stack slots count up from the last declared: D at 8, C at 8 + 4 = 12, B at 12 + 12 = 24, A
    // at 24 + 8 = 32. E is declared last and still finds EAX free.
    EXPECT_EQ(f.params, (std::vector<Placed>{{"A", kStack, 32, 8, 0, false},
                                             {"B", kStack, 24, 8, 0, false},
                                             {"C", kStack, 12, 12, 0, false},
                                             {"D", kStack, 8, 4, 0, false},
                                             {"E", kEAX, 0, 4, 0, false}}));
    EXPECT_EQ(f.paramEnd, 40);
    const Layout& o = Of("O");
    // Two declared parameters give three slots, as the open array's high bound has one of its own.
    ASSERT_EQ(o.params.size(), 3u);
    EXPECT_EQ(o.params[0].passing, 2);
    EXPECT_EQ(o.params[0].loc, kEAX);
    EXPECT_EQ(o.params[1].loc, kEDX) << "the high bound follows the array";
    EXPECT_EQ(o.params[2], (Placed{"B", kECX, 0, 4, 0, false}));
    // The value open array is copied onto the stack at run time, which sets this flag; the
    // equality also demands that no other frame flag is set at this point.
    EXPECT_EQ(o.frameFlags, kFrameDynamicStack);
    EXPECT_EQ(Of("F").frameFlags, 0);
    // An empty record has no slot: B takes the first register.
    EXPECT_EQ(Of("Z").params, (std::vector<Placed>{{"B", kEAX, 0, 4, 0, false}}));
    // A method pointer is 8 bytes on the stack; a short string goes by reference.
    EXPECT_EQ(Of("M").params, (std::vector<Placed>{{"A", kStack, 8, 8, 0, false}, {"B", kEAX, 0, 4, 1, true}}));
}

TEST_F(X86ParamAllocationTest, LayoutsWithoutARuleAreInternalErrors) {
    // Hand-built types suffice because the placement table reads just the form and the size for
    // these cases.
    TypeRecord file{};
    file.form = kFormFile;
    // Any nonzero size will do: a zero would return early as an empty value and never reach the
    // missing rule.
    file.size = 332;
    TypeRecord procedure6{};
    procedure6.form = kFormProcedure;
    // Neither a plain procedure pointer of at most 4 bytes nor a method pointer of 8.
    procedure6.size = 6;
    TypeRecord untyped{};
    untyped.form = kFormUntyped;
    // The early return for empty values leaves out untyped parameters, so a size of zero still
    // ends in the error for a form without a rule.
    untyped.size = 0;
    struct Case {
        const TypeRecord* type;
        const char* failure;
    };
    const Case cases[] = {
        {&file, "F2084 Internal Error: C4302"},
        {&procedure6, "F2084 Internal Error: C4303"},
        {&untyped, "F2084 Internal Error: C4302"},
    };
    for (const Case& c : cases) {
        // Earlier cases leave their messages behind; clearing them ensures that the last message
        // belongs to this case.
        host.messages.clear();
        EXPECT_NE(Protected([&] { x86::PlaceValueParam(c.type, 0); }), 0) << c.failure;
        std::vector<std::string> messages = Messages();
        ASSERT_FALSE(messages.empty()) << c.failure;
        EXPECT_NE(messages.back().find(c.failure), std::string::npos) << messages.back();
    }
    // A calling convention beyond safecall.
    TypeRecord procType{};
    procType.form = kFormProcedure;
    // The conventions run from 0, register, to 4, safecall, so 5 is the first value without a
    // rule.
    procType.proc.callConv = 5;
    // Zero bytes stand for a symbol at level 0, for which NewProcState looks for no enclosing
    // record.
    std::vector<char> storage(sizeof(Symbol) + 8, 0);
    auto* routine = reinterpret_cast<Symbol*>(storage.data());
    routine->type = &procType;
    host.messages.clear();
    // The routine must be made current first, as the allocation takes the convention from it. With
    // no parameters passed, the error can come only from the convention.
    EXPECT_NE(Protected([&] {
                  NewProcState(routine, nullptr, nullptr);
                  x86::AllocParms(nullptr);
              }),
              0);
    ASSERT_FALSE(Messages().empty());
    EXPECT_NE(Messages().back().find("F2084 Internal Error: C4301"), std::string::npos) << Messages().back();
}

}  // namespace
