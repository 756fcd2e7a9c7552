// The in-memory compiler start shared by the declaration benchmark and the fuzzer.

#include "in_memory_compiler.h"

#include <cstdint>

#include "compile_driver.h"
#include "compiler_state.h"
#include "host_callbacks.h"
#include "name_hash.h"
#include "symbol.h"
#include "symbol_table.h"
#include "type_records.h"
#include "unit.h"
#include "unit_compile_services.h"

namespace {

// The host of sources held in memory: no file exists, nothing is written, progress never cancels.
InMemoryMessageFn inMemoryMessages = nullptr;
FileHandle QX_HOSTCALL InMemoryNoFile(const char*) { return kInvalidFileHandle; }
std::int32_t QX_HOSTCALL InMemoryNoHandle(FileHandle) { return -1; }
std::int32_t QX_HOSTCALL InMemoryNoSeek(FileHandle, std::int32_t, std::int32_t) { return -1; }
std::int32_t QX_HOSTCALL InMemoryNoRead(FileHandle, void*, std::int32_t) { return -1; }
std::int32_t QX_HOSTCALL InMemoryNoWrite(FileHandle, const void*, std::int32_t) { return -1; }
std::uint32_t QX_HOSTCALL InMemoryNoDate(const char*) { return 0; }
std::int32_t QX_HOSTCALL InMemoryNoStatus(FileHandle, std::uint32_t*, std::uint32_t*) { return -1; }
std::uint32_t QX_HOSTCALL InMemoryClock() { return 0; }
void QX_HOSTCALL InMemoryMessage(std::uint8_t kind, std::int32_t number, const char* fileName, std::int32_t line,
                                 std::int32_t startCol, std::int32_t endCol, const char* text) {
    inMemoryMessages(kind, number, fileName, line, startCol, endCol, text, nullptr);
}
std::int32_t QX_HOSTCALL InMemoryProgress(std::uint8_t, const char*, std::int32_t, std::int32_t) { return 0; }
std::int32_t QX_HOSTCALL InMemoryNoPackageBuild(const char*) { return 0; }
void QX_HOSTCALL InMemoryNoListing(std::uint32_t, void*, const char*, PathTimestampCallback) {}
HostCallbackTable inMemoryHost{InMemoryNoFile,         InMemoryNoFile,
                               InMemoryNoFile,         InMemoryNoHandle,
                               InMemoryNoHandle,       InMemoryNoSeek,
                               InMemoryNoRead,         InMemoryNoWrite,
                               InMemoryNoDate,         InMemoryNoStatus,
                               InMemoryClock,          InMemoryMessage,
                               InMemoryProgress,       {},
                               InMemoryNoPackageBuild, nullptr,
                               InMemoryNoListing};

}  // namespace

void StartInMemoryCompiler(InMemoryMessageFn messages, const char* systemSource) {
    ResetCompilerState();
    StartCompilerLibrary();
    inMemoryMessages = messages;
    inMemoryHost.hostMultiLineMessage = messages;
    InstallHostCallbacks(&inMemoryHost);
    AddSourceUnit("System", systemSource);
    AddSourceUnit("SysInit", "unit SysInit;\ninterface\nimplementation\nend.\n");
}
