// A thread that waits for an object (a launcher's process) to end and then reports it, unless it is
// asked to stop first. Stopping sets an event and joins the thread: a thread killed from outside may
// hold a lock of the run-time (the loader's while it is still starting, the heap) and leave the whole
// process waiting for it.
#pragma once

#ifdef _WIN32
#include <windows.h>

class ObjectEndWait {
public:
    // Runs on the thread as its last act; ended is true when the object ended before any stop.
    using Done = void (*)(void* context, bool ended);

    ObjectEndWait() = default;
    ObjectEndWait(const ObjectEndWait&) = delete;
    ObjectEndWait& operator=(const ObjectEndWait&) = delete;
    ~ObjectEndWait() { stop(); }

    // Starts the thread; false when it could not be made. The object stays the caller's and must
    // stay open until stop has returned.
    bool start(HANDLE object, Done done, void* context) {
        stop();
        stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (!stopEvent) return false;
        this->object = object;
        this->done = done;
        this->context = context;
        thread = CreateThread(nullptr, 0, &ObjectEndWait::run, this, 0, &id);
        return thread != nullptr;
    }
    // Ends the thread, if one runs, and waits until it has ended.
    void stop() {
        if (thread) {
            SetEvent(stopEvent);
            WaitForSingleObject(thread, INFINITE);
            CloseHandle(thread);
            thread = nullptr;
            id = 0;
        }
        if (stopEvent) {
            CloseHandle(stopEvent);
            stopEvent = nullptr;
        }
    }
    HANDLE threadHandle() const { return thread; }
    DWORD threadId() const { return id; }

private:
    static DWORD WINAPI run(void* self) {
        auto* w = static_cast<ObjectEndWait*>(self);
        // The stop comes first: when both are set the session no longer wants the report.
        HANDLE waits[2] = {w->stopEvent, w->object};
        bool ended = WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0 + 1;
        w->done(w->context, ended);
        return 0;
    }

    HANDLE object = nullptr;
    HANDLE stopEvent = nullptr;
    HANDLE thread = nullptr;
    DWORD id = 0;
    Done done = nullptr;
    void* context = nullptr;
};
#endif
