// Object files through the loader: formats told apart, files rejected as a whole, the empty load
// list, and whole compiles through the library's start whose external routines a small COFF
// object defines.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "compile_fixture.h"
#include "compiler_library.h"
#include "dir_search.h"
#include "emission_fixture.h"
#include "emission_state.h"
#include "object_loading.h"

namespace {

// Writes the low byte first whatever the host's byte order, so 0x8664 becomes 64 86. The string
// must already reach past `at + 1`, since indexing never grows it.
void Put16(std::string& s, std::size_t at, std::uint16_t v) {
    s[at] = static_cast<char>(v);
    s[at + 1] = static_cast<char>(v >> 8);
}
// Same order and same precondition as `Put16`, over four bytes. For the 8-byte fields of an ELF64
// file it fills the low half, and the high half keeps the zeros of the fill.
void Put32(std::string& s, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
}

#ifdef QX_TARGET_X86
// COFF's machine number for i386; the other branch has the one for AMD64.
constexpr std::uint16_t kOwnMachine = 0x14C;
#else
constexpr std::uint16_t kOwnMachine = 0x8664;
#endif

// A COFF object of the build's machine (or another): one code section holding "mov eax, 5; ret",
// its external symbols at 0.
std::string SmallCoff(const std::vector<std::string>& names, std::uint16_t machine = kOwnMachine) {
    const std::string code = "\xB8\x05\x00\x00\x00\xC3";
    // A 20-byte file header and one 40-byte section header. Fields not set below stay zero, so the
    // object has no optional header and no relocations.
    std::string s(20 + 40, '\0');
    Put16(s, 0, machine);
    Put16(s, 2, 1);
    std::memcpy(&s[20], ".text", 5);
    Put32(s, 20 + 16, static_cast<std::uint32_t>(code.size()));
    // The raw data starts right behind the two headers: 20 + 40 = 60.
    Put32(s, 20 + 20, 60);
    // Code, readable and executable, aligned to 16 bytes.
    Put32(s, 20 + 36, 0x60500020);
    s += code;
    // Taken after the code is appended and before the first record, because the symbol table
    // starts exactly here.
    Put32(s, 8, static_cast<std::uint32_t>(s.size()));
    Put32(s, 12, static_cast<std::uint32_t>(names.size()));
    // The string table opens with its own 4-byte size, and name offsets count from that field, so
    // the first long name lies at 4.
    std::string strings(4, '\0');
    for (const std::string& name : names) {
        std::string record(18, '\0');
        // A name of exactly 8 bytes fills the field without a terminator. A longer one leaves the
        // first four bytes zero and puts its table offset in the next four: "five_impl" has 9
        // characters and goes to the table.
        if (name.size() <= 8) {
            std::memcpy(&record[0], name.data(), name.size());
        } else {
            Put32(record, 4, static_cast<std::uint32_t>(strings.size()));
            strings += name + '\0';
        }
        // Section numbers count from 1. The value field at 8 stays zero, which puts all the names
        // at the section's start; storage class 2 makes them external.
        Put16(record, 12, 1);
        record[16] = 2;
        s += record;
    }
    // The size includes its own four bytes: with "five_impl" alone it is 4 + 9 + 1 = 14.
    Put32(strings, 0, static_cast<std::uint32_t>(strings.size()));
    return s + strings;
}

// An ELF64 header of a relocatable x86-64 object with no sections but the empty one and the
// section-name table.
std::string SmallElf(std::uint8_t elfClass, std::uint16_t machine) {
    std::string s(64, '\0');
    s[0] = 0x7F;
    s[1] = 'E';
    s[2] = 'L';
    s[3] = 'F';
    // Only this byte changes with the class (2 is 64-bit, 1 is 32-bit); the layout below is the
    // 64-bit one either way.
    s[4] = static_cast<char>(elfClass);
    s[5] = 1;
    s[6] = 1;
    Put16(s, 16, 1);
    Put16(s, 18, machine);
    Put32(s, 20, 1);
    Put16(s, 52, 64);
    Put16(s, 58, 64);
    std::string names = std::string("\0.shstrtab\0", 11);
    std::size_t namesAt = s.size();
    s += names;
    while (s.size() % 8) s += '\0';
    // The names end at 64 + 11 = 75 and are padded to 80, which keeps the section headers
    // 8-aligned.
    std::size_t table = s.size();
    s += std::string(128, '\0');
    // Entry 0 stays all zero, as ELF requires; the second begins 64 bytes on. Its name offset 1
    // skips the leading NUL, and type 3 is a string table.
    Put32(s, table + 64, 1);
    Put32(s, table + 64 + 4, 3);
    Put32(s, table + 64 + 24, static_cast<std::uint32_t>(namesAt));
    Put32(s, table + 64 + 32, static_cast<std::uint32_t>(names.size()));
    Put32(s, 40, static_cast<std::uint32_t>(table));
    Put16(s, 60, 2);
    Put16(s, 62, 1);
    return s;
}

class ObjectFilesTest : public EmissionTest {
protected:
    // Returns only the messages `LoadObjects` gives: the count is taken after `LoadName`, so the
    // texts of earlier loads in the same test stay out.
    std::vector<std::string> Load(const std::string& name, const std::string& bytes) {
        host.Add(name, bytes);
        LoadName(name.c_str(), 1);
        std::size_t before = host.messages.size();
        LoadObjects();
        std::vector<std::string> out;
        for (std::size_t i = before; i < host.messages.size(); ++i) out.push_back(host.messages[i].text);
        return out;
    }
};

TEST_F(ObjectFilesTest, FormatsAreToldApartByTheirFirstBytes) {
    struct Case {
        std::string bytes;
        std::uint8_t format;
    } cases[] = {
#ifdef QX_TARGET_X86
        // The x86 build reads OMF and i386 COFF alone.
        {SmallElf(2, 62), kObjFormatNone},
        {SmallCoff({"Foo"}), kObjFormatCoff},
        {SmallCoff({"Foo"}, 0x8664), kObjFormatNone},
        {std::string("\x80\x02\x00\x00\x7E", 5), kObjFormatOmf},
        {std::string("\x4C\x01", 2) + std::string(40, '\0'), kObjFormatCoff},  // by its header alone
#else
        {SmallElf(2, 62), kObjFormatElf},
        {SmallCoff({"Foo"}), kObjFormatCoff},
        {std::string("\x4C\x01", 2) + std::string(40, '\0'), kObjFormatNone},  // i386: not this build's
        {std::string("\x80\x02\x00\x00\x7E", 5), kObjFormatNone},              // OMF: the x86 build's
#endif
        {std::string(12, '\0'), kObjFormatNone},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DetectObjFileFormat(reinterpret_cast<const std::uint8_t*>(c.bytes.data()),
                                      static_cast<std::int64_t>(c.bytes.size())),
                  c.format);
}

TEST_F(ObjectFilesTest, WholeFilesRejectedOrEmpty) {
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> messages;
    } cases[] = {
        {"class.o", SmallElf(1, 62), {"E2045 Bad object file format: 'class.o'"}},
        {"machine.o", SmallElf(2, 3), {"E2045 Bad object file format: 'machine.o'"}},
#ifdef QX_TARGET_X86
        {"nosymbols.o", SmallElf(2, 62), {"E2045 Bad object file format: 'nosymbols.o'"}},
        {"amd64.obj", SmallCoff({"Foo"}, 0x8664), {"E2045 Bad object file format: 'amd64.obj'"}},
#else
        {"nosymbols.o", SmallElf(2, 62), {}},
#endif
        {"text.obj", "plain text", {"E2045 Bad object file format: 'text.obj'"}},
    };
    // The cases share one fixture, so each also shows that the files before it have left the load
    // list. An unchanged code offset shows that nothing was emitted, for rejected files and for
    // the object without symbols alike.
    for (const Case& c : cases) {
        std::int32_t code = CodeOffset();
        EXPECT_EQ(Load(c.name, c.bytes), c.messages) << c.name;
        EXPECT_EQ(CodeOffset(), code) << c.name;
    }
}

