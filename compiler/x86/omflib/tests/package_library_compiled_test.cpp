// Packages compiled through the library's start for C++ use in the x86 build: under -JL the static
// library of their units, whose layout and dictionary the test's Python reader checks entry by
// entry; under -J the librarian's response file.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "MissingPrerequisite.h"
#include "code_gen_hooks.h"
#include "command_output.h"
#include "compile_driver.h"
#include "compiler_library.h"
#include "cpp_header_fixture.h"
#include "cx_stack.h"
#include "file_names.h"
#include "options.h"
#include "package_import_library.h"
#include "export_sections.h"
#include "symbol.h"
#include "unit.h"
#include "unit_list.h"
#include "string_buffers.h"

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class PackageLibraryTest : public CppHeaderTest {
protected:
    void SetUp() override {
        CppHeaderTest::SetUp();
        // The units get their code, so that their modules hold it.
        InitCodeGen();
        Source("A", "unit A; interface procedure PA; var VA: Integer; implementation procedure PA; begin end; end.");
        Source("B", "unit B; interface uses A; procedure PB; implementation procedure PB; begin PA; end; end.");
        host.Add("Pkg.xmk", "package Pkg; contains A, B; end.");
        strmaxcpy(defOptions.objOutputDir, directory.c_str(), sizeof defOptions.objOutputDir);
    }
    void TearDown() override {
        HandleOption("-J-");
        defOptions.objOutputDir[0] = '\0';
        CppHeaderTest::TearDown();
    }
    // A fatal error among the messages from the index on.
    bool FatalReportedFrom(std::size_t first) const {
        for (std::size_t i = first; i < host.messages.size(); ++i)
            if (host.messages[i].text.rfind("F", 0) == 0) return true;
        return false;
    }
    int CompilePackage(const char* option) {
        HandleOption(option);
        compOptions = defOptions;
        StartCompileJob();
        char path[kFnMax] = "";
        UnitRecord* unit = nullptr;
        std::size_t first = host.messages.size();
        int rc = Protected([&] { unit = ::Compile("Pkg.xmk", true, path); });
        if (rc) ClearCXStack();
        // A used unit that fails stops the compile without unwinding: its fatal error, not the
        // trap, says that the compile ended there.
        if (rc == 0 && (!unit || FatalReportedFrom(first))) rc = 1;
        return rc;
    }
};

// A contained unit that does not compile fails the package's compile, with the fatal error last.
TEST_F(PackageLibraryTest, APackageWhoseUnitFailsDoesNotCompile) {
    Source("B", "unit B; interface uses A; procedure PB; implementation procedure PB; begin Missing; end; end.");
    EXPECT_NE(CompilePackage("-JL"), 0);
    std::vector<std::string> messages = Messages();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back().rfind("F2063", 0), 0u) << ::testing::PrintToString(messages);
    EXPECT_FALSE(std::filesystem::exists(directory + "Pkg.lib"));
}

bool Prime(long n) {
    if (n < 2) return n == 1;
    for (long d = 2; d * d <= n; ++d)
        if (n % d == 0) return false;
    return true;
}

TEST_F(PackageLibraryTest, TheStaticLibraryHoldsTheUnitsAndTheirDictionary) {
    ASSERT_EQ(CompilePackage("-JL"), 0) << ::testing::PrintToString(Messages());
    std::string lib = directory + "Pkg.lib";
    std::string bytes = ReadAll(lib);
    ASSERT_GT(bytes.size(), 64u);
    std::string out;
    int status =
        CommandOutput(std::string(PYTHON3_EXECUTABLE) + " '" + DICTIONARY_LOOKUP + "' lib '" + lib + "'", &out);
    if (CommandMissing(status)) SKIP_OR_FAIL_MISSING("python3");
    EXPECT_EQ(status, 0) << out;
    long page = 0, modules = 0, publics = 0, dictionary = 0, blocks = 0, libend = 0;
    ASSERT_EQ(std::sscanf(out.c_str(), "page %ld modules %ld publics %ld dictionary %ld blocks %ld libend %ld", &page,
                          &modules, &publics, &dictionary, &blocks, &libend),
              6)
        << out;
    EXPECT_EQ(page, 32);
    // System, SysInit (compiled from source by the fixture, so held by the package), A and B.
    EXPECT_EQ(modules, 4);
    EXPECT_GE(publics, 3);  // PA, VA, PB and those of the run-time units
    EXPECT_EQ(libend, 32);  // one page
    EXPECT_EQ(dictionary % 512, 0);
    EXPECT_TRUE(Prime(blocks)) << blocks;
    EXPECT_EQ(bytes.size(), static_cast<std::size_t>(dictionary + blocks * 512));
}

