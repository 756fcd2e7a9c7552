/*
 * Answers Windows calls from tables that a test fills in. The kernel's lookups reach moduleHandle,
 * loadLibrary and procAddress, and procAddress hands out the plain functions below by name. Those
 * functions have no object argument, so they find their data through one global pointer, which the
 * constructor sets and the destructor clears; they may be called only in between. Handles for
 * processes and snapshots come from one counter and lead back to their records through maps, until
 * the close call erases them.
 */
#include "FakeW32ProcTable.h"

#include <cctype>
#include <cstring>

#include "PsHelperCalls.h"

namespace {

// The table that the free functions work on. fakePt dereferences it unchecked, so a table must be
// alive whenever one of them runs.
FakeW32ProcTable* fakeProcTableActive = nullptr;

FakeW32ProcTable& fakePt() { return *fakeProcTableActive; }

const FakeW32Process* fakePtProcess(uint32_t pid) {
    for (const FakeW32Process& p : fakePt().processes)
        if (p.pid == pid) return &p;
    return nullptr;
}

// Goes from handle to process id to record, so the answer is null for a closed handle and also
// when the test has taken the process out of the table. The pointer is into the processes vector
// and must not be kept across a change to it.
const FakeW32Process* fakePtHandleProcess(void* h) {
    auto it = fakePt().processHandles.find(h);
    return it == fakePt().processHandles.end() ? nullptr : fakePtProcess(it->second);
}

// Numbers are not reused, so a process handle and a snapshot never share one and a stale handle
// stays unknown. The count is back at 0 when everything opened has been closed.
void* fakePtNewHandle() {
    ++fakePt().openHandles;
    return reinterpret_cast<void*>(fakePt().nextHandle++);
}

// Cuts the text to fit and always terminates it: "kernel32.dll" into 8 bytes gives "kernel3". The
// size must be at least 1, since size - 1 would wrap at 0.
void fakePtCopy(const std::string& s, char* buf, size_t size) {
    size_t n = s.size() < size - 1 ? s.size() : size - 1;
    std::memcpy(buf, s.data(), n);
    buf[n] = '\0';
}

int32_t NAT_WINAPI fakePtGetVersionEx(kvn::NatOsVersionInfoA* info) {
    // The caller must fill in the size field beforehand; any other value makes the call fail. Only
    // the platform id is written.
    if (info->dwOSVersionInfoSize != 148) return 0;
    info->dwPlatformId = fakePt().platformId;
    return 1;
}

void* NAT_WINAPI fakePtSnapshot(uint32_t flags, uint32_t pid) {
    void* h = fakePtNewHandle();
    // Stores a cursor and no copy of the tables, so a change the test makes between two steps
    // shows in the rest of the walk.
    fakePt().snapshots[h] = {flags, pid, 0};
    return h;
}

int32_t fakePtProcessStep(void* snap, kvn::NatProcessEntry32* e, bool first) {
    auto it = fakePt().snapshots.find(snap);
    // The flags are compared as a whole, so a snapshot taken with several kinds combined is not
    // walked here.
    if (it == fakePt().snapshots.end() || it->second.flags != kvn::kNatSnapProcess) return 0;
    if (first) it->second.next = 0;
    if (it->second.next >= fakePt().processes.size()) return 0;
    const FakeW32Process& p = fakePt().processes[it->second.next++];
    e->th32ProcessID = p.pid;
    fakePtCopy(p.exeFile, e->szExeFile, sizeof e->szExeFile);
    return 1;
}
// A thread snapshot lists the threads of every process, in order.
int32_t fakePtThreadStep(void* snap, kvn::NatThreadEntry32* e, bool first) {
    auto it = fakePt().snapshots.find(snap);
    if (it == fakePt().snapshots.end() || it->second.flags != kvn::kNatSnapThread || e->dwSize != sizeof *e) return 0;
    if (first) it->second.next = 0;
    // The cursor counts threads across all processes. With threads {0x10: [1, 2], 0x20: [3]},
    // position 2 is past the first list, becomes 0 after its size is taken off, and yields thread
    // 3 of process 0x20. The process id given to the snapshot plays no part.
    size_t at = it->second.next++;
    for (const auto& [pid, tids] : fakePt().threads) {
        if (at < tids.size()) {
            e->th32ThreadID = tids[at];
            e->th32OwnerProcessID = pid;
            e->tpBasePri = 8;
            e->tpDeltaPri = 0;
            return 1;
        }
        at -= tids.size();
    }
    return 0;
}

int32_t NAT_WINAPI fakePtThreadFirst(void* s, kvn::NatThreadEntry32* e) { return fakePtThreadStep(s, e, true); }
int32_t NAT_WINAPI fakePtThreadNext(void* s, kvn::NatThreadEntry32* e) { return fakePtThreadStep(s, e, false); }

int32_t NAT_WINAPI fakePtProcessFirst(void* s, kvn::NatProcessEntry32* e) { return fakePtProcessStep(s, e, true); }
int32_t NAT_WINAPI fakePtProcessNext(void* s, kvn::NatProcessEntry32* e) { return fakePtProcessStep(s, e, false); }

int32_t fakePtModuleStep(void* snap, kvn::NatModuleEntry32* e, bool first) {
    auto it = fakePt().snapshots.find(snap);
    if (it == fakePt().snapshots.end() || it->second.flags != kvn::kNatSnapModule) return 0;
    const FakeW32Process* p = fakePtProcess(it->second.pid);
    if (first) it->second.next = 0;
    // A process id that is not in the table still gets a snapshot; the failure shows only here, at
    // the first step.
    if (!p || it->second.next >= p->modules.size()) return 0;
    const FakeW32Module& m = p->modules[it->second.next++];
    e->hModule = reinterpret_cast<void*>(m.handle);
    e->modBaseAddr = reinterpret_cast<uint8_t*>(uintptr_t(m.base));
    e->modBaseSize = m.size;
    fakePtCopy(m.baseName, e->szModule, sizeof e->szModule);
    fakePtCopy(m.fileName, e->szExePath, sizeof e->szExePath);
    return 1;
}
int32_t NAT_WINAPI fakePtModuleFirst(void* s, kvn::NatModuleEntry32* e) { return fakePtModuleStep(s, e, true); }
int32_t NAT_WINAPI fakePtModuleNext(void* s, kvn::NatModuleEntry32* e) { return fakePtModuleStep(s, e, false); }

void* NAT_WINAPI fakePtOpenProcess(uint32_t access, int32_t, uint32_t pid) {
    const FakeW32Process* p = fakePtProcess(pid);
    // The access mask must match exactly. A refusal creates no handle, so openHandles stays
    // balanced.
    if (!p || !p->openable || access != kvn::kNatProcessQueryRead) return nullptr;
    void* h = fakePtNewHandle();
    fakePt().processHandles[h] = pid;
    return h;
}

void* const kFakePtSelf = reinterpret_cast<void*>(uintptr_t(0xFFFFFFFFu));

void* NAT_WINAPI fakePtCurrentProcess() { return kFakePtSelf; }

int32_t NAT_WINAPI fakePtIsWow64(void* h, int32_t* wow64) {
    // The pseudo-handle is in no map and has to be tested before the lookup. The other process
    // calls here treat it as unknown.
    if (h == kFakePtSelf) {
        *wow64 = fakePt().selfWow64;
        return 1;
    }
    const FakeW32Process* p = fakePtHandleProcess(h);
    if (!p) return 0;
    *wow64 = p->wow64;
    return 1;
}

int32_t NAT_WINAPI fakePtCloseHandle(void* h) {
    // Both erases run, as the handle may be of either kind. Closing a handle twice fails the
    // second time and leaves the count alone.
    bool known = fakePt().processHandles.erase(h) + fakePt().snapshots.erase(h) > 0;
    if (known) --fakePt().openHandles;
    return known;
}

// Ignores the code page and the source length: the source must be null-terminated, and each
// character keeps its low byte only. The count returned includes the terminator, so "ab" gives 3.
// The output needs room for at least one character.
int32_t NAT_WINAPI fakePtWideToMulti(uint32_t, uint32_t, const char16_t* w, int32_t, char* out, int32_t n, const char*,
                                     int32_t*) {
    int32_t i = 0;
    for (; w[i] && i < n - 1; ++i) out[i] = char(w[i]);
    out[i] = '\0';
    return i + 1;
}

uint32_t NAT_WINAPI fakePtLongPath(const char* s, char* out, uint32_t n) {
    auto it = fakePt().longPaths.find(s);
    if (it == fakePt().longPaths.end()) return 0;
    // The two results count differently: for a 10-character path, a buffer of 10 stays unwritten
    // and the answer is 11, the size needed; a buffer of 11 is filled and the answer is 10.
    if (it->second.size() >= n) return uint32_t(it->second.size() + 1);
    fakePtCopy(it->second, out, n);
    return uint32_t(it->second.size());
}

// Reports the bytes written, not the bytes wanted: with three processes and room for 8 bytes, two
// ids are stored and needed is 8. A caller can suspect a cut list only when needed equals its
// buffer size. Each size offered is recorded.
int32_t NAT_WINAPI fakePtEnumProcesses(uint32_t* pids, uint32_t cb, uint32_t* needed) {
    fakePt().enumProcessesSizes.push_back(cb);
    uint32_t n = 0;
    for (const FakeW32Process& p : fakePt().processes) {
        if ((n + 1) * 4 > cb) break;
        pids[n++] = p.pid;
    }
    *needed = n * 4;
    return 1;
}

// Unlike the process list, needed covers all modules even when only some fit, so the caller can
// size a second call from it. A short buffer still counts as success.
int32_t NAT_WINAPI fakePtEnumModules(void* h, kvn::NatHmodule* mods, uint32_t cb, uint32_t* needed) {
    const FakeW32Process* p = fakePtHandleProcess(h);
    if (!p) return 0;
    size_t room = cb / sizeof(kvn::NatHmodule);
    for (size_t i = 0; i < p->modules.size() && i < room; ++i) mods[i] = reinterpret_cast<void*>(p->modules[i].handle);
    *needed = uint32_t(p->modules.size() * sizeof(kvn::NatHmodule));
    return 1;
}

const FakeW32Module* fakePtModule(void* h, kvn::NatHmodule mod) {
    const FakeW32Process* p = fakePtHandleProcess(h);
    if (!p) return nullptr;
    for (const FakeW32Module& m : p->modules)
        if (reinterpret_cast<void*>(m.handle) == mod) return &m;
    return nullptr;
}

uint32_t NAT_WINAPI fakePtImageFileName(void* h, char* buf, uint32_t n) {
    const FakeW32Process* p = fakePtHandleProcess(h);
    if (!p) return 0;
    // An empty name gives length 0, which a caller cannot tell from an unknown handle.
    fakePtCopy(p->imageFileName, buf, n);
    return uint32_t(std::strlen(buf));
}

uint32_t NAT_WINAPI fakePtBaseName(void* h, kvn::NatHmodule mod, char* buf, uint32_t n) {
    const FakeW32Module* m = fakePtModule(h, mod);
    if (!m) return 0;
    fakePtCopy(m->baseName, buf, n);
    return uint32_t(std::strlen(buf));
}

uint32_t NAT_WINAPI fakePtFileNameW(void* h, kvn::NatHmodule mod, char16_t* buf, uint32_t n) {
    const FakeW32Module* m = fakePtModule(h, mod);
    if (!m || m->fileName.empty()) return 0;
    uint32_t i = 0;
    // Widens character by character, which suits ASCII names. The last place is kept for the
    // terminator, so a long name is cut and the cut length returned; n must be at least 1.
    for (; i < m->fileName.size() && i + 1 < n; ++i) buf[i] = char16_t(m->fileName[i]);
    buf[i] = u'\0';
    return i;
}

int32_t NAT_WINAPI fakePtModuleInfo(void* h, kvn::NatHmodule mod, kvn::NatModuleInfo* out, uint32_t cb) {
    const FakeW32Module* m = fakePtModule(h, mod);
    if (!m || cb != sizeof(kvn::NatModuleInfo)) return 0;
    // The load address is scripted apart from the module handle, so a test can make the two
    // differ.
    out->lpBaseOfDll = reinterpret_cast<void*>(uintptr_t(m->base));
    out->SizeOfImage = m->size;
    out->EntryPoint = nullptr;
    return 1;
}

// The satellite library's calls.
void* const kFakePtLocalesKey = reinterpret_cast<void*>(uintptr_t(0x7E57));

// The registry calls return 0 for success and an error code otherwise, the reverse of most calls
// above. The access mask is recorded before the checks, so refused attempts are seen too.
int32_t NAT_WINAPI fakePtRegOpen(void* key, const char* sub, uint32_t, uint32_t access, void** out) {
    fakePt().registryAccess.push_back(access);
    // The cast through int32_t extends the sign: in a 64-bit build the key compared with is
    // 0xFFFFFFFF80000001.
    if (key != reinterpret_cast<void*>(intptr_t(int32_t(0x80000001u))) ||
        std::strcmp(sub, "Software\\Tovrandel\\Locales") != 0 || !fakePt().localesKeyExists)
        return 2;
    *out = kFakePtLocalesKey;
    return 0;
}

int32_t NAT_WINAPI fakePtRegQuery(void* key, const char* name, uint32_t*, uint32_t*, uint8_t* data, uint32_t* size) {
    if (key != kFakePtLocalesKey) return 6;
    auto it = fakePt().localeOverrides.find(name);
    if (it == fakePt().localeOverrides.end()) return 2;
    // Sizes include the terminator: the value "DEU" needs a buffer of 4 and sets the size to 4.
    if (it->second.size() + 1 > *size) return 234;  // ERROR_MORE_DATA
    std::memcpy(data, it->second.c_str(), it->second.size() + 1);
    *size = uint32_t(it->second.size() + 1);
    return 0;
}

// The key is a constant, not a counted handle, so openHandles does not show whether it was closed.
int32_t NAT_WINAPI fakePtRegClose(void* key) { return key == kFakePtLocalesKey ? 0 : 6; }

uint32_t NAT_WINAPI fakePtModuleFileName(void* module, char* buf, uint32_t n) {
    // Only a null module, meaning the program itself, has a path here.
    if (module) return 0;
    fakePtCopy(fakePt().exePath, buf, n);
    return uint32_t(std::strlen(buf));
}

uint32_t NAT_WINAPI fakePtThreadLocale() { return fakePt().threadLocale; }

int32_t NAT_WINAPI fakePtLocaleInfo(uint32_t locale, uint32_t type, char* buf, int32_t n) {
    auto it = fakePt().languageNames.find(locale);
    // The terminator must fit and is counted in the result: "ENU" needs n of at least 4 and
    // returns 4.
    if (type != 3 || it == fakePt().languageNames.end() || int32_t(it->second.size()) + 1 > n) return 0;
    fakePtCopy(it->second, buf, size_t(n));
    return int32_t(it->second.size() + 1);
}

void* NAT_WINAPI fakePtLoadLibraryEx(const char* name, void*, uint32_t flags) {
    fakePt().libraryLoads.push_back(name);
    auto it = fakePt().libraries.find(name);
    if (flags != 2 || it == fakePt().libraries.end()) return nullptr;
    // The handle is the address of the library's own text table. A std::map does not move its
    // elements, so it stays good while other libraries are added.
    return &it->second;
}

// Finds the library by comparing addresses and never casts the handle, so a null or foreign one
// simply gives 0. The length returned leaves out the terminator.
int32_t NAT_WINAPI fakePtLoadString(void* module, uint32_t id, char* buf, int32_t n) {
    for (auto& lib : fakePt().libraries) {
        if (&lib.second != module) continue;
        auto it = lib.second.find(id);
        if (it == lib.second.end()) return 0;
        fakePtCopy(it->second, buf, size_t(n));
        return int32_t(std::strlen(buf));
    }
    return 0;
}

struct FakePtFn {
    const char* name;
    void* fn;
};

// The cast to void* drops the signature, so each function must agree with the type its caller
// casts back to, calling convention included. A function left out of this list cannot be found by
// procAddress.
const FakePtFn kFakePtFns[] = {
    {"GetVersionExA", reinterpret_cast<void*>(fakePtGetVersionEx)},
    {"CreateToolhelp32Snapshot", reinterpret_cast<void*>(fakePtSnapshot)},
    {"Process32First", reinterpret_cast<void*>(fakePtProcessFirst)},
    {"Process32Next", reinterpret_cast<void*>(fakePtProcessNext)},
    {"Module32First", reinterpret_cast<void*>(fakePtModuleFirst)},
    {"Thread32First", reinterpret_cast<void*>(fakePtThreadFirst)},
    {"Thread32Next", reinterpret_cast<void*>(fakePtThreadNext)},
    {"Module32Next", reinterpret_cast<void*>(fakePtModuleNext)},
    {"OpenProcess", reinterpret_cast<void*>(fakePtOpenProcess)},
    {"GetCurrentProcess", reinterpret_cast<void*>(fakePtCurrentProcess)},
    {"IsWow64Process", reinterpret_cast<void*>(fakePtIsWow64)},
    {"CloseHandle", reinterpret_cast<void*>(fakePtCloseHandle)},
    {"WideCharToMultiByte", reinterpret_cast<void*>(fakePtWideToMulti)},
    {"GetLongPathNameA", reinterpret_cast<void*>(fakePtLongPath)},
    {"EnumProcesses", reinterpret_cast<void*>(fakePtEnumProcesses)},
    {"EnumProcessModules", reinterpret_cast<void*>(fakePtEnumModules)},
    {"GetProcessImageFileNameA", reinterpret_cast<void*>(fakePtImageFileName)},
    {"GetModuleBaseNameA", reinterpret_cast<void*>(fakePtBaseName)},
    {"GetModuleFileNameExW", reinterpret_cast<void*>(fakePtFileNameW)},
    {"GetModuleInformation", reinterpret_cast<void*>(fakePtModuleInfo)},
    {"RegOpenKeyExA", reinterpret_cast<void*>(fakePtRegOpen)},
    {"RegQueryValueExA", reinterpret_cast<void*>(fakePtRegQuery)},
    {"RegCloseKey", reinterpret_cast<void*>(fakePtRegClose)},
    {"GetModuleFileNameA", reinterpret_cast<void*>(fakePtModuleFileName)},
    {"GetThreadLocale", reinterpret_cast<void*>(fakePtThreadLocale)},
    {"GetLocaleInfoA", reinterpret_cast<void*>(fakePtLocaleInfo)},
    {"LoadLibraryExA", reinterpret_cast<void*>(fakePtLoadLibraryEx)},
    {"LoadStringA", reinterpret_cast<void*>(fakePtLoadString)},
};

// Module handles of the fake: the module's name is all it needs to know.
// Module names are found whatever their case, as the system finds them.
bool fakePtSameModule(const char* a, const char* b) {
    // The casts to unsigned char are needed because tolower is undefined for negative values.
    for (; *a && *b; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
    // Equal only when both names end together: "psapi" does not match "psapi.dll", as no extension
    // is added.
    return *a == *b;
}

// The address of each string serves as the module's handle.
const char* const kFakePtModules[] = {"kernel32", "psapi.dll", "advapi32.dll", "user32.dll"};

}  // namespace

FakeW32ProcTable::FakeW32ProcTable() {
    fakeProcTableActive = this;
    // The global pointer is set first, so a call made as soon as this table is in force finds its
    // data.
    saved = kvn::setNatWinLibs(this);
}

FakeW32ProcTable::~FakeW32ProcTable() {
    // Puts back what was in force before, or nothing if that was this same object, which is about
    // to be gone. Function addresses fetched from the table must not be called after this.
    kvn::setNatWinLibs(saved == this ? nullptr : saved);
    fakeProcTableActive = nullptr;
}

FakeW32ProcTable& FakeW32ProcTable::active() { return fakePt(); }

void* FakeW32ProcTable::moduleHandle(const char* name) {
    for (const char* m : kFakePtModules)
        if (fakePtSameModule(m, name) && !missing.count(m)) return const_cast<char*>(m);
    return nullptr;
}

void* FakeW32ProcTable::loadLibrary(const char* name) { return moduleHandle(name); }

void* FakeW32ProcTable::procAddress(void* module, const char* name) {
    // Modules and functions share the one set of missing names. Any module handle other than null
    // gives access to the whole list, whichever library a function belongs to.
    if (!module || missing.count(name)) return nullptr;
    for (const FakePtFn& f : kFakePtFns)
        if (std::strcmp(f.name, name) == 0) return f.fn;
    return nullptr;
}
