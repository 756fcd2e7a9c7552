// The package information table and resources of compiled programs, libraries and packages,
// recorded through a stand-in emitter: entry order, header addresses, root-type and unit-name
// slots, the resource bytes, names cut to fit, the description in UTF-16 and a package's exports.

#include <gmock/gmock.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>
#ifndef _WIN32
#include <unistd.h>
#endif

#include "block_services.h"
#include "compile_fixture.h"
#include "export_sections.h"
#include "import_links.h"
#include "memory.h"
#include "name_hash.h"
#include "options.h"
#include "package_emission_services.h"
#include "package_information.h"
#include "package_resources.h"
#include "recording_emitter.h"
#include "symbol.h"
#include "symbol_table.h"
#include "type_queries.h"
#include "type_records.h"
#include "unit.h"
#include "unit_compile_services.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr int kPtr = RecordingEmitter::kPointerSize;

class PackageInformationTest : public CompileTest {
protected:
    void SetUp() override {
        CompileTest::SetUp();
        AddRuntimeUnits();
        savedOptions = compOptions;
        savedDefaults = defOptions;
        emitter.emplace();
    }
    void TearDown() override {
        emitter.reset();
        compOptions = savedOptions;
        defOptions = savedDefaults;
        CompileTest::TearDown();
    }

    // The table is the one piece written; its bytes and fixups.
    const RecordingEmitter::Piece& Table() const { return emitter->pieces.at(0); }
    std::int64_t Slot(int index) const {
        std::int64_t v = 0;
        for (int i = kPtr - 1; i >= 0; --i) v = (v << 8) | Table().bytes.at(index * kPtr + i);
        if (kPtr == 4) v = static_cast<std::int32_t>(v);
        return v;
    }
    const RecordingEmitter::Fixup* FixupAt(int slot) const {
        for (const RecordingEmitter::Fixup& f : Table().fixups)
            if (f.position == slot * kPtr) return &f;
        return nullptr;
    }
    // The bytes of a resource; empty where it was not made.
    std::vector<std::uint8_t> ResourceBytesOf(const char* name) const {
        const RecordingEmitter::Resource* r = emitter->ResourceNamed(name);
        return r ? r->bytes : std::vector<std::uint8_t>{};
    }
    // The init entries as "init/fin" names ("-" for nil).
    std::vector<std::string> Entries() const {
        std::vector<std::string> out;
        for (int i = 0; i < Slot(0); ++i) {
            std::string text;
            for (int k = 0; k < 2; ++k) {
                const RecordingEmitter::Fixup* f = FixupAt(6 + 2 * i + k);
                if (k) text += '/';
                text += f ? f->target->name : "-";
            }
            out.push_back(text);
        }
        return out;
    }

    std::optional<RecordingEmitter> emitter;
    OptionsRecord savedOptions;
    OptionsRecord savedDefaults;
};

TEST_F(PackageInformationTest, ProgramTableHasOneEntryPerUnitAfterTheUnitsItUses) {
    Source("B", "unit B; interface implementation end.");
    Source("A", "unit A; interface uses B; implementation end.");
    Source("C", "unit C; interface implementation initialization finalization end.");
    Source("Prog", "program Prog; uses A, C; begin end.");
    UnitRecord* prog = Compile("Prog");
    ASSERT_NE(prog, nullptr);
    EXPECT_THAT(Messages(), IsEmpty());
    ASSERT_EQ(emitter->pieces.size(), 1u);
    EXPECT_EQ(Table().section, RecordingEmitter::kReadOnlySection);
    EXPECT_THAT(Entries(), ElementsAre("System/Finalization", "SysInit/Finalization", "B/Finalization",
                                       "A/Finalization", "C/Finalization", "-/Finalization"));
    // Header: counts and addresses inside the table, the addend written in the data.
    // The root-type slots: each unit's types with type information, then one closing slot per unit.
    const int n = 6, units = 5, r = static_cast<int>(Slot(2));
    EXPECT_EQ(Slot(0), n);
    EXPECT_EQ(Slot(1), 6 * kPtr);
    EXPECT_GE(r, units);
    EXPECT_EQ(Slot(3), 6 * kPtr + n * 2 * kPtr);
    EXPECT_EQ(Slot(4), units);
    EXPECT_EQ(Slot(5), 6 * kPtr + n * 2 * kPtr + r * kPtr);
    for (int slot : {1, 3, 5}) {
        ASSERT_NE(FixupAt(slot), nullptr);
        EXPECT_EQ(FixupAt(slot)->kind, kFixupAbsoluteAddress);
    }
    EXPECT_EQ(static_cast<int>(Table().bytes.size()), (6 + 2 * n + r + units) * kPtr);
    EXPECT_THAT(emitter->unitNames, ElementsAre("System", "SysInit", "A", "B", "C"));
}

