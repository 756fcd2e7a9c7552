// The PE32 header reader over synthetic images, truncated files and real mingw libraries.
#include <gtest/gtest.h>

#include <fstream>
#include <tuple>

#include "AssertCapture.h"
#include "ExeFileMap.h"
#include "ImageFixtures.h"
#include "MissingPrerequisite.h"
#include "PEFile.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

using SectionRow = std::tuple<uint32_t, uint32_t, int32_t>;  // load address, virtual size, code bit

// Flattens the sections, in the reader's order, into tuples so that one comparison checks count,
// order and values together.
std::vector<SectionRow> rows(const ExeFile& e) {
    std::vector<SectionRow> out;
    for (int32_t i = 0; i < e.nObjects(); ++i) out.emplace_back(e.object(i).base, e.object(i).len, e.object(i).isText);
    return out;
}

// The caller owns the result until it gives it to a reader, which closes it. A failed open answers
// 0 under Windows and -1 elsewhere.
intptr_t openHandle(const std::string& path) {
#ifdef _WIN32
    // Widens byte by byte, so the path has to be plain ASCII.
    std::wstring w(path.begin(), path.end());
    HANDLE h = CreateFileW(w.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    // INVALID_HANDLE_VALUE is not zero, so it is turned into the 0 that the reader treats as no
    // file.
    return h == INVALID_HANDLE_VALUE ? 0 : reinterpret_cast<intptr_t>(h);
#else
    return open(path.c_str(), O_RDONLY);
#endif
}

bool handleIsOpen(intptr_t h) {
#ifdef _WIN32
    DWORD flags;
    // The query fails for a closed handle; the flags themselves are not used.
    return GetHandleInformation(reinterpret_cast<HANDLE>(h), &flags) != 0;
#else
    // F_GETFD only reads the descriptor's flags, so the check changes nothing; it gives -1 once
    // the descriptor is closed.
    return fcntl(int(h), F_GETFD) != -1;
#endif
}

// A path as the kernel gets it on this platform (a drive path under Windows).
std::string nativePath(const std::string& unixPath) {
#ifdef _WIN32
    std::string p = "Z:" + unixPath;
    for (char& c : p)
        if (c == '/') c = '\\';
    return p;
#else
    return unixPath;
#endif
}

class PeTest : public MemProcTest {
protected:
    // The three reading modes over one image: from memory at base, from a handle, from the path.
    std::vector<PEFile*> readAllModes(const std::string& path, const std::vector<uint8_t>& file, uint32_t base) {
        proc->regions[base] = loadLayout(file);
        // Tests index the result by this order: 0 memory, 1 handle, 2 path. The caller deletes all
        // three readers, and the handle opened here is closed by the second one.
        return {new PEFile(PEFile::ioMemory, proc, base, 0, nullptr),
                new PEFile(PEFile::ioHandle, proc, base, openHandle(path), nullptr),
                new PEFile(PEFile::ioPath, proc, base, 0, path.c_str())};
    }
};

// Virtual and raw sizes differ on purpose of the comparison: .text has 0x234 against 0x400 and /4
// has 0x1234 against 0x200, so a reader that took the raw size would not match the expected rows.
const std::vector<PeSection> mixedSections = {
    {".text", 0x1000, 0x234, 0x400, 0x60000020},   {".rdata", 0x2000, 0x100, 0x200, 0x40000040},
    {".data", 0x3000, 0x80, 0x200, 0xC0000040},    {"CODE", 0x4000, 0x10, 0x200, 0x60000020},
    {".reloc", 0x5000, 0x30, 0x200, 0x42000040},   {".RDATA", 0x6000, 0x44, 0x200, 0x60000020},
    {".tls", 0x7000, 0x8, 0x200, 0xC0000040},      {"/4", 0x8000, 0x1234, 0x200, 0x42000040},
    {".CRT", 0x9000, 0x34, 0x200, 0xC0000040},     {".DATA", 0xA000, 0x10, 0x200, 0xC0000040},
    {".textbss", 0xB000, 0x10, 0x200, 0xC0000040},
};
// Addresses are the image base plus the section's own, 0x400000 + 0x1000 for .text. The code bit
// follows the flags, so .RDATA, which has the same flags as .text, stays as code while the data
// section .rdata is dropped. .reloc, .CRT and .textbss go as well.
const std::vector<SectionRow> mixedKept = {
    {0x401000, 0x234, 1}, {0x403000, 0x80, 0},   {0x404000, 0x10, 1}, {0x406000, 0x44, 1},
    {0x407000, 0x8, 0},   {0x408000, 0x1234, 0}, {0x40A000, 0x10, 0},
};

TEST_F(PeTest, KeepsCodeAndNamedSectionsInEveryMode) {
    auto file = buildPe(mixedSections, false, nullptr);
    std::string path = write("prog.exe", file);
    for (PEFile* pe : readAllModes(path, file, 0x400000)) {
        EXPECT_EQ(rows(*pe), mixedKept);
        EXPECT_TRUE(pe->isReadable);
        EXPECT_EQ(pe->dbgInfoTy(), DbkEval_ASM);
        delete pe;
    }
    // The traced address is relative to the image, 0x1000, whereas the kept section starts at
    // 0x401000.
    EXPECT_TRUE(anyContains(linesSinceMark(), "Virtual flat address of segment # 0 ('   .text') = 0x00001000"));
}

TEST_F(PeTest, ModuleNameFromExportsUnknownLibraryOrFileName) {
    // A library without an export name is plain UNKNOWN in these modes, not numbered as with the
    // constructor that takes a counter, and a program has an empty name.
    struct Case {
        bool dll;
        const char* exportName;
        const char* fromImage;  // the name in modes 0 and 1
    } cases[] = {{true, "mylib.dll", "mylib.dll"}, {true, nullptr, "UNKNOWN"}, {false, nullptr, ""}};
    for (const Case& c : cases) {
        auto file = buildPe(mixedSections, c.dll, c.exportName);
        std::string path = write("Some.Lib.dll", file);
        auto pes = readAllModes(path, file, 0x10000000);
        EXPECT_STREQ(pes[0]->modName(), c.fromImage);
        EXPECT_STREQ(pes[1]->modName(), c.fromImage);
        // Only the last extension is cut off, so Some.Lib.dll keeps its inner dot.
        EXPECT_STREQ(pes[2]->modName(), "Some.Lib") << "the path decides in mode 2";
        for (PEFile* pe : pes) delete pe;
    }
}

TEST_F(PeTest, ExportNameIsReadAtMostTo254Characters) {
    std::string longName(300, 'n');
    auto file = buildPe({{".text", 0x1000, 0x400, 0x400, 0x60000020}}, true, longName.c_str());
    std::string path = write("long.dll", file);
    // Only modes 0 and 1 are compared below, because mode 2 takes its name from the path and never
    // shows the long one.
    auto pes = readAllModes(path, file, 0x400000);
    EXPECT_EQ(std::string(pes[0]->modName()), longName.substr(0, 254));
    EXPECT_EQ(std::string(pes[1]->modName()), longName.substr(0, 254));
    for (PEFile* pe : pes) delete pe;
}

TEST_F(PeTest, DebugSectionNamesMarkKvcInformation) {
    // Names that begin with .debug count in either case, with or without a suffix; .debu is one
    // letter short. No symbol file lies beside dbg.exe, so the section names alone decide.
    struct Case {
        const char* name;
        DbkEvalTy_t ty;
    } cases[] = {{".debug$S", DbkEval_KVC}, {".DEBUG", DbkEval_KVC}, {".debu", DbkEval_ASM}, {"/4", DbkEval_ASM}};
    for (const Case& c : cases) {
        auto file = buildPe({{".text", 0x1000, 0x10, 0x200, 0x60000020}, {c.name, 0x2000, 0x10, 0x200, 0x42000040}},
                            false, nullptr);
        std::string path = write("dbg.exe", file);
        for (PEFile* pe : readAllModes(path, file, 0x400000)) {
            EXPECT_EQ(pe->dbgInfoTy(), c.ty) << c.name;
            delete pe;
        }
    }
}

TEST_F(PeTest, TruncatedImagesGiveNoSections) {
    auto file = buildPe(mixedSections, true, "cut.dll");
    // The cuts fall ever later: nothing, inside the DOS header, right after it, twice inside the
    // optional header, inside the second section header, and after 5 of the 11 section headers.
    // Even then the five complete headers are not kept: a section table is taken whole or not at
    // all.
    for (size_t len : {size_t(0), size_t(10), size_t(0x40), size_t(0x80 + 100), size_t(0x80 + 200), size_t(0x80 + 300),
                       size_t(0x80 + 248 + 40 * 5)}) {
        std::vector<uint8_t> cut(file.begin(), file.begin() + std::ptrdiff_t(len));
        std::string path = write("cut.dll", cut);
        proc->regions.clear();
        // The cut bytes are mapped as they are, without loadLayout, since headers lie at the same
        // offsets in the file and in memory.
        proc->regions[0x400000] = cut;
        for (PEFile* pe : {new PEFile(PEFile::ioMemory, proc, 0x400000, 0, nullptr),
                           new PEFile(PEFile::ioPath, proc, 0x400000, 0, path.c_str())}) {
            EXPECT_EQ(pe->nObjects(), 0) << len;
            EXPECT_FALSE(pe->isReadable) << len;
            delete pe;
        }
    }
}

// Files this process has open, where the system can tell; -1 elsewhere.
int openFileCount() {
#ifdef _WIN32
    // Before and after are then both -1 and compare equal, so under Windows the handle check and
    // the removal of the file carry the test.
    return -1;
#else
    std::error_code ec;
    int n = 0;
    // The iterator's own descriptor is in the listing too; it adds one to every count and drops
    // out when two counts are compared.
    for (auto it = std::filesystem::directory_iterator("/proc/self/fd", ec);
         !ec && it != std::filesystem::directory_iterator(); ++it)
        ++n;
    return ec ? -1 : n;
#endif
}

TEST_F(PeTest, LeavesNoFileOpen) {
    auto file = buildPe(mixedSections, true, "open.dll");
    std::string path = write("open.dll", file);
    // With a symbol file present, the path mode's search for it finds something, so a file left
    // open by that search would show in the count as well.
    write("open.qds", {});
    // Taken before the handle is opened, so the final count matches only if the reader has closed
    // it.
    int before = openFileCount();
    intptr_t h = openHandle(path);
    // Without this check a handle that never opened would pass the test for being closed below.
    ASSERT_TRUE(handleIsOpen(h));
    delete new PEFile(PEFile::ioHandle, proc, 0x400000, h, nullptr);
    EXPECT_FALSE(handleIsOpen(h)) << "the reader closes the handle it was given";
    delete new PEFile(PEFile::ioPath, proc, 0x400000, 0, path.c_str());
    EXPECT_EQ(openFileCount(), before);
    // openHandle shares a file for reading only, so under Windows a handle still open would make
    // the rename throw. Elsewhere open files can be renamed, and the count above is what tells.
    std::filesystem::rename(path, path + ".moved");
    std::filesystem::remove(path + ".moved");
    EXPECT_FALSE(std::filesystem::exists(path + ".moved")) << "the file could be removed: nothing held it";
}

TEST_F(PeTest, FailuresReportTheirAssertionsAndReadNothing) {
    // Has to come before the readers, since their constructors raise the assertions. The expected
    // list follows the order of construction: zero base, missing file, handle 0.
    AssertCapture cap;
    PEFile noBase(PEFile::ioMemory, proc, 0, 0, nullptr);
    PEFile noFile(PEFile::ioPath, proc, 0x400000, 0, (tmp.path / "missing.exe").string().c_str());
    PEFile noHandle(PEFile::ioHandle, proc, 0x400000, 0, nullptr);
    EXPECT_EQ(cap.conditions(), (std::vector<std::string>{"ourProc && imageBase", "ioFP", "ioFP"}));
    // A zero base is refused before any process memory is read.
    EXPECT_EQ(proc->reads, 0);
    for (PEFile* pe : {&noBase, &noFile, &noHandle}) EXPECT_EQ(pe->nObjects(), 0);
}

TEST_F(PeTest, SymbolOperationsAssertAndAnswerZero) {
    auto file = buildPe(mixedSections, false, nullptr);
    proc->regions[0x400000] = loadLayout(file);
    PEFile pe(PEFile::ioMemory, proc, 0x400000, 0, nullptr);
    // Created after the reader, so that only the nine calls below are recorded. Each condition is
    // a negated string literal, which is always false and carries the method's name as its text.
    AssertCapture cap;
    char buf[8] = "x";
    EXPECT_EQ(pe.getNSyms(), 0);
    EXPECT_EQ(pe.getSym(0), nullptr);
    ExeFile::Sym sym;
    EXPECT_FALSE(pe.getSym("a", sym));
    EXPECT_EQ(pe.getSymAddr("a"), 0u);
    EXPECT_EQ(pe.getSymName(1), nullptr);
    EXPECT_EQ(pe.getObjContents(0), nullptr);
    EXPECT_EQ(pe.getAddrOfProcedure(1), 0u);
    EXPECT_EQ(pe.getNearestSymName(1, buf, 8), 0);
    EXPECT_EQ(pe.findObj("a"), 0);
    EXPECT_EQ(cap.conditions(),
              (std::vector<std::string>{"!\"PEFile::getNSyms()\"", "!\"PEFile::getSym()\"", "!\"getSym()\"",
                                        "!\"getSymAddr()\"", "!\"getSymName()\"", "!\"getObjContents()\"",
                                        "!\"getAddrOfProcedure()\"", "!\"getNearestSymName()\"", "!\"findObj()\""}));
}

TEST_F(PeTest, SymbolFilesBesideTheImageDecideTheDebugKind) {
    // An empty file is enough, as the search goes by the path and what lies beside it.
    std::string exe = write("prog.exe", {});
    EXPECT_EQ(PEFile::findDbgSyms(exe.c_str()), DbkEval_ASM);
    write("prog.qds", {});
    EXPECT_EQ(PEFile::findDbgSyms(exe.c_str()), DbkEval_KVC);
    // The files pile up from step to step: prog.qds is still there, so this shows the order of the
    // search and not just that rsm is known.
    write("prog.rsm", {});
    EXPECT_EQ(PEFile::findDbgSyms(exe.c_str()), DbkEval_OSTREL) << "rsm is tried first";
    std::string other = write("other.dll", {});
    write("other.xqg", {});
    EXPECT_EQ(PEFile::findDbgSyms(other.c_str()), DbkEval_OSTREL);
    // prog.rsm and prog.qds lie beside this file, yet without an extension in the path they are
    // not looked for.
    std::string bare = write("prog", {});
    EXPECT_EQ(PEFile::findDbgSyms(bare.c_str()), DbkEval_ASM) << "no extension to replace";
    // Dropping three characters from prog.exe leaves "prog." with the dot at its end.
    EXPECT_EQ(PEFile::findDbgSyms((exe.substr(0, exe.size() - 3)).c_str()), DbkEval_ASM) << "nothing after the dot";

    // The image is empty and has no sections, but the debug kind is still set from the symbol
    // files.
    PEFile pe(PEFile::ioPath, proc, 0x400000, 0, exe.c_str());
    EXPECT_EQ(pe.dbgInfoTy(), DbkEval_OSTREL);
}

TEST_F(PeTest, MapPrintNamesEachRangesImage) {
    auto file = buildPe(mixedSections, false, nullptr);
    std::string path = write("prog.exe", file);
    // Makes the image's kind KVC, which the first printed line must show.
    write("prog.qds", {});
    PEFile pe(PEFile::ioPath, proc, 0x400000, 0, path.c_str());
    ExeFileMap map;
    map.addExe({0x400000, 0x40C000, 0, &pe});
    // A range may have no image; it prints as NONE in both columns.
    map.addExe({0x500000, 0x501000, 0, nullptr});
    // Called for its side effect: it moves the mark past what reading the image traced, so only
    // the print's lines are collected.
    linesSinceMark();
    map.print();
    auto lines = linesSinceMark();
    EXPECT_TRUE(anyContains(lines, "ExeFileMap 00400000-0040c000 KVC      [" + path + "]"));
    EXPECT_TRUE(anyContains(lines, "ExeFileMap 00500000-00501000 NONE     [NONE]"));
}

#ifdef _WIN32
// The dump is asked for once per process, so the switch is set before any image is read.
const bool dumpVmAsked = (setEnv("VESSIK_DUMPVM", "1"), true);

TEST_F(PeTest, MemoryMapDumpWalksTheDebuggeeWhenAsked) {
    // The constant's initialiser sets the variable during static initialisation, ahead of any
    // test, because a later setting would miss the one time it is asked for.
    ASSERT_TRUE(dumpVmAsked);
    // The test process plays the debuggee, so the dump has a real address space to walk, while the
    // image itself still comes from the regions of the double.
    proc->pid = GetCurrentProcessId();
    auto file = buildPe(mixedSections, false, nullptr);
    proc->regions[0x400000] = loadLayout(file);
    linesSinceMark();
    PEFile pe(PEFile::ioMemory, proc, 0x400000, 0, nullptr);
    auto lines = linesSinceMark();
    int regions = 0;
    for (const auto& l : lines) regions += l.find("DUMPVM: alloc: ") != std::string::npos;
    EXPECT_GT(regions, 3);
    // The dump must not disturb the reading of the image that follows it.
    EXPECT_EQ(pe.nObjects(), int32_t(mixedKept.size()));
}
#endif

#ifdef PE_ORACLE_FILE
// What llvm-readobj and objdump say about each library, read back from the oracle file.
struct OracleImage {
    // An exportName of "-" means that the image has none; an empty one could not be read back as a
    // word.
    std::string path, exportName;
    uint32_t base = 0;
    int dll = 0;
    std::vector<SectionRow> sections;
    struct Export {
        std::string name;
        uint32_t rva;
        int forwarder;
    };
    std::vector<Export> exports;  // in the image's name order
};

// Reads words parted by blanks. "file" starts a new image and the later words fill the last one,
// so it must come first for each image, and paths cannot contain blanks.
std::vector<OracleImage> readOracle() {
    std::vector<OracleImage> out;
    std::ifstream in(PE_ORACLE_FILE);
    std::string word;
    while (in >> word) {
        if (word == "file") {
            out.emplace_back();
            in >> out.back().path;
        } else if (word == "base") {
            in >> std::hex >> out.back().base >> std::dec;
        } else if (word == "export") {
            in >> out.back().exportName;
        } else if (word == "dll") {
            in >> out.back().dll;
        } else if (word == "section") {
            // Address and length are hexadecimal, the code bit decimal. Switching the stream back
            // to dec matters because the setting stays on for later numbers.
            uint32_t a, l;
            int32_t code;
            in >> std::hex >> a >> l >> std::dec >> code;
            out.back().sections.emplace_back(a, l, code);
        } else if (word == "exp") {
            OracleImage::Export e;
            in >> e.name >> std::hex >> e.rva >> std::dec >> e.forwarder;
            out.back().exports.push_back(e);
        }
    }
    return out;
}

TEST_F(PeTest, RealLibrariesAgreeWithTheOracle) {
    auto images = readOracle();
    // An oracle file that is missing or empty would otherwise let the loop pass without checking
    // anything.
    ASSERT_FALSE(images.empty());
    for (const OracleImage& img : images) {
        std::string path = nativePath(img.path);
        std::ifstream in(path, std::ios::binary);
        std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(file.empty()) << path;
        auto pes = readAllModes(path, file, img.base);
        for (PEFile* pe : pes) EXPECT_EQ(rows(*pe), img.sections) << path << " mode";
        // Without exports a library is "UNKNOWN" and a program has no name.
        std::string fromImage = img.exportName != "-" ? img.exportName : img.dll ? "UNKNOWN" : "";
        EXPECT_EQ(pes[0]->modName(), fromImage) << path;
        EXPECT_EQ(pes[1]->modName(), fromImage) << path;
        // Cut from the oracle's own path, which has forward slashes on each platform, unlike the
        // native one.
        std::string fileName = img.path.substr(img.path.rfind('/') + 1);
        EXPECT_EQ(pes[2]->modName(), fileName.substr(0, fileName.rfind('.'))) << path;
        for (PEFile* pe : pes) delete pe;
        // Libraries may share or overlap their bases, so one image's bytes must not remain for the
        // next.
        proc->regions.clear();
    }
}

// Read as the native kernel reads a mapped image: the named exports in name order, each found by
// name, forwarders through the process's resolver, and the module name.
TEST_F(PeTest, RealLibrariesExportsAgreeWithObjdump) {
    auto images = readOracle();
    ASSERT_FALSE(images.empty());
    int forwarders = 0;
    for (const OracleImage& img : images) {
        std::string path = nativePath(img.path);
        std::ifstream in(path, std::ios::binary);
        std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        proc->regions[img.base] = loadLayout(file);
        int32_t unknown = 0;
        PEFile pe(proc, img.base, 0, path.c_str(), unknown);
        std::vector<uint32_t> asked;
        // The fixed answer 0x1234 tells a resolved forwarder apart from the address in the image.
        pe.resolveForwarder = [&asked](uint32_t at) {
            asked.push_back(at);
            return 0x1234u;
        };
        if (img.exportName != "-") {
            EXPECT_STREQ(pe.modName(), img.exportName.c_str()) << path;
        }
        // Stops the test on a mismatch, since the loop below uses the oracle's count to index the
        // image's names.
        ASSERT_EQ(pe.namedExportCount(), img.exports.size()) << path;
        for (size_t i = 0; i < img.exports.size(); ++i) {
            const OracleImage::Export& e = img.exports[i];
            const char* name = nullptr;
            // Listing an export gives the address in the image even for a forwarder; only the
            // lookup by name below goes to the resolver.
            EXPECT_EQ(pe.namedExportItem(uint32_t(i), &name), img.base + e.rva) << e.name;
            EXPECT_STREQ(name, e.name.c_str());
            // Emptied for each name, so the check afterwards sees this lookup alone: one address
            // for a forwarder, none for a plain export.
            asked.clear();
            EXPECT_EQ(pe.lookupExport(e.name.c_str()), e.forwarder ? 0x1234u : img.base + e.rva) << e.name;
            EXPECT_EQ(asked, e.forwarder ? std::vector<uint32_t>{img.base + e.rva} : std::vector<uint32_t>{}) << e.name;
            forwarders += e.forwarder;
        }
        proc->regions.clear();
    }
    EXPECT_GT(forwarders, 0) << "the i686 forwarding library is among the images";
}
#else
// Stands in when no oracle file was built, so the run still names what is missing.
TEST(PeOracle, RealLibrariesAgreeWithTheOracle) {
    SKIP_OR_FAIL_MISSING("the PE oracle: llvm-readobj, objdump, python3 or the mingw 32-bit libraries");
}
#endif

}  // namespace
