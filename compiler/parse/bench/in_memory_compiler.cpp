// The in-memory compiler start shared by the benchmarks and the fuzzer.

#include "in_memory_compiler.h"

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

#include "compile_context.h"
#include "compile_engine.h"
#include "compiler_library.h"
#include "compiler_state.h"
#include "cx_stack.h"
#include "diagnostics.h"
#include "dir_search.h"
#include "lookup_services.h"
#include "memory.h"
#include "message_ids.h"
#include "name_hash.h"
#include "options.h"
#include "symbol_table.h"
#include "unit.h"
#include "unit_freeing.h"
#include "unit_list.h"
#include "unit_proper_names.h"

namespace {

// Files by their name in upper case: the sources, and the files the compiler wrote when they are
// kept. Open files by handle.
struct InMemoryFile {
    std::string bytes;
    std::uint32_t stamp;
};
// Open handles hold pointers to the values. A map keeps these in place while other files are
// added, but an entry must not be erased while a handle to it is still in use.
std::map<std::string, InMemoryFile> inMemoryFiles;
bool inMemoryKeepsWritten = false;
// Sources are older than anything written from them.
constexpr std::uint32_t kInMemorySourceStamp = 0x5A5A5A5A;
// One above the source stamp, so a plain comparison finds a written file newer.
constexpr std::uint32_t kInMemoryWrittenStamp = 0x5A5A5A5B;
struct InMemoryOpenFile {
    InMemoryFile* file;  // null: a written file whose bytes are not kept
    bool writing;
    std::size_t pos;
};
std::map<FileHandle, InMemoryOpenFile> inMemoryOpen;
// Counts up and is never set back, so the handle of a closed file is not given out again.
FileHandle inMemoryNextHandle = 100;

// Folds only a to z and leaves separators alone: "Bench.pas" becomes "BENCH.PAS", while two
// spellings of one path stay two files.
std::string InMemoryKey(const char* file) {
    std::string key = file;
    for (char& c : key) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return key;
}

InMemoryFile* InMemoryFileOf(const char* name) {
    auto it = inMemoryFiles.find(InMemoryKey(name));
    return it == inMemoryFiles.end() ? nullptr : &it->second;
}

// The host: files read, written files kept or dropped, progress never cancels.
InMemoryMessageFn inMemoryMessages = nullptr;
FileHandle InMemoryOpenHandle(InMemoryFile* file, bool writing) {
    inMemoryOpen[inMemoryNextHandle] = {file, writing, 0};
    return inMemoryNextHandle++;
}
FileHandle QX_HOSTCALL InMemoryOpen(const char* name) {
    InMemoryFile* file = InMemoryFileOf(name);
    return file ? InMemoryOpenHandle(file, false) : kInvalidFileHandle;
}
// When written files are dropped, the handle has no file behind it but still accepts writes, so
// the compiler sees its output succeed. When they are kept, a file of the same name, even a
// source, is emptied and takes the written stamp.
FileHandle QX_HOSTCALL InMemoryCreate(const char* name) {
    if (!inMemoryKeepsWritten) return InMemoryOpenHandle(nullptr, true);
    InMemoryFile& file = inMemoryFiles[InMemoryKey(name)];
    file = {std::string(), kInMemoryWrittenStamp};
    return InMemoryOpenHandle(&file, true);
}
std::int32_t QX_HOSTCALL InMemoryClose(FileHandle h) { return inMemoryOpen.erase(h) ? 0 : -1; }
std::int32_t QX_HOSTCALL InMemoryFlush(FileHandle h) { return inMemoryOpen.count(h) ? 0 : -1; }
std::int32_t QX_HOSTCALL InMemorySeek(FileHandle h, std::int32_t distance, std::int32_t origin) {
    auto it = inMemoryOpen.find(h);
    if (it == inMemoryOpen.end()) return -1;
    InMemoryOpenFile& f = it->second;
    std::size_t size = f.file ? f.file->bytes.size() : 0;
    // Origin 0 counts from the start, 1 from the current position and any other from the end: in a
    // file of 10 bytes, distance -4 from the end gives 6. A dropped file counts as empty here.
    std::int64_t base = origin == 0 ? 0 : origin == 1 ? static_cast<std::int64_t>(f.pos) : std::int64_t(size);
    if (base + distance < 0) return -1;
    f.pos = static_cast<std::size_t>(base + distance);
    return static_cast<std::int32_t>(f.pos);
}
std::int32_t QX_HOSTCALL InMemoryRead(FileHandle h, void* buffer, std::int32_t count) {
    auto it = inMemoryOpen.find(h);
    if (it == inMemoryOpen.end() || !it->second.file || it->second.writing || count < 0) return -1;
    InMemoryOpenFile& f = it->second;
    const std::string& bytes = f.file->bytes;
    // Clips the count to what is left: at position 8 of 10 bytes a request for 16 yields 2, and
    // the next one yields 0, the end of the file.
    std::size_t n = f.pos < bytes.size() ? bytes.size() - f.pos : 0;
    if (n > static_cast<std::size_t>(count)) n = static_cast<std::size_t>(count);
    bytes.copy(static_cast<char*>(buffer), n, f.pos);
    f.pos += n;
    return static_cast<std::int32_t>(n);
}
std::int32_t QX_HOSTCALL InMemoryWrite(FileHandle h, const void* data, std::int32_t count) {
    auto it = inMemoryOpen.find(h);
    if (it == inMemoryOpen.end() || !it->second.writing || count < 0) return -1;
    InMemoryOpenFile& f = it->second;
    if (f.file) {
        std::string& bytes = f.file->bytes;
        // A write beyond the end first fills the gap with zero bytes, which also keeps the
        // position valid for replace.
        if (bytes.size() < f.pos) bytes.resize(f.pos);
        // Overwrites what overlaps and appends the rest: 4 bytes written at position 8 of 10
        // replace 2 and leave a file of 12.
        bytes.replace(f.pos, std::min(bytes.size() - f.pos, static_cast<std::size_t>(count)),
                      static_cast<const char*>(data), static_cast<std::size_t>(count));
    }
    // Moves on for dropped files too, so a seek from the current position still answers as if the
    // bytes were there.
    f.pos += static_cast<std::size_t>(count);
    return count;
}
// Zero means that there is no such file, so the stamps in use must not be zero.
std::uint32_t QX_HOSTCALL InMemoryDate(const char* name) {
    InMemoryFile* file = InMemoryFileOf(name);
    return file ? file->stamp : 0;
}
// A handle without a kept file reports the source stamp and size 0.
std::int32_t QX_HOSTCALL InMemoryStatus(FileHandle h, std::uint32_t* time, std::uint32_t* size) {
    auto it = inMemoryOpen.find(h);
    if (it == inMemoryOpen.end()) return -1;
    *time = it->second.file ? it->second.file->stamp : kInMemorySourceStamp;
    *size = static_cast<std::uint32_t>(it->second.file ? it->second.file->bytes.size() : 0);
    return 0;
}
std::uint32_t QX_HOSTCALL InMemoryClock() { return 0; }
void QX_HOSTCALL InMemoryMessage(std::uint8_t kind, std::int32_t number, const char* fileName, std::int32_t line,
                                 std::int32_t startCol, std::int32_t endCol, const char* text) {
    inMemoryMessages(kind, number, fileName, line, startCol, endCol, text, nullptr);
}
std::int32_t QX_HOSTCALL InMemoryProgress(std::uint8_t, const char*, std::int32_t, std::int32_t) { return 0; }
std::int32_t QX_HOSTCALL InMemoryNoPackageBuild(const char*) { return 0; }
// Every file directly in the directory, as the driver's file-system cache reads it.
void QX_HOSTCALL InMemoryListing(std::uint32_t, void* context, const char* path, PathTimestampCallback perFile) {
    // The path has to end in its separator: "SRC\" lists "SRC\A.PAS" but not "SRC\SUB\B.PAS", and
    // "SRC" lists neither. An empty path lists the names that hold no separator. The callback gets
    // the whole name in upper case.
    const std::string dir = InMemoryKey(path);
    for (const auto& [name, file] : inMemoryFiles)
        if (name.size() > dir.size() && name.compare(0, dir.size(), dir) == 0 &&
            name.find_first_of("\\/", dir.size()) == std::string::npos)
            perFile(context, name.c_str(), file.stamp);
}
// Filled by position, so the entries must follow the field order of HostCallbackTable.
// InMemoryCreate serves two of the slots.
HostCallbackTable inMemoryHost{InMemoryOpen,           InMemoryCreate,
                               InMemoryCreate,         InMemoryClose,
                               InMemoryFlush,          InMemorySeek,
                               InMemoryRead,           InMemoryWrite,
                               InMemoryDate,           InMemoryStatus,
                               InMemoryClock,          InMemoryMessage,
                               InMemoryProgress,       {},
                               InMemoryNoPackageBuild, nullptr,
                               InMemoryListing};

std::string InMemorySourceName(const char* name) { return std::string(name) + ".pas"; }

struct InMemoryJob {
    const char* file;
    UnitRecord* main;
};

int RunInMemoryJob(void* arg) {
    auto* job = static_cast<InMemoryJob*>(arg);
    CompileContext* context = StartCompile(nullptr, nullptr, nullptr, 0x5A5A5A5A, job->file, job->file, nullptr, true);
    // Stored before the engine runs, so that CompileInMemory can look for the unit afterwards.
    job->main = context->unit;
    if (CompileEngine(context, nullptr, 0, true)) FatalTerminate();
    return 0;
}

}  // namespace

