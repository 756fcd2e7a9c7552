#include "DbkComSem.h"

#include <cstdlib>
#include <cstring>

#include "DbkTrace.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <condition_variable>
#include <mutex>
namespace {
struct HostSem {
    std::mutex m;
    std::condition_variable cv;
    int count = 0;
};
}  // namespace
#endif

DbkComSem::DbkComSem(const char* label) {
    const char* l = label ? label : "";
    size_t n = std::strlen(l);
    lbl = static_cast<char*>(std::malloc(n + 1));
    if (lbl) std::memcpy(lbl, l, n + 1);
    if (dbkDebugEnabled) dbkOds("DbkComSem(%s)::DbkComSem", lbl ? lbl : "");
#ifdef _WIN32
    impl = CreateSemaphoreW(nullptr, 0, 1, nullptr);
#else
    impl = new HostSem;
#endif
}

DbkComSem::~DbkComSem() {
    if (dbkDebugEnabled) dbkOds("DbkComSem(%s)::~DbkComSem", lbl ? lbl : "");
    std::free(lbl);
#ifdef _WIN32
    if (impl) CloseHandle(impl);
#else
    delete static_cast<HostSem*>(impl);
#endif
}

void DbkComSem::waitFor() {
#ifdef _WIN32
    WaitForSingleObject(impl, INFINITE);
#else
    auto* s = static_cast<HostSem*>(impl);
    std::unique_lock<std::mutex> lock(s->m);
    s->cv.wait(lock, [s] { return s->count > 0; });
    --s->count;
#endif
}

void DbkComSem::signal() {
    if (dbkDebugEnabled) dbkOds("DbkComSem(%s)::signal()", lbl ? lbl : "");
#ifdef _WIN32
    ReleaseSemaphore(impl, 1, nullptr);
#else
    auto* s = static_cast<HostSem*>(impl);
    {
        std::lock_guard<std::mutex> lock(s->m);
        if (s->count < 1) ++s->count;
    }
    s->cv.notify_one();
#endif
}