// The library comes with the headers a C++ program needs: each unit's but SysInit's, named after its
// source, and the package's own; a header that cannot be written stops at the file it is made from.
TEST_F(PackageLibraryTest, TheStaticLibraryComesWithTheHeadersOfItsUnits) {
    ASSERT_EQ(CompilePackage("-JL"), 0) << ::testing::PrintToString(Messages());
    for (const char* header : {"System.hpp", "A.hpp", "B.hpp", "Pkg.hpp"}) EXPECT_TRUE(Exists(header)) << header;
    EXPECT_FALSE(Exists("SysInit.hpp"));
    EXPECT_NE(Written("A.hpp").find("PA"), std::string::npos);
    EXPECT_NE(Written("B.hpp").find("#include <A.hpp>"), std::string::npos);
    EXPECT_NE(Written("Pkg.hpp").find("#include <B.hpp>"), std::string::npos);
    // Without a directory to write them to, the first header's failure stands at its unit's source
    // and no library is left.
    std::filesystem::remove(directory + "Pkg.lib");
    std::string missing = directory + "no\\such\\";
    strmaxcpy(defOptions.hppOutputDir, missing.c_str(), sizeof defOptions.hppOutputDir);
    EXPECT_NE(CompilePackage("-JL"), 0);
    strmaxcpy(defOptions.hppOutputDir, directory.c_str(), sizeof defOptions.hppOutputDir);
    const HostMessage* failure = nullptr;
    for (const HostMessage& m : host.messages)
        if (m.text.find("F2039") == 0) failure = &m;
    ASSERT_NE(failure, nullptr) << ::testing::PrintToString(Messages());
    EXPECT_NE(failure->text.find("System.hpp"), std::string::npos) << failure->text;
    EXPECT_NE(failure->fileName.find("System."), std::string::npos) << failure->fileName;
    EXPECT_EQ(failure->line, 1);
    EXPECT_FALSE(std::filesystem::exists(directory + "Pkg.lib"));
    // Under -J the package's units have their headers from their own compiles; the package writes
    // its own alone.
    for (const char* header : {"System.hpp", "A.hpp", "B.hpp", "Pkg.hpp"}) std::filesystem::remove(directory + header);
    ASSERT_EQ(CompilePackage("-J"), 0) << ::testing::PrintToString(Messages());
    EXPECT_TRUE(Exists("Pkg.hpp"));
    EXPECT_FALSE(Exists("A.hpp"));
}

TEST_F(PackageLibraryTest, TheResponseFileListsTheUnitsObjectFiles) {
    defOptions.objOutputDir[0] = '\0';
    ASSERT_EQ(CompilePackage("-J"), 0) << ::testing::PrintToString(Messages());
    // The fixture's run-time units are compiled from source, so the package holds them as well: each
    // unit comes after the units it uses.
    EXPECT_EQ(ReadAll(directory + "Pkg.lsp"), "-+.\\System.obj -+.\\SysInit.obj -+.\\A.obj -+.\\B.obj \n");
}

}  // namespace

namespace {

// The walker's lines for the package's import library; empty when python is missing.
std::vector<std::string> WalkImportLibrary(const std::string& path) {
    std::string out;
    int status =
        CommandOutput(std::string(PYTHON3_EXECUTABLE) + " '" + IMPORT_LIBRARY_WALKER + "' '" + path + "'", &out);
    if (CommandMissing(status)) return {};
    EXPECT_EQ(status, 0) << out;
    std::vector<std::string> lines;
    std::size_t at = 0;
    for (std::size_t nl; (nl = out.find('\n', at)) != std::string::npos; at = nl + 1)
        lines.push_back(out.substr(at, nl - at));
    return lines;
}

bool Has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

UnitRecord* LoadedUnit(const char* name) {
    for (UnitRecord* u = unitList; u; u = u->next)
        if (u->unitSym && std::strcmp(u->unitSym->name, name) == 0) return u;
    return nullptr;
}

}  // namespace

