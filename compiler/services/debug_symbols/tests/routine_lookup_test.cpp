// Routines by code address over a debuggee whose one unit was loaded away from its link base: the
// routine holding an address, where it starts in the debuggee and its code size, and nothing
// changed when no unit or routine holds the address.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "call_stack_symbols.h"
#include "compiler_fixture.h"
#include "debug_symbol_services.h"
#include "evaluator_engine.h"
#include "routine_lookup.h"
#include "symbol.h"
#include "type_records.h"
#include "unit.h"

namespace {
// Named apart from the other call-stack fixtures it shares a batch with.
namespace routine_lookup_fixture {

using ADDRESS = KernelCodeAddress;

// The unit's code block was loaded here; its routines lie at offsets within it.
constexpr ADDRESS kBlockBase = 0x10400000;
constexpr ADDRESS kBlockSize = 0x1000;

struct FixtureRoutine {
    std::uint64_t offset;
    std::int32_t size;
    Symbol* symbol;
};

struct LookupFixture {
    UnitRecord* unit;
    FixtureRoutine routines[2];
};
LookupFixture fx;

UnitRecord* FindUnit(std::uint64_t address, std::int32_t* block) {
    *block = address >= kBlockBase && address < kBlockBase + kBlockSize ? 3 : -1;
    return *block == 3 ? fx.unit : nullptr;
}
// The block's own offsets: the load address less the block's base.
Symbol* FindProc(std::uint64_t address, std::uint64_t* routineAddress) {
    std::uint64_t offset = address - kBlockBase;
    for (const FixtureRoutine& r : fx.routines) {
        if (offset < r.offset || offset >= r.offset + static_cast<std::uint64_t>(r.size)) continue;
        *routineAddress = r.offset;
        return r.symbol;
    }
    return nullptr;
}
std::uint64_t BlockBase(std::int32_t block) { return block == 3 ? kBlockBase : 0; }

Symbol* NewRoutine(const char* name, std::int32_t size) {
    auto* s = static_cast<Symbol*>(std::calloc(1, sizeof(Symbol) + std::strlen(name)));
    std::strcpy(s->name, name);
    s->kind = kSymProc;
    s->type = static_cast<TypeRecord*>(std::calloc(1, sizeof(TypeRecord)));
    s->type->form = kFormProcedure;
    s->type->size = size;
    return s;
}

class RoutineLookupTest : public CompilerTest {
protected:
    void SetUp() override {
        CompilerTest::SetUp();
        fx.unit = static_cast<UnitRecord*>(std::calloc(1, sizeof(UnitRecord)));
        fx.routines[0] = {0x100, 0x40, NewRoutine("First", 0x40)};
        fx.routines[1] = {0x180, 0x22, NewRoutine("Second", 0x22)};
        callStackSymbols = kNoCallStackSymbols;
        callStackSymbols.findUnitByLoad = FindUnit;
        callStackSymbols.findProcByLoad = FindProc;
        debugSymbolServices.blockLoadBase = BlockBase;
    }
    void TearDown() override {
        callStackSymbols = kNoCallStackSymbols;
        debugSymbolServices.blockLoadBase = nullptr;
        for (FixtureRoutine& r : fx.routines) {
            std::free(r.symbol->type);
            std::free(r.symbol);
        }
        std::free(fx.unit);
        CompilerTest::TearDown();
    }
};

TEST_F(RoutineLookupTest, TheRoutineHoldingAnAddressIsFoundWhereTheBlockWasLoaded) {
    struct Case {
        const char* what;
        ADDRESS address;
        int routine;  // index in the fixture; -1 none
    };
    const Case cases[] = {
        {"first byte", kBlockBase + 0x100, 0},
        {"inside", kBlockBase + 0x123, 0},
        {"last byte", kBlockBase + 0x13F, 0},
        {"second routine", kBlockBase + 0x190, 1},
        {"between the routines", kBlockBase + 0x150, -1},
        {"in the unit before its routines", kBlockBase + 0x10, -1},
        {"the routine's offset taken as an address", 0x123, -1},
        {"outside every unit", 0x20000000, -1},
    };
    Symbol* const untouched = reinterpret_cast<Symbol*>(std::uintptr_t{0x5A5A});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Symbol* routine = untouched;
        ADDRESS start = 0x77;
        std::int32_t size = -7;
        int found = LookupProc(c.address, &routine, &start, &size);
        if (c.routine < 0) {
            EXPECT_EQ(found, 0);
            EXPECT_EQ(routine, untouched);
            EXPECT_EQ(start, ADDRESS{0x77});
            EXPECT_EQ(size, -7);
            EXPECT_EQ(GetFunctionAddress(c.address), ADDRESS{0});
            continue;
        }
        const FixtureRoutine& r = fx.routines[c.routine];
        EXPECT_EQ(found, 1);
        EXPECT_EQ(routine, r.symbol);
        EXPECT_EQ(start, kBlockBase + r.offset);
        EXPECT_EQ(size, r.size);
        EXPECT_EQ(GetFunctionAddress(c.address), kBlockBase + r.offset);
#ifndef QX_TARGET_X86
        // The kernels ask through the evaluator's engine table (64-bit addresses).
        EXPECT_EQ(kLibraryEvaluatorEngine.getFunctionAddress(c.address), kBlockBase + r.offset);
#endif
    }
}

}  // namespace routine_lookup_fixture
}  // namespace
