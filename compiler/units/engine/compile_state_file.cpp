// Writing and reading the compile-state file.

#include "compile_state_file.h"

#include <cstring>
#include <string>
#include <vector>

#include "compile_engine.h"
#include "compiler_files.h"
#include "diagnostics.h"
#include "dir_search.h"
#include "file_names.h"
#include "import_links.h"
#include "lookup_services.h"
#include "memory.h"
#include "options.h"
#include "package_loading.h"
#include "package_records.h"
#include "symbol.h"
#include "time_stamps.h"
#include "unit.h"
#include "unit_aliases.h"
#include "unit_freeing.h"
#include "unit_image.h"
#include "unit_list.h"
#include "unit_symbols.h"

// Saves a compilation to one file and rebuilds it in an emptied compiler. The file has no index:
// header, directory lists, package list, options and unit images follow one another, so the load
// must read them in exactly the order SaveCompStateImpl writes them. Numbers go through Put32 and
// Get32, and Reader checks lengths against the file size before a block is read. Both directions
// can run under UnwindProtect, with a small state struct carrying arguments in and the result out.
// Saving swaps compOptions for a while and puts it back, whereas loading replaces it along with
// the unit list and directory lists.
CompStateHooks compStateHooks;

namespace {

constexpr char kSignature7[] = "CSH7";
constexpr char kSignature6[] = "CSH6";
constexpr FileHandle kNoFile = static_cast<FileHandle>(-1);
// Bytes read first from each image; they hold its total length at offset 4, which tells how much
// is still to come.
constexpr std::int32_t kImagePrefix = 12;
constexpr std::int32_t kImageMinimum = 16;
constexpr std::uint32_t kPlatformLinux = 1;
constexpr std::uint32_t kPlatformMac = 4;
// Lists that start with the current directory, in this order.
constexpr int kDefaultDirLists[] = {5, 1, 3, 4, 2};

// Lowest byte first whatever the host's byte order: 0x01020304 is written as 04 03 02 01.
void Put32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}

// Each byte is widened to unsigned before its shift, since p[3] << 24 on a promoted int could run
// into the sign bit.
std::uint32_t Get32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// An empty string counts as written without a call to FileWrite.
bool WriteAll(FileHandle f, const std::string& bytes) {
    auto n = static_cast<std::int32_t>(bytes.size());
    return n == 0 || FileWrite(f, bytes.data(), n) == n;
}

// Units that belong to a package get no image of their own, nor do weakly packaged ones unless
// they are also marked unpackaged. The header's count and the image loop must both use this test,
// or the load would expect a different number of images than the file has.
bool Saved(const UnitRecord* u) {
    if (u->flags & kUnitInPackage) return false;
    return !((u->flags & kUnitWeakPackage) && !(u->flags & kUnitWeakUnpackaged));
}

// The platform is bits 8 to 11 of the magic: 0x0412 gives 4.
std::uint32_t PlatformOf(std::uint32_t magic) { return (magic >> 8) & 0xF; }

// One directory list: count, byte length, the names as given.
std::string FillDirInfo(int list) {
    // Names are collected first because their total length goes in front of them. The names "a"
    // and "bc" give count 2, length 5 and then the five bytes with both NULs; an empty list is six
    // zero bytes.
    std::string names;
    std::uint16_t count = 0;
    for (SearchDirEntry* e = dirList[list]; e; e = e->next) {
        names.append(e->name, std::strlen(e->name) + 1);
        ++count;
    }
    std::string out;
    out.push_back(static_cast<char>(count & 0xFF));
    out.push_back(static_cast<char>(count >> 8));
    Put32(out, static_cast<std::uint32_t>(names.size()));
    out += names;
    return out;
}

std::string SaveCompOptions() {
    std::string block;
    // strnlen keeps the copy inside the array even when no NUL is found there, and the terminator
    // is then added by hand.
    block.append(compOptions.unitAliases, strnlen(compOptions.unitAliases, sizeof compOptions.unitAliases));
    block.push_back('\0');
    block.append(compOptions.outputFileName, strnlen(compOptions.outputFileName, sizeof compOptions.outputFileName));
    block.push_back('\0');
    Put32(block, compOptions.imageBase);
    std::string out;
    // The length leaves out its own four bytes: no aliases and the path "x.exe" give 1 + 6 + 4 =
    // 11.
    Put32(out, static_cast<std::uint32_t>(block.size()));
    return out + block;
}

