// Objects that llvm-mc assembles, loaded into an open unit: the fixups they give equal the
// relocations llvm-objdump lists, mapped through the readers' tables, with the addends in the
// fields; the relocations of position-independent code, thread-local and COMDAT sections; and
// damaged copies of each object, cut short or with random bytes changed, give only the messages
// about bad object files.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "MissingPrerequisite.h"
#include "command_output.h"
#include "diagnostics.h"
#include "emission_buffer.h"
#include "emission_fixture.h"
#include "fixups.h"
#include "object_loading.h"
#include "options.h"
#include "symbol.h"
#include "symbol_table.h"

// The x86 build reads neither ELF nor AMD64 COFF objects: its own formats are tested with its
// OMF reader.
#if !defined(QX_TARGET_X86)

namespace {

const char* const kCoffTriple = "x86_64-pc-win32";
const char* const kElfTriple = "x86_64-linux-gnu";

struct Relocation {
    std::int64_t offset;
    std::string type;
    std::string symbol;
    std::int64_t addend;
};

// A file name of this process and test alone: the programs of both targets run side by side.
std::string Scratch(const std::string& name) {
    return (std::filesystem::temp_directory_path() /
            ("objects_" + std::to_string(::getpid()) + "_" +
             std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" + name))
        .string();
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The object llvm-mc makes of the assembler text; empty when it cannot.
std::string Assemble(const char* triple, const std::string& text) {
    std::string source = Scratch("in.s");
    std::string object = Scratch("out.o");
    std::ofstream(source) << text;
    std::string out;
    int status = CommandOutput(
        std::string("llvm-mc -triple=") + triple + " -filetype=obj -o '" + object + "' '" + source + "' 2>&1", &out);
    std::string bytes = status == 0 ? ReadAll(object) : "";
    std::error_code ec;
    std::filesystem::remove(source, ec);
    std::filesystem::remove(object, ec);
    if (CommandMissing(status)) return "";
    EXPECT_EQ(status, 0) << out;
    return bytes;
}

// llvm-objdump's relocations of the object's first section that has any.
std::vector<Relocation> Objdump(const std::string& bytes) {
    std::string object = Scratch("dump.o");
    std::ofstream(object, std::ios::binary) << bytes;
    std::string out;
    int status = CommandOutput("llvm-objdump -r '" + object + "' 2>&1", &out);
    std::error_code ec;
    std::filesystem::remove(object, ec);
    std::vector<Relocation> list;
    if (CommandMissing(status)) return list;
    EXPECT_EQ(status, 0) << out;
    std::istringstream lines(out);
    std::string line;
    int sections = 0;
    while (std::getline(lines, line)) {
        if (line.rfind("RELOCATION RECORDS", 0) == 0) ++sections;
        if (sections != 1 || line.empty() || !std::isxdigit(static_cast<unsigned char>(line[0]))) continue;
        std::istringstream fields(line);
        std::string offset, type, value;
        fields >> offset >> type >> value;
        Relocation r{static_cast<std::int64_t>(std::stoull(offset, nullptr, 16)), type, value, 0};
        std::size_t sign = value.find_first_of("+-", 1);
        if (sign != std::string::npos) {
            r.symbol = value.substr(0, sign);
            r.addend = static_cast<std::int64_t>(std::stoull(value.substr(sign + 1), nullptr, 16));
            if (value[sign] == '-') r.addend = -r.addend;
        }
        list.push_back(r);
    }
    return list;
}

std::uint32_t Get32(const std::string& s, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(s[at + i]);
    return v;
}

// How a relocation type comes out as a fixup: kind, field width, what is added to the field.
struct Mapping {
    std::uint8_t kind;
    int width;
    std::int64_t added;
};

const std::map<std::string, Mapping> kCoffTypes = {
    {"IMAGE_REL_AMD64_ADDR64", {fixAbs64, 8, 0}},        {"IMAGE_REL_AMD64_ADDR32", {fixAbs32, 4, 0}},
    {"IMAGE_REL_AMD64_ADDR32NB", {fixImageRel32, 4, 0}}, {"IMAGE_REL_AMD64_REL32", {fixRel32, 4, 0}},
    {"IMAGE_REL_AMD64_REL32_1", {fixRel32, 4, -1}},      {"IMAGE_REL_AMD64_REL32_2", {fixRel32, 4, -2}},
    {"IMAGE_REL_AMD64_REL32_3", {fixRel32, 4, -3}},      {"IMAGE_REL_AMD64_REL32_4", {fixRel32, 4, -4}},
    {"IMAGE_REL_AMD64_REL32_5", {fixRel32, 4, -5}},      {"IMAGE_REL_AMD64_SECREL", {fixSectionRel32, 4, 0}},
    {"IMAGE_REL_AMD64_SECREL7", {fixSectionRel7, 4, 0}},
};

const std::map<std::string, Mapping> kElfTypes = {
    {"R_X86_64_64", {fixAbs64, 8, 0}},  {"R_X86_64_PC32", {fixRel32, 4, 4}}, {"R_X86_64_32", {fixAbs32, 4, 0}},
    {"R_X86_64_32S", {fixAbs32, 4, 0}}, {"R_X86_64_PC64", {fixRel64, 8, 8}},
};

class ObjectOracleTest : public EmissionTest {
protected:
    // Loads the object; the messages it gave.
    std::vector<std::string> Load(const std::string& name, const std::string& bytes) {
        host.Add(name, bytes);
        LoadName(name.c_str(), 1);
        std::size_t before = host.messages.size();
        // Each load is judged by its own messages, far from the error limit.
        errCnt = 0;
        int rc = Protected([] { LoadObjects(); });
        EXPECT_EQ(rc, 0);
        std::vector<std::string> out;
        for (std::size_t i = before; i < host.messages.size(); ++i) out.push_back(host.messages[i].text);
        return out;
    }
    // The fixups from the offset on, without block starts.
    std::vector<Fix> FixesFrom(std::int32_t start) const {
        std::vector<Fix> out;
        for (const Fix& f : Fixes())
            if (f.kind != fixBlockStart && f.offset >= start) out.push_back(f);
        return out;
    }
    static std::int64_t Field(const std::vector<std::uint8_t>& code, std::size_t at, int width) {
        std::uint64_t v = 0;
        for (int i = width - 1; i >= 0; --i) v = (v << 8) | code[at + i];
        return width == 4 ? static_cast<std::int32_t>(v) : static_cast<std::int64_t>(v);
    }
    // Checks every relocation against the fixup at its place; original gives a field's bytes in
    // the object.
    void ExpectFixups(const std::vector<Relocation>& relocations, const std::map<std::string, Mapping>& types,
                      std::int32_t start, const std::map<std::string, std::string>& targets,
                      const std::function<std::int64_t(const Relocation&, int)>& original) {
        std::vector<Fix> fixes = FixesFrom(start);
        std::vector<std::uint8_t> code = Code();
        ASSERT_EQ(fixes.size(), relocations.size());
        for (std::size_t i = 0; i < relocations.size(); ++i) {
            const Relocation& r = relocations[i];
            SCOPED_TRACE(r.type + " at " + std::to_string(r.offset));
            auto how = types.find(r.type);
            ASSERT_NE(how, types.end());
            EXPECT_EQ(fixes[i].offset, start + r.offset);
            EXPECT_EQ(fixes[i].kind, how->second.kind);
            ASSERT_NE(fixes[i].target, nullptr);
            auto target = targets.find(r.symbol);
            EXPECT_EQ(fixes[i].target->name, target == targets.end() ? r.symbol : target->second);
            EXPECT_EQ(Field(code, static_cast<std::size_t>(start + r.offset), how->second.width),
                      original(r, how->second.width) + r.addend + how->second.added);
        }
    }
    static Symbol* Named(const char* name) {
        for (Symbol* s = symtabState.unitScope ? symtabState.unitScope->symList : nullptr; s; s = s->next)
            if (std::strcmp(s->name, name) == 0) return s;
        return nullptr;
    }
};

const char* const kCoffSource =
    "    .text\n"
    "    .globl five_impl\n"
    "five_impl:\n"
    "    movabsq $ext, %rax\n"
    "    movl $ext, %eax\n"
    "    .long ext@IMGREL\n"
    "    call ext\n"
    "    cmpb $1, ext(%rip)\n"
    "    cmpw $1, ext(%rip)\n"
    "    cmpl $1, ext(%rip)\n"
    "    .secrel32 ext\n"
    "    leaq .Lstr(%rip), %rax\n"
    "    ret\n"
    "    .section .rdata,\"dr\"\n"
    "    .byte 7\n"
    ".Lstr: .asciz \"hi\"\n";

const char* const kElfSource =
    "    .text\n"
    "    .globl five_impl\n"
    "five_impl:\n"
    "    movabsq $ext, %rax\n"
    "    movl ext(%rip), %eax\n"
    "    .long ext - .\n"
    "    movl $ext, %eax\n"
    "    movq $ext, %rax\n"
    "    .quad ext - .\n"
    "    leaq .Lstr(%rip), %rax\n"
    "    ret\n"
    "    .section .rodata\n"
    "    .byte 7\n"
    ".Lstr: .asciz \"hi\"\n";

// The COFF object with the relocations of the three compare instructions made REL32_1, REL32_2
// and REL32_4, as compilers other than llvm-mc write them.
std::string CoffFixture() {
    std::string bytes = Assemble(kCoffTriple, kCoffSource);
    if (bytes.size() < 60) return bytes;
    std::uint32_t relocations = Get32(bytes, 20 + 24);
    const std::pair<int, std::uint8_t> retyped[] = {{4, 5}, {5, 6}, {6, 8}};
    for (auto [index, type] : retyped) bytes[relocations + index * 10 + 8] = static_cast<char>(type);
    return bytes;
}

TEST_F(ObjectOracleTest, CoffRelocationsBecomeTheFixupsOfTheirTypes) {
    std::string bytes = CoffFixture();
    if (bytes.empty()) SKIP_OR_FAIL_MISSING("llvm-mc");
    std::vector<Relocation> relocations = Objdump(bytes);
    if (relocations.empty()) SKIP_OR_FAIL_MISSING("llvm-objdump");
    ASSERT_EQ(relocations.size(), 9u);
    EXPECT_EQ(relocations[6].type, "IMAGE_REL_AMD64_REL32_4");
    std::int32_t start = CodeOffset();
    EXPECT_EQ(Load("x.obj", bytes), std::vector<std::string>{});
    std::uint32_t raw = Get32(bytes, 20 + 20);
    ExpectFixups(relocations, kCoffTypes, start, {{".rdata", "..."}}, [&](const Relocation& r, int width) {
        std::int64_t v = 0;
        for (int i = width - 1; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(bytes[raw + r.offset + i]);
        return width == 4 ? static_cast<std::int32_t>(v) : v;
    });
    // The string the code reaches through the section's symbol is loaded behind the code.
    std::vector<std::uint8_t> code = Code();
    std::string tail(code.end() - 4, code.end());
    EXPECT_EQ(tail, std::string("\x07hi\0", 4));
}

TEST_F(ObjectOracleTest, ElfRelocationsBecomeTheFixupsOfTheirTypes) {
    std::string bytes = Assemble(kElfTriple, kElfSource);
    if (bytes.empty()) SKIP_OR_FAIL_MISSING("llvm-mc");
    std::vector<Relocation> relocations = Objdump(bytes);
    if (relocations.empty()) SKIP_OR_FAIL_MISSING("llvm-objdump");
    ASSERT_EQ(relocations.size(), 7u);
    std::int32_t start = CodeOffset();
    EXPECT_EQ(Load("x.o", bytes), std::vector<std::string>{});
    // The fields of an object with explicit addends hold zero.
    ExpectFixups(relocations, kElfTypes, start, {{".rodata", "...rodata"}}, [](const Relocation&, int) { return 0; });
}

TEST_F(ObjectOracleTest, PositionIndependentRelocationsOnlyUnderItsOption) {
    std::string bytes = Assemble(kElfTriple, ".text\n.globl f\nf: call ext@PLT\n ret\n");
    if (bytes.empty()) SKIP_OR_FAIL_MISSING("llvm-mc");
    std::int32_t start = CodeOffset();
    EXPECT_EQ(Load("plt.o", bytes),
              std::vector<std::string>{"E2104 Bad relocation encountered in object file 'plt.o'"});
    EXPECT_TRUE(FixesFrom(start).empty());
    compOptions.codeFlags |= 0x02;
    start = CodeOffset();
    EXPECT_EQ(Load("plt.o", bytes), std::vector<std::string>{});
    compOptions.codeFlags &= ~0x02;
    std::vector<Fix> fixes = FixesFrom(start);
    ASSERT_EQ(fixes.size(), 1u);
    EXPECT_EQ(fixes[0].kind, fixRel32);
    EXPECT_EQ(fixes[0].offset, start + 1);
    // The call's field held the addend -4: it comes out as it was.
    EXPECT_EQ(Field(Code(), static_cast<std::size_t>(start + 1), 4), 0);
}

TEST_F(ObjectOracleTest, ThreadLocalSectionsAreReportedAndStillLoaded) {
    std::string bytes = Assemble(kCoffTriple, ".section .tls$x,\"dw\"\n.globl v\nv: .long 42\n");
    if (bytes.empty()) SKIP_OR_FAIL_MISSING("llvm-mc");
    std::int32_t start = CodeOffset();
    EXPECT_EQ(Load("x.obj", bytes),
              std::vector<std::string>{"E2216 Can't handle section '.tls$x' in object file 'x.obj'"});
    EXPECT_EQ(CodeOffset(), start + 4);
}

TEST_F(ObjectOracleTest, ComdatDefinitionsAreSharedAndStaticOnesNot) {
    std::string bytes = Assemble(kCoffTriple, ".section .text$f,\"xr\",discard,f\n.globl f\nf: nop\ng: ret\n");
    if (bytes.empty()) SKIP_OR_FAIL_MISSING("llvm-mc");
    EXPECT_EQ(Load("x.obj", bytes), std::vector<std::string>{});
    Symbol* f = Named("..f");
    Symbol* g = Named("..g");
    ASSERT_NE(f, nullptr);
    ASSERT_NE(g, nullptr);
    EXPECT_TRUE(f->extraFlags & kSymExShared);
    EXPECT_FALSE(g->extraFlags & kSymExShared);
}

// Every message a damaged object may give.
bool AboutBadObjects(const std::string& message) {
    for (const char* code : {"E2045 ", "E2104 ", "E1028 ", "E2216 "})
        if (message.rfind(code, 0) == 0) return true;
    return false;
}

TEST_F(ObjectOracleTest, DamagedObjectsGiveOnlyTheirMessages) {
    std::string coff = CoffFixture();
    std::string elf = Assemble(kElfTriple, kElfSource);
    if (coff.empty() || elf.empty()) SKIP_OR_FAIL_MISSING("llvm-mc");
    std::mt19937 random(197);
    for (const std::string* fixture : {&coff, &elf}) {
        std::vector<std::string> damaged;
        for (std::size_t n = 0; n < fixture->size(); ++n) damaged.push_back(fixture->substr(0, n));
        for (int round = 0; round < 400; ++round) {
            std::string copy = *fixture;
            for (int k = 0; k < 4; ++k)
                copy[random() % copy.size()] = static_cast<char>(random() % 3 == 0 ? 0xFF : random());
            damaged.push_back(copy);
        }
        for (const std::string& bytes : damaged)
            for (const std::string& m : Load(fixture == &coff ? "x.obj" : "x.o", bytes))
                EXPECT_TRUE(AboutBadObjects(m)) << m;
    }
}

}  // namespace

#endif
