#include "PsHelper.h"

#include <cstdlib>
#include <cstring>

#include "DbkTrace.h"

namespace kvn {

uint32_t getWin32Platform() {
    NatOsVersionInfoA info{};
    info.dwOSVersionInfoSize = sizeof info;
    int32_t ok = natGetVersionExA(&info);
    if (dbkDebugEnabled && !ok) dbkWarnFct("ok", __FILE__, __LINE__);
    return info.dwPlatformId;
}

PsHelper* PsHelper::create() {
    uint32_t platform = getWin32Platform();
    if (platform == kNatPlatformWin9x) return new PsHelper_9xImpl();
    if (dbkDebugEnabled && platform != kNatPlatformNt) dbkWarnFct("!\"unknown win32 version!\"", __FILE__, __LINE__);
    return new PsHelper_NTImpl();
}

PsHelper_NTImpl::PsHelper_NTImpl() : pids(static_cast<uint32_t*>(std::malloc(1024))), capacity(pids ? 1024 : 0) {}

PsHelper_NTImpl::~PsHelper_NTImpl() { std::free(pids); }

bool PsHelper_NTImpl::refresh() {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("PsHelper_NTImpl::refresh()");
    uint32_t bytes = 0;
    for (;;) {
        uint32_t needed = 0;
        if (!pids || !natEnumProcesses(pids, capacity, &needed)) break;
        if (needed < capacity) {
            bytes = needed;
            break;
        }
        // The list may be longer than the buffer: grow it and ask again.
        bytes = capacity;
        uint32_t* grown =
            capacity <= 0x7FFFFFFFu ? static_cast<uint32_t*>(std::realloc(pids, size_t(capacity) * 2)) : nullptr;
        if (!grown) break;
        pids = grown;
        capacity *= 2;
    }
    count = bytes / 4;

    if (natIsWow64Available()) {
        if (dbkDebugEnabled) dbkOds("IsWow64Process available");
        if (natRunsUnderWow64()) {
            // A 32-bit kernel can debug only the 32-bit processes of a 64-bit system.
            uint32_t kept = 0;
            for (uint32_t i = 0; i < count; ++i) {
                void* h = natOpenProcess(kNatProcessQueryRead, pids[i]);
                bool is32 = h && natIsWow64(h);
                if (dbkDebugEnabled) dbkOds("onWOW64 pid %d is32 %d", int(pids[i]), int(is32));
                if (h) natCloseProcessHandle(h);
                if (is32)
                    pids[kept++] = pids[i];
                else
                    pids[i] = 0;
            }
            if (dbkDebugEnabled) dbkOds(" nPids total %d w32 %d", int(count), int(kept));
            // With none kept the list is empty: the cleared ids are no processes.
            count = kept;
        }
    }
    return bytes != 0;
}

ProcInfoIterator* PsHelper_NTImpl::first() { return count ? new ProcInfoIterator_NTImpl(*this, 0) : nullptr; }

ProcInfoIterator* PsHelper_NTImpl::find(uint32_t pid) {
    for (uint32_t i = 0; i < count; ++i)
        if (pids[i] == pid) return new ProcInfoIterator_NTImpl(*this, i);
    return nullptr;
}

ProcInfoIterator_NTImpl::ProcInfoIterator_NTImpl(PsHelper_NTImpl& o, uint32_t i) : owner(o), index(i) { open(); }

ProcInfoIterator_NTImpl::~ProcInfoIterator_NTImpl() { close(); }

void ProcInfoIterator_NTImpl::open() {
    process = index < owner.count ? natOpenProcess(kNatProcessQueryRead, owner.pids[index]) : nullptr;
}

void ProcInfoIterator_NTImpl::close() {
    if (process) natCloseProcessHandle(process);
    process = nullptr;
}

bool ProcInfoIterator_NTImpl::next() {
    close();
    ++index;
    open();
    return index < owner.count;
}

uint32_t ProcInfoIterator_NTImpl::pid() { return index < owner.count ? owner.pids[index] : 0; }

int ProcInfoIterator_NTImpl::name(char* buf, int len) {
    NatHmodule mod = nullptr;
    if (modules(&mod, 1) > 0 && moduleFileName(mod, buf, len) > 0) return int(std::strlen(buf));
    if (!natHaveImageFileName()) {
        if (buf && len > 0) buf[0] = '\0';
        if (dbkDebugEnabled) dbkOds("GetProcessImageFileNameA API not available");
        return 0;
    }
    int n = int(natGetProcessImageFileNameA(process, buf, uint32_t(len)));
    if (dbkDebugEnabled) dbkOds("buf %s bufLen %d", buf ? buf : "", len);
    return n;
}

int ProcInfoIterator_NTImpl::modules(NatHmodule* out, int max) {
    uint32_t needed = 0;
    if (!natEnumProcessModules(process, out, uint32_t(sizeof(NatHmodule)) * uint32_t(max), &needed)) return 0;
    return int(needed / sizeof(NatHmodule));
}

int ProcInfoIterator_NTImpl::moduleBaseName(NatHmodule mod, char* buf, int len) {
    int n = int(natGetModuleBaseNameA(process, mod, buf, uint32_t(len)));
    if (dbkDebugEnabled) dbkOds("buf %s bufLen %d", buf && n ? buf : "", len);
    return n;
}

int ProcInfoIterator_NTImpl::moduleFileName(NatHmodule mod, char* buf, int len) {
    if (!buf || len <= 0) return 0;
    char16_t small[1024];
    char16_t* wide = len <= 1024 ? small : static_cast<char16_t*>(std::malloc(sizeof(char16_t) * size_t(len)));
    if (!wide) return 0;
    int n = int(natGetModuleFileNameExW(process, mod, wide, uint32_t(len)));
    if (n > 0) {
        // The call may fill the buffer without a terminator.
        wide[n < len ? n : len - 1] = u'\0';
        if (natWideToAnsi(wide, buf, len) <= 0) buf[0] = '\0';
        buf[len - 1] = '\0';
        if (dbkDebugEnabled) dbkOds("buf1 %s bufLen %d", buf, len);
        char longForm[260];
        uint32_t l = natGetLongPathNameA(buf, longForm, sizeof longForm);
        if (l > 0 && l < sizeof longForm) {
            size_t copy = l < uint32_t(len - 1) ? l : size_t(len - 1);
            std::memcpy(buf, longForm, copy);
            buf[copy] = '\0';
            if (dbkDebugEnabled) dbkOds("buf2 %s", buf);
        }
    }
    if (wide != small) std::free(wide);
    return n;
}

bool ProcInfoIterator_NTImpl::moduleInfo(NatHmodule mod, NatModuleInfo* out) {
    return natGetModuleInformation(process, mod, out, uint32_t(sizeof(NatModuleInfo))) != 0;
}

}  // namespace kvn