// UnwindProtect passes one pointer and its return value tells whether the trap was hit, so the
// path and the message id travel in here.
struct SaveState {
    const char* path;
    std::int32_t result;
};

int ProtectedSave(void* arg) {
    auto* s = static_cast<SaveState*>(arg);
    s->result = SaveCompStateImpl(s->path);
    return 0;
}

// The file being read, with its size: no count or length taken from it reads past its end.
struct Reader {
    FileHandle file;
    std::int64_t size;

    // A seek by 0 from the current position, which moves nothing and returns the offset.
    std::int64_t Position() const { return FileSeek(file, 0, 1); }
    std::int64_t Left() const { return size - Position(); }
    // 0, 493 when the file gives fewer bytes, 893 when the length runs past its end.
    std::int32_t Block(std::uint32_t length, std::vector<char>& out) const {
        // Checked before the buffer is sized, so a damaged length cannot ask for more memory than
        // the file could fill.
        if (static_cast<std::int64_t>(length) > Left()) return kCompStateBadFormat;
        out.assign(length, '\0');
        if (length &&
            FileRead(file, out.data(), static_cast<std::int32_t>(length)) != static_cast<std::int32_t>(length))
            return kCompStateReadError;
        return 0;
    }
    std::int32_t Word(std::uint32_t* value) const {
        std::uint8_t b[4];
        if (FileRead(file, b, 4) != 4) return kCompStateReadError;
        *value = Get32(b);
        return 0;
    }
};

void ReplaceChar(char* text, char from, char to) {
    for (char* p = text; *p; ++p)
        if (*p == from) *p = to;
}

// An empty name is not relative, so it stays empty instead of becoming the file's directory. "lib"
// and "..\lib" are relative; "\lib", "/lib" and anything with a colon in second place, even
// "C:lib", are not.
bool IsRelative(const char* name) {
    if (!name[0] || name[0] == '\\' || name[0] == '/') return false;
    return !(name[1] == ':');
}

// Reads one list; a relative name is taken from the file's own directory (the process's
// directory is never changed). Names that do not end inside the list are a bad format.
std::int32_t RestoreDirectories(const Reader& r, int list, bool foreignSeparators, const char* fileDir) {
    // Two bytes of count and four of length, as FillDirInfo lays them out.
    std::uint8_t head[6];
    if (FileRead(r.file, head, 6) != 6) return kCompStateReadError;
    std::uint32_t count = static_cast<std::uint32_t>(head[0]) | static_cast<std::uint32_t>(head[1]) << 8;
    std::vector<char> names;
    if (std::int32_t rc = r.Block(Get32(head + 2), names)) return rc;
    std::size_t at = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        // The search is bounded by the bytes still left, so a count larger than the number of
        // names ends as a bad format and not as a read past the block.
        const void* nul = at < names.size() ? std::memchr(names.data() + at, '\0', names.size() - at) : nullptr;
        if (!nul) return kCompStateBadFormat;
        std::size_t end = static_cast<std::size_t>(static_cast<const char*>(nul) - names.data());
        char name[kFnMax];
        // The name and its NUL must fit in name, so the longest accepted has kFnMax - 1
        // characters.
        if (end - at >= static_cast<std::size_t>(kFnMax)) return kCompStateBadFormat;
        std::memcpy(name, names.data() + at, end - at + 1);
        at = end + 1;
        // Entries of the namespace list are not paths: they keep their slashes and are not joined
        // to a directory.
        if (foreignSeparators && list != kNamespaceList) ReplaceChar(name, '/', '\\');
        if (list != kNamespaceList && IsRelative(name) && fileDir[0]) {
            char full[kFnMax];
            FnMerge(full, fileDir, name, nullptr);
            NewDir(list, full);
        } else {
            NewDir(list, name);
        }
    }
    return 0;
}

