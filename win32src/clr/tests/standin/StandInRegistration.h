// Registers the stand-in runtime library as the server of the symbol binder's classes, of the
// process publisher and of the metadata dispenser in the registry the test programs see (the test
// prefix's), so that creating a binder in process loads it.
#pragma once

#include <windows.h>

#include <string>

// The classes registered for as long as the object lives. The registry is shared by every test
// program running at the same time, and their tests register other libraries or take classes away,
// so the object also holds a lock across processes: one program's classes at a time.
class StandInClasses {
public:
    explicit StandInClasses(const std::string& libraryPath);
    ~StandInClasses();
    StandInClasses(const StandInClasses&) = delete;
    StandInClasses& operator=(const StandInClasses&) = delete;

    // False when the lock was not had in time or a key could not be written.
    bool registered() const { return ok; }
    // Takes one class away again (a test of a runtime without it).
    void unregister(const CLSID& cls);

private:
    HANDLE lock = nullptr;
    bool ok = false;
};