// Under every C++ package option the package gets an import library whose modules import each
// export of their unit by name from the run-time package's file.
TEST_F(PackageLibraryTest, EveryCppPackageCompileWritesTheImportLibrary) {
    char packageFile[kFnMax] = "";
    MakeLibPackageName(packageFile, "Pkg");
    for (const char* option : {"-JL", "-J"}) {
        SCOPED_TRACE(option);
        std::filesystem::remove(directory + "Pkg.vki");
        ASSERT_EQ(CompilePackage(option), 0) << ::testing::PrintToString(Messages());
        ASSERT_TRUE(std::filesystem::exists(directory + "Pkg.vki"));
        std::vector<std::string> lines = WalkImportLibrary(directory + "Pkg.vki");
        if (lines.empty()) SKIP_OR_FAIL_MISSING("python3");
        long page = 0;
        ASSERT_EQ(std::sscanf(lines.front().c_str(), "page %ld", &page), 1) << lines.front();
        EXPECT_GE(page, 16);
        EXPECT_EQ(lines.back(), "libend 4");
        std::vector<std::string> modules;
        for (const std::string& l : lines)
            if (l.rfind("module ", 0) == 0) modules.push_back(l);
        EXPECT_TRUE(std::any_of(modules.begin(), modules.end(), [](const std::string& l) {
            return l.find("A.") != std::string::npos;
        })) << ::testing::PrintToString(lines);
        EXPECT_TRUE(std::any_of(modules.begin(), modules.end(), [](const std::string& l) {
            return l.find("B.") != std::string::npos;
        })) << ::testing::PrintToString(lines);
        UnitRecord* a = LoadedUnit("A");
        ASSERT_NE(a, nullptr);
        int imports = 0;
        for (ExportEntry* e = a->exports; e; e = e->next, ++imports)
            EXPECT_TRUE(Has(lines, std::string("impdef ") + e->name + " " + packageFile + " -"))
                << e->name << ::testing::PrintToString(lines);
        EXPECT_GE(imports, 2);  // PA and VA
    }
}

// An import module runs its unit's initialization and finalization through the package's exports
// of both: without either the library is not written.
TEST_F(PackageLibraryTest, AnImportModuleNeedsBothEntriesOfItsUnit) {
    ASSERT_EQ(CompilePackage("-JL"), 0) << ::testing::PrintToString(Messages());
    UnitRecord* a = LoadedUnit("A");
    ASSERT_NE(a, nullptr);
    std::vector<std::string> lines = WalkImportLibrary(directory + "Pkg.vki");
    if (lines.empty()) SKIP_OR_FAIL_MISSING("python3");
    // Each of A's two table entries: its external and the fixup of its address (32-bit offset, F0 T6).
    for (const char* entry : {"extdef @A@initialization$qqrv", "extdef @A@Finalization$qqrv"})
        EXPECT_TRUE(Has(lines, entry)) << entry << ::testing::PrintToString(lines);
    EXPECT_TRUE(Has(lines, "fixup 9 6")) << ::testing::PrintToString(lines);
    ExportEntry* saved = a->exports;
    struct Case {
        const char* symbolName;
        const char* message;
    } cases[] = {{"Finalization", "LI674"}, {"A", "LI673"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.symbolName);
        // The list without that entry.
        ExportEntry** link = &a->exports;
        while (*link && std::strcmp((*link)->symbol->name, c.symbolName) != 0) link = &(*link)->next;
        ASSERT_NE(*link, nullptr);
        ExportEntry* removed = *link;
        *link = removed->next;
        int rc = Protected([&] { omflib::WriteImportModule(nullptr, a, a, "Pkg.vkp"); });
        *link = removed;
        if (rc) ClearCXStack();
        EXPECT_NE(rc, 0);
        EXPECT_NE(::testing::PrintToString(Messages()).find(c.message), std::string::npos)
            << ::testing::PrintToString(Messages());
    }
    a->exports = saved;
}

