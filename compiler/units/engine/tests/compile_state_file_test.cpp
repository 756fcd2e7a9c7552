// The compile-state file: written after a whole compile and walked by an independent Python
// reader, loaded into a fresh compiler with the same linked units, the older header, damaged files
// and their results, separators of files written on another platform, and failed writes.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "command_output.h"
#include "compile_driver.h"
#include "compile_state_file.h"
#include "compiler_library.h"
#include "cx_stack.h"
#include "dir_search.h"
#include "file_names.h"
#include "link_fixture.h"
#include "lookup_services.h"
#include "options.h"
#include "symbol.h"
#include "unit.h"
#include "unit_aliases.h"
#include "unit_list.h"
#include "unit_symbols.h"
#include "utf8_files.h"

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

// Saves the state of a compiled program P into the fixture's in-memory host, loads it into an
// emptied compiler and checks what came through. CompileAndSave produces the bytes and notes the
// unit order in savedNames; Forget then drops units and directories, so what a test finds after a
// load came from the file. The free helpers know the byte layout: they turn a good file into an
// older or damaged one, or build a small one from nothing. Files pass through host.files, while
// the host's write budget and open-handle count show how failures end.
constexpr char kStateFile[] = "C:\\out\\P.rsm";

class CompStateTest : public LinkTest {
protected:
    void SetUp() override {
        LinkTest::SetUp();
        UnitSources();
        UnitSource("A", "unit A; interface procedure Go; implementation procedure Go; begin end; end.");
        UnitSource("B", "unit B; interface uses A; procedure Run; implementation procedure Run; begin Go; end; end.");
        // P names B alone and A arrives through B's interface, so the saved units form a chain of
        // imports that a load has to link again.
        Source("P", "program P; uses B; begin Run; end.");
    }
    void TearDown() override {
        // A test may leave a hook that writes through a pointer to one of its locals, so the hooks
        // are emptied before anything else can call them.
        compStateHooks = {};
        LinkTest::TearDown();
    }
    // P compiled with its units and the state saved; the file's bytes.
    std::string CompileAndSave() {
        compOptions = defOptions;
        StartCompileJob();
        UnitRecord* p = nullptr;
        int rc = Protected([&] { p = ::Compile("P", true, nullptr); });
        if (rc) ClearCXStack();
        EXPECT_EQ(rc, 0) << ::testing::PrintToString(Messages());
        // The caller gets an empty string after a failed compile, which is why the tests assert on
        // the file before cutting it at offsets.
        if (!p) return {};
        // The path, the image base and the alias are set after the compile so that the save has
        // known values to carry; the later checks look for exactly these.
        std::snprintf(compOptions.outputFileName, sizeof compOptions.outputFileName, "C:\\out\\P.exe");
        compOptions.imageBase = 0x400000;
        EnterUnitAliases("Old=A");
        FillCompOptionsAliasList();
        // The names are kept in list order, which a load has to reproduce. Nothing empties
        // savedNames, so a second call in the same test would append the names again.
        for (UnitRecord* u = unitList; u; u = u->next) savedNames.push_back(Name(u));
        EXPECT_EQ(SaveCompState(kStateFile), 0);
        return host.files[kStateFile];
    }
    // A fresh compiler: no units, no directories.
    void Forget() {
        // The host's files are left alone, so a state file saved earlier can still be loaded.
        ReleaseCompiledUnits();
        InitDirs();
    }
    // A record without a unit symbol goes by the name stored in the record itself.
    static std::string Name(const UnitRecord* u) { return u->unitSym ? u->unitSym->name : u->name; }
    static std::vector<std::string> ListNames() {
        std::vector<std::string> names;
        for (UnitRecord* u = unitList; u; u = u->next) names.push_back(Name(u));
        return names;
    }
    static std::vector<std::string> Dirs(int list) {
        std::vector<std::string> out;
        for (SearchDirEntry* e = dirList[list]; e; e = e->next) out.push_back(e->name);
        return out;
    }
    static bool Has(const std::vector<std::string>& v, const std::string& s) {
        return std::find(v.begin(), v.end(), s) != v.end();
    }
    std::vector<std::string> savedNames;
};