TEST_F(ObjectFilesTest, EmptyLoadListChangesNothing) {
    std::int32_t code = CodeOffset();
    std::size_t progress = host.progress.size();
    EXPECT_FALSE(ObjectLoadPending());
    LoadObjects();
    EXPECT_EQ(CodeOffset(), code);
    EXPECT_EQ(host.progress.size(), progress);
}

class ObjectFilesCompiledTest : public CompileTest {
protected:
    void SetUp() override {
        CompileTest::SetUp();
        InstallCompilerLibraryServices();
        AddRuntimeUnits();
    }
    // Keeps errors, fatal errors and warnings by their first letter; other messages are dropped
    // and cannot fail a comparison.
    std::vector<std::string> Diagnostics() const {
        std::vector<std::string> out;
        for (const std::string& m : Messages())
            if (!m.empty() && (m[0] == 'E' || m[0] == 'F' || m[0] == 'W')) out.push_back(m);
        return out;
    }
};

TEST_F(ObjectFilesCompiledTest, ExternalsAreDefinedByTheObjectsOfTheirUnit) {
    const std::string program =
        "program P;\n"
        "function Five: Integer; external name 'five_impl';\n"
        "function Six: Integer; external;\n"
        "{$L code.obj}\n"
        "var I: Integer;\n"
        "begin I := Five + Six; end.\n";
    // `Five` is bound to 'five_impl', so an object that also defines a plain `Five` gets a
    // warning, yet the unit still compiles. '@Six$qqrv' reaches `Six` through its link name.
    struct Case {
        const char* what;
        std::vector<std::string> objectNames;
        std::vector<std::string> diagnostics;
    } cases[] = {
        {"mapped and plain names", {"five_impl", "Six"}, {}},
        {"a mapped routine bypassed",
         {"five_impl", "Five", "Six"},
         {"W1028 Bad global symbol definition: 'Five' in object file 'C:\\objs\\code.obj'"}},
        {"a classic link name", {"five_impl", "@Six$qqrv"}, {}},
    };
    for (const Case& c : cases) {
        // The unit P of the previous case has to go first, as each case compiles the same source
        // against another object.
        ReleaseCompiledUnits();
        Source("P", program);
        host.Add("C:\\objs\\code.obj", SmallCoff(c.objectNames));
        // The source names code.obj without a path; the expected warning shows it found under this
        // directory.
        NewDir(2, "C:\\objs");
        host.messages.clear();
        EXPECT_NE(Compile("P"), nullptr) << c.what;
        EXPECT_EQ(Diagnostics(), c.diagnostics) << c.what;
    }
    // Without the object the externals stay undefined.
    ReleaseCompiledUnits();
    Source("P", "program P;\nfunction Six: Integer; external;\nbegin Six; end.\n");
    host.messages.clear();
    Compile("P");
    // Any diagnostic will do here; the result of `Compile` is not checked.
    EXPECT_FALSE(Diagnostics().empty());
}

}  // namespace