// The unit-name slots name each unit as its source declares it, whether the unit was compiled in
// the job or read from its unit file (whose record keeps the name on its unit symbol alone: the
// names of units read back were written empty).
TEST_F(PackageInformationTest, UnitNamesOfUnitsReadFromTheirFilesAreTheirDeclaredNames) {
    // As the library's start: a unit read from its file has its imports linked to the units it uses.
    InstallImportLinking();
    Source("B", "unit B; interface implementation end.");
    Source("A", "unit A; interface uses B; implementation end.");
    Source("C", "unit C; interface implementation initialization finalization end.");
    Source("Prog", "program Prog; uses A, C; begin end.");
    ASSERT_NE(Compile("Prog"), nullptr) << ::testing::PrintToString(Messages());
    const std::vector<std::string> compiled = emitter->unitNames;
    EXPECT_THAT(compiled, ElementsAre("System", "SysInit", "A", "B", "C"));
    for (const char* unit : {"A", "B", "C"}) ASSERT_EQ(host.files.count(std::string(unit) + ".xqu"), 1u) << unit;
    ReleaseCompiledUnits();
    for (const char* unit : {"A", "B", "C"}) host.files.erase(std::string(unit) + ".pas");
    emitter.reset();
    emitter.emplace();
    ASSERT_NE(Compile("Prog"), nullptr) << ::testing::PrintToString(Messages());
    EXPECT_THAT(Messages(), IsEmpty());
    EXPECT_EQ(emitter->unitNames, compiled);
}

TEST_F(PackageInformationTest, ProgramResources) {
    defOptions.packageFlags = 0x11;
    defOptions.description[0] = 0;
    Source("Prog", "program Prog; begin end.");
    ASSERT_NE(Compile("Prog"), nullptr);
    EXPECT_EQ(emitter->resFile, "Prog.qrf");
    const std::vector<std::uint8_t> info = ResourceBytesOf("PACKAGEINFO");
    ASSERT_GE(info.size(), 12u);
    std::uint32_t flags = info[0] | info[1] << 8 | info[2] << 16 | static_cast<std::uint32_t>(info[3]) << 24;
    EXPECT_EQ(flags, 0x11u | 0x0C100000u | 0xC0000000u);
    EXPECT_EQ(info[4], 0);  // no required packages
    EXPECT_EQ(emitter->ResourceNamed("PACKAGEOPTIONS"), nullptr);
    EXPECT_EQ(emitter->ResourceNamed("DESCRIPTION"), nullptr);
}

TEST_F(PackageInformationTest, PackageResourcesAndExports) {
    packageEmissionServices.requiredPackage = [](std::int32_t i) -> const char* { return i == 0 ? "Rtl" : nullptr; };
    // The package the requires list names has been loaded by the compile.
    unitCompileServices.findPackage = [](const char* name) -> void* {
        static int rtl;
        return NameCmp(name, "Rtl") == 0 ? &rtl : nullptr;
    };
    Source("Foo", "unit Foo; interface implementation end.");
    std::strcpy(defOptions.description, "Ünïcode pkg");
    Source("Pk", "package Pk; contains Foo; end.");
    UnitRecord* pk = Compile("Pk");
    ASSERT_NE(pk, nullptr);
    EXPECT_THAT(Messages(), IsEmpty());
    EXPECT_EQ(emitter->resFile, "Pk.qrf");
    const std::vector<std::uint8_t> info = ResourceBytesOf("PACKAGEINFO");
    ASSERT_GE(info.size(), 8u);
    EXPECT_EQ(info[3] & 0xC0, 0x40);
    // requires: count 1, then hash, "Rtl", NUL.
    EXPECT_EQ(info[4], 1);
    EXPECT_EQ(info[8], HashName("Rtl"));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&info[9])), "Rtl");
    // Ends with the package's own hash and name.
    std::vector<std::uint8_t> tail = {HashName("Pk"), 'P', 'k', 0};
    ASSERT_GE(info.size(), tail.size());
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), info.end() - 4));

    const std::vector<std::uint8_t> options = ResourceBytesOf("PACKAGEOPTIONS");
    ASSERT_GE(options.size(), 27u);
    EXPECT_EQ(options[0], '0');
    EXPECT_TRUE(std::equal(options.begin() + 1, options.begin() + 27, compOptions.switches));

    EXPECT_EQ(ResourceBytesOf("DESCRIPTION"), DescriptionResource("Ünïcode pkg"));

    std::vector<std::string> exported;
    for (ExportEntry* e = pk->exports; e; e = e->next)
        exported.push_back(std::string(e->symbol->name) + "=" + e->name + "#" + std::to_string(e->ordinal));
    EXPECT_THAT(exported, ElementsAre("@PackageUnload=Finalize#0", "@PackageLoad=Initialize#0",
                                      "@GetPackageInfoTable=@GetPackageInfoTable#0"));
}