// Stores the low byte first: 284 is 0x11C and becomes 1C 01 00 00. It overwrites in place, so the
// string must already hold four bytes at that offset.
void Put32(std::string& s, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
}
// Goes from the highest byte down. The cast to unsigned char matters because a plain char of 0x80
// or more may be negative and would spoil the upper bits.
std::uint32_t Get32(const std::string& s, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(s[at + i]);
    return v;
}

// Where the first unit image starts: after the header, the twelve lists, packages and options.
std::size_t FirstImage(const std::string& file) {
    // A list is a 2-byte count, a 4-byte length and that many bytes of names; packages and options
    // are a 4-byte length and their bytes. With all of them empty the first image would start at
    // 1056 + 12 * 6 + 4 + 4 = 1136.
    std::size_t at = 1056;
    for (int i = 0; i < 12; ++i) at += 6 + Get32(file, at + 2);
    at += 4 + Get32(file, at);
    at += 4 + Get32(file, at);
    return at;
}

// The file with the image at that offset one byte longer: a byte its reader never reaches.
std::string RejectedImage(const std::string& file, std::size_t image) {
    // The length at offset 4 of an image counts the whole image, so image + length is where the
    // next one starts. The extra byte goes in there and the length grows with it, which keeps any
    // later image findable.
    std::uint32_t length = Get32(file, image + 4);
    std::string longer = file.substr(0, image + length) + '\0' + file.substr(image + length);
    Put32(longer, image + 4, length + 1);
    return longer;
}

// The file with a "CSH6" header in place of its "CSH7" one.
std::string AsOldFile(const std::string& file) {
    // The old header is six words, a path of 259 bytes at 24 and one byte of padding, 284 in all.
    // The word at 20 of the new header has no place in it, so the word at 24 moves down to 20, and
    // the path moves from 32 to 24.
    std::string old(284, '\0');
    std::memcpy(old.data(), "CSH6", 4);
    Put32(old, 4, 284);
    Put32(old, 8, Get32(file, 8));
    Put32(old, 12, Get32(file, 12));
    Put32(old, 16, Get32(file, 16));
    Put32(old, 20, Get32(file, 24));
    std::memcpy(old.data() + 24, file.data() + 32, 259);
    return old + file.substr(1056);
}

#ifndef _WIN32
// The Python reader's lines for the file; a failure when python3 is missing or the reader
// refuses the file.
std::vector<std::string> ReaderLines(const std::string& bytes) {
    std::vector<std::string> lines;
    // The process id keeps test processes that run at the same time from sharing a file.
    std::string temp = ::testing::TempDir() + "compile_state_" + std::to_string(getpid()) + ".rsm";
    // The stream is a temporary that closes at the end of this statement, so the bytes are on disk
    // before the reader starts.
    std::ofstream(temp, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    std::string cmd = std::string("'") + PYTHON3_EXECUTABLE + "' '" + COMPILE_STATE_READER + "' '" + temp + "' 2>&1";
    std::string out;
    int rc = CommandOutput(cmd, &out);
    // Removed before the result is looked at, so the early return below leaves no file behind.
    std::remove(temp.c_str());
    if (CommandMissing(rc)) {
        ADD_FAILURE() << "python3 is needed for the compile-state reader: " << out;
        return lines;
    }
    EXPECT_EQ(rc, 0) << out;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}
#endif

TEST_F(CompStateTest, TheSavedFileIsWalkedByTheReaderAndLoadsTheSameLinkedUnitsInAFreshCompiler) {
    std::string file = CompileAndSave();
    ASSERT_FALSE(file.empty());
#ifndef _WIN32
    std::vector<std::string> lines = ReaderLines(file);
    ASSERT_FALSE(lines.empty());
    char header[128];
    std::snprintf(header, sizeof header, "header size=1056 count=%zu flag=1 stamp=0 magic=0x%08X imagebase=%u",
                  savedNames.size(), CurrentUnitMagic(), 0x400000u);
    // A match at position 0 compares just the start of the line; whatever the reader prints after
    // the image base is left open.
    EXPECT_EQ(lines[0].rfind(header, 0), 0u) << lines[0];
    EXPECT_NE(std::find(lines.begin(), lines.end(), "list 1 |C:\\src\\"), lines.end())
        << ::testing::PrintToString(lines);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "list 3 C:\\src\\"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "options aliases=Old=A path=C:\\out\\P.exe imagebase=4194304"),
              lines.end());
    std::size_t images = 0;
    for (const std::string& l : lines)
        if (l.rfind("image ", 0) == 0) {
            ++images;
            char magic[32];
            std::snprintf(magic, sizeof magic, "magic=0x%08X", CurrentUnitMagic());
            EXPECT_NE(l.find(magic), std::string::npos) << l;
        }
    EXPECT_EQ(images, savedNames.size());
    EXPECT_EQ(lines.back(), "end");
