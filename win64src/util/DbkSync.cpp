#include "DbkSync.h"

#include "DbkTrace.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <condition_variable>
#include <mutex>
#endif

namespace w64 {

struct DbkSemImpl {
    const char* name = nullptr;
#ifdef _WIN32
    HANDLE semH = nullptr;
#else
    std::mutex m;
    std::condition_variable cv;
    int count = 0;
#endif
};

DbkSem::DbkSem(const char* name) : impl(new DbkSemImpl) {
    impl->name = name;
#ifdef _WIN32
    impl->semH = CreateSemaphoreW(nullptr, 0, 1, nullptr);
#endif
    if (dbkDebugEnabled) dbkOds("DbkSemImpl(%s:%p)", name, static_cast<void*>(impl));
}

DbkSem::~DbkSem() {
#ifdef _WIN32
    if (impl->semH) CloseHandle(impl->semH);
#endif
    delete impl;
}

void DbkSem::waitFor() {
    if (dbkDebugEnabled) dbkOds(DbkODS_ENTRYTRACE, "DbkSemImpl(%s:%p) waitFor", impl->name, static_cast<void*>(impl));
#ifdef _WIN32
    WaitForSingleObject(impl->semH, INFINITE);
#else
    std::unique_lock<std::mutex> lk(impl->m);
    impl->cv.wait(lk, [this] { return impl->count > 0; });
    --impl->count;
#endif
}

void DbkSem::signal() {
    if (dbkDebugEnabled) dbkOds("DbkSemImpl(%s) signal", impl->name);
#ifdef _WIN32
    ReleaseSemaphore(impl->semH, 1, nullptr);
#else
    std::lock_guard<std::mutex> lk(impl->m);
    if (impl->count < 1) ++impl->count;
    impl->cv.notify_one();
#endif
}

uint32_t interLockedIncrement(uint32_t* counter) { return ++*counter; }
uint32_t interLockedDecrement(uint32_t* counter) { return --*counter; }

}  // namespace w64
