// Where the steps of a stand-in thread end: its description's path lists the places in order,
// each for one kind of step ("over", "into" or "out"). A stepper's Step or StepOut records the
// step asked for; a script's StepComplete with "awaitStep" waits for it and for the continue that
// lets it run, then moves the thread to the path's next place.
#pragma once

#include <windows.h>

#include <mutex>
#include <string>
#include <vector>

struct FakeChain;
struct FakeStepper;
struct FakeThread;

struct StandInThreadPath {
    StandInThreadPath();
    ~StandInThreadPath();
    StandInThreadPath(const StandInThreadPath&) = delete;
    StandInThreadPath& operator=(const StandInThreadPath&) = delete;

    struct Place {
        std::string step;
        FakeChain* chain;
    };
    std::vector<Place> places;
    size_t next = 0;

    std::mutex lock;
    // The step asked for and not yet taken: its stepper, its kind and the process's count of
    // continues when it was asked.
    FakeStepper* asked = nullptr;
    std::string askedKind;
    LONG continuesAtAsk = 0;
    HANDLE askedEvent;
};

// Waits up to half a minute for a step of the thread to be asked for: its stepper (null when none
// came) and the process's count of continues at that moment.
FakeStepper* standInAwaitStepAsked(FakeThread& thread, LONG* continuesAtAsk);
// The thread stands at its path's next place, logged "path KIND"; a step of another kind than the
// place's leaves it where it is, logged "path mismatch ASKED for KIND", and so does the path's end
// ("path ended").
void standInTakeStep(FakeThread& thread);
