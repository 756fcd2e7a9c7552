// The semaphore that hands control between threads, and the plain counters.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "DbkSync.h"

using namespace w64;

TEST(DbkSem, WaitReturnsOnlyAfterASignal) {
    DbkSem sem("test");
    std::atomic<int> passed{0};
    std::thread waiter([&] {
        sem.waitFor();
        passed = 1;
        sem.waitFor();
        passed = 2;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(passed.load(), 0);
    sem.signal();
    while (passed.load() < 1) std::this_thread::yield();
    sem.signal();
    waiter.join();
    EXPECT_EQ(passed.load(), 2);
}

TEST(DbkSync, CountersAnswerTheNewValue) {
    uint32_t n = 1;
    EXPECT_EQ(interLockedIncrement(&n), 2u);
    EXPECT_EQ(interLockedDecrement(&n), 1u);
    DbkCSect cs(true);
    DbkCSect::Lock lock(cs);  // excludes nothing, must not block a second entry
    DbkCSect::Lock again(cs);
}