// Every package named as required must be one the compile has loaded: "Rtl" is, "Widgets" is not.
TEST_F(PackageInformationTest, ARequiredPackageNotLoadedIsAnInternalError) {
    packageEmissionServices.requiredPackage = [](std::int32_t i) -> const char* {
        const char* names[] = {"Rtl", "Widgets", nullptr};
        return names[i];
    };
    static int loadedPackage;
    unitCompileServices.findPackage = [](const char* name) -> void* {
        return NameCmp(name, "Rtl") == 0 ? &loadedPackage : nullptr;
    };
    Source("Pk", "package Pk; end.");
    EXPECT_EQ(Compile("Pk"), nullptr);
    EXPECT_THAT(Messages(), ElementsAre("F2084 Internal Error: D4643"));
}

// Class constructors run before the unit's initialization, each after those of its ancestors in
// the unit and after those of the classes of the unit its code refers to, whatever order the
// bodies come in. The references are what the emitter records of the bodies' code: stood in here.
class ClassConstructorOrderTest : public PackageInformationTest {
protected:
    void SetUp() override {
        PackageInformationTest::SetUp();
        savedRefs = packageEmissionServices.referenceRecords;
        Source("System", "unit System; interface type TObject = class end; implementation end.");
        Source("U",
               "unit U; interface type "
               "TBase = class class constructor Create; class destructor Destroy; end; "
               "TDerived = class(TBase) class constructor Create; class destructor Destroy; end; "
               "TUser = class class constructor Create; class destructor Destroy; end; "
               "TUsed = class class constructor Create; class destructor Destroy; end; "
               "TOnly = class class constructor Create; end; "
               "implementation "
               "class constructor TDerived.Create; begin end; class destructor TDerived.Destroy; begin end; "
               "class constructor TBase.Create; begin end; class destructor TBase.Destroy; begin end; "
               "class constructor TUser.Create; begin end; class destructor TUser.Destroy; begin end; "
               "class constructor TUsed.Create; begin end; class destructor TUsed.Destroy; begin end; "
               "class constructor TOnly.Create; begin end; "
               "end.");
        Source("Prog", "program Prog; uses U; begin end.");
    }
    void TearDown() override {
        packageEmissionServices.referenceRecords = savedRefs;
        refs.clear();
        PackageInformationTest::TearDown();
    }
    static Symbol* UnitRoutine(UnitRecord* unit, const char* name) {
        for (::UnitRoutine* r = unit->routines; r; r = r->next)
            if (std::strcmp(r->symbol->name, name) == 0) return r->symbol;
        return nullptr;
    }
    static std::vector<EmissionReferenceRecord> refs;
    const EmissionReferenceRecord* (*savedRefs)(UnitRecord*, std::int32_t*) = nullptr;
};
std::vector<EmissionReferenceRecord> ClassConstructorOrderTest::refs;

TEST_F(ClassConstructorOrderTest, AncestorsComeFirst) {
    ASSERT_NE(Compile("Prog"), nullptr) << ::testing::PrintToString(Messages());
    EXPECT_THAT(Messages(), IsEmpty());
    EXPECT_THAT(Entries(), ElementsAre("System/Finalization", "SysInit/Finalization", "TBase.Create@/TBase.Destroy@",
                                       "TDerived.Create@/TDerived.Destroy@", "TUser.Create@/TUser.Destroy@",
                                       "TUsed.Create@/TUsed.Destroy@", "TOnly.Create@/TOnly.Destroy@", "U/Finalization",
                                       "-/Finalization"));
    // Classes compiled for no package are referred to weakly; a class constructor without a class
    // destructor is paired with the empty one made for it.
    const std::uint8_t weak = kPtr == 8 ? 15 : 8;
    for (int slot = 6 + 2 * 2; slot < 6 + 2 * 7; ++slot) EXPECT_EQ(FixupAt(slot)->kind, weak) << slot;
}