// Everything is checked before compOptions is touched, so a damaged block leaves the current
// options as they were. With aliases "A=B" and path "x.exe" the first NUL is at 3, the path starts
// at 4, its NUL is at 9 and the image base fills bytes 10 to 13.
std::int32_t RestoreCompOptions(const Reader& r, bool foreignSeparators) {
    std::uint32_t length = 0;
    if (std::int32_t rc = r.Word(&length)) return rc;
    std::vector<char> block;
    if (std::int32_t rc = r.Block(length, block)) return rc;
    const char* aliases = block.data();
    const void* nul1 = std::memchr(block.data(), '\0', block.size());
    if (!nul1) return kCompStateBadFormat;
    std::size_t pathAt = static_cast<std::size_t>(static_cast<const char*>(nul1) - block.data()) + 1;
    const void* nul2 =
        pathAt < block.size() ? std::memchr(block.data() + pathAt, '\0', block.size() - pathAt) : nullptr;
    if (!nul2) return kCompStateBadFormat;
    std::size_t baseAt = static_cast<std::size_t>(static_cast<const char*>(nul2) - block.data()) + 1;
    // baseAt is at most block.size(), as it is one past a NUL found inside the block, so the
    // unsigned subtraction cannot wrap.
    if (block.size() - baseAt < 4) return kCompStateBadFormat;
    // Both sides are lengths without the NUL; they must be smaller than the arrays because the
    // copies below include it.
    if (pathAt - 1 >= sizeof compOptions.unitAliases || baseAt - pathAt - 1 >= sizeof compOptions.outputFileName)
        return kCompStateBadFormat;
    // Options the block does not hold become zero and do not keep the values of an earlier job.
    std::memset(&compOptions, 0, sizeof compOptions);
    std::memcpy(compOptions.unitAliases, aliases, pathAt);
    std::memcpy(compOptions.outputFileName, block.data() + pathAt, baseAt - pathAt);
    compOptions.imageBase = Get32(reinterpret_cast<const std::uint8_t*>(block.data() + baseAt));
    if (foreignSeparators) {
        ReplaceChar(compOptions.unitAliases, ':', ';');
        ReplaceChar(compOptions.outputFileName, '/', '\\');
    }
    // Old aliases go first, so that only those of the loaded file are in force when units are read
    // and linked.
    ClrUnitAliases();
    EnterUnitAliases(compOptions.unitAliases);
    return 0;
}

// Reads each image and attaches the unit, loaded without compiling; stops at the first failure.
std::int32_t RestoreUnits(const Reader& r, std::uint32_t count) {
    // One buffer serves all images and only grows, when one is longer than any before it.
    std::vector<std::uint8_t> buffer(16 * 1024);
    for (std::uint32_t i = 0; i < count; ++i) {
        if (FileRead(r.file, buffer.data(), kImagePrefix) != kImagePrefix) return kCompStateReadError;
        std::uint32_t length = Get32(buffer.data() + 4);
        // The minimum is tested first because the subtraction is unsigned: a length below 12 would
        // wrap to a huge number. A length of 100 means 88 bytes must still be in the file after
        // the prefix.
        if (length < static_cast<std::uint32_t>(kImageMinimum) ||
            static_cast<std::int64_t>(length - kImagePrefix) > r.Left())
            return kCompStateBadFormat;
        if (length > buffer.size()) buffer.resize(length);
        auto rest = static_cast<std::int32_t>(length - kImagePrefix);
        if (FileRead(r.file, buffer.data() + kImagePrefix, rest) != rest) return kCompStateReadError;
        UnitRecord* unit = RdUnit(buffer.data(), static_cast<std::int32_t>(length), ImageOrigin::kFile);
        if (!unit) return kCompStateBadFormat;
        AttachUnit(unit);
        InitImportedUnitSymbolsNoCompile(unit);
    }
    return 0;
}

// An exact, case-sensitive match; units without a symbol are skipped, and null means no loaded
// unit has the name.
UnitRecord* LoadedNamed(const char* name) {
    for (UnitRecord* u = unitList; u; u = u->next)
        if (u->unitSym && std::strcmp(u->unitSym->name, name) == 0) return u;
    return nullptr;
}

// The file handle is kept here and not in LoadBody, so that LoadCompStateFile can still close it
// when a fatal error cuts the body short.
struct LoadState {
    const char* path;
    bool evaluator;
    const char* extraDirs;
    std::int32_t result;
    FileHandle file;
};

