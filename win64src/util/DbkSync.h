// The Win64 libraries' locking primitives: a critical section that excludes nothing (every user is
// called from one thread), a two-state semaphore that hands control between threads, and plain
// reference counters.
#pragma once

#include <cstdint>

namespace w64 {

class DbkCSect {
public:
    explicit DbkCSect(bool recursive = false) {}
    void enter() {}
    void exit() {}
    void lock() {}
    void unlock() {}

    class Lock {
    public:
        explicit Lock(DbkCSect& cs) : cs(cs) { cs.lock(); }
        ~Lock() { cs.unlock(); }
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        DbkCSect& cs;
    };

private:
    [[maybe_unused]] void* state = nullptr;
};

struct DbkSemImpl;

// Unnamed, initial count 0, maximum 1.
class DbkSem {
public:
    explicit DbkSem(const char* name);
    ~DbkSem();
    DbkSem(const DbkSem&) = delete;
    DbkSem& operator=(const DbkSem&) = delete;

    void waitFor();
    void signal();

private:
    DbkSemImpl* impl;
};

// Not atomic: kernel objects are used from one thread at a time.
uint32_t interLockedIncrement(uint32_t* counter);
uint32_t interLockedDecrement(uint32_t* counter);

}  // namespace w64
