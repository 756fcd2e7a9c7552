// A labelled semaphore (initial count 0, maximum 1) for hand-overs between threads.
#pragma once

class DbkComSem {
public:
    explicit DbkComSem(const char* label);
    ~DbkComSem();
    DbkComSem(const DbkComSem&) = delete;
    DbkComSem& operator=(const DbkComSem&) = delete;

    // Waits without time-out for a signal.
    void waitFor();
    // Releases one count; a count already pending is not raised further.
    void signal();
    const char* label() const { return lbl; }

private:
    char* lbl;
    void* impl;
};
