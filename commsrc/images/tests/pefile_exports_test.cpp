// A mapped 32-bit image as the native kernel reads it: module names, the export table with its
// lookups and forwarders, the debug hook, the linker stamp, damaged tables and code segments.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "AssertCapture.h"
#include "ImageFixtures.h"
#include "PEFile.h"

namespace {

// The base is far from zero, so a bare image offset such as 0x1010 cannot be taken for the mapped
// address 0x10001010; the address lookups below depend on that difference.
constexpr uint32_t expBase = 0x10000000;

// .text at 0x1000 (code), the export data in a section of its own at 0x2000.
std::vector<uint8_t> exportingDll(const std::vector<PeExport>& exports, const char* dllName = "lib.dll",
                                  const char* exportSection = ".edata") {
    auto b = buildPe({{".text", 0x1000, 0x400, 0x400, 0x60000020}, {exportSection, 0x2000, 0x400, 0x400, 0x40000040}},
                     true, nullptr, expBase);
    // The 1 is the zero-based index of the export section in the list above, so it has to change
    // if the sections are reordered.
    writeExports(b, 1, dllName, exports);
    return b;
}

// Holds what the tests share: images go into the process double, and each reader made by map()
// belongs to the caller, which wraps it in a unique_ptr. Mapping a second image at the same base
// replaces the first one's bytes.
class PeExportsTest : public MemProcTest {
protected:
    // The image mapped at base, read with its file.
    PEFile* map(const std::vector<uint8_t>& file, uint32_t base = expBase, const char* name = "lib.dll") {
        // The bytes must be in place before the reader is built; with nothing at the base it finds
        // neither sections nor exports, as UnreadableImageHasNoSectionsAndNoExports shows.
        proc->regions[base] = loadLayout(file);
        return new PEFile(proc, base, 0, write(name, file).c_str(), unknownModules);
    }
    // Readers count in this variable itself, so the numbering of unnamed libraries runs on from
    // one image to the next within a test.
    int32_t unknownModules = 0;
};

TEST_F(PeExportsTest, ModuleNamesOfMappedImages) {
    auto noExportsDll = buildPe({{".text", 0x1000, 0x400, 0x400, 0x60000020}}, true, nullptr, expBase);
    auto noExportsExe = buildPe({{".text", 0x1000, 0x400, 0x400, 0x60000020}}, false, nullptr, expBase);
    std::unique_ptr<PEFile> first(map(noExportsDll, expBase, "a.dll"));
    std::unique_ptr<PEFile> second(map(noExportsDll, expBase, "b.dll"));
    EXPECT_STREQ(first->modName(), "UNKNOWN_MODULE_1");
    EXPECT_STREQ(second->modName(), "UNKNOWN_MODULE_2");
    EXPECT_EQ(first->nObjects(), 1) << "the sections are read all the same";

    std::unique_ptr<PEFile> unnamedExe(map(noExportsExe, expBase, "prog.exe"));
    EXPECT_STREQ(unnamedExe->modName(), "UNKNOWN") << "no program name known";
    // Set only after the first program image was read, so the same file is seen without and with a
    // known program path. The name is the part after the last backslash with its case kept,
    // Prog.exe and not the prog.exe written to disk.
    proc->_createPath = strdup("C:\\apps\\Prog.exe");
    std::unique_ptr<PEFile> exe(map(noExportsExe, expBase, "prog.exe"));
    EXPECT_STREQ(exe->modName(), "Prog.exe");
    // a.dll, b.dll and the two readings of prog.exe make 4, although only the libraries show their
    // number in the name.
    EXPECT_EQ(unknownModules, 4) << "each image without a name is counted";

    // With no file path the name is the plain UNKNOWN, even though a program path is known by now,
    // and the counter stays at 4.
    std::unique_ptr<PEFile> noFile(new PEFile(proc, expBase, 0, nullptr, unknownModules));
    EXPECT_STREQ(noFile->modName(), "UNKNOWN");
    EXPECT_EQ(unknownModules, 4);

    // The name in the export table wins over the file name lib.dll and keeps its inner dots.
    std::unique_ptr<PEFile> named(map(exportingDll({{"f", 0x1000, ""}}, "Run.Time.VKP")));
    EXPECT_STREQ(named->modName(), "Run.Time.VKP");
    EXPECT_TRUE(named->isPackage);
    EXPECT_FALSE(first->isPackage);

    std::string longName(300, 'n');
    std::unique_ptr<PEFile> longOne(map(exportingDll({{"f", 0x1000, ""}}, longName.c_str())));
    EXPECT_EQ(std::string(longOne->modName()), longName.substr(0, 254));
}

TEST_F(PeExportsTest, LookupsByNameAddressAndVisitor) {
    std::unique_ptr<PEFile> pe(
        map(exportingDll({{"alpha", 0x1010, ""}, {"", 0x1030, ""}, {"beta", 0x1020, ""}, {"gamma", 0, "other.x"}})));
    std::vector<uint32_t> asked;
    uint32_t resolvedTo = 0x77000000;
    // Records each address it is asked for, so the test can tell which lookups reach the process.
    // It captures by reference, so setting resolvedTo to 0 later makes the same resolver fail.
    pe->resolveForwarder = [&](uint32_t at) {
        asked.push_back(at);
        return resolvedTo;
    };
    // Four exports go in, but the one without a name counts only as a symbol: 3 names, 4 symbols.
    ASSERT_EQ(pe->namedExportCount(), 3u);
    EXPECT_EQ(pe->expSyms().nsyms(), 4);
    EXPECT_EQ(pe->lookupExport("alpha"), expBase + 0x1010);
    EXPECT_EQ(pe->lookupExport("beta"), expBase + 0x1020);
    EXPECT_EQ(pe->lookupExport("delta"), 0u);
    // Neither a plain export nor a missing name may reach the resolver.
    EXPECT_TRUE(asked.empty());

    // A forwarder goes to the process; when that fails the forwarding text's address stays.
    uint32_t gammaAt = pe->namedExportItem(2, nullptr);
    // Names are sorted, so gamma is item 2. namedExportItem answers a mapped address while
    // isForwarder takes an offset from the base, hence the subtraction.
    EXPECT_TRUE(pe->expSyms().isForwarder(gammaAt - expBase));
    EXPECT_EQ(pe->lookupExport("gamma"), resolvedTo);
    EXPECT_EQ(asked, std::vector<uint32_t>{gammaAt});
    resolvedTo = 0;
    EXPECT_EQ(pe->exportAddress("gamma", nullptr), gammaAt);

    // Answers like strcmp, 0 for equal, after setting bit 0x20 on both sides: 'B' (0x42) becomes
    // 'b' (0x62).
    auto noCase = [](const char* a, const char* b) {
        for (; *a && (*a | 0x20) == (*b | 0x20); ++a, ++b) {}
        return (*a | 0x20) - (*b | 0x20);
    };
    EXPECT_EQ(pe->exportAddress("BETA", noCase), expBase + 0x1020);
    // Without a comparison function the case must match, so BETA is not found.
    EXPECT_EQ(pe->exportAddress("BETA", nullptr), 0u);

    const char* name = nullptr;
    EXPECT_EQ(pe->namedExportItem(1, &name), expBase + 0x1020);
    EXPECT_STREQ(name, "beta");
    // Valid items are 0 to 2, so item 3 raises one assertion and still answers 0. The capture must
    // exist before the call to record it.
    AssertCapture asserts;
    EXPECT_EQ(pe->namedExportItem(3, &name), 0u);
    EXPECT_EQ(asserts.conditions().size(), 1u);

    // exportName wants the exact mapped address. One byte past alpha, the nameless export at
    // 0x1030, an address below the exports and an offset without the base all give null, which
    // EXPECT_STREQ treats as equal only to null.
    struct ByAddress {
        uint32_t address;
        const char* name;
    } byAddress[] = {{expBase + 0x1010, "alpha"}, {expBase + 0x1011, nullptr}, {expBase + 0x1020, "beta"},
                     {expBase + 0x1030, nullptr}, {expBase + 0x0FFF, nullptr}, {0x1010, nullptr}};
    for (const ByAddress& c : byAddress) EXPECT_STREQ(pe->exportName(c.address), c.name) << std::hex << c.address;
    // The argument is the mapped address in spite of the method's name. With a slack of 8, an
    // address 5 past alpha still finds it and one 9 past does not.
    EXPECT_STREQ(pe->expSyms().findByRva(expBase + 0x1015, 8)->name(), "alpha") << "within the slack";
    EXPECT_EQ(pe->expSyms().findByRva(expBase + 0x1019, 8), nullptr) << "beyond the slack";

    // The visitor sees the named exports in name order and stops the walk by answering 0.
    struct Walk {
        std::vector<std::string> seen;
        // An empty string matches no export name here, so the walk then runs to the end.
        std::string stopAt;
    } walk{{}, "beta"};
    // The lambda captures nothing, which lets it convert to a plain function pointer; its state
    // travels through the user pointer.
    auto visit = [](const char* n, uint32_t, void* user) {
        auto* w = static_cast<Walk*>(user);
        w->seen.push_back(n);
        return w->stopAt == n ? 0 : 1;
    };
    // With a null name the result is the position where the walk ended, counted from 1: beta is
    // second, so 2, while a full walk over three names ends at 4, one past the last.
    EXPECT_EQ(pe->lookupExport(nullptr, visit, &walk), 2u);
    EXPECT_EQ(walk.seen, (std::vector<std::string>{"alpha", "beta"}));
    walk = {{}, ""};
    EXPECT_EQ(pe->lookupExport(nullptr, visit, &walk), 4u);
    EXPECT_EQ(walk.seen, (std::vector<std::string>{"alpha", "beta", "gamma"}));
}

TEST_F(PeExportsTest, UnreadableImageHasNoSectionsAndNoExports) {
    // The file on disk does hold an export, which shows that the lookups depend on process memory
    // and not on the file.
    auto file = exportingDll({{"alpha", 0x1010, ""}});
    std::string path = write("gone.dll", file);
    PEFile pe(proc, expBase, 0, path.c_str(), unknownModules);  // nothing mapped at the base
    EXPECT_FALSE(pe.sectionsCracked);
    EXPECT_EQ(pe.lookupExport("alpha"), 0u);
    EXPECT_STREQ(pe.modName(), "UNKNOWN_MODULE_1");
}

TEST_F(PeExportsTest, DebugHookAndLinkerStamp) {
    // The flags need the mark 0xFB and one of two signatures, which are the same two bytes in
    // opposite order. The third row has the mark with another signature, the fourth the right
    // signature with another mark.
    struct Case {
        uint8_t mark, version;
        uint16_t signature;
        bool stampNew, stampOld;
    } cases[] = {{0xFB, 0x40, 0x6A72, true, false},
                 {0xFB, 0x3F, 0x726A, false, true},
                 {0xFB, 0x41, 0x1234, false, false},
                 {0xFA, 0x40, 0x6A72, false, false}};
    for (const Case& c : cases) {
        auto file = exportingDll({{"___CPPdebugHook", 0x1100, ""}, {"alpha", 0x1010, ""}, {"zeta", 0x1020, ""}});
        // Bytes 0x1E to 0x21 are reserved words of the DOS header, so patching them leaves the PE
        // header offset at 0x3C intact.
        file[0x1E] = c.mark;
        file[0x1F] = c.version;
        put16(file, 0x20, c.signature);
        std::unique_ptr<PEFile> pe(map(file));
        EXPECT_EQ(pe->linkerStampNew, c.stampNew) << int(c.version);
        EXPECT_EQ(pe->linkerStampOld, c.stampOld) << int(c.version);
        // Mapping alone does not look for the hook; cppDebugHookAddrSet does.
        EXPECT_FALSE(pe->hookKnown);
        pe->cppDebugHookAddrSet();
        EXPECT_TRUE(pe->hookKnown);
        EXPECT_EQ(pe->cppDebugHook, expBase + 0x1100);
    }
    // hookKnown means that the search was done, not that it succeeded: here it becomes true with
    // address 0. The near names are one character shorter and one longer than the real one, so
    // only a whole match counts.
    struct NoHook {
        const char* what;
        std::vector<PeExport> exports;
    } noHooks[] = {{"other names", {{"alpha", 0x1010, ""}}},
                   {"ordinal only", {{"", 0x1100, ""}}},
                   {"a near name", {{"___CPPdebugHoo", 0x1100, ""}, {"___CPPdebugHookX", 0x1100, ""}}}};
    for (const NoHook& c : noHooks) {
        std::unique_ptr<PEFile> pe(map(exportingDll(c.exports)));
        pe->cppDebugHookAddrSet();
        EXPECT_TRUE(pe->hookKnown) << c.what;
        EXPECT_EQ(pe->cppDebugHook, 0u) << c.what;
    }
}

TEST_F(PeExportsTest, OrdinalBeyondTheFunctionsIsRetriedWithNoNames) {
    auto file = exportingDll({{"alpha", 0x1010, ""}, {"beta", 0x1020, ""}});
    // Finds the file offset of the export section: from the PE header, 248 bytes skip the
    // signature, file header and PE32 optional header, 40 skip the first section header, and 20
    // reaches the raw data pointer of the second.
    const uint32_t raw = get32(file, get32(file, 0x3C) + 248 + 40 + 20);
    // Offset 36 of the export directory holds the address of the ordinal array; taking off the
    // section's 0x2000 leaves an offset within the section.
    const uint32_t ords = get32(file, raw + 36) - 0x2000;
    // Ordinals are 16 bits wide, so +2 is the second one. It now asks for function 7 of a table
    // with functions 0 and 1, and this single bad entry costs alpha its name too.
    put16(file, raw + ords + 2, 7);
    std::unique_ptr<PEFile> pe(map(file));
    EXPECT_EQ(pe->namedExportCount(), 0u);
    int readsBefore = proc->reads;
    EXPECT_EQ(pe->namedExportCount(), 0u);
    EXPECT_EQ(pe->lookupExport("alpha"), 0u);
    EXPECT_GT(proc->reads, readsBefore) << "each use reads the table again";
}

// Damaged export data: arrays or names outside the copy empty the table; a name cut by the
// copy's end is dropped; counts beyond reason read nothing.
TEST_F(PeExportsTest, DamagedExportTablesStayInsideTheCopy) {
    const std::vector<PeExport> exports = {{"alpha", 0x1010, ""}, {"beta", 0x1020, ""}, {"omega", 0x1030, ""}};
    // 24 bytes skip the signature and file header; 100 bytes into the PE32 optional header is the
    // size field of the first data directory, the export one.
    const uint32_t peOff = 0x80, dirSizeAt = peOff + 24 + 100;
    // Offsets other than 0 are fields of the export directory: 20 the function count, 24 the name
    // count, 28 the function array, 32 the name array. A size of 40 covers the directory itself
    // and leaves no room for its arrays.
    struct Damage {
        const char* what;
        uint32_t dirOffset;  // 0: the data directory's size
        uint32_t value;
        uint32_t namedLeft;
    } damages[] = {
        {"last name cut by the data's end", 0, 0, 2}, {"function array outside", 28, 0x7ff00000, 0},
        {"name array outside", 32, 0x10, 0},          {"huge function count", 20, 0x10000000, 0},
        {"more names than functions", 24, 4, 0},      {"directory size of 40", 0, 40, 0},
        {"huge directory size", 0, 0x7fffffff, 0},
    };
    // Moves on by 0x1000000 each round while the header keeps naming 0x10000000, so from the
    // second row on the addresses must follow the place of mapping and not the preferred base.
    uint32_t base = expBase;
    for (const Damage& d : damages) {
        auto file = exportingDll(exports);
        const uint32_t raw = get32(file, peOff + 248 + 40 + 20);
        uint32_t value = d.value;
        if (d.dirOffset == 0 && value == 0) value = get32(file, dirSizeAt) - 2;  // "omega" loses its zero
        if (d.dirOffset == 0)
            put32(file, dirSizeAt, value);
        else
            put32(file, raw + d.dirOffset, value);
        std::unique_ptr<PEFile> pe(map(file, base));
        EXPECT_EQ(pe->namedExportCount(), d.namedLeft) << d.what;
        EXPECT_EQ(pe->lookupExport("omega"), 0u) << d.what;
        // Only the first row keeps alpha, because there just one name is damaged; in the others
        // the whole table is given up.
        EXPECT_EQ(pe->lookupExport("alpha"), d.namedLeft ? base + 0x1010 : 0u) << d.what;
        base += 0x1000000;
    }
}

TEST_F(PeExportsTest, MissingDirectorySizeIsTakenFromTheExportSection) {
    // A section the kernel keeps that starts with the export directory tells its size.
    auto file = exportingDll({{"alpha", 0x1010, ""}}, "lib.dll", "EXPORTS");
    put32(file, 0x80 + 24 + 100, 0);
    std::unique_ptr<PEFile> pe(map(file));
    EXPECT_EQ(pe->lookupExport("alpha"), expBase + 0x1010);
    auto dotted = exportingDll({{"alpha", 0x1010, ""}});
    put32(dotted, 0x80 + 24 + 100, 0);
    std::unique_ptr<PEFile> other(map(dotted));
    EXPECT_EQ(other->lookupExport("alpha"), 0u) << "no kept section tells the size";
}

TEST_F(PeExportsTest, CodeSegmentsClampAddressesToThemselves) {
    std::unique_ptr<PEFile> pe(map(exportingDll({{"f", 0x1000, ""}})));
    auto segs = pe->textSegments();
    // The export section is not code, so it yields no segment.
    ASSERT_EQ(segs.size(), 1u);
    const TextSegItem& s = segs[0];
    EXPECT_EQ(s.start, expBase + 0x1000);
    EXPECT_EQ(s.size, 0x400u);
    EXPECT_EQ(s.pe, pe.get());
    // The range is half open: 0x3FF is the last offset inside and 0x400 is already outside.
    // Addresses on either side go to the start, not to the nearer end.
    struct Case {
        uint32_t in, out;
    } cases[] = {{s.start + 0x10, s.start + 0x10}, {s.start, s.start},     {s.start + 0x3FF, s.start + 0x3FF},
                 {s.start + 0x400, s.start},       {s.start - 1, s.start}, {0, s.start}};
    for (const Case& c : cases) EXPECT_EQ(s.clamp(c.in), c.out) << std::hex << c.in;
}

}  // namespace
