// The import stubs of a unit written into a package: the stub each external routine's code size
// selects, the import symbols of its own routines and data in the package's library.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "external_routines.h"
#include "memory.h"
#include "package_exports.h"
#include "package_import_stubs.h"
#include "string_buffers.h"
#include "symbol.h"
#include "emission_buffer.h"
#include "type_records.h"
#include "unit.h"
#include "unit_code_tables.h"
#include "unit_emission.h"

namespace {

// Ext1 to Ext4 are ordinary routines here; Unit marks them external after the compile. The
// procedure Loader bears the name of the delay-loaded library, so that the library's loader entry
// has a routine to be bound to.
constexpr char kStubbedUnit[] =
    "unit W;\n"
    "interface\n"
    "var Count: Integer;\n"
    "procedure Run;\n"
    "procedure Loader;\n"
    "procedure Ext1;\n"
    "procedure Ext2;\n"
    "procedure Ext3;\n"
    "procedure Ext4;\n"
    "implementation\n"
    "procedure Run; begin end;\n"
    "procedure Loader; begin end;\n"
    "procedure Ext1; begin end;\n"
    "procedure Ext2; begin end;\n"
    "procedure Ext3; begin end;\n"
    "procedure Ext4; begin end;\n"
    "end.\n";

// One call of a stub service: a short tag for the service that was called, and the two symbols it
// was given.
struct StubCall {
    std::string stub;
    Symbol* routine;
    Symbol* import;
};
// Kept at file level because the recording lambdas capture nothing and so cannot reach the
// fixture. SetUp empties it for each test.
std::vector<StubCall> stubCalls;

// Puts recorders in place of the stub services, so that a test sees which stub MakeImportStubs
// chose for a routine, and with which import, without emitting code.
class PackageImportStubsTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // Taken before the recorders overwrite the services; the last test puts this copy back to
        // emit real stubs.
        libraryStubs = importStubServices;
        stubCalls.clear();
        importStubServices.importJump = [](Symbol* r, Symbol* i) { stubCalls.push_back({"jump", r, i}); };
        importStubServices.delayLoadStub = [](Symbol* r, Symbol* i) { stubCalls.push_back({"delay", r, i}); };
        importStubServices.delayThunkEntry = [](Symbol* r, Symbol* i) { stubCalls.push_back({"entry", r, i}); };
        importStubServices.delayThunkTail = [](Symbol* r, Symbol* i) { stubCalls.push_back({"tail", r, i}); };
        importStubServices.typeInitImportStub = [](Symbol* r, Symbol* i) { stubCalls.push_back({"typeinit", r, i}); };
        importStubServices.importStub = [](Symbol* r, Symbol* i) { stubCalls.push_back({"stub", r, i}); };
        pk_ = std::make_unique<UnitRecord>();
    }
    void TearDown() override {
        importStubServices = {};
        EngineTest::TearDown();
    }
    // W with its routines Ext1 to Ext4 external, of the code sizes given, each reaching its own
    // import of the delay-loaded library "Loader" through a fixup pair.
    UnitRecord* Unit(const std::vector<std::int32_t>& sizes) {
        AddRuntimeUnits();
        Source("W", kStubbedUnit);
        UnitRecord* w = Compile("W");
        // A failed compile returns null, which each test asserts on with the compiler's messages
        // before going further.
        if (!w) return nullptr;
        unitZone = w->zone;
        // The tests later look for the package's library as "Pk.vkp", without the dot that leads
        // the name here.
        pk_->unitSym = NewSymbol(kSymUnit, nullptr, ".Pk");
        library_ = NewSymbol(kSymUnit, nullptr, "Loader");
        library_->next = w->delayedLibraries;
        w->delayedLibraries = library_;
        loaderEntry_ = MakeImportSym(library_, nullptr, "Loader");
        // Set so that the test can see MakeImportStubs clear it when it binds the entry.
        loaderEntry_->flags |= 0x01;
        // Room for two fixups for each of four routines and one closing record. The sizes may
        // therefore number at most four, which is also how many Ext routines the source declares.
        auto* fixups = static_cast<FixupRecord*>(MemAlloc(static_cast<std::int32_t>(sizeof(FixupRecord) * 9)));
        int n = 0;
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            std::string name = "Ext" + std::to_string(i + 1);
            Symbol* routine = Own(w, name.c_str());
            routine->memberFlags |= kMemberExternal;
            // The stub is chosen by this size, so the test selects a stub by writing the matching
            // constant here.
            routine->type->size = sizes[i];
            imports_.push_back(MakeImportSym(library_, nullptr, ("__imp_" + name).c_str()));
            fixups[n++] = {0u << 24, routine};
            fixups[n++] = {(2u << 24) | 2u, imports_.back()};
        }
        fixups[n++] = {1u << 24, nullptr};
        // The table's length is in bytes and covers the records filled in: two sizes give five
        // records, not the nine allocated.
        w->emitted[kEmitFixups] = EmittedTable{fixups, static_cast<std::int32_t>(sizeof(FixupRecord)) * n};
        return w;
    }
    // The import of the package's library that stands for the unit's symbol: under its exported
    // name.
    static Symbol* InLibrary(UnitRecord* unit, const char* library, const char* symbol) {
        StrBuf exported;
        StrBufInit(&exported, &MemAllocator);
        VersionNameSB(&exported, unit, Own(unit, symbol));
        // Copied out before StrBufFree releases the buffer.
        std::string name(exported.data);
        StrBufFree(&exported);
        // Goes through the unit's import libraries and then the symbols chained from the one that
        // matches; null means that the library or the symbol is absent.
        for (Symbol* l = unit->libraries; l; l = l->next) {
            if (std::strcmp(l->name, library) != 0) continue;
            for (Symbol* e = l->symLink; e; e = e->next)
                if (e->name == name) return e;
        }
        return nullptr;
    }
    // Returns the first call recorded for the routine, or null. The pointer goes into stubCalls,
    // so it holds only until another call is recorded.
    const StubCall* CallFor(Symbol* routine) const {
        for (const StubCall& c : stubCalls)
            if (c.routine == routine) return &c;
        return nullptr;
    }

    std::unique_ptr<UnitRecord> pk_;
    Symbol* library_ = nullptr;
    Symbol* loaderEntry_ = nullptr;
    // In the order of the sizes given to Unit: imports_[0] belongs to Ext1, imports_[3] to Ext4.
    std::vector<Symbol*> imports_;
    // The stubs the library's start-up installed.
    ImportStubServices libraryStubs{};
};

