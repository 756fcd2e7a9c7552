// Package modules as a debuggee loads them (Windows): resource-only libraries beside the test
// program whose "PACKAGEINFO" the build wrote, mapped as data. Base's compiled package file holds
// units U and V (compiled for Both, which uses them) and then forgotten; Missing names a package no file holds.

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "compile_fixture.h"
#include "debug_symbol_tables.h"
#include "dir_search.h"
#include "package_file_writer.h"
#include "package_info.h"
#include "package_records.h"
#include "process_state.h"
#include "symbol.h"
#include "unit.h"

namespace package_modules_test {

constexpr char kUnitU[] = "unit U;\ninterface\nvar X: Integer;\nimplementation\nend.\n";
constexpr char kUnitV[] = "unit V;\ninterface\nvar Z: Integer;\nimplementation\nend.\n";
constexpr char kUnitBoth[] = "unit Both;\ninterface\nuses U, V;\nimplementation\nend.\n";
constexpr char kPackageDir[] = "C:\\pkg\\";
constexpr std::uint32_t kPackageBase = 0x50000000;

// The test program's directory, with its separator.
std::string ProgramDir() {
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    char utf8[4 * MAX_PATH];
    int len = WideCharToMultiByte(CP_UTF8, 0, path, static_cast<int>(n), utf8, sizeof utf8, nullptr, nullptr);
    std::string full(utf8, static_cast<std::size_t>(len));
    return full.substr(0, full.find_last_of("\\/") + 1);
}

std::string Module(const char* name) { return ProgramDir() + name + ".dll"; }

class PackageModulesTest : public CompileTest {
protected:
    void SetUp() override {
        CompileTest::SetUp();
        AddRuntimeUnits();
        Source("U", kUnitU);
        Source("V", kUnitV);
        Source("Both", kUnitBoth);
        ASSERT_NE(Compile("Both"), nullptr) << ::testing::PrintToString(Messages());
        PackageFileContents base;
        base.libraryName = "Base.vkp";
        base.imageBase = kPackageBase;
        for (const char* unit : {"U", "V"}) {
            const std::string& file = host.files[std::string(unit) + ".xqu"];
            PackageFileUnit u;
            u.name = unit;
            u.image.assign(file.begin(), file.end());
            base.units.push_back(std::move(u));
            host.files.erase(std::string(unit) + ".xqu");
            host.files.erase(std::string(unit) + ".pas");
        }
        // As beside a debuggee: no source at hand.
        for (const char* unit : {"Both", "System", "SysInit"}) host.files.erase(std::string(unit) + ".pas");
        std::vector<std::uint8_t> bytes = WritePackageFile(base);
        host.Add(std::string(kPackageDir) + "Base.xqg", std::string(bytes.begin(), bytes.end()));
        ReleaseCompiledUnits();
        NewDir(5, kPackageDir);
        processState = ProcessState{};
        // Tables without compile states or file tables, whichever test of the program ran before
        // (a started library installs both, and its compile state would reset the search lists).
        symtabCompStates = kNoSymtabCompStates;
        symtabFileTables = kNoSymtabFileTables;
    }
    void TearDown() override {
        EXPECT_EQ(Protected([] { DeleteSymtabs(); }), 0);
        FreeSlotTable(&processState);
        FreeLoadBlockTable(&processState);
        processState = ProcessState{};
        ReleaseCompiledUnits();
        DropPackageList();
        CompileTest::TearDown();
    }
    int Add(const std::string& module, int* status) {
        dbeval32::ObjInfo text{reinterpret_cast<void*>(0x50001000), 0x1000, 1, nullptr};
        dbeval32::ObjInfo* records[] = {&text};
        int slot = -99;
        EXPECT_EQ(Protected([&] {
                      slot = AddSymTab(module.c_str(), 1, records, nullptr, kPackageBase, nullptr, status, 0, 0, 0);
                  }),
                  0);
        return slot;
    }
};

TEST_F(PackageModulesTest, OnlyAPackageModuleHasAPackageName) {
    struct Case {
        std::string module;
        std::string name;  // empty: not a package
    } cases[] = {
        {Module("pkg_base"), "Base"},
        {Module("pkg_missing"), "Missing"},
        {Module("not_package"), ""},
        {Module("no_such_module"), ""},
        {ProgramDir() + "compiler_services_x64_tests.exe", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.module);
        char name[260] = "unchanged";
        int found = GetPackageName(c.module.c_str(), name);
        EXPECT_EQ(found != 0, !c.name.empty());
        if (found) {
            EXPECT_EQ(std::string(name), c.name);
        }
    }
}

TEST_F(PackageModulesTest, APackageModulesTableHoldsThePackagesUnits) {
    int status = 0;
    int slot = Add(Module("pkg_base"), &status);
    ASSERT_GE(slot, 0) << ::testing::PrintToString(Messages());
    DebugSymTab* table = DebuggerGetSymtab(slot);
    ASSERT_NE(table, nullptr);
    PackageRecord* package = FindPackage("Base");
    ASSERT_NE(package, nullptr);
    EXPECT_EQ(table->package, package);
    EXPECT_EQ(table->linkBase, kPackageBase + 0x1000u);
    EXPECT_EQ(std::string(table->symbolPath), std::string(package->path));
    std::vector<std::string> names;
    for (UnitRecord* u = table->units.first; u; u = u == table->units.last ? nullptr : u->next) {
        EXPECT_EQ(u->ownerPackage, package);
        names.push_back(u->unitSym ? u->unitSym->name : u->name);
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"U", "V"}));
    ASSERT_EQ(processState.loadBlockCount > 0, true);
    EXPECT_EQ(processState.loadBlocks[0].relocation, 0) << "loaded where it was linked";

    // The same package again in this process is the same slot.
    EXPECT_EQ(Add(Module("pkg_base"), &status), slot);
}

TEST_F(PackageModulesTest, APackageModuleWithoutItsPackageOrAnotherModuleKindHasNoTable) {
    for (const char* module : {"pkg_missing", "not_package"}) {
        SCOPED_TRACE(module);
        int status = 0;
        EXPECT_EQ(Add(Module(module), &status), kNoSymbolTable);
        EXPECT_EQ(status, kNoSymbolTable);
        EXPECT_EQ(symtabList, nullptr);
    }
}

}  // namespace package_modules_test

#endif
