// Whole compiles through the library's start whose external routines objects of outside
// assemblers define: an OMF module nasm makes, an i386 COFF object llvm-mc makes; an x86-64
// COFF object is no object of this build.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "MissingPrerequisite.h"
#include "command_output.h"
#include "compile_fixture.h"
#include "compiler_library.h"
#include "dir_search.h"
#include "fixups.h"
#include "symbol.h"
#include "type_records.h"
#include "unit.h"
#include "unit_code_tables.h"

namespace {

std::string Scratch(const std::string& name) {
    return (std::filesystem::temp_directory_path() /
            ("objload_" + std::to_string(::getpid()) + "_" +
             std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" + name))
        .string();
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The object the tool's command line makes of the source text ("%in" and "%out" stand for the
// files); empty when the tool is missing.
std::string Assemble(const std::string& command, const std::string& text) {
    std::string source = Scratch("in.s");
    std::string object = Scratch("out.obj");
    std::ofstream(source) << text;
    std::string line = command;
    line.replace(line.find("%in"), 3, "'" + source + "'");
    line.replace(line.find("%out"), 4, "'" + object + "'");
    std::string out;
    int status = CommandOutput(line + " 2>&1", &out);
    std::string bytes = status == 0 ? ReadAll(object) : "";
    std::error_code ec;
    std::filesystem::remove(source, ec);
    std::filesystem::remove(object, ec);
    if (CommandMissing(status)) return "";
    EXPECT_EQ(status, 0) << out;
    return bytes;
}

class OmfObjectsCompiledTest : public CompileTest {
protected:
    void SetUp() override {
        CompileTest::SetUp();
        InstallCompilerLibraryServices();
        AddRuntimeUnits();
    }
    // The errors, fatal errors and warnings of compiling the program with the object.
    std::vector<std::string> CompileWith(const std::string& program, const std::string& object) {
        ReleaseCompiledUnits();
        Source("P", program);
        if (!object.empty()) host.Add("C:\\objs\\code.obj", object);
        NewDir(2, "C:\\objs");
        host.messages.clear();
        Compile("P");
        std::vector<std::string> out;
        for (const std::string& m : Messages())
            if (!m.empty() && (m[0] == 'E' || m[0] == 'F' || m[0] == 'W')) out.push_back(m);
        return out;
    }
};

const char kProgram[] =
    "program P;\n"
    "function Five: Integer; external;\n"
    "function Six: Integer; external;\n"
    "procedure Helper; begin end;\n"
    "{$L code.obj}\n"
    "var I: Integer;\n"
    "begin I := Five + Six; end.\n";

TEST_F(OmfObjectsCompiledTest, AnOmfModuleDefinesTheExternals) {
    const std::string object = Assemble("nasm -f obj -o %out %in",
                                        "segment FOO_TEXT use32 class=CODE align=16\n"
                                        "extern Helper\n"
                                        "global Five\n"
                                        "global Six\n"
                                        "        nop\n"
                                        "        nop\n"
                                        "        nop\n"
                                        "        nop\n"
                                        "Five:   mov eax, 5\n"
                                        "        call Helper\n"
                                        "        ret\n"
                                        "Six:    mov eax, [Cell]\n"
                                        "        ret\n"
                                        "segment MYDATA use32 class=DATA\n"
                                        "Cell:   resd 1\n");
    if (object.empty()) SKIP_OR_FAIL_MISSING("nasm");
    EXPECT_EQ(CompileWith(kProgram, object), std::vector<std::string>{});
    // The four bytes before the first public start the code segment under a symbol of their own,
    // as long as they are.
    ASSERT_NE(main, nullptr);
    std::vector<Symbol*> starts;
    const auto* fixups = static_cast<const FixupRecord*>(main->emitted[kEmitFixups].data);
    for (std::size_t i = 0; i < static_cast<std::size_t>(main->emitted[kEmitFixups].length) / sizeof(FixupRecord); ++i)
        if (FixupKindOf(fixups[i].deltaAndKind) == fixBlockStart && fixups[i].target &&
            std::strcmp(fixups[i].target->name, "..") == 0)
            starts.push_back(fixups[i].target);
    ASSERT_EQ(starts.size(), 1u);  // MYDATA is uninitialised: no bytes
    EXPECT_EQ(starts[0]->kind, kSymProc);
    ASSERT_NE(starts[0]->type, nullptr);
    EXPECT_EQ(starts[0]->type->size, 4);
    // A module of 16-bit code is refused as such.
    const std::string code16 = Assemble("nasm -f obj -o %out %in",
                                        "segment FOO_TEXT use16 class=CODE\n"
                                        "global Five\n"
                                        "global Six\n"
                                        "Five:   ret\n"
                                        "Six:    ret\n");
    EXPECT_EQ(CompileWith(kProgram, code16),
              std::vector<std::string>{"E2215 16-Bit segment encountered in object file 'C:\\objs\\code.obj'"});
    // Without the object the externals stay undefined.
    EXPECT_FALSE(CompileWith("program P;\nfunction Six: Integer; external;\nbegin Six; end.\n", "").empty());
}

TEST_F(OmfObjectsCompiledTest, CoffObjectsOfTheI386AloneAreRead) {
    const std::string text =
        ".text\n"
        ".globl Five\n"
        ".globl Six\n"
        "Five: movl $5, %eax\n"
        "      ret\n"
        "Six:  movl $6, %eax\n"
        "      ret\n";
    const std::string i386 = Assemble("llvm-mc -triple=i386-pc-win32 -filetype=obj -o %out %in", text);
    if (i386.empty()) SKIP_OR_FAIL_MISSING("llvm-mc");
    EXPECT_EQ(CompileWith(kProgram, i386), std::vector<std::string>{});
    const std::string amd64 = Assemble("llvm-mc -triple=x86_64-pc-win32 -filetype=obj -o %out %in", text);
    ASSERT_FALSE(amd64.empty());
    std::vector<std::string> messages = CompileWith(kProgram, amd64);
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages[0], "E2045 Bad object file format: 'C:\\objs\\code.obj'");
}

}  // namespace