// The program's own class constructors come from the routines it has generated so far.
TEST_F(ClassConstructorOrderTest, AProgramsOwnClassConstructorsPrecedeItsEntry) {
    Source("Own",
           "program Own; uses U; type TP = class class constructor Create; end; "
           "class constructor TP.Create; begin end; begin end.");
    ASSERT_NE(Compile("Own"), nullptr) << ::testing::PrintToString(Messages());
    const std::vector<std::string> entries = Entries();
    ASSERT_GE(entries.size(), 2u);
    EXPECT_EQ(entries[entries.size() - 3], "U/Finalization");
    EXPECT_EQ(entries[entries.size() - 2], "TP.Create@/TP.Destroy@");
    EXPECT_EQ(entries.back(), "-/Finalization");
}

// A class destructor alone still runs: the class constructor made for it is generated with the
// unit's other routines and enters the table with it. Every routine the unit generates, written or
// made by the compiler, is generated and listed once.
TEST_F(ClassConstructorOrderTest, AGeneratedClassConstructorEntersTheTableOnce) {
    static std::vector<std::string> generated;
    generated.clear();
    auto* savedGenBody = blockServices.genBody;
    blockServices.genBody = [](Node*, Symbol* routine, std::uint8_t) { generated.push_back(routine->name); };
    Source("System",
           "unit System; interface type TObject = class end; TClassHelperBase = class end; implementation end.");
    Source("V",
           "unit V; interface type "
           "TDestroyOnly = class class destructor Destroy; end; "
           "TCreateOnly = class class constructor Create; end; "
           "THelped = class end; "
           "TForHelped = class helper for THelped procedure P; end; "
           "TChild = class(THelped) end; "
           "implementation "
           "class destructor TDestroyOnly.Destroy; begin end; "
           "class constructor TCreateOnly.Create; begin end; "
           "procedure TForHelped.P; begin end; "
           "end.");
    Source("PV", "program PV; uses V; begin end.");
    UnitRecord* prog = Compile("PV");
    blockServices.genBody = savedGenBody;
    ASSERT_NE(prog, nullptr) << ::testing::PrintToString(Messages());
    EXPECT_THAT(Messages(), IsEmpty());
    // The made class constructor is generated after the written bodies, so its pair comes later.
    EXPECT_THAT(Entries(),
                ElementsAre("System/Finalization", "SysInit/Finalization", "TCreateOnly.Create@/TCreateOnly.Destroy@",
                            "TDestroyOnly.Create@/TDestroyOnly.Destroy@", "V/Finalization", "-/Finalization"));

    UnitRecord* v = FindCompiledUnit("V");
    ASSERT_NE(v, nullptr);
    std::vector<std::string> listed;
    for (::UnitRoutine* r = v->routines; r; r = r->next) listed.push_back(r->symbol->name);
    for (const char* name : {"TDestroyOnly.Create@", "TDestroyOnly.Destroy@", "TCreateOnly.Create@",
                             "TCreateOnly.Destroy@", "TForHelped.P", "TChild.P"}) {
        EXPECT_EQ(std::count(listed.begin(), listed.end(), name), 1) << name << " listed";
        EXPECT_EQ(std::count(generated.begin(), generated.end(), name), 1) << name << " generated";
    }
    std::vector<std::string> sorted = listed;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << ::testing::PrintToString(listed);
}

