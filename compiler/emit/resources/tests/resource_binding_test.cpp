// Resource binding against stand-ins of the resource linker and the text translator behind a loader
// of the test's own: the codes of a missing library, a missing entry point and a wrong version, the
// section the stand-in writes through the callbacks, the files that go through the translator, the
// bound files found next to their units, the linker's messages as compiler messages, and the paths
// the libraries are loaded from.

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "compiler_files.h"
#include "compiler_fixture.h"
#include "dependency_files.h"
#include "diagnostics.h"
#include "memory.h"
#include "options.h"
#include "linker_output.h"
#include "outside_libraries.h"
#include "process_state.h"
#include "resource_binding.h"
#include "resource_section.h"
#include "text_translator.h"
#include "unit.h"
#include "unit_list.h"

namespace {

// What the stand-ins do, set by each test.
struct Script {
    // The high word is what must match: 0x20000 and 0x2FFFF are accepted, while 0x30000 gives the
    // wrong-version code.
    std::uint32_t version = 0x20000;
    // Left empty, it equals none of the names the tests look up, so no entry point is held back.
    std::string missingEntry;  // an entry point the linker lacks
    bool linkerPresent = true;
    bool translatorPresent = false;
    std::int32_t translatorVersion = kXLatInterfaceVersion;
    std::vector<ResLinkerMessage> messages;  // sent from GetResObjSize
    std::vector<std::string> loaded;         // the paths asked for
    int released = 0;
    int translatedOpens = 0;
    int translatedReads = 0;
    // Copied before the size is filled in, so it shows the request exactly as the compiler passed
    // it.
    ResSectionRequest sized{};  // the request GetResObjSize was given
    int sizeCalls = 0;
};
Script* script = nullptr;

// Only the addresses of these two serve as module handles, letting Entry tell the libraries apart;
// the values 1 and 2 are not read.
int linkerModule = 1;
int translatorModule = 2;

// The stand-in linker: the section is the bound files' bytes, one after the other.
std::uint32_t QX_HOSTCALL StandInVersion() { return script->version; }

// Works only through the callback table, so a read takes whichever route the compiler put there,
// its own files or the translator's. A file that can't be opened adds nothing to the section, and
// a short read yields the text "short", which spoils the expected size and bytes.
std::string ReadAll(const TebrolAPITable* apis, const char* name) {
    FileHandle h = apis->open(name);
    if (h == kInvalidFileHandle) return "";
    std::uint32_t time = 0, size = 0;
    apis->stat(h, &time, &size);
    std::string bytes(size, '\0');
    // The size test comes first, so an empty file is not read at all.
    if (size && apis->read(h, bytes.data(), static_cast<std::int32_t>(size)) != static_cast<std::int32_t>(size))
        bytes = "short";
    apis->close(h);
    return bytes;
}

// Follows the list from its head, which is the file added last: adding b.res and then a.res gives
// "AAAA" followed by "BB", six bytes.
std::string Section(const TebrolAPITable* apis, const ResSectionRequest* request) {
    std::string out;
    for (ResListNode* n = request->resources; n; n = n->next) out += ReadAll(apis, n->name);
    return out;
}

// Keeps the request, then sends the messages, then reads the files to learn the size. The files
// are therefore opened once here and again in StandInWrite, which matters to the counts the tests
// expect.
std::int32_t QX_HOSTCALL StandInSize(const TebrolAPITable* apis, ResSectionRequest* request) {
    script->sized = *request;
    ++script->sizeCalls;
    for (const ResLinkerMessage& m : script->messages) apis->msgProc(&m);
    request->sectionSize = static_cast<std::uint32_t>(Section(apis, request).size());
    return 0;
}

// Builds the section afresh instead of relying on the sizing call, then writes it at the request's
// file offset. With offset 4 the bytes land directly behind the "MZ.." the tests write first. The
// seek uses origin 0, the start of the file.
std::int32_t QX_HOSTCALL StandInWrite(const TebrolAPITable* apis, ResSectionRequest* request) {
    std::string bytes = Section(apis, request);
    apis->seek(request->imageFile, static_cast<std::int32_t>(request->fileOffset), 0);
    apis->write(request->imageFile, bytes.data(), static_cast<std::int32_t>(bytes.size()));
    request->sectionSize = static_cast<std::uint32_t>(bytes.size());
    return 0;
}

// Does no binding; it is there for the entry-point lookup, since a linker without BindToExe is
// refused as a whole.
std::int32_t QX_HOSTCALL StandInBind(const TebrolAPITable*, ResSectionRequest*) { return 0; }

// The stand-in translator: the compiler's files, counted.
FileHandle QX_HOSTCALL XOpen(const char* name) {
    // Counted before the open is tried, so a failed open counts too.
    ++script->translatedOpens;
    return FileOpen(name);
}
std::int32_t QX_HOSTCALL XRead(FileHandle h, void* buffer, std::int32_t count) {
    ++script->translatedReads;
    return FileRead(h, buffer, count);
}
std::int32_t QX_HOSTCALL XClose(FileHandle h) { return FileClose(h); }
std::int32_t QX_HOSTCALL XStat(FileHandle h, std::uint32_t* time, std::uint32_t* size) {
    return FileStatus(h, time, size);
}
std::int32_t QX_HOSTCALL XSeek(FileHandle h, std::int32_t offset, std::int32_t origin) {
    return FileSeek(h, offset, origin);
}
std::int32_t QX_HOSTCALL XWrite(FileHandle h, const void* buffer, std::int32_t count) {
    return FileWrite(h, buffer, count);
}
// Fills the version and the six file entries the tests need; create, createTmp and getFileName
// stay as the compiler passed them. The version is the interface version unless a test sets
// another, which the compiler must answer with an internal error.
void QX_HOSTCALL StandInInitializeTranslator(XLatCallbackTable* table) {
    table->version = script->translatorVersion;
    table->open = XOpen;
    table->read = XRead;
    table->close = XClose;
    table->stat = XStat;
    table->seek = XSeek;
    table->write = XWrite;
}

// Records the path before deciding, so failed attempts show up in loaded as well. The comparison
// is with the full path in the compiler's directory; the same library name with another directory,
// or with none, gives null.
void* Load(const char* path) {
    script->loaded.emplace_back(path);
    std::string dir = CompilerLibraryDirectory();
    if (script->linkerPresent && path == dir + kResourceLinkerLibrary) return &linkerModule;
    if (script->translatorPresent && path == dir + kTranslatorLibrary) return &translatorModule;
    return nullptr;
}

// The held-back name is checked before the module, so it is missing from whichever library is
// asked. Unknown names and unknown modules give null too.
void* Entry(void* module, const char* name) {
    if (script->missingEntry == name) return nullptr;
    const std::map<std::string, void*> linker = {
        {"GetTebrolVersion", reinterpret_cast<void*>(StandInVersion)},
        {"GetResObjSize", reinterpret_cast<void*>(StandInSize)},
        {"WriteResObj", reinterpret_cast<void*>(StandInWrite)},
        {"BindToExe", reinterpret_cast<void*>(StandInBind)},
    };
    // The address decides which library is meant: the linker answers from the table, the
    // translator knows the single name InitializeTranslator.
    if (module == &linkerModule) {
        auto it = linker.find(name);
        return it == linker.end() ? nullptr : it->second;
    }
    if (module == &translatorModule && std::strcmp(name, "InitializeTranslator") == 0)
        return reinterpret_cast<void*>(StandInInitializeTranslator);
    return nullptr;
}

void Release(void*) { ++script->released; }

class ResourceBindingTest : public CompilerTest {
protected:
    void SetUp() override {
        CompilerTest::SetUp();
        host.Install();
        // Must be set before the loader is installed, because Load, Entry and Release all go
        // through this pointer.
        script = &s;
        saved = outsideLibraryLoader;
        outsideLibraryLoader = {Load, Entry, Release};
        host.Add("C:\\src\\a.res", "AAAA");
        host.Add("C:\\src\\b.res", "BB");
    }
    void TearDown() override {
        ShutdownResourceLinker();
        outsideLibraryLoader = saved;
        script = nullptr;
        CompilerTest::TearDown();
    }
    std::vector<std::string> Messages() const {
        std::vector<std::string> out;
        for (const HostMessage& m : host.messages) out.push_back(m.text);
        return out;
    }
    // Starts from zeroes, so a section size that is still 0 afterwards shows that no linker filled
    // it in. The file offset of 4 assumes that the image already holds the four bytes "MZ..".
    ResSectionRequest Request(ResListNode* list, FileHandle image = kInvalidFileHandle) {
        ResSectionRequest r{};
        r.headerSize = 24;
        r.fileAlign = 512;
        r.sectionAlign = 4096;
        r.resources = list;
        r.imageFile = image;
        r.rva = 0x5000;
        r.fileOffset = 4;
        return r;
    }

