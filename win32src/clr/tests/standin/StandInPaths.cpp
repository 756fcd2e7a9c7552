#include "StandInPaths.h"

#include "StandInObjects.h"

StandInThreadPath::StandInThreadPath() : askedEvent(CreateEventA(nullptr, FALSE, FALSE, nullptr)) {}

StandInThreadPath::~StandInThreadPath() { CloseHandle(askedEvent); }

void standInStepAsked(FakeThread& thread, FakeStepper& stepper, const char* kind) {
    if (!thread.path) return;
    StandInThreadPath& path = *thread.path;
    auto* process = static_cast<FakeProcess*>(thread.process);
    {
        std::lock_guard<std::mutex> held(path.lock);
        path.asked = &stepper;
        path.askedKind = kind;
        path.continuesAtAsk = process ? InterlockedCompareExchange(&process->continues, 0, 0) : 0;
    }
    SetEvent(path.askedEvent);
}

FakeStepper* standInAwaitStepAsked(FakeThread& thread, LONG* continuesAtAsk) {
    if (!thread.path) return nullptr;
    StandInThreadPath& path = *thread.path;
    ULONGLONG deadline = GetTickCount64() + 30000;
    for (;;) {
        {
            std::lock_guard<std::mutex> held(path.lock);
            if (path.asked) {
                *continuesAtAsk = path.continuesAtAsk;
                return path.asked;
            }
        }
        ULONGLONG now = GetTickCount64();
        if (now >= deadline) return nullptr;
        WaitForSingleObject(path.askedEvent, DWORD(deadline - now));
    }
}

void standInTakeStep(FakeThread& thread) {
    if (!thread.path) return;
    StandInThreadPath& path = *thread.path;
    std::string kind;
    {
        std::lock_guard<std::mutex> held(path.lock);
        kind = path.askedKind;
        path.asked = nullptr;
    }
    if (path.next >= path.places.size()) {
        thread.log.add("path ended");
        return;
    }
    StandInThreadPath::Place& place = path.places[path.next];
    if (place.step != kind) {
        thread.log.add("path mismatch " + kind + " for " + place.step);
        return;
    }
    ++path.next;
    place.chain->caller = thread.chain ? thread.chain->caller : nullptr;
    thread.chain = place.chain;
    thread.frame = place.chain->active;
    thread.log.add("path " + kind);
}