// With debug information an import module carries its unit's types: the lists of the types it
// takes from other units and of its own by their link names, and the three debug segments, each as
// long as its data (symbols and types after the value 2, the names closed by a zero byte).
TEST_F(PackageLibraryTest, ImportModulesCarryTheirUnitsDebugTypes) {
    Source("A",
           "unit A; interface type TR = record X, Y: Integer; end; TC = class F: TR; end;\n"
           "procedure PA; var VA: Integer; implementation procedure PA; begin end; end.");
    Source("B",
           "unit B; interface uses A; type TB = record R: TR; C: TC; end; procedure PB(const P: TB);\n"
           "implementation procedure PB(const P: TB); begin PA; end; end.");
    struct Module {
        std::vector<std::string> lines;
        std::map<std::string, long> publicTypes;
    };
    for (bool debug : {false, true}) {
        SCOPED_TRACE(debug ? "-V" : "no -V");
        if (debug) HandleOption("-V");
        int rc = CompilePackage("-JL");
        HandleOption("-V-");
        ASSERT_EQ(rc, 0) << ::testing::PrintToString(Messages());
        std::vector<std::string> lines = WalkImportLibrary(directory + "Pkg.vki");
        if (lines.empty()) SKIP_OR_FAIL_MISSING("python3");
        std::map<std::string, Module> modules;
        Module* current = nullptr;
        for (const std::string& l : lines) {
            if (l.rfind("module ", 0) == 0) current = &modules[l.substr(7)];
            if (!current) continue;
            current->lines.push_back(l);
            char name[256];
            long value = 0;
            if (std::sscanf(l.c_str(), "pubtype %255s %ld", name, &value) == 2) current->publicTypes[name] = value;
        }
        ASSERT_EQ(modules.count("A.pas"), 1u) << ::testing::PrintToString(lines);
        ASSERT_EQ(modules.count("B.pas"), 1u) << ::testing::PrintToString(lines);
        const Module& a = modules["A.pas"];
        const Module& b = modules["B.pas"];
        int debugSegments = 0;
        for (const std::string& l : lines) {
            char name[64];
            long length = -1, data = -2;
            char first[32], last[32];
            if (std::sscanf(l.c_str(), "segment %63s %ld %ld %31s %31s", name, &length, &data, first, last) != 5)
                continue;
            if (std::strncmp(name, "$$B", 3) != 0) continue;
            ++debugSegments;
            EXPECT_EQ(length, data) << l;
            if (std::strcmp(name, "$$BNAMES") == 0)
                EXPECT_STREQ(last, "0") << l;
            else
                EXPECT_STREQ(first, "2") << l;
        }
        if (!debug) {
            EXPECT_EQ(debugSegments, 0) << ::testing::PrintToString(lines);
            EXPECT_TRUE(a.publicTypes.empty());
            EXPECT_FALSE(Has(b.lines, "exttype #TR"));
            continue;
        }
        // Every module has the three, the run-time units' as well.
        EXPECT_EQ(debugSegments, 3 * static_cast<int>(modules.size())) << ::testing::PrintToString(lines);
        // A's own types: a class by its name, its pointer and its reference, a record by its name and
        // reference, the values one apart.
        for (const char* type : {"#TR", "#&TR", "#TC", "#*TC", "#&TC"})
            ASSERT_EQ(a.publicTypes.count(type), 1u) << type << ::testing::PrintToString(a.lines);
        EXPECT_EQ(a.publicTypes.at("#TR"), a.publicTypes.at("#&TR") + 1);
        EXPECT_EQ(a.publicTypes.at("#TC"), a.publicTypes.at("#*TC") + 1);
        EXPECT_EQ(a.publicTypes.at("#*TC"), a.publicTypes.at("#&TC") + 1);
        EXPECT_EQ(a.publicTypes.count("#TB"), 0u);
        EXPECT_EQ(b.publicTypes.count("#TB"), 1u) << ::testing::PrintToString(b.lines);
        // B takes TR and TC from A: the names of every slot they fill.
        for (const char* type : {"exttype #TR", "exttype #&TR", "exttype #TC", "exttype #*TC", "exttype #&TC"})
            EXPECT_TRUE(Has(b.lines, type)) << type << ::testing::PrintToString(b.lines);
        EXPECT_FALSE(Has(a.lines, "exttype #TR"));
    }
}