#endif
    ASSERT_EQ(savedNames.size(), 5u);

    // Both headers stand before the same lists, options and images, so one set of expectations
    // serves for both.
    for (bool old : {false, true}) {
        SCOPED_TRACE(old ? "CSH6" : "CSH7");
        Forget();
        host.files[kStateFile] = old ? AsOldFile(file) : file;
        int browserResets = 0;
        // The hook is a lambda without captures, so it reaches this round's counter through a
        // static pointer.
        static int* resets;
        resets = &browserResets;
        compStateHooks.resetBrowser = [] { ++*resets; };
        char before[kFnMax];
        // The load must leave the process in the working directory it found.
        ASSERT_NE(ugetcwd(before, kFnMax), nullptr);
        EXPECT_EQ(VerifyRsm(kStateFile), 1);
        ASSERT_EQ(LoadCompState(kStateFile), 0) << ::testing::PrintToString(Messages());
        char after[kFnMax];
        ASSERT_NE(ugetcwd(after, kFnMax), nullptr);
        EXPECT_STREQ(after, before);
        EXPECT_EQ(ListNames(), savedNames);
        EXPECT_EQ(browserResets, 1);
        EXPECT_EQ(systemUnit, Listed("System"));
        EXPECT_EQ(sysinitUnit, Listed("SysInit"));
        // B's import of A stands for the A just loaded, its symbols linked.
        Symbol* entry = ImportEntry(Listed("B"), "A");
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(UnitOfUnitSym(entry), Listed("A"));
        Symbol* go = Imported(entry, "Go");
        ASSERT_NE(go, nullptr);
        // An import's value is the address of the symbol it stands for, so the load has to set it
        // for the A now in memory.
        EXPECT_EQ(go->value, reinterpret_cast<std::uintptr_t>(Own(Listed("A"), "Go")));
        EXPECT_TRUE(Has(Dirs(1), "C:\\src\\"));
        EXPECT_STREQ(compOptions.outputFileName, "C:\\out\\P.exe");
        EXPECT_EQ(compOptions.imageBase, 0x400000u);
        EXPECT_STREQ(GetUnitAlias("Old"), "A");
        EXPECT_EQ(compOptions.switches['B' - 'A'], 0) << "the rest of the options is cleared";
    }
}