std::int32_t LoadBody(LoadState* s) {
    // The compiler is emptied before the file is opened, so even a load that ends with "not found"
    // leaves no earlier units or packages behind.
    UnitCleanup(true);
    DropPackageList();
    UnitFreeAll();
    s->file = FileOpen(s->path);
    if (s->file == kNoFile) return kCompStateNotFound;
    Reader r{s->file, 0};
    // Seeking to the end gives the size that Reader checks against; the second seek goes back for
    // the header.
    std::int64_t end = FileSeek(s->file, 0, 2);
    if (end < 0 || FileSeek(s->file, 0, 0) != 0) return kCompStateReadError;
    r.size = end;
    CompStateHeader header;
    std::int32_t result = ReadCsHeader(s->file, &header);
    InitDirs();
    // An empty name stands for the current directory and is added before the file's own lists, so
    // it comes first.
    for (int list : kDefaultDirLists) NewDir(list, "");
    std::uint32_t platform = PlatformOf(header.unitMagic);
    // Only files from Linux or Mac read on another platform need their separators changed. A
    // header that failed early has magic 0 and so counts as not foreign.
    bool foreign =
        platform != PlatformOf(CurrentUnitMagic()) && (platform == kPlatformLinux || platform == kPlatformMac);
    if (result == 0 && foreign) ReplaceChar(header.outputPath, '/', '\\');
    char fileDir[kFnMax];
    FnSepDir(s->path, fileDir);
    for (int list = 0; list < kDirLists && result == 0; ++list) result = RestoreDirectories(r, list, foreign, fileDir);
    if (s->extraDirs && s->extraDirs[0])
        for (int list : {5, 1, 6}) NewDirs(list, s->extraDirs);
    if (result == 0) {
        if (s->evaluator && fileDir[0]) NewDir(5, fileDir);
        std::int32_t packages = RestorePackageList(s->file);
        // "Not found" from the package list does not end the load: result stays 0 and the options
        // and units are still read.
        if (packages != kCompStateNotFound) result = packages;
    }
    if (result == 0) result = RestoreCompOptions(r, foreign);
    if (result == 0) result = RestoreUnits(r, header.unitCount);
    if (result == 0) {
        // Linking waits until every image is attached, since a unit may import one that comes
        // later in the file.
        systemUnit = LoadedNamed("System");
        sysinitUnit = LoadedNamed("SysInit");
        if (LinkImportsAllUnitsNoCompile(0) != 1) result = kCompStateBadFormat;
    }
    if (result == 0) {
        if (compStateHooks.resetBrowser) compStateHooks.resetBrowser();
        if (compStateHooks.buildFileTable) compStateHooks.buildFileTable();
    }
    return result;
}

int ProtectedLoad(void* arg) {
    auto* s = static_cast<LoadState*>(arg);
    s->result = LoadBody(s);
    return 0;
}

}  // namespace

// Steps after the first failure are skipped, but the file is closed and the options are restored
// in any case. A file that was begun stays on disk.
std::int32_t SaveCompStateImpl(const char* path) {
    FileHandle f = FileCreate(path);
    if (f == kNoFile) Fatal(kCompStateCannotCreate, path);
    std::int32_t result = 0;
    std::uint32_t count = 0;
    for (UnitRecord* u = unitList; u; u = u->next)
        if (Saved(u)) ++count;
    // Filled with zeros, so the bytes after the output path are NUL and the header has its full
    // size of 1056: signature 4, seven words 28, path 1024.
    std::string header(kCompStateHeaderSize, '\0');
    std::memcpy(header.data(), kSignature7, 4);
    std::string words;
    Put32(words, kCompStateHeaderSize);
    Put32(words, count);
    // 1 only when the job had no errors and the main unit was compiled.
    Put32(words, jobErrCnt == 0 && (compOptions.buildFlags & kBuildMainCompiled) ? 1u : 0u);
    Put32(words, FileNameDate(compOptions.outputFileName));
    Put32(words, CurrentUnitMagic());
    Put32(words, compOptions.imageBase);
    // The upper half of the 64-bit image base that ReadCsHeader puts together.
    Put32(words, 0);
    std::memcpy(header.data() + 4, words.data(), words.size());
    std::memcpy(header.data() + 32, compOptions.outputFileName,
                strnlen(compOptions.outputFileName, sizeof compOptions.outputFileName));
    if (!WriteAll(f, header)) result = kCompStateWriteError;
    for (int list = 0; list < kDirLists && result == 0; ++list)
        if (!WriteAll(f, FillDirInfo(list))) result = kCompStateWriteError;
    if (result == 0) result = SavePackageList(f);
    if (result == 0 && !WriteAll(f, SaveCompOptions())) result = kCompStateWriteError;
    // Images are made with the command line's options and local symbols on.
    OptionsRecord saved = compOptions;
    // This must come after SaveCompOptions, which has to write the job's own options and not the
    // defaults.
    compOptions = defOptions;
    compOptions.switches['L' - 'A'] = 1;
    try {
        for (UnitRecord* u = unitList; u && result == 0; u = u->next) {
            if (!Saved(u)) continue;
            std::uint8_t* image = WrUnit(u, kSectAll);
            // The image carries its own length at offset 4, the field RestoreUnits reads back.
            std::int32_t length = static_cast<std::int32_t>(Get32(image + 4));
            if (FileWrite(f, image, length) != length) result = kCompStateWriteError;
            MemFree(image);
        }
    } catch (...) {
        // An exception out of WrUnit would otherwise leave the default options in force for the
        // rest of the process and the file open.
        compOptions = saved;
        FileClose(f);
        throw;
    }
    // The close always runs, but its failure is reported only when nothing failed earlier.
    if (FileClose(f) != 0 && result == 0) result = kCompStateCloseError;
    compOptions = saved;
    return result;
}

