// Images linked from hand-made units: the section order, flags and layout, the headers' values,
// the sections that exist only when needed, the TLS directory with its relocations, and the
// failures that leave no image behind. The host build reads the images back with objdump.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/wait.h>
#else
#include <windows.h>
#endif

#include "MissingPrerequisite.h"
#include "command_output.h"
#include "diagnostics.h"
#include "find_error.h"
#include "host_callbacks.h"
#include "image_fixture.h"
#include "image_writer.h"
#include "options.h"
#include "pe_headers.h"
#include "unit.h"

namespace {

const std::vector<std::uint8_t> kReturn42 = {0xB8, 0x2A, 0x00, 0x00, 0x00, 0xC3};
const std::vector<std::uint8_t> kReturn1 = {0xB8, 0x01, 0x00, 0x00, 0x00, 0xC3};

#ifndef QX_TARGET_X86
constexpr bool kPlus = true;
#else
constexpr bool kPlus = false;
#endif

TEST_F(ImageTest, AProgramHasItsSectionsInOrderWithTheirFlags) {
    MakeUnits(0, kReturn42, true, true);
    ASSERT_TRUE(Link("P.exe")) << ::testing::PrintToString(Messages());
    ImageView image(host.files.at("P.exe"));
    std::vector<std::string> expected = {".text", ".data", ".bss", ".tls", ".rdata", ".reloc", ".rsrc"};
    EXPECT_EQ(image.Names(), expected);
    struct Want {
        const char* name;
        std::uint32_t flags;
        bool fileData;
    };
    for (const Want& w :
         {Want{".text", 0x60000020, true}, Want{".data", 0xC0000040, true}, Want{".bss", 0xC0000000, false},
          Want{".tls", 0xC0000000, false}, Want{".rdata", 0x40000040, true}, Want{".reloc", 0x42000040, true},
          Want{".rsrc", 0x40000040, true}}) {
        const ImageSection* s = image.Find(w.name);
        ASSERT_NE(s, nullptr) << w.name;
        EXPECT_EQ(s->characteristics, w.flags) << w.name;
        EXPECT_EQ(s->rva % 0x1000, 0u) << w.name;
        EXPECT_EQ(s->rawOffset != 0, w.fileData) << w.name;
        if (w.fileData) EXPECT_EQ(s->rawSize % 512, 0u) << w.name;
    }
    // Each section starts on the page after the one before.
    for (std::size_t i = 1; i < image.sections.size(); ++i) {
        const ImageSection& a = image.sections[i - 1];
        EXPECT_EQ(image.sections[i].rva, (a.rva + std::max(a.virtualSize, a.rawSize) + 0xFFF) / 0x1000 * 0x1000);
    }
    EXPECT_EQ(image.sections[0].rva, 0x1000u);
    EXPECT_EQ(image.sections[0].rawOffset, 0x400u);
    // The resource section is empty but has one block of file data.
    EXPECT_EQ(image.Find(".rsrc")->virtualSize, 0u);
    EXPECT_EQ(image.Find(".rsrc")->rawSize, 512u);
    EXPECT_EQ(image.bytes.size(), image.Find(".rsrc")->rawOffset + 512u);
    // The code as given, at the entry point.
    std::uint32_t entry = image.U32(image.optional + 16);
    const ImageSection* text = image.Find(".text");
    EXPECT_EQ(image.bytes.substr(text->rawOffset + entry - text->rva, 6), std::string("\xB8\x2A\x00\x00\x00\xC3", 6));
}

TEST_F(ImageTest, TheHeadersCarryTheOptionsValues) {
    struct Case {
        std::uint32_t flags;
        std::uint32_t imageBase;
        std::uint8_t appType;
        std::uint32_t wantBase;
        std::uint16_t subsystem;
        bool dll;
    };
    for (const Case& c : {Case{0, 0x400000, 0, 0x400000, 3, false}, Case{0, 0x401234, 1, 0x400000, 2, false},
                          Case{kUnitLibrary, 0x10000000, 1, 0x10000000, 2, true}}) {
        SCOPED_TRACE(c.imageBase);
        TearDown();
        SetUp();
        compOptions.imageBase = c.imageBase;
        compOptions.appType = c.appType;
        MakeUnits(c.flags, c.dll ? kReturn1 : kReturn42, true, false);
        ASSERT_TRUE(Link("P.exe")) << ::testing::PrintToString(Messages());
        ImageView image(host.files.at("P.exe"));
        std::size_t o = image.optional;
        EXPECT_EQ(image.bytes.substr(0, 2), "MZ");
        EXPECT_EQ(image.U32(60), 256u);
        EXPECT_EQ(image.bytes.substr(80, 39),
                  kPlus ? "This program must be run under Win64\r\n$" : "This program must be run under Win32\r\n$");
        EXPECT_EQ(image.bytes.substr(256, 4), std::string("PE\0\0", 4));
        EXPECT_EQ(image.plus, kPlus);
        EXPECT_EQ(image.U16(image.file), kPlus ? 0x8664u : 0x14Cu);
        EXPECT_NE(image.U32(image.file + 4), kPEPlaceholderTime);
        EXPECT_EQ(image.U16(image.file + 16), kPlus ? 0xF0u : 0xE0u);
        std::uint32_t characteristics = kPlus ? 0x0022 : 0x818E;
        if (c.dll) characteristics |= 0x2000;
        EXPECT_EQ(image.U16(image.file + 18), characteristics);
        EXPECT_EQ(image.U32(o + 60), 0x400u);   // SizeOfHeaders
        EXPECT_EQ(image.U32(o + 20), 0x1000u);  // BaseOfCode
        EXPECT_EQ(image.U16(o + 68), c.subsystem);
        if (kPlus) {
            EXPECT_EQ(image.U64(o + 24), c.wantBase);
            EXPECT_EQ(image.U64(o + 72), c.dll ? 0u : 1048576u);
            EXPECT_EQ(image.U64(o + 80), c.dll ? 0u : 16384u);
            EXPECT_EQ(image.U64(o + 88), 0x100000u);
            EXPECT_EQ(image.U64(o + 96), 0x2000u);
        } else {
            EXPECT_EQ(image.U32(o + 28), c.wantBase);
            EXPECT_EQ(image.U32(o + 72), c.dll ? 0u : 1048576u);
            EXPECT_EQ(image.U32(o + 84), 0x1000u);
        }
        const ImageSection& last = image.sections.back();
        EXPECT_EQ(image.U32(o + 56), (last.rva + std::max(last.virtualSize, last.rawSize) + 0xFFF) / 0x1000 * 0x1000);
        bool warned = false;
        for (const std::string& m : Messages())
            warned |=
                m.find("Imagebase $401234 is not a multiple of 64k.  Rounding down to $400000") != std::string::npos;
        EXPECT_EQ(warned, c.imageBase == 0x401234);
    }
}

TEST_F(ImageTest, SectionsExistOnlyWhenNeeded) {
    struct Case {
        const char* what;
        std::uint32_t flags;
        bool tls;
        bool noSignature;
        std::uint32_t peFlags;
        std::vector<std::string> names;
    };
    const std::vector<Case> cases = {
        {"no thread variables", 0, false, false, 0, {".text", ".data", ".bss", ".rdata", ".reloc", ".rsrc"}},
        {"no signature", 0, false, true, 0, {".text", ".data", ".bss", ".reloc", ".rsrc"}},
        {"a DLL with thread variables",
         kUnitLibrary,
         true,
         false,
         0,
         {".text", ".data", ".bss", ".rdata", ".reloc", ".rsrc"}},
        {"relocations stripped", 0, false, true, 1, {".text", ".data", ".bss", ".rsrc"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        if (c.noSignature) compOptions.featureFlags |= kFeatureNoSignature;
        compOptions.peFlags = c.peFlags;
        MakeUnits(c.flags, kReturn42, true, c.tls);
        ASSERT_TRUE(Link("P.exe")) << ::testing::PrintToString(Messages());
        ImageView image(host.files.at("P.exe"));
        EXPECT_EQ(image.Names(), c.names);
        if (c.tls) EXPECT_EQ(image.Directory(kDirTls).first, 0u);
    }
}

TEST_F(ImageTest, TheReadOnlyDataHoldsTheTlsDirectoryDescriptionAndSignature) {
    std::strcpy(compOptions.description, "Test image");
    MakeUnits(0, kReturn42, false, true);
    ASSERT_TRUE(Link("P.exe")) << ::testing::PrintToString(Messages());
    ImageView image(host.files.at("P.exe"));
    const ImageSection* rdata = image.Find(".rdata");
    const ImageSection* tls = image.Find(".tls");
    ASSERT_TRUE(rdata && tls);
    const std::uint32_t field = kPlus ? 8 : 4;
    const std::uint32_t dirSize = kPlus ? 40 : 24;
    EXPECT_EQ(image.Directory(kDirTls), std::make_pair(rdata->rva, dirSize));
    auto address = [&](std::uint32_t i) {
        std::size_t at = rdata->rawOffset + i * field;
        return kPlus ? image.U64(at) : image.U32(at);
    };
    const std::uint64_t base = 0x400000;
    EXPECT_EQ(address(0), base + tls->rva);
    EXPECT_EQ(address(1), base + tls->rva + tls->virtualSize);
    EXPECT_EQ(address(3), base + rdata->rva + 4 * field);
    EXPECT_EQ(image.U64(rdata->rawOffset + 4 * field), 0u);
    std::string description = "Test image";
    EXPECT_EQ(image.Directory(kDirDescription), std::make_pair(rdata->rva + dirSize, 11u));
    EXPECT_EQ(image.bytes.substr(rdata->rawOffset + dirSize, 11), std::string("Test image\0", 11));
    std::string signature = kPlus ? "Quantreve Ostrel for Win64 compiler version 32.0 (22.0.0.93231)"
                                  : "Quantreve Ostrel for Win32 compiler version 32.0 (25.0.31059.3231)";
    EXPECT_EQ(image.bytes.substr(rdata->rawOffset + dirSize + 11, signature.size() + 1), signature + '\0');
    EXPECT_EQ(rdata->virtualSize, dirSize + 11 + signature.size() + 1);
}

TEST_F(ImageTest, FailuresLeaveNoImage) {
    struct Case {
        const char* what;
        const char* output;
        std::uint32_t imageBase;
        std::uint32_t codeSize;
        const char* message;
    };
    // Without a host the image goes to the file system, where a failed link deletes it.
    InstallHostCallbacks(nullptr);
    for (const Case& c : {Case{"past 2 GB", "P.exe", 0x7FFF0000, 0x10000, "Imagebase is too high"},
                          Case{"uncreatable", "missing/P.exe", 0x400000, 6, "Could not create output file"}}) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        InstallHostCallbacks(nullptr);
        compOptions.imageBase = c.imageBase;
        std::vector<std::uint8_t> code = kReturn42;
        code.resize(c.codeSize);
        MakeUnits(0, code, true, false);
        std::string path = dir + "/" + c.output;
        int trap = 0;
        EXPECT_FALSE(Link(path.c_str(), &trap));
        EXPECT_EQ(trap, 1);
        EXPECT_FALSE(std::filesystem::exists(path));
        EXPECT_NE(std::string(errMsg).find(c.message), std::string::npos) << errMsg;
    }
}

// A host whose close of one file fails; every other call goes to the recording host.
struct FailingClose {
    static inline HostCallbackTable table{};
    static inline const HostCallbackTable* inner = nullptr;
    static inline std::string name;
    static inline FileHandle handle = kInvalidFileHandle;
    static FileHandle QX_HOSTCALL Create(const char* file) {
        FileHandle h = inner->hostCreate(file);
        if (name == file) handle = h;
        return h;
    }
    static std::int32_t QX_HOSTCALL Close(FileHandle h) {
        std::int32_t rc = inner->hostClose(h);
        return h == handle ? 1 : rc;
    }
    static void Install(const HostCallbackTable& recording, const char* file) {
        inner = &recording;
        table = recording;
        table.hostCreate = Create;
        table.hostClose = Close;
        name = file;
        handle = kInvalidFileHandle;
        InstallHostCallbacks(&table);
    }
};

// A close of the image that fails is an error naming the file, so the link reports no written image.
TEST_F(ImageTest, AFailedCloseOfTheImageIsAnErrorNamingIt) {
    MakeUnits(0, kReturn42, true, false);
    FailingClose::Install(host.Table(), "P.exe");
    EXPECT_FALSE(Link("P.exe"));
    host.Install();
    std::vector<std::string> messages = Messages();
    EXPECT_NE(std::find(messages.begin(), messages.end(), "E2043 Close error on 'P.exe'"), messages.end())
        << ::testing::PrintToString(messages);
}

#ifndef _WIN32
// objdump reads the headers, the sections and the relocation blocks as this linker wrote them.
TEST_F(ImageTest, ObjdumpReadsTheImage) {
    MakeUnits(kUnitLibrary, kReturn1, true, false);
    ASSERT_TRUE(Link("P.dll")) << ::testing::PrintToString(Messages());
    std::string path = OnDisk("P.dll");
    std::string out;
    int status = CommandOutput("objdump -p -h '" + path + "' 2>&1", &out);
    if (CommandMissing(status)) SKIP_OR_FAIL_MISSING("objdump");
    ASSERT_EQ(status, 0) << out;
    EXPECT_NE(out.find(kPlus ? "pei-x86-64" : "pei-i386"), std::string::npos) << out;
    EXPECT_NE(out.find("SizeOfHeaders\t\t00000400"), std::string::npos) << out;
    EXPECT_NE(out.find("DLL"), std::string::npos) << out;
    EXPECT_NE(out.find("PE File Base Relocations"), std::string::npos) << out;
    if (kPlus) EXPECT_NE(out.find("DIR64"), std::string::npos) << out;
    std::size_t table = out.find("\nSections:");
    ASSERT_NE(table, std::string::npos) << out;
    std::size_t text = out.find(" .text ", table), data = out.find(" .data ", table),
                reloc = out.find(" .reloc ", table), rsrc = out.find(" .rsrc ", table);
    EXPECT_TRUE(text < data && data < reloc && reloc < rsrc) << out;
}
#endif

// The lookup repeats the link's placement: the entry point lies in the program's code, the code's
// first byte in System's, which comes first; nothing lies past the code. These units have no line
// information, so every line is 0.
TEST_F(ImageTest, FindErrorGivesTheUnitWhoseCodeHoldsTheAddress) {
    MakeUnits(0, kReturn42, true, false);
    ASSERT_TRUE(Link("P.exe")) << ::testing::PrintToString(Messages());
    ImageView image(host.files.at("P.exe"));
    std::uint32_t entry = image.U32(image.optional + 16);
    std::uint32_t end = image.Find(".text")->rva + image.Find(".text")->virtualSize;
    struct Case {
        std::uint32_t address;
        UnitRecord* unit;
    };
    for (const Case& c : {Case{0x1000, system->unit}, Case{entry, main->unit}, Case{end - 1, main->unit},
                          Case{end, nullptr}, Case{0x800, nullptr}}) {
        SCOPED_TRACE(c.address);
        std::int32_t line = -1;
        UnitRecord* found = nullptr;
        ASSERT_EQ(Protected([&] { found = FindError(main->unit, c.address, &line); }), 0)
            << ::testing::PrintToString(Messages());
        EXPECT_EQ(found, c.unit);
        EXPECT_EQ(line, 0);
    }
}

// With the line tables of compiled units, each address maps to the line whose code holds it: the
// first byte of each line, its last byte, and the code of System and of the program alike.
TEST_F(ImageTest, FindErrorGivesTheLineWhoseCodeHoldsTheAddress) {
    MakeUnits(0, kReturn42, true, false);
    ASSERT_TRUE(Link("P.exe")) << ::testing::PrintToString(Messages());
    ImageView image(host.files.at("P.exe"));
    std::uint32_t entry = image.U32(image.optional + 16);
    const std::uint32_t mainSize = static_cast<std::uint32_t>(kReturn42.size()) + 12;
    // System's routine: line 10 for 4 bytes, 12 for 6, 15 for the last 6.
    SetLines(system->unit, {{systemRoutine, 0x10}}, {{10, 0}, {2, 4}, {3, 6}, {1, 6}});
    // The main block: line 20 for the 5-byte move, 21 for the return and the fields after it.
    SetLines(main->unit, {{mainBlock, mainSize}, {dataTarget, 4}, {dataCell, 8}},
             {{20, 0}, {1, 5}, {1, static_cast<std::uint16_t>(mainSize - 5)}});
    struct Case {
        std::uint32_t address;
        UnitRecord* unit;
        std::int32_t line;
    };
    for (const Case& c :
         {Case{0x1000, system->unit, 10}, Case{0x1003, system->unit, 10}, Case{0x1004, system->unit, 12},
          Case{0x1009, system->unit, 12}, Case{0x100A, system->unit, 15}, Case{0x100F, system->unit, 15},
          Case{entry, main->unit, 20}, Case{entry + 4, main->unit, 20}, Case{entry + 5, main->unit, 21},
          Case{entry + mainSize - 1, main->unit, 21}}) {
        SCOPED_TRACE(c.address);
        std::int32_t line = -1;
        UnitRecord* found = nullptr;
        ASSERT_EQ(Protected([&] { found = FindError(main->unit, c.address, &line); }), 0)
            << ::testing::PrintToString(Messages());
        EXPECT_EQ(found, c.unit);
        EXPECT_EQ(line, c.line);
    }
}

#ifndef QX_TARGET_X86
// A used function-table entry makes ".pdata" after ".reloc", named by the exception directory, its
// fields the main block's image-relative address.
TEST_F(ImageTest, FunctionTableEntriesGoIntoThePdataSection) {
    MakeUnits(0, kReturn42, true, false, true);
    ASSERT_TRUE(Link("P.exe")) << ::testing::PrintToString(Messages());
    ImageView image(host.files.at("P.exe"));
    std::vector<std::string> expected = {".text", ".data", ".bss", ".rdata", ".reloc", ".pdata", ".rsrc"};
    EXPECT_EQ(image.Names(), expected);
    const ImageSection* pdata = image.Find(".pdata");
    ASSERT_NE(pdata, nullptr);
    EXPECT_EQ(pdata->characteristics, 0x40000040u);
    EXPECT_EQ(pdata->virtualSize, 12u);
    EXPECT_EQ(image.Directory(kDirException), std::make_pair(pdata->rva, 12u));
    std::uint32_t entry = image.U32(image.optional + 16);
    EXPECT_EQ(image.U32(pdata->rawOffset), entry);
    EXPECT_EQ(image.U32(pdata->rawOffset + 4), entry);
}
#endif

// A 32-bit absolute address in a PE32+ image cannot be relocated above 4 GB: asking for a random
// base then warns, with the count of such relocations; the image is written all the same.
TEST_F(ImageTest, DynamicBaseWarnsOfThirtyTwoBitRelocationsInAWideImage) {
    struct Case {
        const char* what;
        bool dynamicBase, absolute32;
    };
    for (const Case& c : {Case{"random base, 32-bit address", true, true}, Case{"random base only", true, false},
                          Case{"32-bit address only", false, true}}) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        compOptions.peOptFlags = c.dynamicBase ? 0x40 : 0;
        MakeUnits(0, kReturn42, true, false, false, c.absolute32);
        EXPECT_TRUE(Link("P.exe")) << ::testing::PrintToString(Messages());
        EXPECT_EQ(host.files.count("P.exe"), 1u);
        std::vector<std::string> warnings;
        for (const std::string& m : Messages())
            if (m.find("--dynamicbase") != std::string::npos) warnings.push_back(m);
        if (kPlus && c.dynamicBase && c.absolute32)
            EXPECT_EQ(warnings, std::vector<std::string>{"W1051 1 32-bit absolute address relocations cannot be "
                                                         "applied if the --dynamicbase image loads above 4 GB"});
        else
            EXPECT_TRUE(warnings.empty()) << ::testing::PrintToString(warnings);
    }
    compOptions.peOptFlags = 0;
}

#if defined(_WIN32) && !defined(QX_TARGET_X86)
// The loader puts two copies of one DLL with the same preferred base at different addresses: the
// second is moved, and through the relocations each copy's data pointer names its own variable.
TEST_F(ImageTest, ADllLoadedAtAnotherBaseHasItsDataPointerRelocated) {
    compOptions.imageBase = 0x10000000;
    MakeUnits(kUnitLibrary, kReturn1, true, false);
    ASSERT_TRUE(Link("P.dll")) << ::testing::PrintToString(Messages());
    std::uint32_t cellRva = static_cast<std::uint32_t>(dataCell->value) - 0x10000000;
    std::uint32_t targetRva = static_cast<std::uint32_t>(dataTarget->value) - 0x10000000;
    std::string bytes = host.files.at("P.dll");
    host.files["Q.dll"] = bytes;
    std::vector<HMODULE> modules;
    for (const char* name : {"P.dll", "Q.dll"}) {
        std::string path = OnDisk(name);
        HMODULE module = LoadLibraryA(path.c_str());
        ASSERT_NE(module, nullptr) << name << " " << GetLastError();
        modules.push_back(module);
    }
    EXPECT_NE(modules[0], modules[1]);
    bool moved = false;
    for (HMODULE module : modules) {
        auto base = reinterpret_cast<std::uintptr_t>(module);
        moved |= base != 0x10000000;
        std::uint64_t pointer = 0;
        std::memcpy(&pointer, reinterpret_cast<const void*>(base + cellRva), sizeof pointer);
        EXPECT_EQ(pointer, base + targetRva);
        EXPECT_EQ(*reinterpret_cast<const std::uint8_t*>(base + targetRva), 7);
    }
    EXPECT_TRUE(moved);
    for (HMODULE module : modules) FreeLibrary(module);
}
#endif

#if !defined(_WIN32) && !defined(QX_TARGET_X86)
// wine64 loads the program and runs it: its entry point returns the process's exit code.
TEST_F(ImageTest, WineRunsTheProgramToItsExitCode) {
    MakeUnits(0, kReturn42, true, true);
    ASSERT_TRUE(Link("P.exe")) << ::testing::PrintToString(Messages());
    std::string path = OnDisk("P.exe");
    std::string out;
    int status = CommandOutput(std::string(PROJECT_SOURCE_DIR) + "/scripts/wine '" + path + "' 2>&1", &out);
    if (CommandMissing(status)) SKIP_OR_FAIL_MISSING("wine64");
    ASSERT_TRUE(WIFEXITED(status)) << out;
    EXPECT_EQ(WEXITSTATUS(status), 42) << out;
}
#endif

}  // namespace