TEST_F(CompStateTest, DamagedFilesGiveTheirResultAndARejectedImageStopsTheLoad) {
    std::string file = CompileAndSave();
    ASSERT_FALSE(file.empty());
    std::size_t image0 = FirstImage(file);
    // The damage to images goes into the second one, so the first is still whole when the load
    // reaches it.
    std::size_t image1 = image0 + Get32(file, image0 + 4);
    // The two results differ because VerifyRsm answers for the header: damage behind the first
    // 1056 bytes still gives 1 there, while the load fails.
    struct Case {
        const char* what;
        // Replacement bytes that contain zeros are built with an explicit size, as a plain literal
        // would end at its first zero.
        std::string bytes;  // empty: no file
        std::int32_t result;
        int verify;
        // A failed load is not undone: the unit of the intact first image stays in the list.
        std::size_t unitsLoaded;
    } cases[] = {
        {"no file", "", 105, 0, 0},
        {"another signature", "CSH8" + file.substr(4), 893, 0, 0},
        {"a header cut short", file.substr(0, 100), 493, 0, 0},
        {"a path without its NUL", file.substr(0, 32) + std::string(1024, 'a') + file.substr(1056), 893, 0, 0},
        {"a list longer than the file", file.substr(0, 1058) + "\xff\xff\xff\x7f" + file.substr(1062), 893, 1, 0},
        {"an image length below 16",
         file.substr(0, image1 + 4) + std::string("\x08\0\0\0", 4) + file.substr(image1 + 8), 893, 1, 1},
        {"an image length past the end",
         file.substr(0, image1 + 4) + std::string("\0\0\0\x10", 4) + file.substr(image1 + 8), 893, 1, 1},
        {"a rejected image", RejectedImage(file, image1), 893, 1, 1},
        {"the file cut inside an image", file.substr(0, image1 + 20), 893, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Forget();
        if (c.bytes.empty())
            host.files.erase(kStateFile);
        else
            host.files[kStateFile] = c.bytes;
        EXPECT_EQ(VerifyRsm(kStateFile), c.verify);
        EXPECT_EQ(LoadCompState(kStateFile), c.result);
        EXPECT_EQ(ListNames().size(), c.unitsLoaded);
        EXPECT_EQ(host.openHandles, 0);
    }
}

// A state file of no units with one directory list, the given magic word and output path.
std::string SmallFile(std::uint32_t magic, const std::string& outputPath, const std::string& aliases) {
    // The unit count stays zero, so no image follows. The path must be shorter than its 1024-byte
    // field, or no zero would be left to end it.
    std::string f(1056, '\0');
    std::memcpy(f.data(), "CSH7", 4);
    Put32(f, 4, 1056);
    Put32(f, 20, magic);
    std::memcpy(f.data() + 32, outputPath.data(), outputPath.size());
    // Each zero is appended as a character of its own. The two names take 6 + 5 = 11 bytes.
    std::string names = std::string("/inc/") + '\0' + "rel/" + '\0';
    for (int list = 0; list < 12; ++list) {
        std::string head(6, '\0');
        if (list == 3) {
            // The head becomes 02 00 0B 00 00 00: two names in 11 bytes.
            head[0] = 2;
            Put32(head, 2, static_cast<std::uint32_t>(names.size()));
            f += head + names;
        } else {
            f += head;
        }
    }
    f += std::string(4, '\0');
    // Two zero-ended strings, then the image base 0x400000 with its low byte first. With "X=Y:Z=W"
    // and "/out/P.exe" the block is 8 + 11 + 4 = 23 bytes.
    std::string block = aliases + '\0' + outputPath + '\0' + std::string("\0\0\x40\0", 4);
    std::string length(4, '\0');
    Put32(length, 0, static_cast<std::uint32_t>(block.size()));
    return f + length + block;
}

TEST_F(CompStateTest, FilesOfLinuxAndMacTakeBackslashesAndSemicolonsAndRelativeNamesFollowTheFile) {
    std::uint32_t own = CurrentUnitMagic();
    struct Case {
        std::uint32_t platform;
        const char* include;
        const char* relative;
        const char* output;
        // Once ':' has become ';' the text holds two aliases and Z gives W. In a file of the
        // compiler's own platform the ':' stays, Z has no alias and the lookup gives back the name
        // itself.
        const char* aliasOfZ;
    } cases[] = {
        {1, "\\inc\\", "C:\\state\\rel\\", "\\out\\P.exe", "W"},
        {4, "\\inc\\", "C:\\state\\rel\\", "\\out\\P.exe", "W"},
        {(own >> 8) & 0xF, "/inc/", "C:\\state\\rel/", "/out/P.exe", "Z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.platform);
        Forget();
        // The platform sits in bits 8 to 11 of the magic word; the other bits stay as this
        // compiler has them, so the platform is all that differs.
        host.files["C:\\state\\S.rsm"] = SmallFile((own & ~0xF00u) | c.platform << 8, "/out/P.exe", "X=Y:Z=W");
        ASSERT_EQ(LoadRsm("C:\\state\\S.rsm", "C:\\extra\\"), 0) << ::testing::PrintToString(Messages());
        EXPECT_TRUE(Has(Dirs(3), c.include)) << ::testing::PrintToString(Dirs(3));
        EXPECT_TRUE(Has(Dirs(3), c.relative)) << ::testing::PrintToString(Dirs(3));
        EXPECT_STREQ(compOptions.outputFileName, c.output);
        EXPECT_EQ(compOptions.imageBase, 0x400000u);
        EXPECT_STREQ(GetUnitAlias("Z"), c.aliasOfZ);
        // The evaluator's load searches the file's own directory and the extra ones.
        EXPECT_TRUE(Has(Dirs(5), "C:\\state\\"));
        for (int list : {5, 1, 6}) EXPECT_TRUE(Has(Dirs(list), "C:\\extra\\")) << list;
        for (int list : {5, 1, 3, 4, 2}) EXPECT_TRUE(Has(Dirs(list), "")) << list;
    }
    // LoadCompState neither adds the file's directory nor extra ones.
    Forget();
    ASSERT_EQ(LoadCompState("C:\\state\\S.rsm"), 0);
    EXPECT_FALSE(Has(Dirs(5), "C:\\state\\"));
    EXPECT_FALSE(Has(Dirs(6), "C:\\extra\\"));
}

// Takes the place of the host's create callback and answers as if no file could be made.
FileHandle QX_HOSTCALL RefuseCreate(const char*) { return kInvalidFileHandle; }

TEST_F(CompStateTest, AFileThatCannotBeCreatedOrWrittenIsReported) {
    std::string file = CompileAndSave();
    ASSERT_FALSE(file.empty());
    // Short writes in the header, the lists, the options and the last image.
    for (std::int64_t budget :
         {std::int64_t{100}, std::int64_t{1056 + 20}, static_cast<std::int64_t>(FirstImage(file) - 2),
          static_cast<std::int64_t>(file.size() - 10)}) {
        SCOPED_TRACE(budget);
        // The budget is the number of bytes the host still accepts; -1 lifts the limit again, so
        // it is reset before the next round.
        host.writeBudget = budget;
        EXPECT_EQ(SaveCompState(kStateFile), 497);
        host.writeBudget = -1;
        EXPECT_EQ(host.openHandles, 0);
    }
    // The exported save keeps a failed create to itself; the inner one leaves through the trap.
    HostCallbackTable refusing = host.Table();
    refusing.hostCreate = RefuseCreate;
    InstallHostCallbacks(&refusing);
    host.messages.clear();
    EXPECT_EQ(SaveCompState(kStateFile), 485);
    // Two separate saves: the second message is not a repeat at the place the scanner last stood
    // (which an earlier compile of the same program may have left at a line of P).
    ClearMultipleMessageSupressionCache();
    EXPECT_EQ(Protected([] { SaveCompStateImpl(kStateFile); }), 1);
    // The refusing table is a local of this test, so the normal callbacks go back in before it
    // ends.
    host.Install();
    EXPECT_EQ(Messages(), (std::vector<std::string>{"F2039 Could not create output file 'C:\\out\\P.rsm'",
                                                    "F2039 Could not create output file 'C:\\out\\P.rsm'"}));
}

}  // namespace