// The message function is in place before the host is installed. Files added earlier stay, apart
// from System and SysInit, which are replaced.
void StartInMemoryCompiler(InMemoryMessageFn messages, const char* systemSource) {
    ResetCompilerState();
    StartCompilerLibrary();
    inMemoryMessages = messages;
    inMemoryHost.hostMultiLineMessage = messages;
    InstallHostCallbacks(&inMemoryHost);
    // The sources are in the current directory.
    NewDir(1, "");
    AddInMemorySource("System", systemSource);
    AddInMemorySource("SysInit", "unit SysInit;\ninterface\nimplementation\nend.\n");
}

void AddInMemorySource(const char* name, const std::string& text) {
    inMemoryFiles[InMemoryKey(InMemorySourceName(name).c_str())] = {text, kInMemorySourceStamp};
}

void ClearInMemorySources() { inMemoryFiles.clear(); }

// Looked at only when a file is created, so a change leaves handles already open as they are.
void KeepInMemoryWrittenFiles(bool keep) { inMemoryKeepsWritten = keep; }

void AddInMemoryFile(const char* fileName, const std::string& bytes) {
    inMemoryFiles[InMemoryKey(fileName)] = {bytes, kInMemoryWrittenStamp};
}

// Points at the stored bytes themselves: the pointer ends with the file's removal, and the
// contents change when the file is created again.
const std::string* InMemoryFileBytes(const char* fileName) {
    InMemoryFile* file = InMemoryFileOf(fileName);
    return file ? &file->bytes : nullptr;
}