    RecordingHost host;
    Script s;
    OutsideLibraryLoader saved{};
};

// Runs through the loading outcomes in one table: the code, how often the library was released,
// and whether the image got a section.
TEST_F(ResourceBindingTest, TheLinkersCodeSaysWhetherItLoadedAndIsTheRightOne) {
    struct Case {
        const char* what;
        bool present;
        std::uint32_t version;
        const char* missingEntry;
        std::int32_t code;
        int released;
    } cases[] = {
        {"loaded", true, 0x20000, "", kResLinkerLoaded, 0},
        {"a later minor version", true, 0x2FFFF, "", kResLinkerLoaded, 0},
        {"no library", false, 0x20000, "", kResLinkerMissing, 0},
        {"no BindToExe", true, 0x20000, "BindToExe", kResLinkerEntryMissing, 1},
        {"no GetTebrolVersion", true, 0x20000, "GetTebrolVersion", kResLinkerEntryMissing, 1},
        {"version 3", true, 0x00030000, "", kResLinkerWrongVersion, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Forgets the previous case's linker so that this one is loaded anew. It comes before the
        // script is reset, so that a release made here is not counted against the new case.
        ShutdownResourceLinker();
        s = Script{};
        s.linkerPresent = c.present;
        s.version = c.version;
        s.missingEntry = c.missingEntry;
        ResListNode* list = AddResList(nullptr, "C:\\src\\a.res");
        FileHandle image = FileCreate("out.exe");
        FileWrite(image, "MZ..", 4);
        ResSectionRequest r = Request(list, image);
        EXPECT_EQ(GetResSectionSize(&r), c.code);
        EXPECT_EQ(r.sectionSize, c.code == kResLinkerLoaded ? 4u : 0u);
        // A library that loaded but was refused has to be released once; one that never loaded
        // leaves nothing to release, and an accepted one stays loaded.
        EXPECT_EQ(s.released, c.released);
        // Writing needs a loaded linker.
        EXPECT_EQ(WriteResSection(&r), c.code == kResLinkerLoaded ? 0 : 1);
        FileClose(image);
        EXPECT_EQ(host.files["out.exe"], c.code == kResLinkerLoaded ? "MZ..AAAA" : "MZ..");
        FreeResList(list);
    }
}

TEST_F(ResourceBindingTest, TheSectionIsWrittenThroughTheCallbacksAndTheTranslatorReadsTheBoundFiles) {
    // With the translator present four opens are expected: two bound files, read once for the size
    // and once for the writing. Without it the same section must come out with no translated open.
    for (bool translator : {false, true}) {
        SCOPED_TRACE(translator);
        ShutdownResourceLinker();
        s = Script{};
        s.translatorPresent = translator;
        FileHandle image = FileCreate("out.exe");
        FileWrite(image, "MZ..", 4);
        // AddResList puts the new file at the head, so b.res is added first to have a.res lead the
        // section.
        ResListNode* list = AddResList(AddResList(nullptr, "C:\\src\\b.res"), "C:\\src\\a.res");
        ResSectionRequest r = Request(list, image);
        ASSERT_EQ(GetResSectionSize(&r), kResLinkerLoaded);
        EXPECT_EQ(r.sectionSize, 6u);
        EXPECT_EQ(WriteResSection(&r), 0);
        FileClose(image);
        FreeResList(list);
        EXPECT_EQ(host.files["out.exe"], "MZ..AAAABB");
        // The image's own handle never goes to the translator; the bound files do when it loads.
        EXPECT_EQ(s.translatedOpens, translator ? 4 : 0);
        EXPECT_FALSE(ResTranslatorLoaded) << "unloaded after the section is written";
    }
}

TEST_F(ResourceBindingTest, ATranslatorOfAnotherInterfaceIsAnInternalError) {
    s.translatorPresent = true;
    s.translatorVersion = 9;
    // An empty list is enough, since the translator's version is checked even when there is
    // nothing to bind.
    ResSectionRequest r = Request(nullptr);
    // The internal error leaves GetResSectionSize without a normal return; Protected catches it
    // and reports it as a nonzero result.
    EXPECT_NE(Protected([&] { GetResSectionSize(&r); }), 0);
    EXPECT_EQ(Messages(), std::vector<std::string>{"F2084 Internal Error: XL1502"});
}

TEST_F(ResourceBindingTest, TheBoundFilesAreFoundNextToTheirUnits) {
    UnitRecord* unit = NewUnit("Main");
    AttachUnit(unit);
    unit->unitDirectory = "C:\\src";
    // Points at the link to fill next, so the files are appended in the order written: a.res,
    // x.res, b.res.
    DepFile** tail = &unit->depFiles;
    for (const char* name : {"a.res", "x.res", "b.res"}) {
        // The name is stored at the end of the record, and the 8 extra bytes leave room for it;
        // the names here take six with their NUL. A longer name needs a larger allocation.
        auto* d = static_cast<DepFile*>(HZAllocAlignedZ(unit->zone, static_cast<std::int32_t>(sizeof(DepFile) + 8)));
        d->kind = kDepResource;
        std::strcpy(d->name, name);
        *tail = d;
        tail = &d->next;
    }
    // Found files go in front of the list passed in, one by one, which turns a, b into b, a ahead
    // of Strings.res. The missing x.res is reported and left out without stopping the search.
    ResListNode* list = FindResources(AddResList(nullptr, "Strings.res"));
    std::vector<std::string> names;
    for (ResListNode* n = list; n; n = n->next) names.emplace_back(n->name);
    FreeResList(list);
    EXPECT_EQ(names, (std::vector<std::string>{"C:\\src\\b.res", "C:\\src\\a.res", "Strings.res"}));
    EXPECT_EQ(Messages(), std::vector<std::string>{"E1026 File not found: 'x.res'"});
}

TEST_F(ResourceBindingTest, TheLinkersMessagesBecomeCompilerMessagesAndOnlyItsErrorsCount) {
    // Switches the named warnings on, so that the expected texts do not hang on their default
    // states.
    for (int i = 0; i < kNamedWarnings; ++i) compOptions.warnStates[i] = 1;
    struct Case {
        std::uint8_t kind;
        const char* file;
        const char* text;
        const char* message;
        std::int32_t errors;  // added to the count
    } cases[] = {
        {kResMsgWarning, "a.rc", "bad", "W1056 a.rc: bad", 0},
        {kResMsgHint, "a.rc", "odd", "H2162 a.rc: odd", 0},
        {1, "a.rc", "broken", "E2162 a.rc: broken", 1},
        {kResMsgWarning, nullptr, "plain", "H2161 plain", 0},
        {kResMsgHint, nullptr, "plain hint", "H2161 plain hint", 0},
        {7, nullptr, "failed", "E2161 failed", 1},
    };
    // Two things choose the message: the kind gives its severity, and kinds such as 1 and 7,
    // neither warning nor hint, become errors. A file name selects the form with "a.rc: " in
    // front. A warning without a file name comes out as the hint H2161, not as a warning.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        host.messages.clear();
        // The error count runs on from case to case, so the difference is compared, not the total.
        std::int32_t before = errCnt;
        ResLinkerMessage m{c.text, c.kind, c.file};
        MsgProc(&m);
        EXPECT_EQ(Messages(), std::vector<std::string>{c.message});
        EXPECT_EQ(errCnt - before, c.errors);
    }
    // The translator missing is said once, before the linker's first message.
    host.messages.clear();
    // The translator is absent by default in Script, which is what brings on W1067 here; two
    // messages are sent to show that it is not repeated for the second.
    s.messages = {{"one", kResMsgHint, nullptr}, {"two", kResMsgHint, nullptr}};
    ResSectionRequest r = Request(nullptr);
    ASSERT_EQ(GetResSectionSize(&r), kResLinkerLoaded);
    EXPECT_EQ(Messages(), (std::vector<std::string>{"W1067 Unable to load DLL " + std::string(kTranslatorLibrary),
                                                    "H2161 one", "H2161 two"}));
    // With no message from the linker, nothing is said.
    host.messages.clear();
    s.messages.clear();
    ASSERT_EQ(GetResSectionSize(&r), kResLinkerLoaded);
    EXPECT_TRUE(Messages().empty());
}

TEST_F(ResourceBindingTest, WhileTheCompilerEvaluatesNoTranslatorIsLoaded) {
    s.translatorPresent = true;
    s.messages = {{"note", kResMsgHint, nullptr}};
    // This local hides the fixture's member of the same name, which holds the loader; TearDown
    // still restores the member. The state is put back before the checks so that later code runs
    // in the usual one.
    std::uint8_t saved = processState.state;
    processState.state = 2;
    ResSectionRequest r = Request(nullptr);
    std::int32_t code = GetResSectionSize(&r);
    processState.state = saved;
    EXPECT_EQ(code, kResLinkerLoaded);
    // The translator is available, yet its path must not even be asked for, and no W1067 may
    // precede the linker's note.
    EXPECT_EQ(s.loaded, std::vector<std::string>{CompilerLibraryDirectory() + kResourceLinkerLibrary});
    EXPECT_FALSE(ResTranslatorLoaded);
    EXPECT_EQ(Messages(), std::vector<std::string>{"H2161 note"});
}

TEST_F(ResourceBindingTest, TheLibrariesAreLoadedFromTheCompilersDirectoryOnly) {
    std::string dir = CompilerLibraryDirectory();
    // An empty directory would be a prefix of any path, and the check at the end of this test
    // would then prove nothing.
    ASSERT_FALSE(dir.empty());
    s.translatorPresent = true;
    ResSectionRequest r = Request(nullptr);
    ASSERT_EQ(GetResSectionSize(&r), kResLinkerLoaded);
    // The order counts as well: the translator is tried before the linker.
    EXPECT_EQ(s.loaded, (std::vector<std::string>{dir + kTranslatorLibrary, dir + kResourceLinkerLibrary}));
    // A library of that name anywhere else is never asked for.
    for (const std::string& path : s.loaded) EXPECT_EQ(path.rfind(dir, 0), 0u) << path;
}

#ifdef QX_TARGET_X86
// The x86 image writer's resource section: the request's words, the size the linker reports as
// the result, and the errors when the linker is missing, lacks an entry point or is of another
// version (the image then gets nothing from it).
TEST_F(ResourceBindingTest, TheX86ResourceSectionIsBoundThroughTheLinker) {
    struct Case {
        const char* what;
        bool present;
        std::uint32_t version;
        const char* missingEntry;
        std::uint32_t size;
        std::vector<std::string> messages;
        const char* image;
    } cases[] = {
        {"bound", true, 0x20000, "", 6, {}, "MZ..AAAABB"},
        {"no library", false, 0x20000, "", 0, {"E2151 Could not load TEBROL32.DLL"}, "MZ.."},
        {"no BindToExe", true, 0x20000, "BindToExe", 0, {"E2152 Wrong or corrupted version of TEBROL32.DLL"}, "MZ.."},
        {"version 3", true, 0x30000, "", 0, {"E2152 Wrong or corrupted version of TEBROL32.DLL"}, "MZ.."},
    };
    // A refused linker must end in size 0, one error and an untouched image; the bound case gives
    // 4 + 2 = 6 bytes behind "MZ..".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ShutdownResourceLinker();
        s = Script{};
        s.linkerPresent = c.present;
        s.version = c.version;
        s.missingEntry = c.missingEntry;
        host.messages.clear();
        // What the image writer has written so far is still in its buffer: it must reach the file
        // before the linker writes behind it.
        FileHandle image = FileCreate("out.exe");
        InitLinkerIO(image, "out.exe");
        WriteCode("MZ..", 4);
        ResListNode* list = AddResList(AddResList(nullptr, "C:\\src\\b.res"), "C:\\src\\a.res");
        EXPECT_EQ(WriteResources(image, 0x7000, 4, list), c.size);
        // The image writer goes on where the section ends.
        EXPECT_EQ(CurFilePos(), 4 + c.size);
        ShutdownLinkerIO();
        FileClose(image);
        EXPECT_EQ(Messages(), c.messages);
        EXPECT_EQ(host.files["out.exe"], c.image);
        // With a refused linker the sizing call is not reached, so there is no recorded request to
        // look at.
        if (c.size) {
            ASSERT_EQ(s.sizeCalls, 1);
            // Reading the record as 32-bit words checks the layout the library sees, not just the
            // field names on the compiler's side.
            const auto* words = reinterpret_cast<const std::uint32_t*>(&s.sized);
            EXPECT_EQ(words[0], 24u);
            EXPECT_EQ(words[1], 512u);
            EXPECT_EQ(words[2], 4096u);
            EXPECT_STREQ(s.sized.resources->name, "C:\\src\\a.res");
            EXPECT_EQ(s.sized.imageFile, image);
            EXPECT_EQ(s.sized.rva, 0x7000u);
            EXPECT_EQ(s.sized.fileOffset, 4u);
            EXPECT_EQ(s.sized.reserved[0], 0u);
            EXPECT_EQ(s.sized.reserved[1], 0u);
        }
    }
    // Without resource files the linker is not even looked for.
    ShutdownResourceLinker();
    s = Script{};
    EXPECT_EQ(WriteResources(kInvalidFileHandle, 0x7000, 4, nullptr), 0u);
    EXPECT_TRUE(s.loaded.empty());
}
#endif

}  // namespace
