/*
 * Compiles a small Pascal unit, then supplies by hand what a code generator would have left:
 * routine addresses, link symbols and a line table. A test calls MakeUnit first, then ImageBlock
 * to write and re-read the debug information, and may pass that result to Records to get at the
 * unit's symbols. The unit's emitted tables point into vectors the fixture owns, so those vectors
 * must stay unchanged while the unit is in use. TearDown detaches them before the base class
 * releases the compiled units.
 */
#include "debug_generation_fixture.h"

#include <cstring>

#include "debug_image_form.h"
#include "debug_names.h"
#include "debug_type_table.h"
#include "dir_search.h"
#include "compiler_files.h"
#include "linker_output.h"
#include "options.h"
#include "symbol.h"
#include "type_records.h"
#include "unit.h"

namespace {

// Lines 1 to 13, then the include file's two lines, then lines 14 on.
const char* const kUnit =
    "unit U;\n"                        // 1
    "interface\n"                      // 2
    "procedure Pub(A: Integer);\n"     // 3
    "implementation\n"                 // 4
    "var Z: Integer; Obj: TObject;\n"  // 5
    "procedure Outer(B: Integer);\n"   // 6
    "  var L: Integer;\n"              // 7
    "  procedure Inner;\n"             // 8
    "  begin\n"                        // 9
    "    L := B;\n"                    // 10
    "  end;\n"                         // 11
    "begin\n"                          // 12
    "  Inner;\n"                       // 13
    "{$I inc.inc}\n"                   // 14 (running lines 14 and 15 are the include file's)
    "  Z := L;\n"                      // 15
    "end;\n"                           // 16
    "procedure Pub(A: Integer);\n"     // 17
    "begin\n"                          // 18
    "  Outer(A);\n"                    // 19
    "end;\n"                           // 20
    "begin\n"                          // 21
    "  Z := 3;\n"                      // 22
    "end.\n";                          // 23

// MakeUnit sets this bit in the flags of the placed routines and of the variables Z and Obj.
constexpr std::uint8_t kPresent = 0x10;

}  // namespace

void DebugGenerationTest::SetUp() {
    DebugInfoTest::SetUp();
    // MakeUnit turns this global switch on, so the old value is kept for TearDown and no test
    // leaks its setting into the next.
    savedLocalSymbols = compOptions.switches['L' - 'A'];
}

void DebugGenerationTest::TearDown() {
    compOptions.switches['L' - 'A'] = savedLocalSymbols;
    // The emitted entries hold pointers into this fixture's vectors, so they are emptied before
    // the base TearDown releases the units. The unit is still null if a test never called MakeUnit
    // or its compile failed.
    if (unit)
        for (int slot : {kEmitLinkSymbols, kEmitLines, kEmitVarLocations, kEmitScopes}) unit->emitted[slot] = {};
    DebugInfoTest::TearDown();
}

Symbol* DebugGenerationTest::Local(Symbol* routine, const char* name) {
    // Nested routines hang on the same list as parameters and locals, which is how MakeUnit finds
    // Inner from Outer. A null routine or one without a type gives an empty walk and a null
    // result.
    for (Symbol* s = routine && routine->type ? routine->type->proc.params : nullptr; s; s = s->next)
        if (std::strcmp(s->name, name) == 0) return s;
    return nullptr;
}

void DebugGenerationTest::MakeUnit() {
    NewDir(3, "");
    host.Add("inc.inc", "  Z := Z + 1;\n  Z := Z * 2;\n");
    Source("U", kUnit);
    unit = Compile("U");
    // A failed ASSERT only leaves MakeUnit, not the calling test, so the pointers assigned further
    // down are then still null.
    ASSERT_NE(unit, nullptr) << ::testing::PrintToString(Messages());
    outer = Own(unit, "Outer");
    pub = Own(unit, "Pub");
    mainBlock = Own(unit, "U");
    inner = Local(outer, "Inner");
    ASSERT_TRUE(outer && pub && mainBlock && inner);
    // Switched on after the compile, in time for the debug information that ImageBlock writes.
    compOptions.switches['L' - 'A'] = 1;

    // Inner 16 bytes, Outer 32, Pub 16, the main block 8, one after the other.
    struct Placed {
        Symbol* sym;
        std::uint32_t size;
    };
    // The running address puts Inner at 0x401000, Outer at 0x401010, Pub at 0x401030 and the main
    // block at 0x401040, and ends at 0x401048.
    std::uint32_t address = kCodeBase;
    for (const Placed& p : {Placed{inner, 16}, Placed{outer, 32}, Placed{pub, 16}, Placed{mainBlock, 8}}) {
        p.sym->value = address;
        p.sym->flags |= kPresent;
        LinkSymbolRecord r{};
        r.symbol = p.sym;
        r.size = p.size;
        links.push_back(r);
        address += p.size;
    }
    for (const char* name : {"Z", "Obj"}) Own(unit, name)->flags |= kPresent;
    // Each entry: the step to the next running line and the code bytes of the line it leaves.
    lineTable = {
        {9, 0}, {1, 3},  {1, 10}, {1, 3},                          // Inner: 9, 10, 11
        {1, 4}, {1, 5},  {1, 6},  {0, 4}, {1, 2}, {1, 0}, {1, 7},  // Outer: 12, 13, 14, 15 twice, 16 empty, 17
        {2, 4},                                                    // 18
        {1, 3}, {1, 10}, {1, 3},                                   // Pub: 20, 21, 22
        {1, 2}, {1, 6},                                            // main block: 23, 24
    };
    // Taken only now that both vectors are complete, since a later push_back could move their
    // storage. The lengths are in bytes, not records.
    unit->emitted[kEmitLinkSymbols] = {links.data(),
                                       static_cast<std::int32_t>(links.size() * sizeof(LinkSymbolRecord))};
    // The byte counts must add up to the sizes placed above: 3 + 10 + 3 is Inner's 16, 4 + 5 + 6 +
    // 4 + 2 + 0 + 7 + 4 is Outer's 32, 3 + 10 + 3 is Pub's 16 and 2 + 6 the main block's 8.
    unit->emitted[kEmitLines] = {lineTable.data(), static_cast<std::int32_t>(lineTable.size() * sizeof(LineRecord))};
    unit->sectionInfo[0] = {kCodeBase, address - kCodeBase, 0};
}

DebugInfoReader DebugGenerationTest::ImageBlock() {
    // The write runs under Protected, so a fatal error lands in lastTrap and the flush and close
    // below still happen. The reader then gets whatever reached the file.
    FileHandle file = FileCreate("image.qds");
    ResetLinkerIO();
    InitLinkerIO(file, "image.qds");
    lastTrap = Protected([&] { WriteImageDebugInfo(kCodeBase, 0, 0x402000, 0x403000, 0, 0); });
    FlushBuffer();
    ShutdownLinkerIO();
    FileClose(file);
    return DebugInfoReader(host.files["image.qds"], kPacked);
}

std::vector<DebugRecordView> DebugGenerationTest::Records(const DebugInfoReader& block) {
    // Module numbers in the block count from 1, so modules[m] owns the symbols whose module is m +
    // 1. The result is empty when U has no module or no symbols subsection.
    for (std::size_t m = 0; m < block.modules.size(); ++m)
        if (block.modules[m].name == "U")
            for (const DebugSymbolsView& s : block.symbols)
                if (s.module == m + 1) return s.records;
    return {};
}