TEST_F(ClassConstructorOrderTest, ClassesReferredToComeFirst) {
    UnitRecord* u = Compile("U");
    ASSERT_NE(u, nullptr);
    Symbol* user = UnitRoutine(u, "TUser.Create@");
    ASSERT_NE(user, nullptr);
    // TUser's class constructor refers to TUsed, and to TUser itself and TObject (no class
    // constructor of the unit): only TUsed moves.
    refs = {{0, {}, 1, user},
            {1, {}, 1, Own(u, "TUser")},
            {1, {}, 1, Own(u, "TUsed")},
            {1, {}, 1, Own(FindCompiledUnit("System"), "TObject")}};
    packageEmissionServices.referenceRecords = [](UnitRecord* unit,
                                                  std::int32_t* count) -> const EmissionReferenceRecord* {
        *count = NameCmp(unit->name, "U") == 0 ? static_cast<std::int32_t>(refs.size()) : 0;
        return refs.data();
    };
    ASSERT_NE(Compile("Prog"), nullptr);
    EXPECT_THAT(Messages(), IsEmpty());
    EXPECT_THAT(Entries(), ElementsAre("System/Finalization", "SysInit/Finalization", "TBase.Create@/TBase.Destroy@",
                                       "TDerived.Create@/TDerived.Destroy@", "TUsed.Create@/TUsed.Destroy@",
                                       "TUser.Create@/TUser.Destroy@", "TOnly.Create@/TOnly.Destroy@", "U/Finalization",
                                       "-/Finalization"));

    // The same order for the unit alone, pair by pair in the caller's table.
    WalkedTable table;
    InitWalkedTable(&table);
    EXPECT_EQ(GatherUnitClassInitEntries(u, &table), 1);
    std::vector<std::string> ordered;
    for (int i = 0; i < table.orderedCount; ++i) ordered.push_back(table.ordered[i]->name);
    ClearWalkedTable(&table);
    EXPECT_THAT(ordered,
                ElementsAre("TBase.Create@", "TBase.Destroy@", "TDerived.Create@", "TDerived.Destroy@", "TUsed.Create@",
                            "TUsed.Destroy@", "TUser.Create@", "TUser.Destroy@", "TOnly.Create@", "TOnly.Destroy@"));
    InitWalkedTable(&table);
    EXPECT_EQ(GatherUnitClassInitEntries(FindCompiledUnit("System"), &table), 0);
    EXPECT_EQ(table.orderedCount, 0);
    ClearWalkedTable(&table);
}

// Instances of one generic type made in several units are filed once, under the generic type's
// unit (the instance's declaration in each unit is made here as the generics engine leaves it).
TEST_F(PackageInformationTest, GenericInstancesAreRootTypesOfTheGenericTypesUnitOnce) {
    packageEmissionServices.hasRtti = [](TypeRecord* type) -> int { return type->form == kFormClass ? 1 : 0; };
    Source("System", "unit System; interface type TObject = class end; implementation end.");
    Source("G", "unit G; interface type TG<T> = class end; TPlain = class end; implementation end.");
    ASSERT_NE(Compile("G"), nullptr);
    TypeRecord* generic = Own(FindCompiledUnit("G"), "TG`1")->type;
    for (const char* u : {"U1", "U2", "U3"}) {
        Source(u, std::string("unit ") + u + "; interface uses G; type TX" + u + " = class end; implementation end.");
        UnitRecord* unit = Compile(u);
        ASSERT_NE(unit, nullptr);
        TypeRecord* own = Own(unit, (std::string("TX") + u).c_str())->type;
        auto* instance = static_cast<TypeRecord*>(HZAllocZ(unit->zone, static_cast<std::int32_t>(sizeof(TypeRecord))));
        std::memcpy(instance, own, sizeof(TypeRecord));
        instance->gen = {nullptr, generic, nullptr};
        HZDesc* savedZone = unitZone;
        unitZone = unit->zone;
        Symbol* sym = NewSymbol(kSymType, instance, "{G}TG<System.Integer>");
        unitZone = savedZone;
        sym->flags = kSymFlagInterface;
        instance->typeSym = sym;
        *unit->unitScope->symTail = sym;
        unit->unitScope->symTail = &sym->next;
    }
    Source("Prog", "program Prog; uses U1, U2, U3; begin end.");
    ASSERT_NE(Compile("Prog"), nullptr) << ::testing::PrintToString(Messages());
    EXPECT_THAT(Messages(), IsEmpty());
    // G is reached through U1, after it; the instance met in U1 is G's first root type.
    std::vector<std::string> typeNames;
    for (TypeRecord* type : emitter->weakTypeRefs) typeNames.push_back(type->typeSym->name);
    EXPECT_THAT(typeNames, ElementsAre("TObject", "TXU1", "{G}TG<System.Integer>", "TPlain", "TXU2", "TXU3"));
}