extern "C" std::int32_t QX_HOSTCALL SaveCompState(const char* path) {
    SaveState s{path, 0};
    if (UnwindProtect(ProtectedSave, &s) != 0) return kCompStateCannotCreate;
    return s.result;
}

extern "C" std::int32_t QX_HOSTCALL LoadCompState(const char* path) { return LoadCompStateFile(path, false, nullptr); }

std::int32_t LoadRsm(const char* path, const char* extraDirs) { return LoadCompStateFile(path, true, extraDirs); }

std::int32_t LoadCompStateFile(const char* path, bool evaluator, const char* extraDirs) {
    // Both flags are tested after the load, so a value left by an earlier job would turn a good
    // load into -1.
    fatalErrorFlag = false;
    userBreakFlag = false;
    LoadState s{path, evaluator, extraDirs, 0, kNoFile};
    int rc = UnwindProtect(ProtectedLoad, &s);
    if (s.file != kNoFile && FileClose(s.file) != 0 && s.result == 0) s.result = kCompStateCloseError;
    // A fatal error or break overrides whatever result the body had set, and the units attached so
    // far are cleaned up.
    if (rc != 0 || fatalErrorFlag || userBreakFlag) {
        UnitCleanup(true);
        s.result = -1;
    }
    return s.result;
}

// Only the header is looked at, so 1 says nothing about the lists or images behind it.
int VerifyRsm(const char* path) {
    FileHandle f = FileOpen(path);
    if (f == kNoFile) return 0;
    CompStateHeader header;
    std::int32_t rc = ReadCsHeader(f, &header);
    if (FileClose(f) != 0) return 0;
    return rc == 0 ? 1 : 0;
}

std::int32_t ReadCsHeader(FileHandle file, CompStateHeader* header) {
    std::memset(header, 0, sizeof *header);
    if (FileRead(file, header->signature, 4) != 4) return kCompStateReadError;
    bool current = std::memcmp(header->signature, kSignature7, 4) == 0;
    bool old = std::memcmp(header->signature, kSignature6, 4) == 0;
    if (!current && !old) return kCompStateBadFormat;
    // The signature is already read: 1052 bytes remain for the current form and 280 for the old
    // one. Offsets from p are therefore 4 less than offsets in the file, and the path at p + 28 is
    // the writer's offset 32.
    std::int32_t rest = (current ? kCompStateHeaderSize : kCompStateOldHeaderSize) - 4;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(rest));
    if (FileRead(file, bytes.data(), rest) != rest) return kCompStateReadError;
    const std::uint8_t* p = bytes.data();
    header->headerSize = Get32(p);
    header->unitCount = Get32(p + 4);
    header->stateFlag = Get32(p + 8);
    header->timeStamp = Get32(p + 12);
    const char* path;
    std::size_t pathSize;
    if (current) {
        header->unitMagic = Get32(p + 16);
        header->imageBase = Get32(p + 20) | static_cast<std::uint64_t>(Get32(p + 24)) << 32;
        path = reinterpret_cast<const char*>(p + 28);
        pathSize = sizeof header->outputPath;
    } else {
        // An older file comes from the reader's own platform.
        header->unitMagic = CurrentUnitMagic();
        header->imageBase = Get32(p + 16);
        path = reinterpret_cast<const char*>(p + 20);
        pathSize = 260;
    }
    // Without this test a path that fills its field would be used later as a string with no end.
    // The old form's 260 bytes leave the rest of outputPath zero from the memset.
    if (!std::memchr(path, '\0', pathSize)) return kCompStateBadFormat;
    std::memcpy(header->outputPath, path, pathSize);
    return 0;
}
