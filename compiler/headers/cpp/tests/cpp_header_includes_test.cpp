// The includes of a header, oldest used unit first and each once, a package's comments naming
// where its units come from, and the package header the compile engine writes after a package.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "compile_driver.h"
#include "compile_engine.h"
#include "cpp_header_fixture.h"
#include "cx_stack.h"
#include "unit_list.h"
#include "header_symbols.h"
#include "file_names.h"
#include "options.h"
#include "string_buffers.h"
#include "symbol.h"
#include "unit.h"

namespace {

class CppHeaderIncludesTest : public CppHeaderTest {
protected:
    void SetUp() override {
        CppHeaderTest::SetUp();
        Source("A", "unit A; interface implementation end.");
        Source("B", "unit B; interface implementation end.");
        host.Add("Pkg.xmk", "package Pkg; contains A, B; end.");
    }
    // Compiles the package as a job of its own, as the compile driver does; the trap's result.
    int CompilePackage() {
        compOptions = defOptions;
        StartCompileJob();
        char path[kFnMax] = "";
        int rc = Protected([&] { ::Compile("Pkg.xmk", true, path); });
        if (rc) ClearCXStack();
        return rc;
    }
    // The lines of a header that include or comment on another file.
    std::vector<std::string> IncludeLines(const std::string& file) const {
        std::vector<std::string> found;
        for (const std::string& line : Lines(Written(file)))
            if (line.rfind("#include", 0) == 0 || (line.rfind("// ", 0) == 0 && line.find(": ") != std::string::npos &&
                                                   line.find("DO NOT EDIT") == std::string::npos))
                found.push_back(line);
        return found;
    }
};

TEST_F(CppHeaderIncludesTest, AUnitNamedTwiceIsIncludedOnceWhereItFirstStands) {
    UnitRecord* unit = CompileWithHeader("Unit1", "unit Unit1; interface uses B, A; implementation end.");
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(IncludeLines("Unit1.hpp"), (std::vector<std::string>{"#include <System.hpp>", "#include <SysInit.hpp>",
                                                                   "#include <B.hpp>", "#include <A.hpp>"}));
    // B once more as the newest entry of the list.
    Symbol* b = nullptr;
    for (Symbol* s = unit->interfaceUses; s; s = s->next)
        if (std::strcmp(s->name, "B") == 0) b = s;
    ASSERT_NE(b, nullptr);
    alignas(Symbol) char storage[sizeof(Symbol) + 8] = {};
    std::memcpy(storage, b, static_cast<std::size_t>(kSymFixedSize) + 2);
    auto* again = reinterpret_cast<Symbol*>(storage);
    again->next = unit->interfaceUses;
    unit->interfaceUses = again;
    ASSERT_EQ(WriteHeader(unit, "Unit1.pas"), 0);
    unit->interfaceUses = again->next;
    EXPECT_EQ(IncludeLines("Unit1.hpp"), (std::vector<std::string>{"#include <System.hpp>", "#include <SysInit.hpp>",
                                                                   "#include <B.hpp>", "#include <A.hpp>"}));
}

TEST_F(CppHeaderIncludesTest, AUnitMarkedNoIncludeGetsNoIncludeLine) {
    UnitRecord* unit = CompileWithHeader("Unit1", "unit Unit1; interface uses B, A; implementation end.");
    ASSERT_NE(unit, nullptr);
    Symbol* b = nullptr;
    for (Symbol* s = unit->interfaceUses; s; s = s->next)
        if (std::strcmp(s->name, "B") == 0) b = s;
    ASSERT_NE(b, nullptr);
    // As the directive NOINCLUDE records it.
    NewSpecialSymInfo(unit, b, kSpecialNoInclude, nullptr);
    ASSERT_EQ(Messages(), std::vector<std::string>{});
    ASSERT_EQ(WriteHeader(unit, "Unit1.pas"), 0);
    EXPECT_EQ(IncludeLines("Unit1.hpp"),
              (std::vector<std::string>{"#include <System.hpp>", "#include <SysInit.hpp>", "#include <A.hpp>"}));
}

TEST_F(CppHeaderIncludesTest, OnlyTheInterfacesUsesAreIncluded) {
    ASSERT_NE(CompileWithHeader("Unit1", "unit Unit1; interface uses B; implementation uses A; end."), nullptr);
    EXPECT_EQ(IncludeLines("Unit1.hpp"),
              (std::vector<std::string>{"#include <System.hpp>", "#include <SysInit.hpp>", "#include <B.hpp>"}));
}

TEST_F(CppHeaderIncludesTest, APackageCompiledWithoutCppOutputGetsNoHeader) {
    ASSERT_EQ(CompilePackage(), 0) << ::testing::PrintToString(Messages());
    EXPECT_FALSE(Exists("Pkg.hpp"));
}

TEST_F(CppHeaderIncludesTest, APackageCompiledWithCppOutputGetsItsHeaderInTheHeaderDirectory) {
    HandleOption("-JP");
    ASSERT_EQ(CompilePackage(), 0) << ::testing::PrintToString(Messages());
    ASSERT_TRUE(Exists("Pkg.hpp"));
    // In package-library mode the engine's writer leaves the package's header to the package writer.
    UnitRecord* package = nullptr;
    for (UnitRecord* u = unitList; u; u = u->next)
        if (u->flags & kUnitPackage) package = u;
    ASSERT_NE(package, nullptr);
    std::string written = Written("Pkg.hpp");
    std::filesystem::remove(directory + "Pkg.hpp");
    HandleOption("-JL");
    compOptions = defOptions;
    ASSERT_NE(compileEngineServices.writePackageHeaders, nullptr);
    compileEngineServices.writePackageHeaders(package);
    EXPECT_FALSE(Exists("Pkg.hpp"));
    std::vector<std::string> lines = Lines(written);
    ASSERT_GT(lines.size(), 5u);
    EXPECT_EQ(lines[4], "// (DO NOT EDIT: machine generated header) 'Pkg.xmk' rev: 32.00 (Windows)");
    // The package's used units, in the order the package names them; no comment without a package.
    std::vector<std::string> includes;
    for (const std::string& line : lines)
        if (line.rfind("#include", 0) == 0) includes.push_back(line);
    EXPECT_EQ(includes, (std::vector<std::string>{"#include <System.hpp>", "#include <SysInit.hpp>", "#include <A.hpp>",
                                                  "#include <B.hpp>"}));
    HandleOption("-J-");
}

TEST_F(CppHeaderIncludesTest, APackagesHeaderNamesWhereItsUnitsComeFromAndItsSettings) {
    HandleOption("-JP");
    ASSERT_EQ(CompilePackage(), 0);
    UnitRecord* package = nullptr;
    for (UnitRecord* u = unitList; u; u = u->next)
        if (u->flags & kUnitPackage) package = u;
    UnitRecord* a = FindCompiledUnit("A");
    UnitRecord* b = FindCompiledUnit("B");
    ASSERT_TRUE(package && a && b);
    a->packageName = "C:\\bpl\\Pkg2.xqg";
    b->flags |= kUnitWeakPackage;
    struct Setting {
        char* field;
        std::size_t size;
        const char* value;
    };
    const Setting settings[] = {
        {defOptions.libName, sizeof defOptions.libName, "libpkg.so"},
        {defOptions.libPrefix, sizeof defOptions.libPrefix, "lib"},
        {defOptions.libSuffix, sizeof defOptions.libSuffix, "290"},
        {defOptions.libVersion, sizeof defOptions.libVersion, "2.1"},
        {defOptions.vkiOutputDir, sizeof defOptions.vkiOutputDir, "C:\\vki"},
        {defOptions.objOutputDir, sizeof defOptions.objOutputDir, "C:\\obj"},
    };
    for (const Setting& s : settings) strmaxcpy(s.field, s.value, static_cast<std::int32_t>(s.size));
    HandleOption("-TXbpx");
    ASSERT_EQ(WriteHeader(package, "Pkg.xmk"), 0);
    EXPECT_EQ(IncludeLines("Pkg.hpp"),
              (std::vector<std::string>{"#include <System.hpp>", "#include <SysInit.hpp>",
                                        "#include <A.hpp>\t// (Pkg2)", "#include <B.hpp>\t// (<weak>)",
                                        "// SO_NAM: libpkg.so", "// SO_PFX: lib", "// SO_SFX: 290", "// SO_VER: 2.1",
                                        "// PRG_EXT: .bpx", "// VKI_DIR: C:\\vki", "// OBJ_DIR: C:\\obj"}));
    // Only the settings that are set have a line; an ordinary unit's header has none of them.
    defOptions.libSuffix[0] = defOptions.vkiOutputDir[0] = '\0';
    ASSERT_EQ(WriteHeader(package, "Pkg.xmk"), 0);
    std::vector<std::string> lines = IncludeLines("Pkg.hpp");
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 4, lines.end()),
              (std::vector<std::string>{"// SO_NAM: libpkg.so", "// SO_PFX: lib", "// SO_VER: 2.1", "// PRG_EXT: .bpx",
                                        "// OBJ_DIR: C:\\obj"}));
    ASSERT_EQ(WriteHeader(a, "A.pas"), 0);
    EXPECT_EQ(IncludeLines("A.hpp"), (std::vector<std::string>{"#include <System.hpp>", "#include <SysInit.hpp>"}));
    for (const Setting& s : settings) s.field[0] = '\0';
    HandleOption("-TX");
    HandleOption("-J-");
    a->packageName = nullptr;
}

}  // namespace
