#include <cstring>

#include "PsHelper.h"

namespace {

// At most len - 1 characters of text and a terminator; answers the characters copied.
int natCopyCut(const char* text, char* buf, int len) {
    if (!buf || len <= 0) return 0;
    size_t n = std::strlen(text);
    if (n > size_t(len - 1)) n = size_t(len - 1);
    std::memcpy(buf, text, n);
    buf[n] = '\0';
    return int(n);
}

}  // namespace

namespace kvn {

PsHelper_9xImpl::~PsHelper_9xImpl() {
    if (snapshot) natCloseProcessHandle(snapshot);
}

bool PsHelper_9xImpl::refresh() {
    if (snapshot) natCloseProcessHandle(snapshot);
    snapshot = natCreateToolhelp32Snapshot(kNatSnapProcess, 0);
    return snapshot != nullptr;
}

ProcInfoIterator* PsHelper_9xImpl::first() {
    NatProcessEntry32 entry{};
    entry.dwSize = sizeof entry;
    if (!natProcess32First(snapshot, &entry)) return nullptr;
    return new ProcInfoIterator_9xImpl(*this, entry);
}

ProcInfoIterator* PsHelper_9xImpl::find(uint32_t pid) {
    if (pid == 0) return nullptr;
    NatProcessEntry32 entry{};
    entry.dwSize = sizeof entry;
    for (bool ok = natProcess32First(snapshot, &entry) != 0; ok; ok = natProcess32Next(snapshot, &entry) != 0)
        if (entry.th32ProcessID == pid) return new ProcInfoIterator_9xImpl(*this, entry);
    return nullptr;
}

ProcInfoIterator_9xImpl::ProcInfoIterator_9xImpl(PsHelper_9xImpl& o, const NatProcessEntry32& entry)
    : owner(o), record(entry) {
    refreshModules();
}

ProcInfoIterator_9xImpl::~ProcInfoIterator_9xImpl() {
    if (moduleSnapshot) natCloseProcessHandle(moduleSnapshot);
}

bool ProcInfoIterator_9xImpl::refreshModules() {
    if (moduleSnapshot) natCloseProcessHandle(moduleSnapshot);
    moduleSnapshot = natCreateToolhelp32Snapshot(kNatSnapModule, record.th32ProcessID);
    return moduleSnapshot != nullptr;
}

bool ProcInfoIterator_9xImpl::next() {
    record.dwSize = sizeof record;
    if (!natProcess32Next(owner.snapshot, &record)) return false;
    return refreshModules();
}

int ProcInfoIterator_9xImpl::name(char* buf, int len) {
    record.szExeFile[sizeof record.szExeFile - 1] = '\0';
    if (!buf) return int(std::strlen(record.szExeFile)) + 1;
    natCopyCut(record.szExeFile, buf, len);
    return len;
}

int ProcInfoIterator_9xImpl::modules(NatHmodule* out, int max) {
    NatModuleEntry32 entry{};
    entry.dwSize = sizeof entry;
    int n = 0;
    for (bool ok = natModule32First(moduleSnapshot, &entry) != 0; ok;
         ok = natModule32Next(moduleSnapshot, &entry) != 0) {
        if (n < max) out[n] = entry.hModule;
        ++n;
    }
    return max ? max : n;
}

bool ProcInfoIterator_9xImpl::findModule(NatHmodule mod, NatModuleEntry32& entry) {
    entry = NatModuleEntry32{};
    entry.dwSize = sizeof entry;
    for (bool ok = natModule32First(moduleSnapshot, &entry) != 0; ok; ok = natModule32Next(moduleSnapshot, &entry) != 0)
        if (entry.hModule == mod) {
            entry.szModule[sizeof entry.szModule - 1] = '\0';
            entry.szExePath[sizeof entry.szExePath - 1] = '\0';
            return true;
        }
    return false;
}

int ProcInfoIterator_9xImpl::moduleBaseName(NatHmodule mod, char* buf, int len) {
    NatModuleEntry32 entry;
    return findModule(mod, entry) ? natCopyCut(entry.szModule, buf, len) : 0;
}

int ProcInfoIterator_9xImpl::moduleFileName(NatHmodule mod, char* buf, int len) {
    NatModuleEntry32 entry;
    return findModule(mod, entry) ? natCopyCut(entry.szExePath, buf, len) : 0;
}

bool ProcInfoIterator_9xImpl::moduleInfo(NatHmodule mod, NatModuleInfo* out) {
    NatModuleEntry32 entry;
    if (!findModule(mod, entry)) return false;
    out->lpBaseOfDll = entry.modBaseAddr;
    out->SizeOfImage = entry.modBaseSize;
    out->EntryPoint = nullptr;
    return true;
}

}  // namespace kvn
