// The x86 stubs byte for byte with their fixups and recorded sizes; package data keeping its own
// size; the delay-load stubs refusing package data; the dependency references of a
// type-initialising stub; a compile without the run-time helpers a stub names.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "emission_buffer.h"
#include "emission_fixture.h"
#include "fixups.h"
#include "options.h"
#include "routine_alignment.h"
#include "stubs.h"
#include "symbol.h"
#include "type_records.h"

namespace x86_stubs {

using Bytes = std::vector<std::uint8_t>;

class X86StubsTest : public EmissionTest {
protected:
    // A routine symbol with a procedure type of its own.
    Symbol* Routine(const char* name) {
        Symbol* s = Sym(name, kSymProc);
        types.push_back(std::make_unique<TypeRecord>());
        types.back()->form = kFormProcedure;
        s->type = types.back().get();
        return s;
    }
    struct Block {
        Bytes bytes;
        std::vector<Fix> fixups;  // counted from the block's start
    };
    Block Made(const std::function<void()>& make) {
        std::int32_t from = CodeOffset();
        std::size_t firstFix = Fixes().size();
        make();
        Block b;
        Bytes code = Code();
        b.bytes.assign(code.begin() + from, code.end());
        std::vector<Fix> all = Fixes();
        for (std::size_t i = firstFix; i < all.size(); ++i)
            if (all[i].kind != fixBlockStart) b.fixups.push_back({all[i].offset - from, all[i].kind, all[i].target});
        return b;
    }
    std::vector<std::unique_ptr<TypeRecord>> types;
};

TEST_F(X86StubsTest, StubsByteForByte) {
    compOptions.codeAlign = 0;
    Symbol* slot = Sym("__imp_Ext");
    Symbol* tail = Routine("__tail");
    Symbol* table = Sym("PackageInfo");
    Symbol* keep1 = Sym("K1");
    Symbol* keep2 = Sym("K2");
    Symbol* typeInit = Routine("T");
    keep1->next = keep2;
    keep2->next = typeInit;
    const struct {
        const char* what;
        Symbol* stub;
        std::function<void(Symbol*)> make;
        Bytes bytes;
        std::vector<Fix> fixups;
    } cases[] = {
        {"an import stub jumps through its slot",
         Routine("A"),
         [&](Symbol* s) { x86::GenImportStub(s, slot); },
         {0xFF, 0x25, 0, 0, 0, 0},
         {{2, fixAbs32, slot}}},
        {"a delay-load stub ends in two no-ops",
         Routine("B"),
         [&](Symbol* s) { x86::GenDelayImportStub(s, slot); },
         {0xFF, 0x25, 0, 0, 0, 0, 0x90, 0x90},
         {{2, fixAbs32, slot}}},
        {"a thunk entry saves the argument registers, pushes the slot and goes to the tail",
         Routine("C"),
         [&](Symbol* s) { x86::GenDelayImportThunkEntry(s, slot, tail); },
         {0x50, 0x52, 0x51, 0x68, 0, 0, 0, 0, 0xE9, 0, 0, 0, 0},
         {{4, fixAbs32, slot}, {9, fixRel32, tail}}},
        {"the package information getter",
         Routine("D"),
         [&](Symbol* s) { x86::GenGetPackageInfoTable(s, table); },
         {0xB8, 0, 0, 0, 0, 0xC3},
         {{1, fixAbs32, table}}},
        {"a type-initialising stub keeps the listed symbols before it",
         typeInit,
         [&](Symbol* s) { x86::GenTypeInitImportStub(s, slot, keep1); },
         {0xFF, 0x25, 0, 0, 0, 0},
         {{0, fixRefOnly, keep1}, {0, fixRefOnly, keep2}, {2, fixAbs32, slot}}},
        {"a type-initialising stub first in its list keeps nothing",
         Routine("E"),
         [&](Symbol* s) { x86::GenTypeInitImportStub(s, slot, s); },
         {0xFF, 0x25, 0, 0, 0, 0},
         {{2, fixAbs32, slot}}},
    };
    for (const auto& t : cases) {
        Block block = Made([&] { t.make(t.stub); });
        EXPECT_EQ(block.bytes, t.bytes) << t.what;
        EXPECT_EQ(block.fixups, t.fixups) << t.what;
        EXPECT_EQ(t.stub->type->size, static_cast<std::int32_t>(t.bytes.size())) << t.what;
        EXPECT_EQ(t.stub->type->align & 0x0F, ProcAlignCode(0)) << t.what << ": the routine alignment";
    }
    // Package data keeps its own size.
    Symbol* data = Routine("Data");
    data->memberFlags |= 0x80;
    data->type->size = 4;
    EXPECT_EQ(Made([&] { x86::GenImportStub(data, slot); }).bytes, (Bytes{0xFF, 0x25, 0, 0, 0, 0}));
    EXPECT_EQ(data->type->size, 4);
    Made([&] { x86::GenTypeInitImportStub(data, slot, nullptr); });
    EXPECT_EQ(data->type->size, 4);
}

// A delay-load stub is a routine: package data cannot be one.
TEST_F(X86StubsTest, TheDelayLoadStubsRefusePackageData) {
    const struct {
        const char* what;
        std::function<void(Symbol*)> make;
    } cases[] = {
        {"stub", [&](Symbol* s) { x86::GenDelayImportStub(s, Sym("slot")); }},
        {"entry", [&](Symbol* s) { x86::GenDelayImportThunkEntry(s, Sym("slot"), Routine("tail")); }},
        {"tail", [&](Symbol* s) { x86::GenDelayImportThunkTail(s, Sym("descriptor")); }},
    };
    for (const auto& t : cases) {
        Symbol* stub = Routine("S");
        stub->memberFlags |= 0x80;
        EXPECT_EQ(ErrorOf([&] { t.make(stub); }), "F2084 Internal Error: C5704") << t.what;
    }
}

// Without SysInit's delay-load helper the tail ends the compile naming it; without System's
// helper the abstract stub names that.
TEST_F(X86StubsTest, AMissingHelperEndsTheCompile) {
    EXPECT_EQ(ErrorOf([&] { x86::GenDelayImportThunkTail(Routine("T"), Sym("M")); }),
              "E2158 SysInit unit out of date or corrupted: missing '_DelayLoadHelper2'");
    EXPECT_EQ(ErrorOf([&] { x86::GenAbstractStub(Routine("Abs")); }),
              "E2158 System unit out of date or corrupted: missing '@AbstractError'");
}

}  // namespace x86_stubs