// A weak package unit not yet in a package is copied into the import library whole: its own
// object module with communals, beside the import modules of the other units.
TEST_F(PackageLibraryTest, AWeakPackageUnitIsCopiedWhole) {
    Source("W", "unit W; {$WEAKPACKAGEUNIT} interface procedure PW; implementation procedure PW; begin end; end.");
    host.Add("Pkg.xmk", "package Pkg; contains A, B, W; end.");
    ASSERT_EQ(CompilePackage("-J"), 0) << ::testing::PrintToString(Messages());
    std::vector<std::string> lines = WalkImportLibrary(directory + "Pkg.vki");
    if (lines.empty()) SKIP_OR_FAIL_MISSING("python3");
    std::map<std::string, std::vector<std::string>> modules;
    std::vector<std::string>* current = nullptr;
    for (const std::string& l : lines) {
        if (l.rfind("module ", 0) == 0) current = &modules[l.substr(7)];
        if (current) current->push_back(l);
    }
    auto count = [](const std::vector<std::string>& module, const char* prefix) {
        return std::count_if(module.begin(), module.end(),
                             [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
    };
    ASSERT_EQ(modules.count("W.pas"), 1u) << ::testing::PrintToString(lines);
    const std::vector<std::string>& w = modules["W.pas"];
    // Named as C++ names its routines, whatever the package's own option; no imports.
    EXPECT_TRUE(Has(w, "comdef @W@PW$qqrv")) << ::testing::PrintToString(w);
    EXPECT_TRUE(Has(w, "objname W.obj")) << ::testing::PrintToString(w);
    EXPECT_TRUE(Has(w, "segment _TEXT 0 0 - -")) << ::testing::PrintToString(w);
    EXPECT_EQ(count(w, "impdef "), 0) << ::testing::PrintToString(w);
    for (const char* name : {"A.pas", "B.pas"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(modules.count(name), 1u);
        EXPECT_GT(count(modules[name], "impdef "), 0);
        EXPECT_EQ(count(modules[name], "comdef "), 0);
    }
}

// The source of a unit holding a typed constant of that many Int64 zeros.
std::string UnitWithTable(const char* name, int count) {
    std::string text = std::string("unit ") + name + "; interface const Table: array[0.." + std::to_string(count - 1) +
                       "] of Int64 = (";
    for (int i = 0; i < count; ++i) text += i ? ",0" : "0";
    return text + "); implementation end.";
}

// Modules whose page numbers would not fit 16 bits are written again on larger pages: a static
// library of more than 2 MB on 64-byte pages (every module still on a page, every entry found), an
// import library holding a whole module of a megabyte on 32-byte pages.
TEST_F(PackageLibraryTest, LargeLibrariesAreWrittenOnLargerPages) {
    Source("Big", UnitWithTable("Big", 262144));
    host.Add("Pkg.xmk", "package Pkg; contains A, B, Big; end.");
    ASSERT_EQ(CompilePackage("-JL"), 0) << ::testing::PrintToString(Messages());
    std::string lib = directory + "Pkg.lib";
    ASSERT_GT(std::filesystem::file_size(lib), 2u << 20);
    std::string out;
    int status =
        CommandOutput(std::string(PYTHON3_EXECUTABLE) + " '" + DICTIONARY_LOOKUP + "' lib '" + lib + "'", &out);
    if (CommandMissing(status)) SKIP_OR_FAIL_MISSING("python3");
    EXPECT_EQ(status, 0) << out;
    long page = 0, modules = 0, libend = 0;
    ASSERT_EQ(std::sscanf(out.c_str(), "page %ld modules %ld %*s %*ld %*s %*ld %*s %*ld libend %ld", &page, &modules,
                          &libend),
              3)
        << out;
    EXPECT_EQ(page, 64);
    EXPECT_EQ(modules, 5);
    EXPECT_EQ(libend, 64);
    // The import modules are small, so the import library keeps its first page.
    std::vector<std::string> lines = WalkImportLibrary(directory + "Pkg.vki");
    if (lines.empty()) SKIP_OR_FAIL_MISSING("python3");
    EXPECT_EQ(lines.front(), "page 16");
}

TEST_F(PackageLibraryTest, AnImportLibraryHoldingAWholeModuleOfAMegabyteUsesLargerPages) {
    // A weak package unit holds no data: a routine of many calls, each with its fixup.
    std::string calls;
    for (int i = 0; i < 125000; ++i) calls += "PA; ";
    Source("Big",
           "unit Big; {$WEAKPACKAGEUNIT} interface uses A; procedure Many; implementation procedure Many; "
           "begin " +
               calls + "end; end.");
    host.Add("Pkg.xmk", "package Pkg; contains A, B, Big; end.");
    ASSERT_EQ(CompilePackage("-J"), 0) << ::testing::PrintToString(Messages());
    ASSERT_TRUE(std::filesystem::exists(directory + "Pkg.vki")) << ::testing::PrintToString(Messages());
    ASSERT_GT(std::filesystem::file_size(directory + "Pkg.vki"), 1u << 20);
    std::vector<std::string> lines = WalkImportLibrary(directory + "Pkg.vki");
    if (lines.empty()) SKIP_OR_FAIL_MISSING("python3");
    EXPECT_EQ(lines.front(), "page 32");
    EXPECT_TRUE(Has(lines, "module Big.pas")) << lines.size();
    EXPECT_EQ(lines.back(), "libend 4");
}
