// Shared test scaffolding: a clean compiler state per test and an in-memory host that logs every call.

#include "compiler_fixture.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace {

RecordingHost* current = nullptr;

struct OpenMemoryFile {
    std::string name;
    std::string bytes;
    std::size_t pos;
    bool writable;
};
std::map<FileHandle, OpenMemoryFile> openMemoryFiles;
FileHandle nextMemoryHandle = 100;

void LogHostCall(int slot, std::string subject = {}) { current->calls.push_back({slot, std::move(subject)}); }

FileHandle OpenMemory(const char* name, bool create, int slot) {
    LogHostCall(slot, name);
    if (!create && !current->files.count(name)) return kInvalidFileHandle;
    if (create) current->files[name].clear();
    openMemoryFiles[nextMemoryHandle] = {name, current->files[name], 0, create};
    ++current->openHandles;
    return nextMemoryHandle++;
}

FileHandle QX_HOSTCALL HostOpen(const char* name) { return OpenMemory(name, false, 0); }
FileHandle QX_HOSTCALL HostCreate(const char* name) { return OpenMemory(name, true, 1); }
FileHandle QX_HOSTCALL HostCreateVirtual(const char* name) { return OpenMemory(name, true, 2); }

std::int32_t QX_HOSTCALL HostClose(FileHandle h) {
    LogHostCall(3, std::to_string(h));
    auto it = openMemoryFiles.find(h);
    if (it == openMemoryFiles.end()) return 1;
    if (it->second.writable) current->files[it->second.name] = it->second.bytes;
    openMemoryFiles.erase(it);
    --current->openHandles;
    return 0;
}

std::int32_t QX_HOSTCALL HostFlush(FileHandle h) {
    LogHostCall(4, std::to_string(h));
    return openMemoryFiles.count(h) ? 0 : -1;
}

std::int32_t QX_HOSTCALL HostSeek(FileHandle h, std::int32_t distance, std::int32_t origin) {
    LogHostCall(5, std::to_string(h));
    OpenMemoryFile& f = openMemoryFiles.at(h);
    std::int64_t base = origin == 0 ? 0 : origin == 1 ? static_cast<std::int64_t>(f.pos) : std::int64_t(f.bytes.size());
    f.pos = static_cast<std::size_t>(base + distance);
    return static_cast<std::int32_t>(f.pos);
}

std::int32_t QX_HOSTCALL HostRead(FileHandle h, void* buffer, std::int32_t count) {
    LogHostCall(6, std::to_string(h));
    auto it = openMemoryFiles.find(h);
    if (it == openMemoryFiles.end()) return -1;
    OpenMemoryFile& f = it->second;
    std::size_t n = f.pos < f.bytes.size() ? f.bytes.size() - f.pos : 0;
    if (n > static_cast<std::size_t>(count)) n = static_cast<std::size_t>(count);
    f.bytes.copy(static_cast<char*>(buffer), n, f.pos);
    f.pos += n;
    return static_cast<std::int32_t>(n);
}

std::int32_t QX_HOSTCALL HostWrite(FileHandle h, const void* buffer, std::int32_t count) {
    LogHostCall(7, std::to_string(h));
    auto it = openMemoryFiles.find(h);
    if (it == openMemoryFiles.end() || !it->second.writable) return -1;
    OpenMemoryFile& f = it->second;
    if (current->writeBudget >= 0 && count > current->writeBudget)
        count = static_cast<std::int32_t>(current->writeBudget);
    if (current->writeBudget >= 0) current->writeBudget -= count;
    f.bytes.replace(f.pos, static_cast<std::size_t>(count), static_cast<const char*>(buffer),
                    static_cast<std::size_t>(count));
    f.pos += static_cast<std::size_t>(count);
    return count;
}

std::uint32_t MemoryFileStamp(const std::string& name) {
    if (!current->files.count(name)) return 0;
    auto it = current->stamps.find(name);
    return it == current->stamps.end() ? 0x5A5A5A5A : it->second;
}

std::uint32_t QX_HOSTCALL HostFileDate(const char* name) {
    LogHostCall(8, name);
    return MemoryFileStamp(name);
}