// The text and what `iconv -f UTF-8 -t UTF-16LE` makes of it; where iconv is at hand (not under
// Windows) the conversion is also run afresh.
TEST(PackageResourcesTest, DescriptionMatchesIconv) {
    const std::string text = "Ünïcode – ✓ \xF0\x9F\x98\x80 pkg";
    std::vector<std::uint8_t> expected = {0xdc, 0x00, 0x6e, 0x00, 0xef, 0x00, 0x63, 0x00, 0x6f, 0x00, 0x64, 0x00,
                                          0x65, 0x00, 0x20, 0x00, 0x13, 0x20, 0x20, 0x00, 0x13, 0x27, 0x20, 0x00,
                                          0x3d, 0xd8, 0x00, 0xde, 0x20, 0x00, 0x70, 0x00, 0x6b, 0x00, 0x67, 0x00};
#ifndef _WIN32
    // The x64 and x86 test programs run this test at the same time: the files are the process's own.
    const std::string own = ::testing::TempDir() + "description_" + std::to_string(getpid());
    const std::string textFile = own + "_text.txt";
    const std::string wideFile = own + "_utf16.bin";
    std::FILE* out = std::fopen(textFile.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fwrite(text.data(), 1, text.size(), out);
    std::fclose(out);
    const std::string command = "iconv -f UTF-8 -t UTF-16LE '" + textFile + "' > '" + wideFile + "'";
    if (std::system(command.c_str()) == 0) {
        std::FILE* in = std::fopen(wideFile.c_str(), "rb");
        ASSERT_NE(in, nullptr);
        std::vector<std::uint8_t> converted;
        for (int c; (c = std::fgetc(in)) != EOF;) converted.push_back(static_cast<std::uint8_t>(c));
        std::fclose(in);
        EXPECT_EQ(converted, expected);
    }
    std::remove(textFile.c_str());
    std::remove(wideFile.c_str());
#endif
    expected.push_back(0);
    expected.push_back(0);
    EXPECT_EQ(DescriptionResource(text), expected);
}

TEST(PackageResourcesTest, DescriptionStopsAt256CharactersAndReplacesBadBytes) {
    std::vector<std::uint8_t> bad = DescriptionResource(
        "a\xFF"
        "b");
    EXPECT_EQ(bad, (std::vector<std::uint8_t>{'a', 0, 0xFD, 0xFF, 'b', 0, 0, 0}));
    EXPECT_EQ(DescriptionResource(std::string(300, 'x')).size(), 2u * 257);
}

TEST(PackageResourcesTest, LongNamesAreCutOnACharacterBoundary) {
    struct Case {
        std::string name;
        std::size_t kept;
    };
    const Case cases[] = {
        {std::string(254, 'a'), 254},
        {std::string(300, 'a'), 254},
        {std::string(253, 'a') + "\xC3\xA9", 253},            // two-byte character across the limit
        {std::string(252, 'a') + "\xC3\xA9" + "zz", 254},     // ends exactly on the limit
        {std::string(252, 'a') + "\xE2\x9C\x93" + "z", 252},  // three-byte character across the limit
    };
    for (const Case& c : cases) {
        ResourceBytes out;
        AppendPackageInfoName(out, c.name);
        ASSERT_EQ(out.size(), c.kept + 2) << c.name.size();
        std::string kept(out.begin() + 1, out.end() - 1);
        EXPECT_EQ(kept, c.name.substr(0, c.kept));
        EXPECT_EQ(out[0], HashName(kept.c_str()));
        EXPECT_EQ(out.back(), 0);
    }
}

TEST(PackageResourcesTest, OptionsStringsUseTheLongLengthFormFrom255Bytes) {
    OptionsRecord options{};
    options.switches[0] = 1;
    options.debugInfoFlags = 7;
    options.minStackSize = 0x4000;
    options.imageBase = 0x400000;
    std::memset(options.defines, 'D', 255);
    std::strcpy(options.unitAliases, "X=Y");
    ResourceBytes out = PackageOptionsResource(options);
    ASSERT_EQ(out.size(), 1u + 26 + 1 + 16 + (1 + 4 + 255) + (1 + 3) + 1);
    EXPECT_EQ(out[1], 1);
    EXPECT_EQ(out[27], 7);
    EXPECT_EQ(out[28], 0x00);
    EXPECT_EQ(out[29], 0x40);
    EXPECT_EQ(out[44], 255);
    EXPECT_EQ(out[45], 255);
    EXPECT_EQ(out[46], 0);
    EXPECT_EQ(out[49 + 255], 3);
    EXPECT_EQ(out.back(), 0);  // empty description
}

}  // namespace
