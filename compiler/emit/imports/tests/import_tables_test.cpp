// Images with imports, delay imports and exports, linked from hand-made units and read back: one
// directory entry and one slot per DLL and import whichever unit names them, ordinals with the top
// bit, the delay-load descriptors with their relocated slots, the export slots, names and ordinals
// with the exports that cannot be written. The host build also reads the images with llvm-readobj and
// runs the 64-bit ones under wine64.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#ifndef _WIN32
#include <sys/wait.h>

#include "MissingPrerequisite.h"
#include "command_output.h"
#endif

#include "fixups.h"
#include "needed_symbols.h"
#include "import_fixture.h"
#include "options.h"
#include "symbol.h"
#include "type_records.h"
#include "unit.h"

namespace {

#ifndef QX_TARGET_X86
constexpr bool kPlus = true;
constexpr std::uint32_t kSlot = 8;
#else
constexpr bool kPlus = false;
constexpr std::uint32_t kSlot = 4;
#endif
constexpr std::uint32_t kBase = 0x400000;

// Code whose fields the fixups fill: four bytes per call target.
std::vector<std::uint8_t> Fields(std::size_t n) { return std::vector<std::uint8_t>(4 * n + 1, 0xC3); }
std::vector<FixtureUnit::Fix> CallsTo(const std::vector<Symbol*>& targets) {
    std::vector<FixtureUnit::Fix> fixes;
    for (std::size_t i = 0; i < targets.size(); ++i)
        fixes.push_back({static_cast<std::uint32_t>(4 * i), fixRel32, targets[i]});
    return fixes;
}

using ImportKey = std::tuple<std::string, std::string, std::uint32_t, bool>;

// Two units import ExitProcess from one DLL under two spellings of its name; Beep comes with two
// hints, and a routine of another DLL by ordinal 12.
TEST_F(ImportTablesTest, ImportsShareOneEntryAndSlotPerDllAndKey) {
    BeginImage(0);
    Symbol* exitP = prog.Import("kernel32.dll", "ExitProcess");
    Symbol* beep0 = prog.Import("kernel32.dll", "Beep", 0);
    Symbol* beep5 = prog.Import("kernel32.dll", "Beep", 5);
    Symbol* ordinal = prog.Import("user32.dll", "", 12);
    std::vector<Symbol*> stubs = {prog.ImportStub("ExitP", exitP), prog.ImportStub("Beep0", beep0),
                                  prog.ImportStub("Beep5", beep5), prog.ImportStub("Ord12", ordinal)};
    Unit other;
    other.fixture = std::make_unique<FixtureUnit>("U");
    Symbol* exitU = other.Import("KERNEL32.DLL", "ExitProcess");
    stubs.push_back(other.ImportStub("ExitU", exitU));
    // An import no code uses stays out.
    prog.Import("unused.dll", "Nothing");
    other.Finish();
    EndImage(Fields(stubs.size()), CallsTo(stubs));
    ASSERT_TRUE(Link("P.exe")) << ::testing::PrintToString(Messages());
    ImageView image(host.files.at("P.exe"));

    const ImageSection* idata = image.Find(".idata");
    ASSERT_NE(idata, nullptr);
    EXPECT_EQ(idata->characteristics, 0xC0000040u);
    // Directory 3 × 20 (rounded to 8 in PE32+), the tables 2 × (4 imports + 2 DLLs) slots, the names
    // "kernel32.dll" 14, "user32.dll" 12, ExitProcess 2 + 12, Beep 2 + 6 twice.
    const std::uint32_t tables = kSlot * 6;
    const std::uint32_t size = (kPlus ? 64 : 60) + 2 * tables + 56;
    EXPECT_EQ(idata->virtualSize, size);
    EXPECT_EQ(image.Directory(1), std::make_pair(idata->rva, size));
    EXPECT_EQ(image.Directory(12), std::make_pair(idata->rva + (kPlus ? 64 : 60) + tables, tables));

    std::vector<ReadImport> imports = ReadImports(image);
    std::set<ImportKey> keys;
    for (const ReadImport& r : imports) keys.insert({r.dll, r.name, r.byOrdinal ? 0 : r.hint, r.byOrdinal});
    std::set<ImportKey> expected = {{"kernel32.dll", "ExitProcess", 0, false},
                                    {"kernel32.dll", "Beep", 0, false},
                                    {"kernel32.dll", "Beep", 5, false},
                                    {"user32.dll", "", 0, true}};
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(imports.size(), 4u);
    for (const ReadImport& r : imports) {
        SCOPED_TRACE(r.dll + " " + r.name);
        // Before loading the address table holds what the lookup table does.
        std::uint64_t slot = kSlot == 8 ? image.U64(At(image, r.slotRva)) : image.U32(At(image, r.slotRva));
        EXPECT_EQ(slot, r.entry);
        if (r.byOrdinal) {
            EXPECT_EQ(r.entry, kPlus ? 0x800000000000000Cull : 0x8000000Cull);
            EXPECT_EQ(ordinal->value, kBase + r.slotRva);
        }
        if (r.name == "ExitProcess") {
            EXPECT_EQ(exitP->value, kBase + r.slotRva);
            EXPECT_EQ(exitU->value, kBase + r.slotRva);
        }
        if (r.name == "Beep") EXPECT_EQ((r.hint == 5 ? beep5 : beep0)->value, kBase + r.slotRva);
    }
    // Each stub jumps through its import's slot.
    const ImageSection* text = image.Find(".text");
    for (Symbol* stub : {stubs[0], stubs[4]}) {
        auto rva = static_cast<std::uint32_t>(stub->value) - kBase;
        auto field = static_cast<std::int32_t>(image.U32(text->rawOffset + rva - text->rva + 2));
        EXPECT_EQ(rva + 6 + field, exitP->value - kBase);
    }

#ifndef _WIN32
    std::string out;
    Readobj("P.exe", "--coff-imports", &out);
    if (HasFatalFailure() || IsSkipped()) return;
    for (const char* text : {"Name: kernel32.dll", "Name: user32.dll", "Symbol: ExitProcess (0)", "Symbol: Beep (0)",
                             "Symbol: Beep (5)", "Symbol:  (12)"})
        EXPECT_NE(out.find(text), std::string::npos) << text << "\n" << out;
    EXPECT_EQ(out.find("unused.dll"), std::string::npos) << out;
#endif
}

// Without imports, delay imports or exports the image has none of their sections or directories.
TEST_F(ImportTablesTest, AnImageWithoutImportsOrExportsHasNoTables) {
    BeginImage(kUnitLibrary);
    EndImage({0xC3}, {});
    ASSERT_TRUE(Link("P.dll")) << ::testing::PrintToString(Messages());
    ImageView image(host.files.at("P.dll"));
    for (const char* name : {".idata", ".didata", ".edata"}) EXPECT_EQ(image.Find(name), nullptr) << name;
    for (int directory : {0, 1, 12, 13}) EXPECT_EQ(image.Directory(directory), std::make_pair(0u, 0u)) << directory;
}

struct DelayCase {
    const char* what;
    const char* helper;
    std::uint32_t attributes;
};

// The descriptors of two delay-loaded routines of one DLL: RVAs in PE32+, and in PE32 only with
// the helper that reads them; the slots hold the thunks' addresses and are relocated.
TEST_F(ImportTablesTest, DelayLoadDescriptorsPointAtRelocatedThunkSlots) {
    std::vector<DelayCase> cases = {{"with the helper for RVAs", "@DelayLoadHelper2", 1}};
    if (!kPlus) cases.push_back({"with the older helper", "@DelayLoadHelper", 0});
    for (const DelayCase& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        BeginImage(0, c.helper);
        Symbol* answer = prog.DelayedStub("L.dll", "Answer", helper);
        Symbol* other = prog.DelayedStub("L.dll", "Other", helper);
        EndImage(Fields(2), CallsTo({answer, other}));
        ASSERT_TRUE(Link("P.exe")) << ::testing::PrintToString(Messages());
        ImageView image(host.files.at("P.exe"));
        const ImageSection* didata = image.Find(".didata");
        ASSERT_NE(didata, nullptr);
        EXPECT_EQ(didata->characteristics, 0xC0000040u);
        // 2 descriptors, handles with RVAs, address and name tables of (3 elements + 1 DLL) slots,
        // bound and unload tables of 3, the names "L.dll" 6, "Answer" 2 + 8, "Other" 2 + 6.
        const std::uint32_t handles = c.attributes ? 2 * kSlot : 0;
        const std::uint32_t size = 64 + handles + 2 * 4 * kSlot + 2 * 3 * kSlot + 24;
        EXPECT_EQ(didata->virtualSize, size);
        // The directory's size counts the descriptors, the zero one included.
        EXPECT_EQ(image.Directory(13), std::make_pair(didata->rva, 64u));

        const std::uint32_t d = didata->rva;
        auto field = [&](std::uint32_t at) { return image.U32(At(image, d + at)); };
        // A descriptor field as an RVA whichever form it is written in.
        auto rvaOf = [&](std::uint32_t at) { return c.attributes ? field(at) : field(at) - kBase; };
        EXPECT_EQ(field(0), c.attributes);
        EXPECT_EQ(StringAt(image, rvaOf(4)), "L.dll");
        EXPECT_EQ(field(8), c.attributes ? d + 64 : 0u);
        for (std::uint32_t at = 32; at < 64; at += 4) EXPECT_EQ(field(at), 0u) << "the zero descriptor, " << at;
        std::uint32_t addresses = rvaOf(12), names = rvaOf(16), bound = rvaOf(20), unload = rvaOf(24);
        EXPECT_EQ(addresses, d + 64 + handles);
        EXPECT_EQ(names, addresses + 4 * kSlot);
        EXPECT_EQ(bound, names + 4 * kSlot);
        EXPECT_EQ(unload, bound + 3 * kSlot);

        std::vector<std::pair<std::uint32_t, std::uint32_t>> relocations = Relocations(image);
        auto relocated = [&](std::uint32_t type, std::uint32_t rva) {
            return std::find(relocations.begin(), relocations.end(), std::make_pair(type, rva)) != relocations.end();
        };
        const std::uint32_t slotType = kPlus ? 10 : 3;
        // The table's relocations are the first recorded.
        ASSERT_FALSE(relocations.empty());
        EXPECT_GE(relocations.front().second, d);
        EXPECT_LT(relocations.front().second, d + size);
        if (!c.attributes)
            for (std::uint32_t at : {4u, 12u, 16u, 20u, 24u}) EXPECT_TRUE(relocated(3, d + at)) << at;

        std::set<std::string> routines;
        UnitRecord* unit = main->unit;
        Symbol* descriptor = unit->delayedLibraries->symLink;
        while (descriptor->next) descriptor = descriptor->next;
        EXPECT_EQ(descriptor->value, kBase + d);
        for (std::uint32_t i = 0; i < 2; ++i) {
            std::uint32_t slot = addresses + kSlot * i;
            std::uint64_t thunk = kSlot == 8 ? image.U64(At(image, slot)) : image.U32(At(image, slot));
            std::uint64_t again =
                kSlot == 8 ? image.U64(At(image, unload + kSlot * i)) : image.U32(At(image, unload + kSlot * i));
            EXPECT_EQ(again, thunk);
            EXPECT_EQ(image.U32(At(image, bound + kSlot * i)), 0u);
            EXPECT_TRUE(relocated(slotType, slot)) << slot;
            EXPECT_TRUE(relocated(slotType, unload + kSlot * i));
            std::uint32_t hintName = image.U32(At(image, names + kSlot * i));
            if (!c.attributes) {
                EXPECT_TRUE(relocated(3, names + kSlot * i));
                hintName -= kBase;
            }
            std::string name = StringAt(image, hintName + 2);
            routines.insert(name);
            Symbol* entry = unit->delayedLibraries->symLink;
            while (entry && name != entry->name) entry = entry->next;
            ASSERT_NE(entry, nullptr) << name;
            EXPECT_EQ(entry->value, kBase + slot);
            // The slot names the routine's own thunk.
            std::string thunkName = "$thunk_" + name;
            Symbol* thunkSym = nullptr;
            for (Symbol* s = UnitSymbolList(main->unit); s; s = s->next)
                if (thunkName == s->name) thunkSym = s;
            ASSERT_NE(thunkSym, nullptr);
            EXPECT_EQ(thunk, thunkSym->value);
        }
        EXPECT_EQ(image.U32(At(image, names + 2 * kSlot)), 0u) << "the DLL's names end with a zero entry";
        EXPECT_EQ(routines, (std::set<std::string>{"Answer", "Other"}));

#ifndef _WIN32
        if (c.attributes) {
            std::string out;
            Readobj("P.exe", "--coff-imports", &out);
            if (HasFatalFailure() || IsSkipped()) return;
            for (const char* text : {"DelayImport {", "Name: L.dll", "Symbol: Answer (0)", "Symbol: Other (0)"})
                EXPECT_NE(out.find(text), std::string::npos) << text << "\n" << out;
        }
#endif
    }
}

struct ExportSpec {
    const char* name;
    std::int32_t index;
    std::uint8_t kind;  // routine, VMT or type symbol
    std::uint8_t form;  // of a VMT's type
};
struct ExportCase {
    const char* what;
    std::vector<ExportSpec> exports;
    // The address-table slots by export name ("" empty), the names in order and their ordinals.
    std::vector<std::string> slots;
    std::vector<std::string> names;
    std::vector<std::uint16_t> ordinals;
    std::vector<std::string> messages;
};

// The export directory: given indexes first, the lowest free slot for the others, names in byte
// order with their ordinals; a class exports its class reference, an object type its own, a type
// its information past the first pointer; an index taken or too large is an error and left out.
TEST_F(ImportTablesTest, ExportsFillTheirSlotsNamesAndOrdinals) {
    const std::uint32_t classReference = 25 * kSlot, objectReference = 3 * kSlot, typeOffset = kSlot;
    std::vector<ExportCase> cases = {
        {"an index and a free slot",
         {{"b", 0, kSymProc, 0}, {"a", 3, kSymProc, 0}},
         {"b", "", "a"},
         {"a", "b"},
         {2, 0},
         {}},
        {"names in byte order",
         {{"b", 0, kSymProc, 0}, {"B", 0, kSymProc, 0}, {"a", 0, kSymProc, 0}},
         {"b", "B", "a"},
         {"B", "a", "b"},
         {1, 2, 0},
         {}},
        {"class, object and type",
         {{"TK", 0, kSymClassVmt, kFormClass}, {"TO", 0, kSymClassVmt, kFormObject}, {"TT", 0, kSymType, 0}},
         {"TK", "TO", "TT"},
         {"TK", "TO", "TT"},
         {0, 1, 2},
         {}},
        {"an index taken and one beyond 16 bits",
         {{"x", 2, kSymProc, 0}, {"y", 2, kSymProc, 0}, {"z", 70000, kSymProc, 0}},
         {"", "x"},
         {"x"},
         {1},
         {"E2276 Identifier 'y' cannot be exported", "E2276 Identifier 'z' cannot be exported"}},
    };
    for (const ExportCase& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        BeginImage(kUnitLibrary);
        std::vector<Symbol*> symbols;
        for (const ExportSpec& e : c.exports) {
            Symbol* s = nullptr;
            if (e.kind == kSymProc) {
                s = prog.Routine(e.name);
                prog.Code(s, {0xB8, 0x2A, 0x00, 0x00, 0x00, 0xC3});
            } else {
                s = prog.fixture->Add(e.kind, e.name, prog.fixture->Type(0x100, 3, e.form));
                prog.Code(s, std::vector<std::uint8_t>(e.kind == kSymType ? 16 : 0x100, 0));
            }
            prog.Export(s, e.name, e.index);
            symbols.push_back(s);
        }
        EndImage({0xB8, 0x01, 0x00, 0x00, 0x00, 0xC3}, {});
        bool written = Link("L.dll");
        EXPECT_EQ(Messages(), c.messages);
        // A reported error fails the link; the recording host keeps what was written, which a disk
        // would lose, so the exports left out show.
        EXPECT_EQ(written, c.messages.empty());
        ASSERT_EQ(host.files.count("L.dll"), 1u);
        ImageView image(host.files.at("L.dll"));
        const ImageSection* edata = image.Find(".edata");
        ASSERT_NE(edata, nullptr);
        EXPECT_EQ(edata->characteristics, 0x40000040u);
        const std::uint32_t e = edata->rva;
        auto u32 = [&](std::uint32_t at) { return image.U32(At(image, e + at)); };
        const auto functions = static_cast<std::uint32_t>(c.slots.size());
        const auto count = static_cast<std::uint32_t>(c.names.size());
        EXPECT_EQ(image.Directory(0), std::make_pair(e, edata->virtualSize));
        EXPECT_EQ(u32(0), 0u);
        EXPECT_EQ(StringAt(image, u32(12)), "L.dll");
        EXPECT_EQ(u32(12), e + 40 + 4 * functions + 6 * count);
        EXPECT_EQ(u32(16), 1u);
        EXPECT_EQ(u32(20), functions);
        EXPECT_EQ(u32(24), count);
        EXPECT_EQ(u32(28), e + 40);
        EXPECT_EQ(u32(32), e + 40 + 4 * functions);
        EXPECT_EQ(u32(36), e + 40 + 4 * functions + 4 * count);
        for (std::uint32_t i = 0; i < functions; ++i) {
            SCOPED_TRACE(i);
            std::uint32_t address = u32(40 + 4 * i);
            if (c.slots[i].empty()) {
                EXPECT_EQ(address, 0u);
                continue;
            }
            std::size_t k = 0;
            while (c.exports[k].name != c.slots[i]) ++k;
            std::uint32_t expected = static_cast<std::uint32_t>(symbols[k]->value) - kBase;
            if (c.exports[k].kind == kSymClassVmt)
                expected += c.exports[k].form == kFormObject ? objectReference : classReference;
            if (c.exports[k].kind == kSymType) expected += typeOffset;
            EXPECT_EQ(address, expected);
        }
        std::vector<std::string> names;
        std::vector<std::uint16_t> ordinals;
        for (std::uint32_t i = 0; i < count; ++i) {
            names.push_back(StringAt(image, u32(40 + 4 * functions + 4 * i)));
            ordinals.push_back(
                static_cast<std::uint16_t>(image.U16(At(image, e + 40 + 4 * functions + 4 * count + 2 * i))));
        }
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(ordinals, c.ordinals);

#ifndef _WIN32
        if (!written) continue;
        std::string out;
        Readobj("L.dll", "--coff-exports", &out);
        if (HasFatalFailure() || IsSkipped()) return;
        for (std::uint32_t i = 0; i < count; ++i)
            EXPECT_NE(out.find("Name: " + c.names[i] + "\n"), std::string::npos) << c.names[i] << "\n" << out;
#endif
    }
}

#if !defined(_WIN32) && !defined(QX_TARGET_X86)

// sub rsp, 0x28; call first; mov ecx, eax; call ExitProcess; int3
const std::vector<std::uint8_t> kCallAndExit = {0x48, 0x83, 0xEC, 0x28, 0xE8, 0, 0, 0,   0,
                                                0x89, 0xC1, 0xE8, 0,    0,    0, 0, 0xCC};

class ImportTablesRunTest : public ImportTablesTest {
protected:
    // A DLL at the programs' own preferred base, so that the loader must move it: its entry point
    // reads a relocated data pointer, and it exports the routine.
    std::string LinkLibrary(const char* name, const char* exportName, const std::vector<std::uint8_t>& code,
                            const char* delayedName = nullptr) {
        TearDown();
        SetUp();
        BeginImage(kUnitLibrary, delayedName ? "@DelayLoadHelper2" : nullptr);
        Symbol* target = prog.Data("Target", 4);
        prog.Code(target, {42, 0, 0, 0});
        Symbol* cell = prog.Data("Cell", 8, 3);
        prog.Code(cell, std::vector<std::uint8_t>(8, 0), {{0, fixAbs64, target}});
        Symbol* routine = prog.Routine(exportName);
        Symbol* delayed = delayedName ? prog.DelayedStub("L.dll", delayedName, helper) : nullptr;
        prog.blocks.insert(prog.blocks.begin() + 2, CodeBlock{routine, code, {}});
        if (delayed) prog.blocks[2].fixes = {{5, fixRel32, delayed}};
        prog.Export(routine, exportName);
        // mov rax, [Cell]; mov eax, 1; ret
        EndImage({0x48, 0x8B, 0x05, 0, 0, 0, 0, 0xB8, 0x01, 0x00, 0x00, 0x00, 0xC3}, {{3, fixRel32, cell}});
        EXPECT_TRUE(Link(name)) << ::testing::PrintToString(Messages());
        return host.files[name];
    }