std::int32_t QX_HOSTCALL HostFileStatus(FileHandle h, std::uint32_t* time, std::uint32_t* size) {
    LogHostCall(9, std::to_string(h));
    auto it = openMemoryFiles.find(h);
    if (it == openMemoryFiles.end()) return -1;
    *time = MemoryFileStamp(it->second.name);
    *size = static_cast<std::uint32_t>(it->second.bytes.size());
    return 0;
}

std::uint32_t QX_HOSTCALL HostCurrentTime() {
    LogHostCall(10);
    return current->now;
}

void QX_HOSTCALL HostMessageLine(std::uint8_t kind, std::int32_t number, const char* fileName, std::int32_t line,
                                 std::int32_t startCol, std::int32_t endCol, const char* text) {
    LogHostCall(11, fileName ? fileName : "");
    current->messages.push_back({0, kind, number, fileName ? fileName : "", line, startCol, endCol, text, true});
}

std::int32_t QX_HOSTCALL HostProgressStep(std::uint8_t kind, const char* fileName, std::int32_t count,
                                          std::int32_t total) {
    LogHostCall(12, fileName ? fileName : "");
    current->progress.push_back({kind, fileName ? fileName : "", count, total});
    if (current->cancelAfter < 0) return 0;
    return current->cancelAfter-- == 0 ? 1 : 0;
}

std::int32_t QX_HOSTCALL HostImplicitPackageBuild(const char* name) {
    LogHostCall(24, name);
    return current->implicitBuildAnswer;
}

UIHostHandle QX_HOSTCALL HostMultiLineMessage(std::uint8_t kind, std::int32_t number, const char* fileName,
                                              std::int32_t line, std::int32_t startCol, std::int32_t endCol,
                                              const char* text, UIHostHandle previous) {
    LogHostCall(25, fileName ? fileName : "");
    current->messages.push_back({reinterpret_cast<std::uintptr_t>(previous), kind, number, fileName ? fileName : "",
                                 line, startCol, endCol, text, false});
    return reinterpret_cast<UIHostHandle>(static_cast<std::uintptr_t>(current->messages.size()));
}

bool SameLettersAnyCase(char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
}

// Every file directly in the directory (named without regard to case, as Windows does), with its stamp.
void QX_HOSTCALL HostEnumPathTimestamps(std::uint32_t, void* context, const char* path, PathTimestampCallback perFile) {
    LogHostCall(26, path);
    current->enumerated.push_back(path);
    std::string dir = path;
    for (const auto& [name, bytes] : current->files)
        if (name.size() > dir.size() && std::equal(dir.begin(), dir.end(), name.begin(), SameLettersAnyCase) &&
            name.find('\\', dir.size()) == std::string::npos)
            perFile(context, name.c_str(), MemoryFileStamp(name));
}

int RunBody(void* arg) {
    (*static_cast<const std::function<void()>*>(arg))();
    return 0;
}

}  // namespace

RecordingHost::RecordingHost()
    : table_{HostOpen,
             HostCreate,
             HostCreateVirtual,
             HostClose,
             HostFlush,
             HostSeek,
             HostRead,
             HostWrite,
             HostFileDate,
             HostFileStatus,
             HostCurrentTime,
             HostMessageLine,
             HostProgressStep,
             {},
             HostImplicitPackageBuild,
             HostMultiLineMessage,
             HostEnumPathTimestamps} {
    Install();
}

void RecordingHost::Install() {
    current = this;
    InstallHostCallbacks(&table_);
}

RecordingHost::~RecordingHost() {
    InstallHostCallbacks(nullptr);
    openMemoryFiles.clear();
    current = nullptr;
}

void RecordingHost::Add(const std::string& name, const std::string& bytes, std::uint32_t stamp) {
    files[name] = bytes;
    stamps[name] = stamp;
}

std::vector<int> RecordingHost::SlotsCalled() const {
    std::vector<int> slots;
    for (const HostCall& c : calls) slots.push_back(c.slot);
    return slots;
}

int Protected(const std::function<void()>& body) {
    return UnwindProtect(RunBody, const_cast<std::function<void()>*>(&body));
}

void SetEnv(const char* name, const char* value) {
#ifdef _WIN32
    _putenv_s(name, value ? value : "");
#else
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
#endif
}