TEST_F(PackageImportStubsTest, EachExternalRoutineGetsTheStubItsCodeSizeSelects) {
    UnitRecord* w = Unit({kStubImportJump, kStubDelayLoad, kStubDelayThunkEntry, kStubDelayThunkTail});
    ASSERT_NE(w, nullptr) << ::testing::PrintToString(Messages());
    ASSERT_EQ(Protected([&] { MakeImportStubs(pk_.get(), w); }), 0) << ::testing::PrintToString(Messages());

    struct Expected {
        const char* routine;
        const char* stub;
        Symbol* import;
    } expected[] = {
        {"Ext1", "jump", imports_[0]},
        {"Ext2", "delay", imports_[1]},
        {"Ext3", "entry", loaderEntry_},  // the entry that loads the library
        {"Ext4", "tail", imports_[3]},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.routine);
        Symbol* routine = Own(w, e.routine);
        const StubCall* call = CallFor(routine);
        ASSERT_NE(call, nullptr);
        EXPECT_EQ(call->stub, e.stub);
        EXPECT_EQ(call->import, e.import);
    }
    // The thunk tail's import carries the address of the routine's symbol as its value.
    EXPECT_EQ(imports_[3]->value, reinterpret_cast<std::uintptr_t>(Own(w, "Ext4"))) << "a thunk tail's import";
    EXPECT_EQ(Own(w, "Ext4")->type->size, kStubDelayThunkTail);
    // The library's loader entry is bound to the unit's routine of its name.
    EXPECT_EQ(loaderEntry_->hashNext, Own(w, "Loader"));
    EXPECT_EQ(loaderEntry_->flags & 0x01, 0);

    // The unit's own routine and its data are reached through the package's library.
    Symbol* run = Own(w, "Run");
    const StubCall* call = CallFor(run);
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->stub, "stub");
    EXPECT_EQ(call->import, InLibrary(w, "Pk.vkp", "Run"));
    // If both the recorded import and the lookup were null, the comparison above would pass; this
    // check rules that out.
    ASSERT_NE(call->import, nullptr);
    EXPECT_EQ(call->import->hashNext, run);
    EXPECT_NE(InLibrary(w, "Pk.vkp", "Count"), nullptr);
}

TEST_F(PackageImportStubsTest, AnExternalRoutineOfAnotherCodeSizeIsAnInternalError) {
    // Ext1 has a valid size, so it is the 7 of Ext2, which selects no stub, that stops the pass.
    UnitRecord* w = Unit({kStubImportJump, 7});
    ASSERT_NE(w, nullptr) << ::testing::PrintToString(Messages());
    EXPECT_NE(Protected([&] { MakeImportStubs(pk_.get(), w); }), 0);
    ASSERT_FALSE(host.messages.empty());
    EXPECT_EQ(host.messages.back().text, "F2084 Internal Error: P16");
}

#ifndef QX_TARGET_X86
// With the library's own stubs each routine's block comes out at the code size that chose it.
TEST_F(PackageImportStubsTest, TheLibrarysStubsComeOutAtTheSizesThatChoseThem) {
    UnitRecord* w = Unit({kStubImportJump, kStubDelayLoad, kStubDelayThunkEntry, kStubDelayThunkTail});
    ASSERT_NE(w, nullptr) << ::testing::PrintToString(Messages());
    // Replaces the recorders before MakeImportStubs runs, so that real blocks reach the emission
    // tables opened by the next call.
    importStubServices = libraryStubs;
    StartPackageUnit();
    ASSERT_EQ(Protected([&] { MakeImportStubs(pk_.get(), w); }), 0) << ::testing::PrintToString(Messages());
    const auto* links = reinterpret_cast<const LinkSymbolRecord*>(objOutState.tabs[kTabLinkSymbols].base);
    // TabFill gives bytes, so dividing by the record size gives the number of link symbols.
    std::int32_t count =
        TabFill(objOutState.tabs[kTabLinkSymbols]) / static_cast<std::int32_t>(sizeof(LinkSymbolRecord));
    // Run is not external and its own code size plays no part: its stub comes out at the size of
    // an import jump.
    const std::pair<const char*, std::int32_t> sizes[] = {{"Ext1", kStubImportJump},
                                                          {"Ext2", kStubDelayLoad},
                                                          {"Ext3", kStubDelayThunkEntry},
                                                          {"Ext4", kStubDelayThunkTail},
                                                          {"Run", kStubImportJump}};
    for (const auto& [name, size] : sizes) {
        Symbol* routine = Own(w, name);
        const LinkSymbolRecord* found = nullptr;
        // The scan does not stop at a match, so the last record of a routine is the one measured.
        for (std::int32_t i = 0; i < count; ++i)
            if (links[i].symbol == routine) found = &links[i];
        ASSERT_NE(found, nullptr) << name;
        EXPECT_EQ(static_cast<std::int32_t>(found->size), size) << name;
    }
    // Comes last because links points into the emission table.
    FreeCode();
}
#endif

}  // namespace
