// Where the x86 library's call stack finds the parameters of a routine stopped on its first
// instruction: the compiled routines' own conventions, asked through the hook the library's start
// fills, leaving the parameter symbols as they were.

#include <gtest/gtest.h>

#ifdef QX_TARGET_X86

#include <cstdlib>
#include <string>
#include <vector>

#include "call_frames.h"
#include "call_stack_symbols.h"
#include "compile_fixture.h"
#include "debug_symbol_services.h"
#include "debuggee_symbol_locations.h"
#include "expression_values.h"
#include "process_state.h"
#include "symbol.h"
#include "type_records.h"

namespace {

class X86EntryParametersTest : public CompileTest {};

struct Place {
    std::string name;
    std::uint16_t location;
};

std::vector<Place> Places(Symbol* routine, std::int32_t* paramSize) {
    std::vector<Place> places;
    for (const ParmLoc* l = callStackSymbols.allocParms(routine, paramSize); l; l = l->next)
        places.push_back({l->symbol ? l->symbol->name : "?", l->location});
    return places;
}

TEST_F(X86EntryParametersTest, EachConventionPutsTheParametersWhereItsCallersDo) {
    AddRuntimeUnits();
    Source("T",
           "unit T; interface\n"
           "function R(A, B, C, D: Integer): Integer;\n"
           "function S(A, B: Integer): Integer; stdcall;\n"
           "implementation\n"
           "function R(A, B, C, D: Integer): Integer; begin Result := 0; end;\n"
           "function S(A, B: Integer): Integer; stdcall; begin Result := 0; end;\n"
           "end.\n");
    UnitRecord* unit = Compile("T");
    ASSERT_NE(unit, nullptr) << ::testing::PrintToString(Messages());
    Symbol* r = Own(unit, "R");
    Symbol* s = Own(unit, "S");
    ASSERT_NE(r, nullptr);
    ASSERT_NE(s, nullptr);
    std::vector<std::uint64_t> values;
    for (Symbol* p = r->type->proc.params; p; p = p->next) values.push_back(p->value);

    std::int32_t size = 0;
    std::vector<Place> places = Places(r, &size);
    // EAX, EDX, ECX, then the stack; the list runs from the last parameter to the first.
    ASSERT_EQ(places.size(), 4u);
    EXPECT_EQ(places[0].name, "D");
    EXPECT_EQ(places[0].location, kParmLocOnStack);
    EXPECT_EQ(places[1].name, "C");
    EXPECT_EQ(places[1].location, 2);
    EXPECT_EQ(places[3].name, "A");
    EXPECT_EQ(places[3].location, 0);
    EXPECT_EQ(size, 4);
    // The routine's symbols keep their own offsets.
    std::size_t i = 0;
    for (Symbol* p = r->type->proc.params; p; p = p->next) EXPECT_EQ(p->value, values[i++]) << p->name;

    places = Places(s, &size);
    ASSERT_EQ(places.size(), 2u);
    EXPECT_EQ(places[0].location, kParmLocOnStack);
    EXPECT_EQ(places[1].location, kParmLocOnStack);
    EXPECT_EQ(size, 8);
}

// Stopped on the routine's first instruction, a stack parameter lies above the return address ESP
// points at, and a register parameter is in its register.
TEST_F(X86EntryParametersTest, AtTheFirstInstructionTheParametersAreWhereTheCallerPutThem) {
    AddRuntimeUnits();
    Source("T",
           "unit T; interface\n"
           "function R(A, B, C, D: Integer): Integer;\n"
           "implementation\n"
           "function R(A, B, C, D: Integer): Integer; begin Result := 0; end;\n"
           "end.\n");
    UnitRecord* unit = Compile("T");
    ASSERT_NE(unit, nullptr) << ::testing::PrintToString(Messages());
    Symbol* r = Own(unit, "R");
    ASSERT_NE(r, nullptr);
    Symbol* a = nullptr;
    Symbol* d = nullptr;
    for (Symbol* p = r->type->proc.params; p; p = p->next) {
        if (std::string(p->name) == "A") a = p;
        if (std::string(p->name) == "D") d = p;
    }
    ASSERT_NE(a, nullptr);
    ASSERT_NE(d, nullptr);
    constexpr std::uint64_t kCode = 0x401000, kEsp = 0x18000;
    r->value = kCode;
    debugSymbolServices.blockOfLoad = [](std::uint64_t) { return 0; };
    debugSymbolServices.blockLoadBase = [](std::int32_t) -> std::uint64_t { return 0; };
    ResetCallFrames();
    CallFrame& frame = CallFrames()[0];
    frame = CallFrame{};
    frame.routine = r;
    frame.rip = kCode;
    frame.rsp = kEsp;
    processState.frameCount = 1;
    std::int32_t size = 0;
    CopyParmsToHeap(callStackSymbols.allocParms(r, &size));

    ValueLocation at{};
    LocateSymbol(d, &at);
    EXPECT_EQ(at.kind, kLocDebuggee);
    EXPECT_EQ(at.address, kEsp + 4);
    LocateSymbol(a, &at);
    EXPECT_EQ(at.kind, kLocRegister);
    EXPECT_EQ(at.registerNo, 0u);

    ProcessFreeCallStackParmsOnHeap(&processState);
    std::free(processState.frames);
    processState.frames = nullptr;
    processState.frameCount = 0;
    debugSymbolServices = {};
}

}  // namespace

#endif