    int Run(const std::string& program, const std::vector<std::pair<std::string, std::string>>& dlls,
            std::string* out) {
        for (const auto& [name, bytes] : dlls) {
            host.files[name] = bytes;
            OnDisk(name);
        }
        std::string path = OnDisk(program);
        return CommandOutput(std::string(PROJECT_SOURCE_DIR) + "/scripts/wine '" + path + "' 2>&1", out);
    }
};

// The program exits with the code it hands ExitProcess through its import.
TEST_F(ImportTablesRunTest, AProgramExitsThroughItsImport) {
    BeginImage(0);
    Symbol* exit = prog.ImportStub("ExitProcess", prog.Import("kernel32.dll", "ExitProcess"));
    // sub rsp, 0x28; mov ecx, 42; call ExitProcess; int3
    EndImage({0x48, 0x83, 0xEC, 0x28, 0xB9, 0x2A, 0x00, 0x00, 0x00, 0xE8, 0, 0, 0, 0, 0xCC}, {{10, fixRel32, exit}});
    ASSERT_TRUE(Link("P.exe")) << ::testing::PrintToString(Messages());
    std::string out;
    int status = Run("P.exe", {}, &out);
    if (CommandMissing(status)) SKIP_OR_FAIL_MISSING("wine64");
    ASSERT_TRUE(WIFEXITED(status)) << out;
    EXPECT_EQ(WEXITSTATUS(status), 42) << out;
}

struct RunCase {
    const char* what;
    bool delayed;
    bool throughDll;  // the delay-loading code is in a DLL moved from its base
};

// L.dll exports Answer (42); the program calls it through its import, on its first call through a
// delay-load, or through M.dll, itself moved from its base, which delay-loads it, and exits with it.
TEST_F(ImportTablesRunTest, AnExportOfAMovedDllRunsThroughImportsAndDelayLoads) {
    const std::vector<std::uint8_t> kAnswer = {0xB8, 0x2A, 0x00, 0x00, 0x00, 0xC3};
    // sub rsp, 0x28; call Answer; add rsp, 0x28; ret
    const std::vector<std::uint8_t> kForward = {0x48, 0x83, 0xEC, 0x28, 0xE8, 0, 0, 0, 0, 0x48, 0x83, 0xC4, 0x28, 0xC3};
    for (const RunCase& c : {RunCase{"import", false, false}, RunCase{"delay-load", true, false},
                             RunCase{"delay-load in a moved DLL", true, true}}) {
        SCOPED_TRACE(c.what);
        std::vector<std::pair<std::string, std::string>> dlls = {{"L.dll", LinkLibrary("L.dll", "Answer", kAnswer)}};
        if (c.throughDll) dlls.push_back({"M.dll", LinkLibrary("M.dll", "Forty", kForward, "Answer")});
        TearDown();
        SetUp();
        BeginImage(0, c.delayed && !c.throughDll ? "@DelayLoadHelper2" : nullptr);
        Symbol* first = nullptr;
        if (c.throughDll)
            first = prog.ImportStub("Forty", prog.Import("M.dll", "Forty"));
        else if (c.delayed)
            first = prog.DelayedStub("L.dll", "Answer", helper);
        else
            first = prog.ImportStub("Answer", prog.Import("L.dll", "Answer"));
        Symbol* exit = prog.ImportStub("ExitProcess", prog.Import("kernel32.dll", "ExitProcess"));
        EndImage(kCallAndExit, {{5, fixRel32, first}, {12, fixRel32, exit}});
        ASSERT_TRUE(Link("P.exe")) << ::testing::PrintToString(Messages());
        std::string out;
        int status = Run("P.exe", dlls, &out);
        if (CommandMissing(status)) SKIP_OR_FAIL_MISSING("wine64");
        ASSERT_TRUE(WIFEXITED(status)) << out;
        EXPECT_EQ(WEXITSTATUS(status), 42) << out;
    }
}
#endif

}  // namespace