void RemoveInMemoryFile(const char* fileName) { inMemoryFiles.erase(InMemoryKey(fileName)); }

UnitRecord* CompileInMemory(const char* name) {
    std::string file = InMemorySourceName(name);
    // The job borrows the characters of file, which therefore has to live until UnwindProtect is
    // back.
    InMemoryJob job{file.c_str(), nullptr};
    // Starts each compile from the default options, so option changes made by the previous source
    // do not carry over.
    compOptions = defOptions;
    StartCompileJob();
    // Proper names are kept for one compile.
    CacheReset(&cache_SearchUnitNameInNS);
    std::uint8_t special = specialUnits;
    int rc = UnwindProtect(RunInMemoryJob, &job);
    // Restored before the result is tested, so a failed compile puts it back as well.
    specialUnits = special;
    CacheEnd(&cache_SearchUnitNameInNS);
    if (rc != 0) {
        // Entries left on the stack by the failed job would otherwise still be there for the next
        // compile.
        ClearCXStack();
        return nullptr;
    }
    // Only compares addresses, so job.main is never read through unless the list still holds it.
    for (UnitRecord* u = unitList; u; u = u->next)
        if (u == job.main) return u;
    return nullptr;
}

void ReleaseInMemoryUnits() {
    UnitCleanup(true);
    UnitFreeAll();
    // The zone pointers are cleared after the units are freed and before the engine is set up
    // again. Units returned by CompileInMemory are no longer valid from here on.
    unitZone = utmpZone = nullptr;
    InitializeCompileEngine();
    inMemoryOpen.clear();
}
